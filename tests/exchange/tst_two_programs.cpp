// Two programs at once on one export file, one import log or one catalogue:
// each runs in a process of its own (this test started again as a child),
// held at a point where the other may meet it. Nothing one of them wrote may
// be lost, and each import shows its own log.

#include "catalogue/catalogue.h"
#include "exchange/csv_export.h"
#include "exchange/export_selection.h"
#include "exchange/export_target.h"
#include "exchange/frm_import.h"
#include "exchange/frm_log.h"
#include "exchange/imports.h"
#include "exchange/workbook.h"
#include "exchange/workbook_export.h"
#include "main_window/first_display.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "platform/steps/write_steps.h"
#include "platform/tabs/page_control.h"
#include "platform/ui/file_dialog.h"
#include "shared/taal.h"
#include "tests/main_window/fixture.h"
#include "tests/support/test_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

// Songs each program exports: enough that a write takes a while.
constexpr int kCarriers = 24;
constexpr int kSongsPerCarrier = 1000;

QString flagFile(const QString &folder, const QString &tag, const char *what)
{
    return folder + QLatin1Char('/') + tag + QLatin1Char('.') + QLatin1String(what);
}

void touch(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot make %s", qPrintable(path));
}

bool waitFor(const QString &path, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!QFile::exists(path)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

// ---- the child: one program

QString childFolder;
QString childTag;

// Tells the parent it stands still, and waits until it may go on.
void standStill(const char *paused = "paused", const char *go = "go")
{
    touch(flagFile(childFolder, childTag, paused));
    if (!waitFor(flagFile(childFolder, childTag, go), 60000))
        std::_Exit(5);
}

void pauseAt(const char *point)
{
    if (qEnvironmentVariable("TWO_PROGRAMS_PAUSE_AT") == QLatin1String(point))
        standStill();
}

class PrintingAnswerer final : public platform::MessageHandler {
public:
    int message(const platform::MessageRequest &request) override
    {
        std::printf("MSG:%s\n", request.text.toUtf8().constData());
        std::fflush(stdout);
        return platform::vbOK;
    }
    std::optional<QString> input(const platform::InputRequest &) override { return std::nullopt; }
};

// The main window on catalogue, opened as the program opens it; a child
// program that cannot open it ends with 4.
std::unique_ptr<FRMKlanto> openInWindow(const QString &catalogue)
{
    auto w = std::make_unique<FRMKlanto>();
    WS = &dao::Workspace::defaultWorkspace();
    CatalogusFile = catalogue;
    if (!OpenCatalogus())
        std::_Exit(4);
    LoadCatalogueView(*w);
    return w;
}

// The program's window on the shared catalogue, this program's carriers
// selected on the carriers page.
std::unique_ptr<FRMKlanto> showOwnCarriers(const QString &catalogue)
{
    mwfix::openLanguageFile();
    TaalNr = 0;
    auto w = openInWindow(catalogue);
    w->Tab->setCurrentIndex(1);
    w->Titels->clearSelection();
    for (int c = 0; c < kCarriers; ++c)
        w->Titels->setRowSelected(
            w->Titels->findRow(QStringLiteral("%1-%2").arg(childTag).arg(c), 1, platform::ListView::Match::Whole), true);
    return w;
}

// Cancels the file dialog about to show once it has listed its folder with
// the type of every file its filter shows: the step at which Qt's own
// dialog reads the files (all of them, whatever the filter shows).
void cancelOnceListed(int files)
{
    QTimer::singleShot(0, [files] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            std::_Exit(6);
        dialog->setViewMode(QFileDialog::Detail);
        auto *model = dialog->findChild<QFileSystemModel *>();
        const QDeadlineTimer deadline(30000);
        const auto listed = [&] {
            const QModelIndex root = model->index(QDir::currentPath());
            if (model->rowCount(root) < files)
                return false;
            for (int row = 0; row < model->rowCount(root); ++row)
                if (model->type(model->index(row, 0, root)).isEmpty())
                    return false;
            return true;
        };
        while (!listed()) {
            if (deadline.hasExpired())
                std::_Exit(7);
            QTest::qWait(20);
        }
        QTest::qWait(200); // a later batch of the listing
        dialog->reject();
    });
}

// The catalogue's program: it holds the catalogue open while the dialogs and
// checks that look at its folder run, and writes its carrier only after
// the other programs have come and gone.
void holdTheCatalogue(const QString &catalogue)
{
    auto w = openInWindow(catalogue);
    QDir::setCurrent(QFileInfo(catalogue).absolutePath());
    touch(flagFile(childFolder, childTag, "ready"));
    if (!waitFor(flagFile(childFolder, childTag, "start"), 60000))
        std::_Exit(5);

    // File > Open and the export's (their first filter shows the catalogue alone), and one
    // Qt makes itself, as the print dialog's file chooser (all files: the catalogue, its -wal
    // and -shm).
    cancelOnceListed(1);
    platform::GetOpenFileName(w.get(), QString(), QString(), QStringLiteral("Klanto (*.klt)"));
    cancelOnceListed(1);
    ExportSelection(0);
    cancelOnceListed(3);
    QFileDialog::getSaveFileName(w.get());
    // The import chooser, and the check the recent-files menu runs.
    {
        FRMImport chooser(w.get());
        chooser.setPath(QDir::currentPath());
        if (!chooser.selectFile(QFileInfo(catalogue).fileName()))
            std::_Exit(8);
    }
    if (!CheckCatalogus(catalogue))
        std::_Exit(9);

    const auto add = [](const char *serie) {
        CatalogusDB.execute(QStringLiteral("INSERT INTO \"CdInfo\" (\"SerieNR\", \"Titel\", \"TypeNR\", \"PlaatsNR\") "
                                           "VALUES (?, 'Held', 0, 0)"),
                            {QString::fromLatin1(serie)});
    };
    // One write after the first visitor, one after the second.
    standStill();
    add("A007");
    standStill("paused again", "go again");
    add("A009");
    w.reset();
    CloseCatalogus();
    std::_Exit(0);
}

// --child KIND FOLDER TAG [ARGUMENT]: runs one program and ends.
void runChildIfAsked(int argc, char **argv)
{
    if (argc < 5 || std::string(argv[1]) != "--child")
        return;
    const QString kind = QString::fromLocal8Bit(argv[2]);
    childFolder = QString::fromLocal8Bit(argv[3]);
    childTag = QString::fromLocal8Bit(argv[4]);
    const QString argument = argc > 5 ? QString::fromLocal8Bit(argv[5]) : QString();
    int one = 1;
    char *name[] = {argv[0], nullptr};
    QApplication app(one, name);
    PrintingAnswerer answers;
    platform::setMessageHandler(&answers);
    platform::steps::setHook(pauseAt);
    // The other program's export may take long on a loaded machine; the
    // test is about what is written, not about giving up.
    SetExportLockWaitMs(120000);

    if (kind == QLatin1String("holder")) {
        // As the programs' application does.
        platform::ListFilesByNameOnly(app);
        mwfix::openLanguageFile();
        TaalNr = 0;
        holdTheCatalogue(argument);
    }
    if (kind == QLatin1String("visitor") || kind == QLatin1String("adder")) {
        // Opens the catalogue and closes it again, after adding its carrier.
        if (!waitFor(flagFile(childFolder, childTag, "start"), 60000))
            std::_Exit(5);
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(argument);
        if (kind == QLatin1String("adder"))
            db.execute(QStringLiteral("INSERT INTO \"CdInfo\" (\"SerieNR\", \"Titel\", \"TypeNR\", \"PlaatsNR\") "
                                      "VALUES (?, 'Added', 0, 0)"),
                       {childTag + QStringLiteral("008")});
        db.close();
        std::_Exit(0);
    }

    std::unique_ptr<FRMKlanto> window;
    if (kind == QLatin1String("csv") || kind == QLatin1String("xlsx"))
        window = showOwnCarriers(argument);
    else if (kind == QLatin1String("log")) {
        mwfix::openLanguageFile();
        TaalNr = 0;
        WS = &dao::Workspace::defaultWorkspace();
        CatalogusFile = childFolder + QLatin1Char('/') + childTag + QStringLiteral(".klt");
        CreateCatalogus(CatalogusFile);
        if (!OpenCatalogus())
            std::_Exit(4);
        // As the viewer does: the file's lines are shown, then it goes.
        SetLogShower([](const QString &logPath, const QStringList &) {
            pauseAt("log shown");
            const std::optional<QString> text = ReadLogText(logPath);
            QFile::remove(logPath);
            if (!text)
                std::printf("UNREADABLE\n");
            // The shown text begins with the line end before its first line.
            for (const QString &line : text && !text->isEmpty() ? text->mid(1).split(QLatin1Char('\n')) : QStringList())
                std::printf("SHOWN:%s\n", line.toUtf8().constData());
            std::fflush(stdout);
        });
    }
    QDir::setCurrent(childFolder);
    touch(flagFile(childFolder, childTag, "ready"));
    if (!waitFor(flagFile(childFolder, childTag, "start"), 60000))
        std::_Exit(5);

    const QString target = childFolder + QStringLiteral("/out.") + kind;
    if (kind == QLatin1String("csv"))
        ExportCsv(target);
    else if (kind == QLatin1String("xlsx"))
        ExportXls(target);
    else if (kind == QLatin1String("log"))
        ImportCsv(argument);
    window.reset();
    CloseCatalogus();
    std::fflush(stdout);
    std::_Exit(0);
}

// ---- the parent

struct Program {
    explicit Program(const QString &name) : tag(name) {}
    QString tag;
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QStringList lines; // its output, once ended
};

// Every song exported, "serie|side|nr", in file order.
QStringList csvSongs(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList songs;
    for (QString line : QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        if (line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        const QStringList fields = line.split(QLatin1Char(','));
        songs << (fields.size() == 10 ? fields.at(5) + QLatin1Char('|') + fields.at(2).trimmed() + QLatin1Char('|')
                                            + fields.at(3).trimmed()
                                      : QStringLiteral("broken line: ") + line.left(60));
    }
    return songs;
}

QStringList workbookSongs(const QString &path)
{
    const std::optional<SheetContent> sheet = ReadWorkbook(path);
    if (!sheet)
        return {QStringLiteral("unreadable workbook")};
    QStringList songs;
    for (int row = 1; row <= sheet->lastRow(); ++row)
        songs << sheet->cell(row, 5).text + QLatin1Char('|') + QString::number(sheet->cell(row, 2).number) + QLatin1Char('|')
                     + QString::number(sheet->cell(row, 3).number);
    return songs;
}

QStringList expectedSongs(const QString &tag)
{
    QStringList songs;
    for (int c = 0; c < kCarriers; ++c)
        for (int n = 1; n <= kSongsPerCarrier; ++n)
            songs << QStringLiteral("%1-%2|1|%3").arg(tag).arg(c).arg(n);
    return songs;
}

} // namespace

class TestTwoPrograms : public QObject {
    Q_OBJECT

    QString folder_;
    QString catalogue_;

    void start(Program &p, const QString &kind, const QString &argument)
    {
        p.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.process->start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--child"), kind, folder_, p.tag, argument});
        QVERIFY(p.process->waitForStarted());
        QVERIFY2(waitFor(flagFile(folder_, p.tag, "ready"), 60000), qPrintable(p.tag));
    }

    void finish(Program &p)
    {
        if (p.process->state() != QProcess::NotRunning)
            QVERIFY2(p.process->waitForFinished(120000), qPrintable(p.tag));
        QCOMPARE(p.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.process->exitCode(), 0);
        p.lines = QString::fromUtf8(p.process->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Starts both: a runs until its pause point, b runs its course
    // meanwhile (or waits its turn), then a goes on.
    void runWithFirstHeld(const Program &a, const Program &b)
    {
        touch(flagFile(folder_, a.tag, "start"));
        QVERIFY(waitFor(flagFile(folder_, a.tag, "paused"), 60000));
        touch(flagFile(folder_, b.tag, "start"));
        b.process->waitForFinished(1500);
        touch(flagFile(folder_, a.tag, "go"));
    }

private slots:
    void initTestCase()
    {
        mwfix::openLanguageFile();
        // One catalogue both programs show: carriers A-0.. and B-0.., each of
        // a thousand songs.
        mwfix::Catalogue c(QStringLiteral("Shared"));
        c.type(0, QStringLiteral("CD")).place(0, QStringLiteral("?"));
        catalogue_ = c.path();
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(catalogue_);
        db.beginTrans();
        for (const char *tag : {"A", "B"})
            for (int n = 0; n < kCarriers; ++n) {
                const QString serie = QStringLiteral("%1-%2").arg(QLatin1String(tag)).arg(n);
                db.execute(QStringLiteral("INSERT INTO \"CdInfo\" (\"SerieNR\", \"Titel\", \"TypeNR\", \"PlaatsNR\") "
                                          "VALUES (?, ?, 0, 0)"),
                           {serie, QStringLiteral("Title %1").arg(n)});
                for (int s = 1; s <= kSongsPerCarrier; ++s)
                    db.execute(QStringLiteral("INSERT INTO \"Klanto\" (\"SerieNR\", \"Zijde\", \"NR\", \"Lied\", "
                                              "\"Uitvoerder\") VALUES (?, 1, ?, ?, 'Band')"),
                               {serie, s, QStringLiteral("Song %1").arg(s)});
            }
        db.commitTrans();
        db.close();
    }

    void init() { folder_ = testsupport::environment().newFolder(QStringLiteral("two-%1").arg(QTest::currentDataTag())); }

    // Both export into one new file at the same moment; the workbook's
    // first export is held after it read the file and wrote its new copy,
    // before that copy takes the file's name (little is left to do then, so
    // the second's wait for the lock ends in time on a loaded machine).
    void exportsIntoOneFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("firstHeldAt"); // empty: both start together and run
        QTest::newRow("csv") << QStringLiteral("csv") << QString();
        QTest::newRow("xlsx") << QStringLiteral("xlsx") << QStringLiteral("workbook: temporary file written");
    }

    void exportsIntoOneFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, firstHeldAt);
        Program a(QStringLiteral("A")), b(QStringLiteral("B"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TWO_PROGRAMS_PAUSE_AT"), firstHeldAt);
        a.process->setProcessEnvironment(env);
        start(a, kind, catalogue_);
        start(b, kind, catalogue_);
        if (firstHeldAt.isEmpty()) {
            touch(flagFile(folder_, a.tag, "start"));
            touch(flagFile(folder_, b.tag, "start"));
        } else {
            runWithFirstHeld(a, b);
        }
        if (QTest::currentTestFailed())
            return;
        finish(a);
        finish(b);
        QCOMPARE(a.lines, QStringList());
        QCOMPARE(b.lines, QStringList());

        const QString out = folder_ + QStringLiteral("/out.") + kind;
        QStringList songs = kind == QLatin1String("csv") ? csvSongs(out) : workbookSongs(out);
        constexpr int each = kCarriers * kSongsPerCarrier;
        QCOMPARE(songs.size(), 2 * each);
        // Each export's rows stand together, whichever came first.
        const QString first = songs.first().left(2);
        for (int i = 0; i < songs.size(); ++i)
            QVERIFY2(songs.at(i).startsWith(first) == (i < each), qPrintable(songs.at(i)));
        songs.sort();
        QStringList expected = expectedSongs(QStringLiteral("A")) + expectedSongs(QStringLiteral("B"));
        expected.sort();
        QCOMPARE(songs, expected);
    }

    // Two imports into one folder: the first is held with its log written
    // and not yet shown while the second comes.
    void importsInOneFolder()
    {
        const auto source = [this](const QString &tag) {
            const QString path = folder_ + QLatin1Char('/') + tag + QStringLiteral(".csv");
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                qFatal("cannot write %s", qPrintable(path));
            // Lines without a serial number: each is logged as it stands.
            for (int n = 1; n <= 3; ++n)
                f.write(QStringLiteral("%1 song %2,Band,1,%2,Title,,,CD,Kast,\r\n").arg(tag).arg(n).toUtf8());
            return path;
        };
        Program a(QStringLiteral("A")), b(QStringLiteral("B"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TWO_PROGRAMS_PAUSE_AT"), QStringLiteral("log shown"));
        a.process->setProcessEnvironment(env);
        start(a, QStringLiteral("log"), source(a.tag));
        start(b, QStringLiteral("log"), source(b.tag));
        runWithFirstHeld(a, b);
        if (QTest::currentTestFailed())
            return;
        finish(a);
        finish(b);

        const auto shown = [](const Program &p) { return p.lines.filter(QRegularExpression(QStringLiteral("^SHOWN:|^UNREADABLE"))); };
        const QString rejected = GetTaalTekst({77});
        QStringList own;
        for (int n = 1; n <= 3; ++n)
            own << QStringLiteral("SHOWN:") + rejected + QStringLiteral("A song %1,Band,1,%1,Title,,,CD,Kast,").arg(n);
        QCOMPARE(shown(a), own);
        // The second was told the log is in use, and imported nothing.
        QCOMPARE(shown(b), QStringList());
        QCOMPARE(b.lines, QStringList{QStringLiteral("MSG:") + GetTaalTekst({kTextFileInUse}) + QLatin1Char(' ')
                                      + QDir::toNativeSeparators(folder_ + QStringLiteral("/Log.log"))});
        QVERIFY(!QFile::exists(folder_ + QStringLiteral("/Log.log")));
    }

    // A has the catalogue open and its dialogs list the catalogue's folder
    // (and its checks look at the file); B then opens and closes it, A adds
    // a carrier, C adds one and closes, and A adds another and closes. Had
    // A's dialogs dropped its locks, B would have taken the file for unused
    // and deleted its log under A, A would have written on into the deleted
    // log, and its last write would have put back pages without C's carrier.
    void dialogsKeepTheCatalogueShared()
    {
        const QString catalogue = folder_ + QStringLiteral("/cat/Klanto.klt");
        QVERIFY(QDir().mkpath(QFileInfo(catalogue).absolutePath()));
        CreateCatalogus(catalogue);
        Program a(QStringLiteral("A")), b(QStringLiteral("B")), c(QStringLiteral("C"));
        start(a, QStringLiteral("holder"), catalogue);
        touch(flagFile(folder_, a.tag, "start"));
        const QDeadlineTimer deadline(120000);
        while (!QFile::exists(flagFile(folder_, a.tag, "paused")) && a.process->state() == QProcess::Running
               && !deadline.hasExpired())
            a.process->waitForFinished(20);
        QVERIFY2(QFile::exists(flagFile(folder_, a.tag, "paused")),
                 qPrintable(QStringLiteral("A ended with %1: %2")
                                .arg(a.process->exitCode())
                                .arg(QString::fromUtf8(a.process->readAllStandardOutput()))));
        for (Program *visitor : {&b, &c}) {
            visitor->process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            visitor->process->start(QCoreApplication::applicationFilePath(),
                                    {QStringLiteral("--child"), visitor == &b ? QStringLiteral("visitor") : QStringLiteral("adder"),
                                     folder_, visitor->tag, catalogue});
            touch(flagFile(folder_, visitor->tag, "start"));
            finish(*visitor);
            touch(flagFile(folder_, a.tag, visitor == &b ? "go" : "go again"));
            if (visitor == &b)
                QVERIFY(waitFor(flagFile(folder_, a.tag, "paused again"), 60000));
        }
        finish(a);

        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(catalogue, dao::OpenMode::ReadOnly);
        dao::Recordset rs = db.openRecordset(QStringLiteral("SELECT \"SerieNR\" FROM \"CdInfo\" ORDER BY \"SerieNR\""));
        QStringList carriers;
        for (; !rs.eof(); rs.moveNext())
            carriers << rs.value(0).toString();
        rs.close();
        db.close();
        QCOMPARE(carriers, (QStringList{QStringLiteral("A007"), QStringLiteral("A009"), QStringLiteral("C008")}));
    }
};

int main(int argc, char **argv)
{
    runChildIfAsked(argc, argv);
    testsupport::initEnvironment();
    QApplication app(argc, argv);
    TestTwoPrograms tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_two_programs.moc"
