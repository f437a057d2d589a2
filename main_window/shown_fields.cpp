#include "main_window/shown_fields.h"

#include "main_window/date_picker.h"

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
    if (const auto *choice = qobject_cast<const QComboBox *>(field))
        return choice->currentText();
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

QVariant NewRecordValue(const QWidget *field, const QVariant &typed)
{
    return field->isHidden() ? QVariant() : typed;
}
