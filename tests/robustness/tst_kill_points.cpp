// Writes killed at every step of a fixed schedule leave files that open
// whole and hold either what they held before the write or its whole result.

#include "catalogue/catalogue.h"
#include "editing/carrier_editor.h"
#include "editing/record_editing_install.h"
#include "main_window/first_display.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "linvo/linvo_module.h"
#include "platform/registry/registry_store.h"
#include "shared/linvo_file.h"
#include "tests/catalogue/catalogue_fixture.h"
#include "tests/editing/support_record_fixture.h"
#include "tests/robustness/kill_harness.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QFile>
#include <QTest>

using killharness::WriteCase;

namespace {

// The catalogue's files that are not the catalogue or its side files.
QStringList leftovers(const QString &folder, const QString &file)
{
    QStringList names;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (!name.startsWith(file))
            names << name;
    return names;
}

QString integrityOf(dao::Database &db)
{
    dao::Recordset rs = db.openRecordset(QStringLiteral("PRAGMA integrity_check"));
    QStringList lines;
    for (; !rs.eof(); rs.moveNext())
        lines << rs.value(0).toString();
    return lines.join(QLatin1Char('\n'));
}

// ---- compaction

void prepareCatalogue(const QString &folder)
{
    const QString path = folder + QStringLiteral("/A.klt");
    CreateCatalogus(path);
    dao::Database db = catfix::openDb(path);
    catfix::addType(db, 0, QStringLiteral("CD"));
    catfix::addType(db, 1, QStringLiteral("LP"));
    catfix::addPlace(db, 0, QStringLiteral("?"));
    catfix::addPlace(db, 1, QStringLiteral("Kast"));
    for (int c = 1; c <= 8; ++c) {
        const QString serie = QStringLiteral("S%1").arg(c);
        catfix::addCarrier(db, serie, QStringLiteral("Titel %1").arg(c), c % 2, 1);
        for (int s = 1; s <= 12; ++s)
            catfix::addSong(db, serie, 1 + s / 7, s, QStringLiteral("Lied %1.%2").arg(c).arg(s),
                            QStringLiteral("Uitvoerder %1").arg(s % 3));
    }
    // Rows deleted leave free pages for the compaction to drop.
    db.execute(QStringLiteral("DELETE FROM \"Klanto\" WHERE \"NR\" > 10"));
    db.close();
}

QString inspectCatalogue(const QString &folder)
{
    const QString path = folder + QStringLiteral("/A.klt");
    WS = &dao::Workspace::defaultWorkspace();
    const QStringList left = leftovers(folder, QStringLiteral("A.klt"));
    [&] {
        QVERIFY2(QFile::exists(path), qPrintable(folder));
        dao::Database db = catfix::openDb(path);
        QCOMPARE(integrityOf(db), QStringLiteral("ok"));
        db.close();
        QVERIFY2(CheckCatalogus(path), qPrintable(path));
    }();
    if (QTest::currentTestFailed())
        return {};
    return catfix::contentsOf(path).join(QLatin1Char('\n')) + QStringLiteral("\n--files: ") + left.join(QLatin1Char(' '));
}

void compact(const QString &folder)
{
    catfix::initTest();
    WS = &dao::Workspace::defaultWorkspace();
    QDir::setCurrent(folder);
    CatalogusFile = QStringLiteral("A.klt");
    RepairOnly = true;
    if (!RepairCatalogus())
        std::_Exit(4);
}

// ---- saving a carrier through the carrier editor

// The window on the catalogue, as the program shows it after its start.
std::unique_ptr<FRMKlanto> showCatalogue(const QString &folder)
{
    catfix::initTest();
    mwfix::openLanguageFile();
    TaalNr = 0;
    auto w = std::make_unique<FRMKlanto>();
    InstallRecordEditing(*w);
    WS = &dao::Workspace::defaultWorkspace();
    QDir::setCurrent(folder);
    CatalogusFile = QStringLiteral("A.klt");
    if (!OpenCatalogus())
        std::_Exit(4);
    LoadCatalogueView(*w);
    return w;
}

void changeCarrier(const QString &folder)
{
    const std::unique_ptr<FRMKlanto> w = showCatalogue(folder);
    recfix::selectRow(w->Titels, recfix::rowOf(w->Titels, QStringLiteral("S3"), 1));
    emit w->Titels->dblClick();
    w->Titel->setText(QStringLiteral("Nieuwe titel"));
    w->Prijs->setText(QStringLiteral("0.57"));
    w->Multi->setChecked(true);
    if (!editing::SaveCdInfo(*w))
        std::_Exit(4);
    CloseCatalogus();
}

void addCarrier(const QString &folder)
{
    const std::unique_ptr<FRMKlanto> w = showCatalogue(folder);
    w->Toevoegen->setChecked(true);
    w->ResetEditors();
    w->BeginEditCdInfo(false);
    w->SN->setText(QStringLiteral("NIEUW-1"));
    w->Titel->setText(QStringLiteral("Nieuwe plaat"));
    w->Soort[0]->setCurrentText(QStringLiteral("LP"));
    w->Plaats->setCurrentText(QStringLiteral("Kast"));
    w->Prijs->setText(QStringLiteral("1.005"));
    if (!editing::SaveCdInfo(*w))
        std::_Exit(4);
    CloseCatalogus();
}

// ---- the settings store

using platform::registry::Root;
using platform::registry::Store;

const QString settingsKey = QStringLiteral("Software\\Quarn\\klanto");

void prepareSettings(const QString &folder)
{
    Store store(folder);
    QVERIFY(store.createKey(Root::LocalMachine, settingsKey + QStringLiteral("\\tab1")));
    QVERIFY(store.setValue(Root::LocalMachine, settingsKey, platform::registry::textValue(QStringLiteral("LastFile"), QStringLiteral("/data/A.klt"))));
    QVERIFY(store.setValue(Root::LocalMachine, settingsKey + QStringLiteral("\\tab1"), platform::registry::dwordValue(QStringLiteral("Col0"), 1440)));
}

QString inspectSettings(const QString &folder)
{
    const Store store(folder);
    QStringList lines;
    for (const QString &key : {settingsKey, settingsKey + QStringLiteral("\\tab1")})
        for (const platform::registry::Value &v : store.values(Root::LocalMachine, key))
            lines << key + QLatin1Char(' ') + v.name + QLatin1Char('=') + QString::fromLatin1(v.data.toHex());
    // A killed write is no damage: nothing may be kept aside as damaged.
    const QStringList damaged = QDir(folder).entryList({QStringLiteral("*.damaged-*")});
    [&] { QVERIFY2(damaged.isEmpty(), qPrintable(damaged.join(QLatin1Char(' ')))); }();
    return lines.join(QLatin1Char('\n')) + QStringLiteral("\n--files: ")
        + QDir(folder).entryList({QStringLiteral("*.tmp")}).join(QLatin1Char(' '));
}

void writeSettings(const QString &folder)
{
    Store store(folder);
    if (!store.setValue(Root::LocalMachine, settingsKey, platform::registry::textValue(QStringLiteral("LastFile"), QStringLiteral("/data/B.klt"))))
        std::_Exit(4);
}

// ---- the language file

void prepareLanguageFile(const QString &folder)
{
    QDir::setCurrent(folder);
    LinvoModule::CreateLinvoDatabase();
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(QLatin1String(LinvoModule::kLanguageFileName));
    for (int n = 1; n <= 60; ++n)
        db.execute(QStringLiteral("INSERT INTO \"Linvo\" (\"VolgNR\", \"Lang0\", \"Lang2\") VALUES (?, ?, ?)"),
                   {n * 2, QStringLiteral("Tekst %1").arg(n), QStringLiteral("Text %1").arg(n)});
    db.close();
    QFile csv(folder + QLatin1Char('/') + QLatin1String(LinvoModule::kCsvFileName));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    for (int n = 100; n <= 160; ++n)
        csv.write(QStringLiteral("%1,Nieuw %1,Nouveau %1,New %1\r\n").arg(n).toUtf8());
}

QString inspectLanguageFile(const QString &folder)
{
    const QString path = folder + QLatin1Char('/') + QLatin1String(LinvoModule::kLanguageFileName);
    QStringList rows;
    [&] {
        QVERIFY(QFile::exists(path));
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path);
        QCOMPARE(integrityOf(db), QStringLiteral("ok"));
        dao::Recordset rs = db.openRecordset(
            QStringLiteral("SELECT \"VolgNR\", \"Lang0\", \"Lang1\", \"Lang2\", \"Lang9\" FROM \"Linvo\" ORDER BY \"VolgNR\""));
        for (; !rs.eof(); rs.moveNext()) {
            QStringList cells;
            for (int i = 0; i < 5; ++i)
                cells << rs.value(i).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        dao::Recordset data = db.openTable(QStringLiteral("Data"));
        QCOMPARE(data.recordCount(), 1);
        db.close();
    }();
    return rows.join(QLatin1Char('\n')) + QStringLiteral("\n--files: ")
        + leftovers(folder, QLatin1String(LinvoModule::kLanguageFileName)).filter(QStringLiteral(".lnv")).join(QLatin1Char(' '));
}

void openLanguageFile(const QString &folder)
{
    QDir::setCurrent(folder);
    LinvoModule::LinvoDB = dao::Workspace::defaultWorkspace().openDatabase(QLatin1String(LinvoModule::kLanguageFileName));
    LinvoModule::RsLinvo = LinvoModule::LinvoDB.openTable(QStringLiteral("Linvo"));
    LinvoModule::RsLinvo.setIndex(QStringLiteral("VolgNR"));
}

void closeLanguageFile()
{
    LinvoModule::RsLinvo.close();
    LinvoModule::LinvoDB.close();
}

void saveText(const QString &folder, qint32 number)
{
    openLanguageFile(folder);
    LinvoModule::Texts texts;
    for (int k = 0; k < LinvoModule::kLanguageCount; ++k)
        texts[k] = QStringLiteral("Gewijzigd %1").arg(k);
    LinvoModule::WriteTexts(number, texts);
    closeLanguageFile();
}
void changeText(const QString &folder) { saveText(folder, 20); }
void addText(const QString &folder) { saveText(folder, 121); }

void importCsv(const QString &folder)
{
    openLanguageFile(folder);
    if (!LinvoModule::ImportLinvoCsv(QLatin1String(LinvoModule::kCsvFileName)))
        std::_Exit(4);
    closeLanguageFile();
}

const QList<WriteCase> &writeCases()
{
    static const QList<WriteCase> cases = {
        {QStringLiteral("compaction"), prepareCatalogue, compact, inspectCatalogue},
        {QStringLiteral("carrier editor save, changed carrier"), prepareCatalogue, changeCarrier, inspectCatalogue},
        {QStringLiteral("carrier editor save, new carrier"), prepareCatalogue, addCarrier, inspectCatalogue, false},
        {QStringLiteral("settings store"), prepareSettings, writeSettings, inspectSettings},
        {QStringLiteral("language editor save, changed text"), prepareLanguageFile, changeText, inspectLanguageFile},
        {QStringLiteral("language editor save, new number"), prepareLanguageFile, addText, inspectLanguageFile},
        {QStringLiteral("language CSV import"), prepareLanguageFile, importCsv, inspectLanguageFile},
    };
    return cases;
}

} // namespace

class TestKillPoints : public QObject {
    Q_OBJECT

private slots:
    void init() { catfix::initTest(); }

    void schedule_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("points");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("fewer steps than points") << 3 << 5 << QList<int>{1, 2, 3};
        QTest::newRow("spread from first to last") << 100 << 5 << QList<int>{1, 25, 50, 75, 100};
        QTest::newRow("one point") << 7 << 1 << QList<int>{1};
        QTest::newRow("spread rounds down") << 5 << 4 << QList<int>{1, 2, 3, 5};
    }
    void schedule()
    {
        QFETCH(int, steps);
        QFETCH(int, points);
        QFETCH(QList<int>, expected);
        QCOMPARE(killharness::killPoints(steps, points), expected);
    }

    void killedWrite_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < writeCases().size(); ++i)
            QTest::newRow(qPrintable(writeCases()[i].name)) << i;
    }
    void killedWrite()
    {
        QFETCH(int, index);
        const WriteCase &c = writeCases()[index];
        const QString folder = testsupport::environment().newFolder(QStringLiteral("kill"));
        const killharness::Schedule s = killharness::runSchedule(c, folder, 24);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(s.failures.isEmpty(), qPrintable(s.failures.join(QLatin1Char('\n'))));
        QVERIFY2(s.steps >= 3, qPrintable(QString::number(s.steps)));
        qInfo("%s: %d steps, killed at %d points", qPrintable(c.name), s.steps, int(s.killedAt.size()));
    }
};

int main(int argc, char **argv)
{
    killharness::runChildIfAsked(argc, argv, writeCases());
    testsupport::initEnvironment();
    QApplication app(argc, argv);
    TestKillPoints tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_kill_points.moc"
