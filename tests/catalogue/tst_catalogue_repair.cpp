#include "tests/catalogue/catalogue_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <sys/resource.h>

using namespace catfix;

namespace {

// A catalogue with rows of every kind, so a copy that loses anything shows.
QString filledCatalogue(const QString &folder)
{
    const QString path = QDir(folder).absoluteFilePath(QStringLiteral("A.klt"));
    CreateCatalogus(path);
    dao::Database db = openDb(path);
    addType(db, 0, QStringLiteral("CD"));
    addType(db, 1, QStringLiteral("Cassette"));
    addPlace(db, 0, QStringLiteral("?"));
    addPlace(db, 3, QStringLiteral("Kast"));
    for (int c = 0; c < 40; ++c) {
        const QString serie = QStringLiteral("S-%1").arg(c, 3, 10, QLatin1Char('0'));
        addCarrier(db, serie, QStringLiteral("Titel %1").arg(c % 7), c % 2, c % 3 ? 0 : 3, c % 5 == 0);
        for (int s = 1; s <= 12; ++s)
            addSong(db, serie, 1 + s / 7, s, QStringLiteral("Lied %1 “%2”").arg(s).arg(c),
                    s == 4 ? QVariant() : QVariant(QStringLiteral("Uitvoerder %1").arg(s % 4)));
    }
    dao::Recordset rs = db.openTable(QStringLiteral("CdInfo"));
    rs.edit();
    rs.setValue(QStringLiteral("Prijs"), 12.34);
    rs.setValue(QStringLiteral("KoopDatum"), QDate(1999, 12, 31));
    rs.update();
    db.close();
    return path;
}

QByteArray hashOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class TestCatalogueRepair : public QObject {
    Q_OBJECT

    QString folder_;

private slots:
    void init()
    {
        initTest();
        resetCatalogue();
        folder_ = testsupport::environment().newFolder(QStringLiteral("repair"));
        QVERIFY(QDir::setCurrent(folder_));
    }
    void cleanup() { resetCatalogue(); }

    void keepsEverything_data()
    {
        QTest::addColumn<bool>("repairOnly");
        QTest::addColumn<bool>("leftover"); // a compaction file left by an earlier failure
        QTest::newRow("reopened") << false << false;
        QTest::newRow("repair run, not reopened") << true << false;
        QTest::newRow("earlier leftover removed") << false << true;
    }
    void keepsEverything()
    {
        QFETCH(bool, repairOnly);
        QFETCH(bool, leftover);
        filledCatalogue(folder_);
        const QStringList before = contentsOf(QStringLiteral("A.klt"));
        const QStringList filesBefore = filesIn(folder_);
        if (leftover) {
            QFile f(QStringLiteral("Klanto.~$~"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("half a compaction");
        }
        CatalogusFile = QStringLiteral("A.klt");
        QVERIFY(OpenCatalogus());
        RepairOnly = repairOnly;

        Answers answers;
        QVERIFY(RepairCatalogus());
        QCOMPARE(answers.texts(), QStringList());
        QCOMPARE(IsCatalogusOpen(), !repairOnly);
        if (!repairOnly)
            QCOMPARE(GetTitelBySerie(QStringLiteral("s-001")), QStringLiteral("Titel 1"));
        CloseCatalogus();

        QCOMPARE(contentsOf(QStringLiteral("A.klt")), before);
        QCOMPARE(filesIn(folder_), filesBefore);
        QVERIFY(CheckCatalogus(QStringLiteral("A.klt")));
    }

    void heldByAnotherProcess()
    {
        const QString path = filledCatalogue(folder_);
        const QStringList before = contentsOf(path);
        const QByteArray hash = hashOf(path);

        QProcess holder;
        holder.start(QStringLiteral(CATALOGUE_HOLDER), {path});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("ready"));

        CatalogusFile = path;
        Answers answers;
        QVERIFY(!RepairCatalogus());
        QCOMPARE(answers.texts(), QStringList{Texts::of(218)});
        QCOMPARE(answers.messages().first().style, unsigned(platform::vbOKOnly));
        QCOMPARE(answers.messages().first().title, QString());
        QCOMPARE(hashOf(path), hash);
        QVERIFY(IsCatalogusOpen()); // reopened as usual: others may share it

        CloseCatalogus();
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(holder.exitCode(), 0);
        QCOMPARE(contentsOf(path), before);
        QCOMPARE(filesIn(folder_), QStringList{QStringLiteral("A.klt")});
    }

    void cannotWriteResult_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("no room for the result") << "file size limit";
    }
    void cannotWriteResult()
    {
        QFETCH(QString, obstacle);
        const QString path = filledCatalogue(folder_);
        const QStringList before = contentsOf(path);
        const QByteArray hash = hashOf(path);
        CatalogusFile = path;
        RepairOnly = true;

        Answers answers;
        bool compacted = true;
        {
            // Writes beyond the limit fail as on a full disk.
            const qint64 size = QFileInfo(path).size();
            QVERIFY2(size > 128 * 1024, "the catalogue must be larger than what the limit lets through");
            rlimit old {};
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
            rlimit small = old;
            small.rlim_cur = rlim_t(size / 2);
            auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
            compacted = RepairCatalogus();
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
        }
        QVERIFY(!compacted);
        QCOMPARE(answers.texts(), QStringList{Texts::of(351)});
        QCOMPARE(hashOf(path), hash);
        QCOMPARE(contentsOf(path), before);
        QCOMPARE(filesIn(folder_), QStringList{QStringLiteral("A.klt")});
    }

    void missingCatalogue()
    {
        CatalogusFile = QStringLiteral("Gone.klt");
        Answers answers;
        QVERIFY(!RepairCatalogus());
        QVERIFY(!IsCatalogusOpen());
        QCOMPARE(answers.texts(), QStringList({Texts::of(351), Texts::of(82)}));
        QCOMPARE(filesIn(folder_), QStringList());
    }
};

PLATORIX_TEST_MAIN(TestCatalogueRepair)
#include "tst_catalogue_repair.moc"
