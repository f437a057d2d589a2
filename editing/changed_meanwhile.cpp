/*
 * Detects and settles changes that another program made to a catalogue record while an editor held
 * it. The editor keeps the row as it loaded it. ChangedSince compares the cursor's stored row with
 * that row, and Clash narrows the comparison to columns the user changed too. LoadedFor checks
 * that the loaded row is the record being saved. A conflict is put to the user as one
 * Yes/No/Cancel question, whose button maps to a Meanwhile choice.
 */
#include "editing/changed_meanwhile.h"

#include "catalogue/catalogue_state.h"
#include "main_window/edit_modes.h"
#include "platform/db/dao.h"
#include "platform/ui/message_service.h"
#include "shared/taal.h"

namespace editing {

namespace {

Meanwhile ask(const QString &name, int what, int yes, int no)
{
    // The message holds the record's name, then what happened, then the Yes and No texts and one
    // more text, each taken from the language table by number.
    const QString text = name + QLatin1Char('\n') + GetTaalTekst({what}) + QStringLiteral("\n\n") + GetTaalTekst({yes})
                         + QLatin1Char('\n') + GetTaalTekst({no}) + QLatin1Char('\n') + GetTaalTekst({2130});
    switch (platform::MsgBox(text, platform::vbYesNoCancel | platform::vbExclamation, GetTaalTekst({137}))) {
    case platform::vbYes:
        return Meanwhile::Store;
    case platform::vbNo:
        return Meanwhile::Show;
    // Any other result counts as Cancel.
    default:
        return Meanwhile::GoOn;
    }
}

// Two values of one column as the table holds them: numbers by their
// value whatever their kind, text exactly as stored.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // Two nulls are equal; a null against a value never is.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    const auto text = [](const QVariant &v) { return v.typeId() == QMetaType::QString; };
    // Text matches only text, so "5" and 5 differ.
    if (text(a) || text(b))
        return text(a) && text(b) && a.toString() == b.toString();
    // A flag stored as -1 or 1 is set either way.
    if (a.typeId() == QMetaType::Bool || b.typeId() == QMetaType::Bool)
        return a.toBool() == b.toBool();
    // Numbers of different kinds compare by value: an int 3 and a double 3.0 match.
    bool numberA = false;
    bool numberB = false;
    const double x = a.toDouble(&numberA);
    const double y = b.toDouble(&numberB);
    if (numberA && numberB)
        return x == y;
    return a == b;
}

} // namespace

bool Clash(const QVariantMap &loaded, const dao::Recordset &cursor, const QVariantMap &mine)
{
    const QVariantMap stored = StoredRow(cursor);
    for (auto it = mine.cbegin(); it != mine.cend(); ++it) {
        const QVariant now = stored.value(it.key());
        // A column clashes only when its stored value moved away from the loaded one and also
        // differs from the user's; when both sides set it to the same value there is nothing to
        // ask.
        if (!sameValue(now, loaded.value(it.key())) && !sameValue(now, it.value()))
            return true;
    }
    return false;
}

bool LoadedFor(const QVariantMap &loaded, const QVariantMap &key)
{
    // With no row loaded the editor holds no stored record, so this is false.
    if (loaded.isEmpty())
        return false;
    const dao::Database &catalogue = OpenCatalogusDB();
    for (auto it = key.cbegin(); it != key.cend(); ++it) {
        const QVariant stored = loaded.value(it.key());
        // A null loaded key value never matches.
        if (stored.isNull() || !catalogue.sameText(stored.toString(), it.value().toString()))
            return false;
    }
    return true;
}

bool ChangedSince(const QVariantMap &loaded, const dao::Recordset &cursor)
{
    return !loaded.isEmpty() && StoredRow(cursor) != loaded;
}

Meanwhile AskChangedMeanwhile(const QString &name) { return ask(name, 2125, 2127, 2128); }

Meanwhile AskDeletedMeanwhile(const QString &name) { return ask(name, 2126, 2131, 2129); }

} // namespace editing
