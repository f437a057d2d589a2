/*
 * Keeps time and price boxes in shape by checking each typed character against the box's text,
 * caret and selection. keyFor is the pure rule over a BoxForm, and filterBox applies it to a live
 * QLineEdit, showing the form's message on refusal. KeyFilter runs filterBox on every key press or
 * committed input-method text, and SelectAllFilter selects the text on focus. install attaches
 * either filter to a widget and to an editable combo box's line edit.
 */
#include "shared/input_routines.h"

#include "platform/ui/message_service.h"
#include "shared/taal.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace {

// The separator that '.' and ',' are mapped to, how many digits may stand before it, and the
// language text number shown on refusal.
struct BoxForm {
    QChar separator;
    int integerDigits;
    int message;
};

const BoxForm kTijd{QLatin1Char(':'), 2, 174};
const BoxForm kPrijs{QLatin1Char('.'), 4, 129};

int keyFor(const BoxForm &form, const QString &text, int caret, int selection, int key)
{
    // Both '.' and ',' become the form's separator, so a time box takes ',' as ':'.
    if (key == '.' || key == ',')
        key = form.separator.unicode();
    if (key == kKeyBackspace || key == kKeyDelete)
        return key;
    const bool digit = key >= '0' && key <= '9';
    if (!digit && key != form.separator.unicode())
        return 0;
    const int len = int(text.size());
    // For example, the text "12:3" gives sep 3, so caret positions from 3 on lie after the
    // separator.
    const int sep = int(text.indexOf(form.separator)) + 1; // 1-based, 0 when absent
    if (!digit)
        return sep > 0 || len - caret > 2 ? 0 : key;
    if (sep == 0)
        return caret >= form.integerDigits ? 0 : key;
    if (caret >= sep)
        return sep + 1 + selection < len ? 0 : key; // two decimals already
    // Before the separator, a selection is subtracted because typing replaces it. For example,
    // "1234.5" in a price box gives sep 5: 5 > 4 refuses the digit, unless one character is
    // selected.
    return sep - selection > form.integerDigits ? 0 : key;
}

void filterBox(const BoxForm &form, QLineEdit *box, int &key)
{
    // With a selection the rule measures from its start, since typing replaces the selection.
    const int caret = box->hasSelectedText() ? box->selectionStart() : box->cursorPosition();
    key = keyFor(form, box->text(), caret, int(box->selectedText().size()), key);
    if (key == 0)
        platform::MsgBox(GetTaalTekst({form.message}), platform::vbOKOnly | platform::vbCritical);
}

QLineEdit *lineEditOf(QObject *o)
{
    if (auto *combo = qobject_cast<QComboBox *>(o))
        return combo->lineEdit();
    return qobject_cast<QLineEdit *>(o);
}

class KeyFilter final : public QObject {
public:
    KeyFilter(const BoxForm &form, QObject *parent) : QObject(parent), form_(form) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        QLineEdit *box = lineEditOf(watched);
        if (!box || box->isReadOnly())
            return false;
        QString typed;
        if (event->type() == QEvent::KeyPress) {
            const auto *ke = static_cast<QKeyEvent *>(event);
            // Shortcuts and control keys insert nothing; they reach the window.
            if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                return false;
            typed = ke->text();
            // Control characters such as Enter, Tab or Backspace (codes below 0x20) reach the box
            // untouched.
            if (typed.isEmpty() || (typed.size() == 1 && typed.at(0).unicode() < 0x20))
                return false;
        } else if (event->type() == QEvent::InputMethod) {
            typed = static_cast<QInputMethodEvent *>(event)->commitString();
            if (typed.isEmpty())
                return false;
        } else {
            return false;
        }
        // A composed character of several code units is no digit or separator.
        const int typedKey = typed.size() == 1 ? typed.at(0).unicode() : 0xFFFF;
        int key = typedKey;
        filterBox(form_, box, key);
        // Zero swallows the key. The unchanged key is left for the box to insert. A mapped
        // separator is inserted in place of the typed one, which is then swallowed.
        if (key == 0)
            return true;
        if (key == typedKey)
            return false;
        box->insert(QString(QChar(key)));
        return true;
    }

private:
    BoxForm form_;
};

class SelectAllFilter final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::FocusIn)
            return false;
        // QPointer lets the deferred call see whether the box was deleted before it runs.
        QPointer<QLineEdit> box = lineEditOf(watched);
        if (!box)
            return false;
        SelectAllText(box);
        // A mouse click places the caret after the focus arrives.
        if (static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason) {
            // The zero-delay call runs after the pending mouse handling, and reselects only while
            // the box exists and has focus.
            QTimer::singleShot(0, box, [box] {
                if (box && box->hasFocus())
                    SelectAllText(box);
            });
        }
        return false;
    }
};

QObject *install(QWidget *box, QObject *filter)
{
    box->installEventFilter(filter);
    // An editable combo box passes keys on to its line edit, which may
    // also have the focus itself.
    if (auto *combo = qobject_cast<QComboBox *>(box); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(filter);
    return filter;
}

} // namespace

int TijdKeyFor(const QString &text, int caret, int selection, int key)
{
    return keyFor(kTijd, text, caret, selection, key);
}

int PrijsKeyFor(const QString &text, int caret, int selection, int key)
{
    return keyFor(kPrijs, text, caret, selection, key);
}

void FilterTijdKey(QLineEdit *box, int &key) { filterBox(kTijd, box, key); }

void FilterPrijsKey(QLineEdit *box, int &key) { filterBox(kPrijs, box, key); }

void SelectAllText(QLineEdit *box)
{
    const int len = int(box->text().size());
    // Anchoring at the end with a negative length puts the caret at 0 with the whole text
    // selected.
    box->setSelection(len, -len);
}

// The filter's parent is the box, so the filter is deleted with it.
QObject *installTijdFilter(QWidget *box) { return install(box, new KeyFilter(kTijd, box)); }

QObject *installPrijsFilter(QWidget *box) { return install(box, new KeyFilter(kPrijs, box)); }

QObject *installSelectAllOnFocus(QWidget *box) { return install(box, new SelectAllFilter(box)); }
