#pragma once
// Every message box, question and input box of the programs goes through
// here, so tests can answer them and record what was asked.

#include <QString>
#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace platform {

// Button sets, icons and default buttons, combined with |.
enum MsgStyle : unsigned {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
};

// The button pressed.
enum MsgResult : int {
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7,
};

struct MessageRequest {
    QString text;
    unsigned style = vbOKOnly;
    QString title;
};

struct InputRequest {
    QString prompt;
    QString title;
    QString defaultText;
};

class MessageHandler {
public:
    virtual ~MessageHandler() = default;
    virtual int message(const MessageRequest &request) = 0;
    // nullopt when cancelled.
    virtual std::optional<QString> input(const InputRequest &request) = 0;
};

// The handler in force; the default shows Qt dialogs over the active window.
MessageHandler &messageHandler();
// Installs a handler (not owned); nullptr restores the default.
void setMessageHandler(MessageHandler *handler);

int MsgBox(const QString &text, unsigned style = vbOKOnly, const QString &title = {});
std::optional<QString> InputBox(const QString &prompt, const QString &title = {}, const QString &defaultText = {});

// Runs an event handler's body; an exception is reported in a message box
// instead of leaving the handler. Returns false when one was caught.
bool guarded(const std::function<void()> &body, const QString &where = {});

// The words guarded() tells an exception in; unset (or nullptr), its own.
void setFailureWords(std::function<QString(const std::exception &)> words);

} // namespace platform
