#include "platform/ui/picker_keys.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>

namespace platform {

namespace {

QDateTimeEdit *pickerOf(QObject *object)
{
    if (auto *picker = qobject_cast<QDateTimeEdit *>(object))
        return picker;
    // The text box inside a picker, should it get a key itself.
    return object && object->isWidgetType() ? qobject_cast<QDateTimeEdit *>(object->parent()) : nullptr;
}

// Qt's picker steps ten units on Up and Down while Ctrl is held. Without
// that multiplier the keys are left to the picker and to the window's own
// rules for them (the disc grid moves between rows with them).
class OneUnitSteps final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returned) const override
    {
        if (hint == SH_SpinBox_StepModifier)
            return Qt::NoModifier;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

QStyle *oneUnitSteps()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new OneUnitSteps(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(qApp);
    }
    return style;
}

class PickerKeyRules final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            if (auto *picker = qobject_cast<QDateTimeEdit *>(watched); picker && !picker->testAttribute(Qt::WA_SetStyle))
                picker->setStyle(oneUnitSteps());
            return false;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            selectClickedPart(watched, static_cast<QMouseEvent *>(event));
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        QDateTimeEdit *picker = pickerOf(watched);
        if (!picker)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Qt's picker steps ten units on these keys, which the platform's
        // picker did not take.
        if (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown)
            return true;
        // Tab and Shift+Tab go to the next and previous control, as from
        // any other; Qt's picker takes them to move between its parts.
        const bool back = key->key() == Qt::Key_Backtab
                          || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // From its outermost part the picker hands the focus on itself.
            picker->setCurrentSectionIndex(back ? 0 : picker->sectionCount() - 1);
            return false;
        }
        return false;
    }

private:
    // A click puts the caret into a part, whose digits are all there: Qt's
    // picker refuses every digit typed after them. The part clicked is
    // selected, as reaching it by Tab selects it, so that typing replaces
    // it and, the part full, goes on into the next.
    static void selectClickedPart(QObject *watched, const QMouseEvent *click)
    {
        if (click->button() != Qt::LeftButton)
            return;
        QDateTimeEdit *picker = pickerOf(watched);
        if (!picker || picker->isReadOnly())
            return;
        const auto *edit = picker->findChild<QLineEdit *>();
        // A part or more chosen by dragging stays chosen.
        if (!edit || edit->hasSelectedText())
            return;
        picker->setSelectedSection(picker->currentSection());
    }
};

} // namespace

void InstallPickerKeyRules()
{
    static QPointer<PickerKeyRules> rules;
    if (!qApp || rules)
        return;
    rules = new PickerKeyRules(qApp);
    qApp->installEventFilter(rules);
}

} // namespace platform
