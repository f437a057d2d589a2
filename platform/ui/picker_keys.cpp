#include "platform/ui/picker_keys.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QPointer>

namespace platform {

namespace {

QDateTimeEdit *pickerOf(QObject *object)
{
    if (auto *picker = qobject_cast<QDateTimeEdit *>(object))
        return picker;
    // The text box inside a picker, should it get a key itself.
    return object && object->isWidgetType() ? qobject_cast<QDateTimeEdit *>(object->parent()) : nullptr;
}

class PickerKeyRules final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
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
        // And ten units on Up and Down while Ctrl is held.
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && (key->modifiers() & Qt::ControlModifier)) {
            if (!picker->isReadOnly())
                picker->stepBy(key->key() == Qt::Key_Up ? 1 : -1);
            return true;
        }
        return false;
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
