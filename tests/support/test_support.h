#pragma once
// Shared helpers for the QtTest executables.

#include "platform/process/sanitized_build.h"
#include "platform/ui/message_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QQueue>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>

// QtTest's QTRY_ macros give a condition 5 s to come true before they fail,
// which a loaded machine can take for an event to arrive. Here they give it a
// minute: a condition met ends the wait at once, so only a failure waits.
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 60000)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 60000)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 60000)

namespace testsupport {

// A bound on the wall clock that only says "not hung": what a test checks is
// decided by its outcome, never by how fast a loaded machine ran it. Checked
// in the plain build only, whose speed the bound is generous for.
inline bool notHung(const QElapsedTimer &clock, qint64 boundMs)
{
    return platform::kSanitizedBuild || clock.elapsed() < boundMs;
}

// Points the search for the reader programs at another folder while alive.
class ReaderFolder {
public:
    explicit ReaderFolder(const QString &folder) : before_(qgetenv("PLATORIX_BIN_DIR"))
    {
        qputenv("PLATORIX_BIN_DIR", QFile::encodeName(folder));
    }
    ~ReaderFolder() { qputenv("PLATORIX_BIN_DIR", before_); }
    ReaderFolder(const ReaderFolder &) = delete;
    ReaderFolder &operator=(const ReaderFolder &) = delete;

private:
    QByteArray before_;
};

// Writes past size fail (EFBIG, not a signal) while it lives: a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t size)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        signal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = size;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, signal_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit old_ {};
    void (*signal_)(int) = nullptr;
};

// Points HOME, the XDG folders and TMP/TMPDIR into a fresh temporary folder
// for the whole test process, so no test touches the real home.
class HermeticEnvironment {
public:
    HermeticEnvironment();
    const QString &root() const { return root_; }
    // A new empty folder below the root.
    QString newFolder(const QString &name) const;

private:
    QString root_;
};

// The record (POSIX) locks this process holds on the file path names, as
// /proc/locks lists them: a database engine's locks on a file it has open.
int recordLocksHeld(const QString &path);

// A "Vm...:" figure of this process's /proc status (VmRSS:, VmHWM:) in
// KiB; -1 when unknown.
qint64 processStatusKb(const char *name);
// Makes this process's peak resident size (VmHWM) what it holds now; false
// where the system cannot.
bool resetPeakMemory();

// A read lock on the file's first byte, taken through a descriptor of its
// own as a database engine holds one; -1 when it could not be had. Close the
// descriptor to drop it.
int holdRecordLock(const QString &path);

// Another program using a database through plain SQLite, as the sqlite3
// shell does (tests/support/sqlite_program): it opens path, runs the
// statements, and keeps the database open until it is destroyed.
class SqliteProgram {
public:
    explicit SqliteProgram(const QString &path, const QStringList &statements = {});
    ~SqliteProgram();
    SqliteProgram(const SqliteProgram &) = delete;
    SqliteProgram &operator=(const SqliteProgram &) = delete;
    // "ready" once under way, else "error <text>".
    const QString &answer() const { return answer_; }
    // Runs one statement: "ok", the first column of the rows read joined by
    // ",", or "error <text>".
    QString run(const QString &statement);

private:
    QProcess process_;
    QString answer_;
};

// Runs action once, when the program reaches the step point (see
// platform/steps); unplantStep() takes it away.
void plantStep(const char *point, std::function<void()> action);
void unplantStep();

// Turns the mouse wheel over the middle of the widget, up for positive
// notches, as the window system delivers it: to the widget under the
// pointer (a box's text field), then up its parents until one takes it.
void wheelOver(QWidget *widget, int notches);

// The process-wide environment made by PLATORIX_TEST_MAIN.
const HermeticEnvironment &environment();
void initEnvironment();

// Answers message boxes and input boxes from a script and records them.
class ScriptedAnswerer final : public platform::MessageHandler {
public:
    ScriptedAnswerer();
    ~ScriptedAnswerer() override;

    void answer(int result) { answers_.enqueue(result); }
    void answerInput(std::optional<QString> text) { inputs_.enqueue(std::move(text)); }

    int message(const platform::MessageRequest &request) override;
    std::optional<QString> input(const platform::InputRequest &request) override;

    const QList<platform::MessageRequest> &messages() const { return messages_; }
    const QList<platform::InputRequest> &inputs() const { return inputRequests_; }
    QStringList texts() const;
    // Questions asked with no scripted answer left (they got the first button).
    int unanswered() const { return unanswered_; }
    void clear();

private:
    QQueue<int> answers_;
    QQueue<std::optional<QString>> inputs_;
    QList<platform::MessageRequest> messages_;
    QList<platform::InputRequest> inputRequests_;
    int unanswered_ = 0;
};

} // namespace testsupport

// Like QTEST_MAIN, with the hermetic environment set up before the
// application exists.
#define PLATORIX_TEST_MAIN(TestObject)                                                                                 \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        testsupport::initEnvironment();                                                                                \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
