#include "main_window/shown_fields.h"

#include "catalogue/lookups.h"
#include "main_window/date_picker.h"
#include "platform/ui/message_service.h"
#include "shared/taal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>

ShownFields ShownLied;
ShownFields ShownCdInfo;
ShownFields ShownSoort;
ShownFields ShownPlaats;

namespace {

// A field's value as the user sees it, in one text form per kind of field.
QString shownText(const QWidget *field)
{
    if (const auto *box = qobject_cast<const QLineEdit *>(field))
        return box->text();
    // A choice list shows its text and, behind it, which entry is chosen:
    // another entry that reads alike is still another choice.
    if (const auto *choice = qobject_cast<const QComboBox *>(field))
        return choice->currentText() + QChar(0x1f) + choice->currentData().toString();
    if (const auto *check = qobject_cast<const QCheckBox *>(field))
        return QString::number(check->checkState());
    if (const auto *picker = qobject_cast<const QDateTimeEdit *>(field))
        return picker->dateTime().toString(Qt::ISODateWithMs);
    if (const auto *date = qobject_cast<const DatePicker *>(field))
        return date->date().toString(Qt::ISODate);
    return {};
}

} // namespace

void ShownFields::note(std::initializer_list<QWidget *> fields)
{
    shown_.clear();
    for (QWidget *field : fields)
        shown_.append({QPointer<QWidget>(field), shownText(field)});
}

bool ShownFields::asShown(const QWidget *field) const
{
    for (const auto &[noted, text] : shown_)
        if (noted && noted.data() == field)
            return shownText(field) == text;
    return false;
}

QVariant ShownFields::value(const QWidget *field, bool loaded, const QVariant &stored, const QVariant &typed) const
{
    return loaded && asShown(field) ? stored : typed;
}

void ShownFields::changed(QVariantMap &changes, const QWidget *field, const QString &column,
                          const QVariant &typed) const
{
    if (!asShown(field))
        changes.insert(column, typed);
}

QVariant ChosenEntry(const QComboBox *box)
{
    // The entry's text as listed, or as the lookups show a stored name
    // (without outer blanks).
    const int entry = box->currentIndex();
    if (entry < 0)
        return {};
    const QString text = box->currentText();
    const QString listed = box->itemText(entry);
    if (text != listed && text != NameShown(listed))
        return {};
    return box->itemData(entry);
}

QVariant NewRecordValue(const QWidget *field, const QVariant &typed)
{
    return field->isHidden() ? QVariant() : typed;
}

void TellRecordGone(const QString &name)
{
    platform::MsgBox(name + QLatin1Char('\n') + GetTaalTekst({2540}) + QLatin1Char('\n') + GetTaalTekst({2541}),
                     platform::vbOKOnly | platform::vbExclamation, GetTaalTekst({137}));
}
