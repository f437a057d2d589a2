/*
 * Sends every message and input request through one replaceable handler. When none is installed, a
 * function-local static DialogHandler shows Qt's message and input dialogs over the active window.
 * MsgBox and InputBox pack their arguments into requests for whichever handler is current at the
 * time of the call. guarded runs a body, puts any exception into words (through the
 * setFailureWords function when one is set) and reports it with MsgBox, so a handler installed by
 * a test also sees those reports.
 */
#include "platform/ui/message_service.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <exception>

namespace platform {

namespace {

class DialogHandler final : public MessageHandler {
public:
    int message(const MessageRequest &r) override
    {
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(r.title.isEmpty() ? QApplication::applicationName() : r.title);
        // Messages carry server replies, file contents and names: markup in
        // them is shown as typed, never rendered nor followed as a link.
        box.setTextFormat(Qt::PlainText);
        box.setText(r.text);
        // The style splits into fields: bits 4 to 7 select the icon and bits 0 to 3 the buttons.
        // For example vbYesNo | vbQuestion = 36 gives 32, Question, here and 4, Yes and No, below.
        switch (r.style & 0xF0u) {
        case vbCritical: box.setIcon(QMessageBox::Critical); break;
        case vbQuestion: box.setIcon(QMessageBox::Question); break;
        case vbExclamation: box.setIcon(QMessageBox::Warning); break;
        case vbInformation: box.setIcon(QMessageBox::Information); break;
        default: break;
        }
        // Each Qt button is paired with the MsgResult it returns, in the order that the
        // default-button index counts.
        struct B { QMessageBox::StandardButton button; int result; };
        QList<B> buttons;
        switch (r.style & 0x0Fu) {
        case vbOKCancel: buttons = {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}}; break;
        case vbAbortRetryIgnore:
            buttons = {{QMessageBox::Abort, vbAbort}, {QMessageBox::Retry, vbRetry}, {QMessageBox::Ignore, vbIgnore}};
            break;
        case vbYesNoCancel:
            buttons = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}};
            break;
        case vbYesNo: buttons = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}}; break;
        case vbRetryCancel: buttons = {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}}; break;
        default: buttons = {{QMessageBox::Ok, vbOK}}; break;
        }
        QMessageBox::StandardButtons set;
        for (const B &b : buttons)
            set |= b.button;
        box.setStandardButtons(set);
        // Bits 8 and 9 choose the default button by position: vbDefaultButton2 (256) gives 1, the
        // second pair. An index past the end of the set, such as vbDefaultButton3 with two
        // buttons, leaves Qt's own default.
        const int def = int((r.style >> 8) & 0x3u);
        if (def < buttons.size())
            box.setDefaultButton(buttons[def].button);
        const auto pressed = QMessageBox::StandardButton(box.exec());
        for (const B &b : buttons)
            if (b.button == pressed)
                return b.result;
        // Closed by Esc or the window's close button.
        return buttons.size() == 1 ? vbOK : vbCancel;
    }

    std::optional<QString> input(const InputRequest &r) override
    {
        QInputDialog dialog(QApplication::activeWindow());
        dialog.setWindowTitle(r.title.isEmpty() ? QApplication::applicationName() : r.title);
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setLabelText(r.prompt);
        dialog.setTextValue(r.defaultText);
        // The prompt label is shown as typed, like the message box text.
        for (QLabel *label : dialog.findChildren<QLabel *>())
            label->setTextFormat(Qt::PlainText);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.textValue();
    }
};

DialogHandler &dialogHandler()
{
    static DialogHandler h;
    return h;
}

// Not owned; while it is null, the dialog handler answers.
MessageHandler *current = nullptr;

} // namespace

// Looked up on every call, so a handler installed or removed applies from the next request on.
MessageHandler &messageHandler() { return current ? *current : dialogHandler(); }

void setMessageHandler(MessageHandler *handler) { current = handler; }

int MsgBox(const QString &text, unsigned style, const QString &title)
{
    return messageHandler().message(MessageRequest{text, style, title});
}

std::optional<QString> InputBox(const QString &prompt, const QString &title, const QString &defaultText)
{
    return messageHandler().input(InputRequest{prompt, title, defaultText});
}

namespace {

std::function<QString(const std::exception &)> &failureWords()
{
    // Empty until setFailureWords sets it; guarded then uses the exception's own what() text.
    static std::function<QString(const std::exception &)> words;
    return words;
}

} // namespace

void setFailureWords(std::function<QString(const std::exception &)> words) { failureWords() = std::move(words); }

bool guarded(const std::function<void()> &body, const QString &where)
{
    QString what;
    try {
        body();
        return true;
    } catch (const std::exception &e) {
        // A words function that throws falls back to the exception's own text, so the report still
        // goes out.
        try {
            what = failureWords() ? failureWords()(e) : QString::fromUtf8(e.what());
        } catch (...) {
            what = QString::fromUtf8(e.what());
        }
    } catch (...) {
        // An exception not derived from std::exception carries no text to show.
        what = QStringLiteral("unknown error");
    }
    try {
        MsgBox(where.isEmpty() ? what : where + QStringLiteral(": ") + what, vbCritical);
    } catch (...) {
        // Reporting must not fail the handler's caller either.
    }
    // Reached only after a catch; a body that returns normally gives true and shows nothing.
    return false;
}

} // namespace platform
