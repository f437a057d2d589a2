#pragma once
// A date picker that can also hold no date: a check box in front of a date
// box; unchecked means no date.

#include <QDate>
#include <QWidget>

class QCheckBox;
class QDateEdit;

class DatePicker : public QWidget {
    Q_OBJECT

public:
    explicit DatePicker(QWidget *parent = nullptr);

    bool hasDate() const;
    // The date shown; a null QDate while there is no date.
    QDate date() const;
    // A null date clears the check box and keeps the date box's last value.
    void setDate(const QDate &date);
    void setMaximumDate(const QDate &date);
    QDate maximumDate() const;

    QCheckBox *checkBox() const { return check_; }
    QDateEdit *dateEdit() const { return edit_; }

    QSize sizeHint() const override;
    // The tick box and the whole date in the picker's font: a picker placed
    // narrower grows to this width.
    QSize minimumSizeHint() const override;

signals:
    // The user or the program changed the date or cleared it.
    void changed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int widthFor(const QString &format) const;
    void fit();

    QCheckBox *check_;
    QDateEdit *edit_;
};
