#pragma once
// Text lookup by number in the current language.

#include <QList>
#include <QString>
#include <initializer_list>
#include <memory>
#include <optional>

// The current language, 0 to 9 selecting lang0 to lang9; above 9 every
// lookup yields an empty text.
extern int TaalNr;
// The program title (text 137) in the current language.
extern QString AppTitel;

// Where texts come from: the open language file, or a table in tests.
class TextSource {
public:
    virtual ~TextSource() = default;
    // nullopt when the number has no record; a null or empty QString when
    // the record has no text in that language.
    virtual std::optional<QString> text(int number, int language) = 0;
};

// Installs the source that GetTaalTekst reads (nullptr: none).
void setTextSource(std::shared_ptr<TextSource> source);
std::shared_ptr<TextSource> textSource();

// The texts of the numbers in the current language, each followed by one
// blank, the whole trimmed: a missing number adds only its blank.
// Throws std::runtime_error when no source is open.
QString GetTaalTekst(std::initializer_list<int> numbers);
QString GetTaalTekst(const QList<int> &numbers);

// While one lives, each text is taken from the source once and then held:
// a long run of lookups (an import's log entry for each of a million rows)
// does not go to the language file every time. Nested ones share the
// outermost one's texts; the last to go lets them go.
class HeldTexts {
public:
    HeldTexts();
    ~HeldTexts();
    HeldTexts(const HeldTexts &) = delete;
    HeldTexts &operator=(const HeldTexts &) = delete;
};

// Every number asked for that has no record, or no text in the current
// language while that is one of the four shipped ones: tests assert this
// stays empty.
const QList<int> &missedTextNumbers();
void clearMissedTextNumbers();

// The main window as the language routines need it: the language menu
// (an array of up to ten entries, entry 0 always present) and the
// application of every text.
class TaalWindow {
public:
    virtual ~TaalWindow() = default;
    virtual int taalMenuCount() const = 0;
    virtual bool hasTaalMenuEntry(int k) const = 0;
    virtual void loadTaalMenuEntry(int k) = 0;
    virtual void setTaalMenuCaption(int k, const QString &caption) = 0;
    virtual void setTaalMenuChecked(int k, bool checked) = 0;
    virtual void applyTaalTeksten() = 0;
};

// Sets TaalNr from the setting "Taal"; on the very first start chooses the
// language from the desktop's and stores it.
void InitTaal(TaalWindow &window);
// Sets TaalNr from the setting "Taal" for a run without a window, storing
// nothing: the desktop's language when there is no setting yet, Dutch when
// the language file has no such language.
void UseStoredTaal();
// Builds the language menu from the language names (text 0), once per window.
void LoadTaalMenu(TaalWindow &window);
// Switches the program to a language and remembers it.
void SetTaal(int taal, TaalWindow &window);

// Qt's own texts (dialog buttons, file and print dialogs, context menus,
// calendars) in the language TaalNr selects; English where Qt has no
// translation for it.
void ApplyQtLanguage();
// The language code of a language number: 0 "nl", 1 "fr", 2 "en", 3 "de";
// empty for the others, which the language file names only by their name.
QString QtLanguageCode(int taal);

// The language number for the desktop's language: nl_NL 0, fr_FR 1,
// de_DE 3, anything else 2. Read from LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
int DesktopLanguageNumber();
