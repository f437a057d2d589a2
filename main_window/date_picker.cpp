/*
 * Pairs a check box with a calendar date box: the date box is enabled, and its date counts, only
 * while the check box is ticked; otherwise date() is invalid. changed fires on each toggle and on
 * date edits made while ticked. The widget places both children itself and keeps its minimum width
 * wide enough for a full dd-MM-yyyy date in the current font and style.
 */
#include "main_window/date_picker.h"

#include "platform/ui/qt_translations.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace {

const QString kFullFormat = QStringLiteral("dd-MM-yyyy");

} // namespace

DatePicker::DatePicker(QWidget *parent) : QWidget(parent), check_(new QCheckBox(this)), edit_(new QDateEdit(this))
{
    edit_->setCalendarPopup(true);
    edit_->setDisplayFormat(kFullFormat);
    edit_->setDate(QDate::currentDate());
    // Starts unticked, so the date box stays disabled until setDate gets a valid date or the user
    // ticks it.
    edit_->setEnabled(false);
    setFocusProxy(edit_);
    edit_->calendarWidget()->setLocale(platform::qtLanguageLocale());
    fit();
    connect(check_, &QCheckBox::toggled, this, [this](bool on) {
        edit_->setEnabled(on);
        emit changed();
    });
    connect(edit_, &QDateEdit::dateChanged, this, [this] {
        if (check_->isChecked())
            emit changed();
    });
}

bool DatePicker::hasDate() const { return check_->isChecked(); }

QDate DatePicker::date() const { return hasDate() ? edit_->date() : QDate(); }

void DatePicker::setDate(const QDate &date)
{
    // The date is set before the tick, so a toggle's changed already sees it; an invalid date only
    // clears the tick and keeps the box's last date.
    if (date.isValid())
        edit_->setDate(date);
    check_->setChecked(date.isValid());
}

void DatePicker::setMaximumDate(const QDate &date) { edit_->setMaximumDate(date); }

QDate DatePicker::maximumDate() const { return edit_->maximumDate(); }

QSize DatePicker::sizeHint() const
{
    const QSize c = check_->sizeHint();
    const QSize e = edit_->sizeHint();
    return {c.width() + e.width(), qMax(c.height(), e.height())};
}

QSize DatePicker::minimumSizeHint() const
{
    const int least = widthFor(kFullFormat);
    return {least, sizeHint().height()};
}

int DatePicker::widthFor(const QString &format) const
{
    // The box's frame and drop-down button, as the box lays out its text field.
    QStyleOptionComboBox opt;
    opt.initFrom(edit_);
    opt.editable = true;
    opt.subControls = QStyle::SC_ComboBoxEditField;
    // A wide dummy rectangle lets the style place the field; what it leaves around the field is
    // frame plus button.
    opt.rect = QRect(0, 0, 1000, qMax(edit_->height(), edit_->sizeHint().height()));
    const QRect field = edit_->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, edit_);
    const int around = opt.rect.width() - field.width();
    // The C locale fixes the sample's digits, so the width does not change with the language.
    const QString sample = QLocale::c().toString(QDate(2000, 12, 28), format);
    // The text field keeps two pixels clear on either side of its text.
    return check_->sizeHint().width() + around + edit_->fontMetrics().horizontalAdvance(sample) + 4;
}

void DatePicker::fit()
{
    // The designed widths were made for a smaller font than the desktop's.
    setMinimumWidth(minimumSizeHint().width());
}

void DatePicker::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::LanguageChange:
        edit_->calendarWidget()->setLocale(platform::qtLanguageLocale());
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
        fit();
        break;
    default:
        break;
    }
}

void DatePicker::resizeEvent(QResizeEvent *)
{
    const int cw = check_->sizeHint().width();
    check_->setGeometry(0, 0, cw, height());
    // The date box takes what the check box leaves; qMax keeps its width from going negative when
    // the widget is narrower than the check box.
    edit_->setGeometry(cw, 0, qMax(0, width() - cw), height());
    fit();
}
