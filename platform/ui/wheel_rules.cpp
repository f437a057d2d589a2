#include "platform/ui/wheel_rules.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QWheelEvent>

namespace platform {

QWidget *WheelValueControl(QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const auto valueControl = [](QObject *o) {
        return qobject_cast<QAbstractSpinBox *>(o) || qobject_cast<QComboBox *>(o);
    };
    if (valueControl(object))
        return static_cast<QWidget *>(object);
    // Its text field, not the list it pops up.
    if (qobject_cast<QLineEdit *>(object) && valueControl(object->parent()))
        return static_cast<QWidget *>(object->parent());
    return nullptr;
}

namespace {

bool userIsIn(const QWidget *control)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == control || control->isAncestorOf(focus));
}

class WheelRules final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            // Qt's boxes take the focus from the wheel before anyone sees it.
            if (QWidget *control = WheelValueControl(watched); control && control == watched
                && control->focusPolicy() == Qt::WheelFocus)
                control->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (event->type() != QEvent::Wheel)
            return false;
        QWidget *control = WheelValueControl(watched);
        if (!control || userIsIn(control))
            return false;
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPointF at = static_cast<QWidget *>(watched)->mapTo(control, wheel->position());
        passOn(control, at, *wheel);
        // Taken here, so nothing hands it on a second time.
        wheel->accept();
        return true;
    }

private:
    // Up the line of holders until one takes it, as an ignored wheel goes.
    static void passOn(QWidget *control, QPointF at, const QWheelEvent &wheel)
    {
        QWidget *from = control;
        for (QWidget *holder = control->parentWidget(); holder && !from->isWindow()
                                                        && !from->testAttribute(Qt::WA_NoMousePropagation);
             holder = holder->parentWidget()) {
            at += from->pos();
            QWheelEvent passed(at, wheel.globalPosition(), wheel.pixelDelta(), wheel.angleDelta(), wheel.buttons(),
                               wheel.modifiers(), wheel.phase(), wheel.inverted(), wheel.source(),
                               wheel.pointingDevice());
            passed.setTimestamp(wheel.timestamp());
            passed.setAccepted(true);
            // Another value control on the way is not the user's either.
            if (!WheelValueControl(holder) && QApplication::sendEvent(holder, &passed) && passed.isAccepted())
                return;
            from = holder;
        }
    }
};

} // namespace

void InstallWheelRules()
{
    static QPointer<WheelRules> rules;
    if (!qApp || rules)
        return;
    rules = new WheelRules(qApp);
    qApp->installEventFilter(rules);
}

} // namespace platform
