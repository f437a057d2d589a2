/*
 * Sets up what the test executables share: one hermetic environment under a temporary folder,
 * scripted answers to message and input boxes, /proc readings of memory and POSIX record locks, a
 * child process that holds a database through plain SQLite, a one-shot action at a named step, and
 * synthetic wheel events. The environment is built once, by initEnvironment() before the
 * application exists, and is looked up through environment() afterwards. ScriptedAnswerer installs
 * itself as the message handler for its lifetime. plantStep keeps one action in a static, so
 * planting again replaces it.
 */
#include "tests/support/test_support.h"

#include "platform/steps/write_steps.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QWheelEvent>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace testsupport {

namespace {
// The single environment; it lives until statics are destroyed at process exit.
std::unique_ptr<HermeticEnvironment> env;
}

HermeticEnvironment::HermeticEnvironment()
{
    // Static, so the folder outlives every HermeticEnvironment and is removed only when
    // QTemporaryDir's destructor runs at exit.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/platorix-test-XXXXXX"));
    // Without a folder of its own (a full disk, a TMPDIR that is gone) HOME,
    // the XDG folders and every new folder would hang off "/": the test
    // would work in the real home and in the machine's own folders.
    if (!dir.isValid() || !QDir::isAbsolutePath(dir.path()))
        qFatal("no temporary folder of its own in %s: %s", qPrintable(QDir::tempPath()),
               qPrintable(dir.errorString()));
    root_ = dir.path();
    // Each folder is made before its variable is exported, so programs reading the variable find a
    // folder that exists.
    const auto set = [this](const char *var, const QString &sub) {
        const QString path = root_ + QLatin1Char('/') + sub;
        QDir().mkpath(path);
        qputenv(var, QFile::encodeName(path));
    };
    set("HOME", QStringLiteral("home"));
    set("XDG_CONFIG_HOME", QStringLiteral("home/.config"));
    set("XDG_DATA_HOME", QStringLiteral("home/.local/share"));
    set("XDG_CACHE_HOME", QStringLiteral("home/.cache"));
    set("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    // XDG_RUNTIME_DIR must be owner-only (0700) under the XDG base directory rules.
    QFile::setPermissions(root_ + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    set("TMP", QStringLiteral("tmp"));
    set("TMPDIR", QStringLiteral("tmp"));
    // Variables inherited from the caller that would otherwise reach every test are cleared, the
    // proxy settings in both spellings among them.
    qunsetenv("MDB");
    qunsetenv("QUARN");
    qunsetenv("http_proxy");
    qunsetenv("https_proxy");
    qunsetenv("HTTP_PROXY");
    qunsetenv("HTTPS_PROXY");
}

QString HermeticEnvironment::newFolder(const QString &name) const
{
    // The counter keeps folders apart when names repeat: newFolder("db") twice gives work/1-db,
    // then work/2-db.
    static int counter = 0;
    const QString path = root_ + QStringLiteral("/work/") + QString::number(++counter) + QLatin1Char('-') + name;
    QDir().mkpath(path);
    return path;
}

const HermeticEnvironment &environment()
{
    // Built lazily when main did not call initEnvironment().
    if (!env)
        initEnvironment();
    return *env;
}

void initEnvironment()
{
    if (!env)
        env = std::make_unique<HermeticEnvironment>();
}

ScriptedAnswerer::ScriptedAnswerer() { platform::setMessageHandler(this); }

ScriptedAnswerer::~ScriptedAnswerer() { platform::setMessageHandler(nullptr); }

int ScriptedAnswerer::message(const platform::MessageRequest &request)
{
    // Scripted answers are used first, in order; only when none are left does the button set in
    // the low four bits of style choose the first button.
    messages_.append(request);
    if (!answers_.isEmpty())
        return answers_.dequeue();
    switch (request.style & 0x0Fu) {
    // An OK-only box has a single possible answer, so it is not counted as unanswered.
    case platform::vbOKOnly:
        return platform::vbOK;
    case platform::vbOKCancel:
        ++unanswered_;
        return platform::vbOK;
    case platform::vbAbortRetryIgnore:
        ++unanswered_;
        return platform::vbAbort;
    case platform::vbRetryCancel:
        ++unanswered_;
        return platform::vbRetry;
    default:
        ++unanswered_;
        return platform::vbYes;
    }
}

std::optional<QString> ScriptedAnswerer::input(const platform::InputRequest &request)
{
    inputRequests_.append(request);
    // A queued nullopt is a scripted cancel and is not counted as unanswered.
    if (!inputs_.isEmpty())
        return inputs_.dequeue();
    ++unanswered_;
    return std::nullopt;
}

QStringList ScriptedAnswerer::texts() const
{
    QStringList t;
    for (const auto &m : messages_)
        t.append(m.text);
    return t;
}

void ScriptedAnswerer::clear()
{
    answers_.clear();
    inputs_.clear();
    messages_.clear();
    inputRequests_.clear();
    unanswered_ = 0;
}

qint64 processStatusKb(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(qsizetype(std::strlen(name))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

bool resetPeakMemory()
{
    ::malloc_trim(0); // what was freed before is not counted as held
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    // On Linux, writing "5" here resets VmHWM to the current resident size; false when the file
    // cannot be opened or the write is short.
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

int recordLocksHeld(const QString &path)
{
    struct stat st {};
    // A path that cannot be stat'ed, like an unreadable /proc/locks, reports 0 locks.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // "1: POSIX  ADVISORY  READ 1234 08:01:5678 128 128": the device in hex, the inode in decimal.
    const QString file = QStringLiteral("%1:%2:%3")
                             .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(quint64(st.st_ino));
    // The kernel lists the locks a page at a time, each read() walking the
    // list anew to its position: while other programs take and drop locks, a
    // lock can be listed twice or passed over. Ours are told apart by what
    // they lock (two alike would be one), and the list is read a few times.
    const QString pid = QString::number(::getpid());
    int held = 0;
    // The largest count of three readings is kept, so a lock passed over in one reading is not
    // lost; the set drops a lock listed twice within one.
    for (int reading = 0; reading < 3; ++reading) {
        QFile locks(QStringLiteral("/proc/locks"));
        if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
            return 0;
        QSet<QString> ours;
        for (const QByteArray &line : locks.readAll().split('\n')) {
            // Field 0 is the lock's ordinal, 1 its type, 4 the pid and 5 device:inode; the ordinal
            // is left out of the key so the same lock counts once wherever it was listed. The hex
            // device is compared case-insensitively.
            const QStringList fields = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
            // A blocked waiter's line begins with "->" and says nothing of what is held.
            if (fields.size() >= 8 && fields.at(1) == QLatin1String("POSIX") && fields.at(4) == pid
                && fields.at(5).compare(file, Qt::CaseInsensitive) == 0)
                ours.insert(fields.mid(1).join(QLatin1Char(' ')));
        }
        held = qMax(held, int(ours.size()));
    }
    return held;
}

int holdRecordLock(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    // F_SETLK does not wait: a conflicting write lock makes it fail at once. POSIX record locks
    // belong to the process, so closing any descriptor this process has on the file drops this
    // lock.
    if (::fcntl(fd, F_SETLK, &lock) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

SqliteProgram::SqliteProgram(const QString &path, const QStringList &statements)
{
    // The child program is expected beside the test executable.
    process_.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/sqlite_program"));
    process_.setArguments(QStringList{path} + statements);
    // Its stderr goes to the test's own, so stdout carries only answers.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    // The child's first line is "ready" or "error <text>".
    if (process_.waitForStarted(10000) && process_.waitForReadyRead(10000))
        answer_ = QString::fromUtf8(process_.readLine()).trimmed();
    else
        answer_ = QStringLiteral("error the program did not start");
}

SqliteProgram::~SqliteProgram()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // Ending the child's stdin makes it close the database and exit; it is killed if that takes
    // over 10 s.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000))
        process_.kill();
}

QString SqliteProgram::run(const QString &statement)
{
    // The statement must be one line: the child answers once per input line, and a second answer
    // would be read by the next call.
    process_.write(statement.toUtf8() + '\n');
    while (!process_.canReadLine())
        if (!process_.waitForReadyRead(10000))
            return QStringLiteral("error no answer");
    return QString::fromUtf8(process_.readLine()).trimmed();
}

namespace {
struct PlantedStep {
    const char *point = nullptr;
    std::function<void()> action;
};
PlantedStep &plantedStep()
{
    // The hook lambda captures nothing, so it reaches the planted step through this static.
    static PlantedStep planted;
    return planted;
}
} // namespace

void plantStep(const char *point, std::function<void()> action)
{
    plantedStep() = {point, std::move(action)};
    platform::steps::setHook([](const char *reached) {
        PlantedStep &planted = plantedStep();
        if (planted.point && std::strcmp(reached, planted.point) == 0) {
            // Cleared before the action runs, so it fires once even if the action reaches the same
            // point again; the hook stays installed until unplantStep().
            planted.point = nullptr;
            planted.action();
        }
    });
}

void unplantStep()
{
    platform::steps::setHook(nullptr);
    plantedStep() = {};
}

void wheelOver(QWidget *widget, int notches)
{
    // The widget under the pointer takes it first; one that ignores it
    // hands it to its parent, as the window system's wheel goes.
    const QPoint middle = widget->rect().center();
    QWidget *under = widget->childAt(middle);
    if (!under)
        under = widget;
    // Each notch is its own event of ±120: notches -3 sends three events of -120.
    for (int i = 0; i < qAbs(notches); ++i) {
        // The position restarts in the child's coordinates for every notch.
        QPointF at = under->mapFrom(widget, middle);
        for (QWidget *w = under; w; w = w->parentWidget()) {
            QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(w, &wheel);
            if (wheel.isAccepted() || w->isWindow())
                break;
            // Adding the widget's position turns its coordinates into its parent's before the
            // parent gets the event.
            at += w->pos();
        }
    }
}

} // namespace testsupport
