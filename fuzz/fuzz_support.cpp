/*
 * Sets up, once per process, what the fuzz targets share. init() makes a private temporary folder,
 * kept in root, and points HOME, the XDG folders and TMP into it. It sends the sanitizer reports
 * of started readers to their own folder and installs handlers for message boxes, texts and
 * program ends. freshFolder() works only after init() has filled root and aborts otherwise.
 * patchedPages() overwrites bytes of a base file from a run of patches, and KeepCurrentFolder puts
 * the current folder back when it goes out of scope.
 */
#include "fuzz/fuzz_support.h"

#include "platform/process/reader_program.h"
#include "platform/ui/message_service.h"
#include "platform/ui/program_end.h"
#include "shared/taal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace fuzzsupport {

namespace {

class DefaultAnswers final : public platform::MessageHandler {
public:
    int message(const platform::MessageRequest &request) override
    {
        // The first button of the box, as a user pressing Enter on a fresh box would.
        switch (request.style & 0x0F) {
        // Only the low four bits of style pick the case; any other value of them is answered
        // vbAbort.
        case platform::vbOKCancel:
        case platform::vbOKOnly: return platform::vbOK;
        case platform::vbYesNo:
        case platform::vbYesNoCancel: return platform::vbYes;
        case platform::vbRetryCancel: return platform::vbRetry;
        default: return platform::vbAbort;
        }
    }
    // Every input box gets no text.
    std::optional<QString> input(const platform::InputRequest &) override { return std::nullopt; }
};

class NumberTexts final : public TextSource {
public:
    // Any number gets a text, so 82 gives "text82"; the second argument is ignored.
    std::optional<QString> text(int number, int) override { return QStringLiteral("text%1").arg(number); }
};

// Empty until init() has a valid absolute folder; freshFolder() aborts while it is empty.
QString root;

} // namespace

void init()
{
    // done is set before the work, so every later call from any target returns at once; the static
    // objects below live until the process ends.
    static bool done = false;
    if (done)
        return;
    done = true;
    // A static QTemporaryDir removes its folder, with all the targets wrote into it, when the
    // process exits.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/platorix-fuzz-XXXXXX"));
    // Without its own folder (a full disk, a TMPDIR that is gone) every
    // path below would hang off "/", and freshFolder() would empty "/work".
    if (!dir.isValid() || !QDir::isAbsolutePath(dir.path())) {
        std::fprintf(stderr, "fuzz: no temporary folder of its own in %s: %s\n", qPrintable(QDir::tempPath()),
                     qPrintable(dir.errorString()));
        std::exit(2);
    }
    root = dir.path();
    // Each variable gets a folder named after itself, so HOME becomes root + "/HOME".
    for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMP", "TMPDIR"}) {
        const QString path = root + QLatin1Char('/') + QString::fromLatin1(var);
        QDir().mkpath(path);
        qputenv(var, QFile::encodeName(path));
    }
    // A value the caller set wins; otherwise the bin folder this build was configured with.
    if (qEnvironmentVariableIsEmpty("PLATORIX_BIN_DIR"))
        qputenv("PLATORIX_BIN_DIR", PLATORIX_FUZZ_BIN_DIR);
    // This process read its sanitizer options when it started; only the
    // readers it starts see these.
    QString reports = qEnvironmentVariable("PLATORIX_FUZZ_CHILD_REPORTS");
    if (reports.isEmpty())
        reports = root + QStringLiteral("/child-reports");
    QDir().mkpath(reports);
    // The log path is appended after a ':' so the caller's options stay, as "detect_leaks=0"
    // becomes "detect_leaks=0:log_path=<reports>/asan".
    for (const auto &[var, file] : {std::pair{"ASAN_OPTIONS", "/asan"}, std::pair{"UBSAN_OPTIONS", "/ubsan"}}) {
        QByteArray options = qgetenv(var);
        if (!options.isEmpty())
            options += ':';
        qputenv(var, options + "log_path=" + QFile::encodeName(reports) + file);
    }
    // Values from the caller's environment must not reach the code under test; language_file sets
    // MDB itself for each input.
    qunsetenv("MDB");
    qunsetenv("QUARN");
    // QCoreApplication needs argc and argv for as long as it lives, hence static.
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static DefaultAnswers answers;
    platform::setMessageHandler(&answers);
    setTextSource(std::make_shared<NumberTexts>());
    // The code under test ends the program by a throw instead, which a target can catch and treat
    // as a refusal.
    platform::setProgramEndHandler([](int code) { throw ProgramEnded{code}; });
}

void requireReaderProgram(const QString &name)
{
    if (platform::readerProgram(name).isEmpty()) {
        std::fprintf(stderr, "fuzz: %s is not in %s; build it first\n", qPrintable(name),
                     qPrintable(qEnvironmentVariable("PLATORIX_BIN_DIR")));
        std::exit(2);
    }
}

QString freshFolder()
{
    if (root.isEmpty())
        std::abort();
    // Always the same path, so a call empties the folder any earlier call returned.
    const QString path = root + QStringLiteral("/work");
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

void writeFile(const QString &path, const uint8_t *data, size_t size)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(reinterpret_cast<const char *>(data), qint64(size));
}

KeepCurrentFolder::KeepCurrentFolder() : folder_(QDir::currentPath()) {}
KeepCurrentFolder::~KeepCurrentFolder() { QDir::setCurrent(folder_); }

QByteArray patchedPages(const QByteArray &base, int pageSize, const uint8_t *data, size_t size)
{
    QByteArray file = base;
    // A base shorter than one page still has page 0 to patch.
    const qsizetype pages = std::max<qsizetype>(1, file.size() / pageSize);
    size_t at = 0;
    // A trailing run shorter than the five header bytes is ignored.
    while (at + 5 <= size) {
        // With pageSize 4096 and a 16384-byte base (4 pages), header bytes 03 00 10 00 02 AA BB
        // give page 3 and offset 16, and write AA at 12304 and BB at 12305.
        const int page = int((data[at] | data[at + 1] << 8) % pages);
        const int offset = (data[at + 2] | data[at + 3] << 8) % pageSize;
        const size_t length = data[at + 4];
        at += 5;
        // A length past the end of the input stops at its end; bytes past the end of the file are
        // used up but not written.
        for (size_t i = 0; i < length && at < size; ++i, ++at) {
            const qsizetype pos = qsizetype(page) * pageSize + offset + qsizetype(i);
            if (pos < file.size())
                file[pos] = char(data[at]);
        }
    }
    return file;
}

} // namespace fuzzsupport
