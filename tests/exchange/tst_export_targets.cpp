// The file an export writes: a link leads to the file it names, which keeps
// its mode; a new file gets the mode new files get.

#include "tests/exchange/exchange_fixture.h"

#include "exchange/csv_export.h"
#include "exchange/workbook.h"
#include "exchange/export_target.h"
#include "exchange/workbook_export.h"
#include "platform/files/owned_removal.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace exchangetest;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool isLink(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Rows below the header, whatever the format.
int exportedRows(const QString &path)
{
    if (path.endsWith(QLatin1String(".csv")))
        return int(readAll(path).count("\r\n"));
    const std::optional<SheetContent> sheet = ReadWorkbook(path);
    return sheet ? sheet->lastRow() : -1;
}

class Umask {
public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};

} // namespace

class TestExportTargets : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    std::unique_ptr<FRMKlanto> w_;
    std::unique_ptr<mwfix::Catalogue> c_;
    QString folder_;

    void exportTo(const QString &path)
    {
        if (path.endsWith(QLatin1String(".csv")))
            ExportCsv(path);
        else
            ExportXls(path);
    }

private slots:
    void initTestCase() { mwfix::openLanguageFile(); }

    void init()
    {
        answers_.clear();
        w_ = std::make_unique<FRMKlanto>();
        c_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Cat"));
        mwfix::buildSample(*c_);
        mwfix::show(*w_, *c_);
        selectCarriers(*w_, {QStringLiteral("CD-001")}); // four songs
        folder_ = testsupport::environment().newFolder(QStringLiteral("t-%1").arg(QTest::currentDataTag()));
    }

    void cleanup()
    {
        w_.reset();
        CloseCatalogus();
        c_.reset();
    }

    void kinds_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::newRow("csv") << QStringLiteral("csv");
        QTest::newRow("xlsx") << QStringLiteral("xlsx");
    }

    // Through a link the file it leads to grows and keeps its mode; the
    // link stays a link.
    void throughALink_data() { kinds_data(); }
    void throughALink()
    {
        QFETCH(QString, extension);
        const QString real = folder_ + QStringLiteral("/real.") + extension;
        const QString link = folder_ + QStringLiteral("/link.") + extension;
        exportTo(real);
        QVERIFY(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        QVERIFY(QFile::link(real, link));

        exportTo(link);

        QCOMPARE(answers_.texts(), QStringList());
        QVERIFY(isLink(link));
        QCOMPARE(exportedRows(real), 8);
        QCOMPARE(modeOf(real), mode_t(0640));
        QCOMPARE(QDir(folder_).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 (QStringList{QStringLiteral("link.") + extension, QStringLiteral("real.") + extension}));
    }

    // A link to a file not yet there: the file is made where it leads.
    void throughADanglingLink_data() { kinds_data(); }
    void throughADanglingLink()
    {
        QFETCH(QString, extension);
        const QString real = folder_ + QStringLiteral("/later.") + extension;
        const QString link = folder_ + QStringLiteral("/link.") + extension;
        QVERIFY(QFile::link(real, link));
        exportTo(link);
        QCOMPARE(answers_.texts(), QStringList());
        QVERIFY(isLink(link));
        QCOMPARE(exportedRows(real), 4);
    }

    // LibreOffice has the file a link leads to open (its lock file beside
    // that file): every kind of export refuses it before writing, naming the
    // lock file, which a LibreOffice that crashed leaves behind: the user
    // removes it, and the export goes on.
    void openElsewhereThroughALink_data() { kinds_data(); }
    void openElsewhereThroughALink()
    {
        QFETCH(QString, extension);
        const QString real = folder_ + QStringLiteral("/real.") + extension;
        const QString link = folder_ + QStringLiteral("/link.") + extension;
        exportTo(real);
        QVERIFY(QFile::link(real, link));
        const exchangetest::HeldElsewhere elsewhere(real, QStringLiteral("lock file"));
        const QString lockFile = folder_ + QLatin1Char('/') + elsewhere.lockFile();
        const QByteArray before = readAll(real);
        answers_.clear();

        exportTo(link);

        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({kTextFileInUse}) + QLatin1Char(' ') + link + QLatin1Char('\n')
                                               + GetTaalTekst({kTextRemoveLockFile, kTextRemoveLockFile + 1})
                                               + QLatin1Char('\n') + lockFile});
        QCOMPARE(readAll(real), before);
        QVERIFY(QFile::remove(lockFile));
        answers_.clear();
        exportTo(link);
        QCOMPARE(answers_.texts(), QStringList());
        QCOMPARE(exportedRows(real), 8);
    }

    // The open catalogue, or its -wal or -shm file, named as the export's
    // file is refused without a descriptor of the export's own: closing that
    // would drop the engine's record locks on the catalogue.
    void theOpenCatalogueIsNoTarget_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("side");
        QTest::addColumn<int>("text");
        for (const char *side : {"", "-wal", "-shm"}) {
            QTest::addRow("csv%s", side) << QStringLiteral("csv") << QString::fromLatin1(side) << kTextFileInUse;
            QTest::addRow("xlsx%s", side) << QStringLiteral("xlsx") << QString::fromLatin1(side) << 830;
        }
    }
    void theOpenCatalogueIsNoTarget()
    {
        QFETCH(QString, extension);
        QFETCH(QString, side);
        QFETCH(int, text);
        const QString target = c_->path() + side;
        const QStringList files{c_->path(), c_->path() + QStringLiteral("-shm")};
        QList<int> before;
        for (const QString &file : files)
            before << testsupport::recordLocksHeld(file);
        QVERIFY(before.at(0) > 0 && before.at(1) > 0);
        const qint64 size = QFileInfo(target).size();

        if (extension == QLatin1String("csv"))
            ExportCsv(target);
        else
            ExportXls(target);

        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({text}) + QLatin1Char(' ') + QDir::toNativeSeparators(target)});
        // Still held (the lines are not counted: ranges join and split as the
        // engine reads).
        for (qsizetype i = 0; i < files.size(); ++i)
            QVERIFY2(testsupport::recordLocksHeld(files.at(i)) > 0, qPrintable(files.at(i)));
        QCOMPARE(QFileInfo(target).size(), size);
    }

    // Temporary files of earlier workbook exports that died: this user's
    // go, another user's (a stand-in owner here) and a link stay.
    void leftoversOfOthersStay_data()
    {
        QTest::addColumn<bool>("othersOwn");
        QTest::newRow("this user's") << false;
        QTest::newRow("another user's") << true;
    }
    void leftoversOfOthersStay()
    {
        QFETCH(bool, othersOwn);
        const QString target = folder_ + QStringLiteral("/out.xlsx");
        const QString leftover = folder_ + QStringLiteral("/.out.xlsx.aB3dE6");
        const QString victim = folder_ + QStringLiteral("/victim.txt");
        writeFile(leftover, "half a workbook");
        writeFile(victim, "mine");
        QVERIFY(QFile::link(victim, folder_ + QStringLiteral("/.out.xlsx.Link01")));
        if (othersOwn)
            platform::setCleanupOwnerForTests(::geteuid() + 1);
        ExportXls(target);
        platform::setCleanupOwnerForTests(uid_t(-1));
        QCOMPARE(answers_.texts(), QStringList());
        QCOMPARE(exportedRows(target), 4);
        QCOMPARE(QFileInfo::exists(leftover), othersOwn);
        QVERIFY(isLink(folder_ + QStringLiteral("/.out.xlsx.Link01")));
        QCOMPARE(readAll(victim), QByteArray("mine"));
    }

    // A CSV file the import would refuse whole, or whose encoding cannot
    // hold a song's title, is refused by the export too, with the reason
    // and the file as it was; one the import reads gets the lines in its
    // own form.
    void csvOfAnotherForm_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("title"); // the second song's, when not as stored
        QTest::addColumn<QString>("message"); // before the file name; empty when the export writes
        const QByteArray lo = "Come Together;The Beatles;1;1;Abbey Road;CD-001;00:04:19;CD;Kast A;01-09-1969";
        QTest::newRow("semicolons") << (lo + "\n").repeated(2) << QString() << GetTaalTekst({2600, 2601, 2421, 2423});
        QTest::newRow("tabs") << (QByteArray(lo).replace(';', '\t') + "\n").repeated(2) << QString()
                              << GetTaalTekst({2600, 2601, 2422, 2423});
        const QByteArray edith = "Hymne \xE0 l'amour,\xC9" "dith Piaf, 1 , 1 ,Hymne,LP-7,00:03:05,LP,Kast B,";
        QTest::newRow("Windows-1252, a title it cannot hold")
            << edith + "\r\n" << QStringLiteral("Something \u4E2D") << GetTaalTekst({2600, 2602, 2603, 2604}) + QStringLiteral(" 2:");
        QTest::newRow("Windows-1252, CR alone") << edith + "\r" << QStringLiteral("Something \u00E9") << QString();
    }

    void csvOfAnotherForm()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, title);
        QFETCH(QString, message);
        if (!title.isNull())
            OpenCatalogusDB().execute(QStringLiteral("UPDATE \"Klanto\" SET \"Lied\" = ? WHERE \"Lied\" = 'Something'"), {title});
        const QString path = folder_ + QStringLiteral("/lo.csv");
        writeFile(path, before);

        ExportCsv(path);

        if (!message.isEmpty()) {
            QCOMPARE(answers_.texts().size(), 1);
            const QString shown = answers_.texts().first();
            QVERIFY2(shown.startsWith(message + QLatin1Char('\n')), qPrintable(shown));
            QVERIFY2(shown.endsWith(QLatin1Char('\n') + QDir::toNativeSeparators(path)), qPrintable(shown));
            if (!title.isNull())
                QVERIFY2(shown.contains(title), qPrintable(shown));
            QCOMPARE(readAll(path), before);
            return;
        }
        QCOMPARE(answers_.texts(), QStringList());
        const QByteArray after = readAll(path);
        QVERIFY(after.startsWith(before));
        QCOMPARE(after.count('\r'), 5);
        QVERIFY(!after.contains('\n'));
        QVERIFY(after.contains("\rSomething \xE9,"));
    }

    // Under umask 077 a new file is the owner's alone, whatever its kind.
    void newFileFollowsTheUmask_data() { kinds_data(); }
    void newFileFollowsTheUmask()
    {
        QFETCH(QString, extension);
        const QString path = folder_ + QStringLiteral("/new.") + extension;
        {
            const Umask mask(077);
            exportTo(path);
        }
        QCOMPARE(answers_.texts(), QStringList());
        QCOMPARE(exportedRows(path), 4);
        QCOMPARE(modeOf(path), mode_t(0600));
    }
};

PLATORIX_TEST_MAIN(TestExportTargets)
#include "tst_export_targets.moc"
