#include "main_window/date_picker.h"

#include "platform/ui/qt_translations.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>

DatePicker::DatePicker(QWidget *parent) : QWidget(parent), check_(new QCheckBox(this)), edit_(new QDateEdit(this))
{
    edit_->setCalendarPopup(true);
    edit_->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    edit_->setDate(QDate::currentDate());
    edit_->setEnabled(false);
    setFocusProxy(edit_);
    edit_->calendarWidget()->setLocale(platform::qtLanguageLocale());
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

void DatePicker::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::LanguageChange:
        edit_->calendarWidget()->setLocale(platform::qtLanguageLocale());
        break;
    default:
        break;
    }
}

void DatePicker::resizeEvent(QResizeEvent *)
{
    const int cw = check_->sizeHint().width();
    check_->setGeometry(0, 0, cw, height());
    edit_->setGeometry(cw, 0, qMax(0, width() - cw), height());
}
