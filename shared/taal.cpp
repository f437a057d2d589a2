/*
 * Looks up numbered texts in the current language through the installed TextSource and records the
 * numbers that come back missing, while keeping TaalNr, the stored setting "Taal" and the window's
 * language menu in step. lookUp goes straight to the source unless a HeldTexts lives; while one
 * does, each (number, language) pair is fetched once and kept until the last holder ends or
 * another source is installed. InitTaal or UseStoredTaal sets TaalNr at start, and LoadTaalMenu
 * probes languages 0 to 9 by their text 0. SetTaal changes the menu checks, TaalNr, Qt's language,
 * the window's texts and the setting, in that order.
 */
#include "shared/taal.h"

#include "platform/ui/qt_translations.h"
#include "shared/regkeys.h"
#include "shared/text_util.h"

#include <QHash>
#include <QPair>

#include <cfenv>
#include <cmath>
#include <stdexcept>

int TaalNr = 0;
QString AppTitel;

namespace {
std::shared_ptr<TextSource> source;
QList<int> missed;
int holders = 0;
// nullopt results are kept too, so a number without a record is also asked of the source only
// once.
QHash<QPair<int, int>, std::optional<QString>> held; // by number and language

std::optional<QString> lookUp(int number)
{
    if (holders == 0)
        return source->text(number, TaalNr);
    const QPair<int, int> key{number, TaalNr};
    if (const auto it = held.constFind(key); it != held.cend())
        return *it;
    // insert returns an iterator to the new entry, so the fetched text is stored and returned in
    // one step.
    return *held.insert(key, source->text(number, TaalNr));
}
} // namespace

HeldTexts::HeldTexts() { ++holders; }

HeldTexts::~HeldTexts()
{
    // Only the outermost holder clears; a nested one just lowers the count.
    if (--holders == 0)
        held.clear();
}

void setTextSource(std::shared_ptr<TextSource> s)
{
    source = std::move(s);
    // Without this, texts held from the earlier source would still be served after a reload.
    held.clear();
}

std::shared_ptr<TextSource> textSource() { return source; }

QString GetTaalTekst(const QList<int> &numbers)
{
    if (!source)
        throw std::runtime_error("the language file is not open");
    QString result;
    for (int n : numbers) {
        const std::optional<QString> t = lookUp(n);
        // Text 0 is left out because an empty language name is how LoadTaalMenu and UseStoredTaal
        // find a language the file lacks.
        const bool shipped = TaalNr >= 0 && TaalNr <= 3 && n != 0;
        if ((!t || (shipped && t->isEmpty())) && !missed.contains(n))
            missed.append(n);
        // Above 9 only the blank is added: numbers {5, 6} with TaalNr 12 give two blanks, which
        // trim to an empty text.
        if (t && TaalNr >= 0 && TaalNr <= 9)
            result += *t;
        result += QLatin1Char(' ');
    }
    // Texts "a" and "" for two numbers build "a  ", which comes back as "a".
    return TrimBlanks(result);
}

QString GetTaalTekst(std::initializer_list<int> numbers) { return GetTaalTekst(QList<int>(numbers)); }

const QList<int> &missedTextNumbers() { return missed; }

void clearMissedTextNumbers() { missed.clear(); }

namespace {

const QString kQuarnKey = QStringLiteral("Software\\Quarn");

template <typename F>
void ignoringFailure(F step)
{
    try {
        step();
    } catch (...) {
    }
}

} // namespace

int DesktopLanguageNumber()
{
    QString locale;
    for (const char *var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        // Only the first entry of a colon list counts: LANGUAGE "fr:en" gives "fr", which matches
        // no case below and yields 2.
        locale = qEnvironmentVariable(var).section(QLatin1Char(':'), 0, 0);
        if (!locale.isEmpty())
            break;
    }
    // "nl_NL.UTF-8@euro" -> "nl_NL"
    locale = locale.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    if (locale == QLatin1String("nl_NL"))
        return 0;
    if (locale == QLatin1String("fr_FR"))
        return 1;
    if (locale == QLatin1String("de_DE"))
        return 3;
    return 2;
}

QString QtLanguageCode(int taal)
{
    switch (taal) {
    case 0: return QStringLiteral("nl");
    case 1: return QStringLiteral("fr");
    case 2: return QStringLiteral("en");
    case 3: return QStringLiteral("de");
    default: return {};
    }
}

void ApplyQtLanguage() { platform::setQtLanguage(QtLanguageCode(TaalNr)); }

namespace {

// The setting "Taal"; nothing when it is no number from 0 to 255.
std::optional<int> storedTaal()
{
    bool ok = false;
    const double value = GetRegValue(HKEY_LOCAL_MACHINE, kQuarnKey, QStringLiteral("Taal")).trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // Rounding to nearest makes halves go to the even number, so a stored "2.5" reads as 2.
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    // "-1" or "300" give nothing, leaving TaalNr to the caller.
    if (rounded >= 0 && rounded <= 255)
        return int(rounded);
    return std::nullopt;
}

} // namespace

void InitTaal(TaalWindow &window)
{
    if (GetRegValue(HKEY_LOCAL_MACHINE, kQuarnKey, QStringLiteral("Taal")).isEmpty()) {
        SetRegValue(HKEY_LOCAL_MACHINE, kQuarnKey, QStringLiteral("Taal"), QStringLiteral("0"));
        TaalNr = DesktopLanguageNumber();
        SetRegValue(HKEY_LOCAL_MACHINE, kQuarnKey, QStringLiteral("Taal"), QString::number(TaalNr));
        // A failing window step is ignored; the setting already holds the desktop's number.
        ignoringFailure([&] { SetTaal(TaalNr, window); });
    }
    // A setting that is no number from 0 to 255 leaves TaalNr as it was.
    if (const std::optional<int> stored = storedTaal())
        TaalNr = *stored;
}

void UseStoredTaal()
{
    const std::optional<int> stored = storedTaal();
    TaalNr = stored ? *stored : DesktopLanguageNumber();
    // An empty language name means the file has no such language, so Dutch is used; this throws
    // when no source is open.
    if (GetTaalTekst({0}).isEmpty())
        TaalNr = 0;
}

void LoadTaalMenu(TaalWindow &window)
{
    // Runs only while the menu holds just entry 0, so entries are not loaded twice.
    if (window.taalMenuCount() != 1)
        return;
    const int remembered = TaalNr;
    // Puts TaalNr back on leaving, also when GetTaalTekst throws.
    struct Restore {
        int value;
        ~Restore() { TaalNr = value; }
    } restore{remembered};
    for (int k = 0; k <= 9; ++k) {
        TaalNr = k;
        const QString name = GetTaalTekst({0});
        if (name.isEmpty())
            continue;
        // Entry 0 already exists and only gets its caption.
        if (k > 0)
            window.loadTaalMenuEntry(k);
        window.setTaalMenuCaption(k, name);
    }
}

void SetTaal(int taal, TaalWindow &window)
{
    // Each menu step's failure is ignored so that the switch itself and the stored setting still
    // happen.
    ignoringFailure([&] {
        for (int k = 0; k <= 9; ++k)
            if (window.hasTaalMenuEntry(k))
                window.setTaalMenuChecked(k, false);
    });
    ignoringFailure([&] {
        if (window.hasTaalMenuEntry(taal))
            window.setTaalMenuChecked(taal, true);
    });
    TaalNr = taal;
    ApplyQtLanguage();
    ignoringFailure([&] { window.applyTaalTeksten(); });
    SetRegValue(HKEY_LOCAL_MACHINE, kQuarnKey, QStringLiteral("Taal"), QString::number(TaalNr));
}
