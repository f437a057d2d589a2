// Writes killed at every step of a fixed schedule leave files that open
// whole and hold either what they held before the write or its whole result.

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_state.h"
#include "exchange/catalogue_export.h"
#include "exchange/catalogue_import.h"
#include "exchange/import_log.h"
#include "exchange/imports.h"
#include "exchange/workbook.h"
#include "exchange/workbook_export.h"
#include "exchange/workbook_layout.h"
#include "cd_lookup/disc_store.h"
#include "editing/carrier_editor.h"
#include "editing/song_editing_install.h"
#include "editing/song_save.h"
#include "editing/song_stepping.h"
#include "editing/record_editing_install.h"
#include "main_window/first_display.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"
#include "linvo/linvo_module.h"
#include "platform/registry/registry_store.h"
#include "shared/linvo_file.h"
#include "tests/catalogue/catalogue_fixture.h"
#include "tests/editing/support_record_fixture.h"
#include "tests/robustness/kill_harness.h"

#include <QAction>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QFile>
#include <QTest>

#include <sys/file.h>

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

// Runs SQLite's own page check and joins the lines it reports. A sound file gives the single line
// "ok", so callers compare the result to that text.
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
    // Builds the starting catalogue: 8 carriers of 12 songs. Carriers alternate between type 1
    // (odd c) and type 0 (even c), and all lie in place 1. With s / 7, songs 1 to 6 go to side 1
    // and songs 7 to 12 to side 2.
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
    // After the delete, every carrier keeps songs 1 to 10, so 80 song rows in all; importedAgain
    // counts on this.
    db.close();
}

QString inspectCatalogue(const QString &folder)
{
    // Turns a catalogue into text that two runs can compare with a plain string test: the
    // contents, then a "--files:" line naming every file beside it that does not start with A.klt.
    const QString path = folder + QStringLiteral("/A.klt");
    WS = &dao::Workspace::defaultWorkspace();
    const QStringList left = leftovers(folder, QStringLiteral("A.klt"));
    QString held;
    // The checks run inside a lambda because QVERIFY and QCOMPARE return from the function that
    // holds them on failure. The lambda returns void, so it can hold them while this function
    // still returns a QString.
    [&] {
        QVERIFY2(QFile::exists(path), qPrintable(folder));
        try {
            // A dao::Error from opening or reading the file counts as a failed test here, not as a
            // crash of the inspection.
            dao::Database db = catfix::openDb(path);
            QCOMPARE(integrityOf(db), QStringLiteral("ok"));
            db.close();
            QVERIFY2(CheckCatalogus(path), qPrintable(path));
            held = catfix::contentsOf(path).join(QLatin1Char('\n'));
        } catch (const dao::Error &e) {
            QFAIL(e.what());
        }
    }();
    // On any failure above, the result is empty and the test is already marked failed.
    if (QTest::currentTestFailed())
        return {};
    return held + QStringLiteral("\n--files: ") + left.join(QLatin1Char(' '));
}

void compact(const QString &folder)
{
    // Runs the repair in compaction mode on A.klt in the folder. std::_Exit ends the process at
    // once with status 4 and skips exit handlers and static destructors.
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
    // The language file is opened and TaalNr set before the window is made; record editing is
    // installed before the view is loaded.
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
    // Picks the row of carrier S3, side 1. The double click puts the editor on it before the
    // fields are changed and saved.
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
    // Toevoegen checked plus ResetEditors and BeginEditCdInfo(false) give empty fields for a
    // carrier not yet in the catalogue. Its serial is NIEUW-1, with type LP and place Kast.
    const std::unique_ptr<FRMKlanto> w = showCatalogue(folder);
    w->Toevoegen->setChecked(true);
    w->ResetEditors();
    w->BeginEditCdInfo(false);
    w->SN->setText(QStringLiteral("NIEUW-1"));
    w->Titel->setText(QStringLiteral("Nieuwe plaat"));
    w->Soort[0]->setCurrentText(QStringLiteral("LP"));
    w->Plaats->setCurrentText(QStringLiteral("Kast"));
    // A price with three decimals, so the stored value depends on how the save rounds it.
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
    // Leaves two keys: the main key holding LastFile as text, and its subkey tab1 holding the
    // dword Col0 = 1440.
    Store store(folder);
    QVERIFY(store.createKey(Root::LocalMachine, settingsKey + QStringLiteral("\\tab1")));
    QVERIFY(store.setValue(Root::LocalMachine, settingsKey, platform::registry::textValue(QStringLiteral("LastFile"), QStringLiteral("/data/A.klt"))));
    QVERIFY(store.setValue(Root::LocalMachine, settingsKey + QStringLiteral("\\tab1"), platform::registry::dwordValue(QStringLiteral("Col0"), 1440)));
}

QString inspectSettings(const QString &folder)
{
    // Lists every value of both keys as "key name=hex of data", so that a byte of difference
    // shows. The names of any *.tmp files follow after the "--files:" marker.
    const Store store(folder);
    QStringList lines;
    for (const QString &key : {settingsKey, settingsKey + QStringLiteral("\\tab1")})
        for (const platform::registry::Value &v : store.values(Root::LocalMachine, key))
            lines << key + QLatin1Char(' ') + v.name + QLatin1Char('=') + QString::fromLatin1(v.data.toHex());
    // A killed write is no damage: nothing may be kept aside as damaged.
    const QStringList damaged = QDir(folder).entryList({QStringLiteral("*.damaged-*")});
    // Wrapped in a lambda so QVERIFY2 can return from it while this function still returns a
    // QString.
    [&] { QVERIFY2(damaged.isEmpty(), qPrintable(damaged.join(QLatin1Char(' ')))); }();
    return lines.join(QLatin1Char('\n')) + QStringLiteral("\n--files: ")
        + QDir(folder).entryList({QStringLiteral("*.tmp")}).join(QLatin1Char(' '));
}

void writeSettings(const QString &folder)
{
    Store store(folder);
    // Only LastFile changes, from /data/A.klt to /data/B.klt. A killed run must therefore show one
    // of these two whole values.
    if (!store.setValue(Root::LocalMachine, settingsKey, platform::registry::textValue(QStringLiteral("LastFile"), QStringLiteral("/data/B.klt"))))
        std::_Exit(4);
}

// ---- the language file

void prepareLanguageFile(const QString &folder)
{
    // Works in the folder, so the database is created under its relative file name there.
    QDir::setCurrent(folder);
    LinvoModule::CreateLinvoDatabase();
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(QLatin1String(LinvoModule::kLanguageFileName));
    // Sixty rows with the even numbers 2 to 120. Only Lang0 and Lang2 are filled, so the other
    // language columns start empty.
    for (int n = 1; n <= 60; ++n)
        db.execute(QStringLiteral("INSERT INTO \"Linvo\" (\"VolgNR\", \"Lang0\", \"Lang2\") VALUES (?, ?, ?)"),
                   {n * 2, QStringLiteral("Tekst %1").arg(n), QStringLiteral("Text %1").arg(n)});
    db.close();
    QFile csv(folder + QLatin1Char('/') + QLatin1String(LinvoModule::kCsvFileName));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    // The CSV has 61 lines, numbers 100 to 160, each with three texts. Its even numbers from 100
    // to 120 are already in the table.
    for (int n = 100; n <= 160; ++n)
        csv.write(QStringLiteral("%1,Nieuw %1,Nouveau %1,New %1\r\n").arg(n).toUtf8());
}

QString inspectLanguageFile(const QString &folder)
{
    // Lists each text row as "VolgNR|Lang0|Lang1|Lang2|Lang9", in number order. It also requires
    // the Data table to hold exactly one record.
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
    // The files line names only side files that do not start with the language file's name and
    // contain ".lnv".
    return rows.join(QLatin1Char('\n')) + QStringLiteral("\n--files: ")
        + leftovers(folder, QLatin1String(LinvoModule::kLanguageFileName)).filter(QStringLiteral(".lnv")).join(QLatin1Char(' '));
}

void openLanguageFile(const QString &folder)
{
    QDir::setCurrent(folder);
    // Fills the module's shared database and recordset, which WriteTexts, ImportLinvoCsv and
    // MoveToNumber use. The VolgNR index must be set before they look up numbers.
    LinvoModule::LinvoDB = dao::Workspace::defaultWorkspace().openDatabase(QLatin1String(LinvoModule::kLanguageFileName));
    LinvoModule::RsLinvo = LinvoModule::LinvoDB.openTable(QStringLiteral("Linvo"));
    LinvoModule::RsLinvo.setIndex(QStringLiteral("VolgNR"));
}

void closeLanguageFile()
{
    // The recordset is closed before the database it belongs to.
    LinvoModule::RsLinvo.close();
    LinvoModule::LinvoDB.close();
}

// Gives every language slot a text "Gewijzigd k" and writes them under one number.
void saveText(const QString &folder, qint32 number)
{
    openLanguageFile(folder);
    LinvoModule::Texts texts;
    for (int k = 0; k < LinvoModule::kLanguageCount; ++k)
        texts[k] = QStringLiteral("Gewijzigd %1").arg(k);
    LinvoModule::WriteTexts(number, texts);
    closeLanguageFile();
}
// Number 20 is one of the prepared even numbers, so it is changed; number 121 is odd and absent,
// so it is added.
void changeText(const QString &folder) { saveText(folder, 20); }
void addText(const QString &folder) { saveText(folder, 121); }

void importCsv(const QString &folder)
{
    openLanguageFile(folder);
    if (!LinvoModule::ImportLinvoCsv(QLatin1String(LinvoModule::kCsvFileName)))
        std::_Exit(4);
    closeLanguageFile();
}

// A second run finds the new number taken and changes nothing.
void renumberText(const QString &folder)
{
    openLanguageFile(folder);
    LinvoModule::Texts texts;
    for (int k = 0; k < LinvoModule::kLanguageCount; ++k)
        texts[k] = QStringLiteral("Verplaatst %1").arg(k);
    // Moves the row from 20 to 121, with new texts for every language.
    LinvoModule::MoveToNumber(20, 121, texts);
    closeLanguageFile();
}

// ---- whole tables compared

// The rows of one table in a catalogue's contents.
QStringList rowsOfTable(const QStringList &lines, const QString &table)
{
    // Lines of a table's rows begin with the table name and ": "; all other lines are kept out.
    QStringList rows;
    for (const QString &line : lines)
        if (line.startsWith(table + QStringLiteral(": ")))
            rows << line;
    return rows;
}

bool isPrefix(const QStringList &part, const QStringList &whole)
{
    // Example: {a, b} is a prefix of {a, b, c}, but {a, c} is not. An empty list is a prefix of
    // any list.
    return part.size() <= whole.size() && whole.mid(0, part.size()) == part;
}

const QStringList catalogueTables = {QStringLiteral("Plaatsen"), QStringLiteral("Types"), QStringLiteral("CdInfo"),
                                     QStringLiteral("Klanto")};

// Everything but the rows (the schema, the names of the files beside).
QStringList withoutRows(const QStringList &lines)
{
    // A line is a row if it begins with the name of any of the four tables. Every other line (the
    // schema and the files line) is kept.
    QStringList rest;
    for (const QString &line : lines) {
        bool row = false;
        for (const QString &table : catalogueTables)
            row = row || line.startsWith(table + QStringLiteral(": "));
        if (!row)
            rest << line;
    }
    return rest;
}

// A carrier's Multi flag is derived from its songs: the imports set every
// flag anew at their end, one row at a time, and the next import or check
// sets them again.
QStringList withoutMulti(QStringList rows)
{
    // Splits each CdInfo row on " | " and puts "*" in field 3, so that rows differing only in that
    // flag compare equal. Each CdInfo row must therefore have at least four fields.
    for (QString &row : rows) {
        if (!row.startsWith(QStringLiteral("CdInfo: ")))
            continue;
        QStringList fields = row.split(QStringLiteral(" | "));
        fields[3] = QStringLiteral("*");
        row = fields.join(QStringLiteral(" | "));
    }
    return rows;
}

// Every table holds what it held before and then a first part of what the
// whole write added to it.
bool tablesGrowToward(const QStringList &found, const QStringList &before, const QStringList &after)
{
    // Everything that is not a row, the files beside included, must already equal the finished
    // write. Rows may stop partway, but each table must hold all of before's rows first, and
    // itself be a first part of after's rows.
    if (withoutRows(found) != withoutRows(after))
        return false;
    for (const QString &table : catalogueTables) {
        const QStringList rows = withoutMulti(rowsOfTable(found, table));
        if (!isPrefix(withoutMulti(rowsOfTable(before, table)), rows)
            || !isPrefix(rows, withoutMulti(rowsOfTable(after, table))))
            return false;
    }
    return true;
}

// ---- imports of exchange files

// The imports store this many rows (lines of the file, rows of the sheet)
// a transaction.
constexpr int kImportBatch = 1000;
// The number of good songs in each import file. Each file also holds one refused row, so 2501
// records in all.
constexpr int kImportSongs = 2500;

// Fifty songs a carrier, every carrier new; the new type and place come with
// the first carrier, so they belong to the first batch.
ExportRegel importedSong(int i)
{
    // Example: i = 0 to 49 give carrier 1 (N-001); i = 2499 gives carrier 50 (N-050). The serial
    // number is padded to three digits.
    const int carrier = i / 50 + 1;
    ExportRegel r;
    r.Lied = QStringLiteral("Nieuw lied %1").arg(i + 1);
    r.Uitvoerder = QStringLiteral("Zanger %1").arg(i % 7);
    r.Zijde = 1;
    r.NR = i % 50 + 1;
    r.Titel = QStringLiteral("Plaat %1").arg(carrier);
    r.SerieNR = QStringLiteral("N-%1").arg(carrier, 3, 10, QLatin1Char('0'));
    // 181 to 240 seconds, stored as a fraction of a day.
    r.Tijd = (181 + i % 60) / 86400.0;
    // Only carrier 1 has type MC and place Zolder. Odd carriers after it are CD, even ones LP, and
    // all of them are in Kast.
    r.TypeText = carrier == 1 ? QStringLiteral("MC") : carrier % 2 ? QStringLiteral("CD") : QStringLiteral("LP");
    r.PlaatsText = carrier == 1 ? QStringLiteral("Zolder") : QStringLiteral("Kast");
    r.KoopDatum = 45000.0 + carrier;
    return r;
}

// The songs stored when the batches up to a kill were committed: the file's
// first line (or row) is refused, the songs follow it.
QList<int> songsOfWholeBatches()
{
    // Records 1 to 1000 make the first batch, but record 1 is refused, so 999 songs. The list
    // comes out as {0, 999, 1999, 2500}: at 3000 records, qMin caps the count at 2500 and the loop
    // ends.
    QList<int> counts{0};
    for (int records = kImportBatch;; records += kImportBatch) {
        counts << qMin(records - 1, kImportSongs);
        if (counts.last() == kImportSongs)
            return counts;
    }
}

// The rows of whole batches: songs, then exactly the carriers of those songs,
// the new type and place with the first batch.
bool wholeBatches(const QString &found, const QString &before, const QString &after)
{
    const QStringList f = found.split(QLatin1Char('\n'));
    const QStringList b = before.split(QLatin1Char('\n'));
    const QStringList a = after.split(QLatin1Char('\n'));
    if (!tablesGrowToward(f, b, a))
        return false;
    // The new songs are the Klanto rows beyond the count before, so they must come after the old
    // rows in the contents.
    const QStringList songs = rowsOfTable(f, QStringLiteral("Klanto")).mid(rowsOfTable(b, QStringLiteral("Klanto")).size());
    // Song counts that fall inside a batch, such as 1500, mean a batch was stored in part.
    if (!songsOfWholeBatches().contains(int(songs.size())))
        return false;
    QSet<QString> series;
    // Each song line names its carrier's serial N-ddd. Example: 999 songs are i = 0 to 998,
    // carriers 1 to 20, so exactly 20 new CdInfo rows must be present.
    static const QRegularExpression serie(QStringLiteral("\\bN-\\d{3}\\b"));
    for (const QString &song : songs)
        series.insert(serie.match(song).captured());
    const qsizetype newCarriers = rowsOfTable(f, QStringLiteral("CdInfo")).size() - rowsOfTable(b, QStringLiteral("CdInfo")).size();
    if (newCarriers != series.size())
        return false;
    // With no songs stored, places and types must be as before. With any song stored, they must
    // already hold the new MC and Zolder.
    for (const QString &table : {QStringLiteral("Plaatsen"), QStringLiteral("Types")})
        if (rowsOfTable(f, table) != rowsOfTable(songs.isEmpty() ? b : a, table))
            return false;
    return true;
}

// After a killed import the user runs it again: it stores the rest, and its
// log names every carrier and song the killed run had stored as present,
// beside the one refused row.
QString importedAgain(const QString &folder, const QString &found, const QString &after, bool presentCarrierEntries)
{
    const QStringList f = found.split(QLatin1Char('\n'));
    // The second run must leave exactly what an unkilled import leaves, the files line included.
    const QString now = inspectCatalogue(folder);
    if (QTest::currentTestFailed())
        return QStringLiteral("unusable");
    if (now != after)
        return QStringLiteral("not the whole import's result:\n") + now;
    QFile log(folder + QLatin1Char('/') + QLatin1String(kLogFileName));
    if (!log.open(QIODevice::ReadOnly))
        return QStringLiteral("no log");
    // One log entry per CRLF-ended line; empty pieces are dropped.
    const QStringList entries = QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The prepared catalogue holds 8 carriers of 10 songs.
    const int storedSongs = int(rowsOfTable(f, QStringLiteral("Klanto")).size()) - 8 * 10;
    const int storedCarriers = int(rowsOfTable(f, QStringLiteral("CdInfo")).size()) - 8;
    // Example: killed after the first batch, 999 songs and 20 carriers were stored. The CSV run
    // then expects 1 + 999 + 20 = 1020 entries, and the workbook run expects 1000. An empty result
    // means the case passed.
    const int expected = 1 + storedSongs + (presentCarrierEntries ? storedCarriers : 0);
    if (entries.size() != expected)
        return QStringLiteral("the log holds %1 entries, not %2:\n%3")
            .arg(entries.size())
            .arg(expected)
            .arg(entries.mid(0, 5).join(QLatin1Char('\n')));
    return {};
}

void openCatalogue(const QString &folder)
{
    // The same start as showCatalogue, but with no window, for writes that do not go through the
    // editors.
    catfix::initTest();
    mwfix::openLanguageFile();
    TaalNr = 0;
    WS = &dao::Workspace::defaultWorkspace();
    QDir::setCurrent(folder);
    CatalogusFile = QStringLiteral("A.klt");
    if (!OpenCatalogus())
        std::_Exit(4);
}

void prepareCsvImport(const QString &folder)
{
    prepareCatalogue(folder);
    QFile csv(folder + QStringLiteral("/in.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    // The UTF-8 byte order mark, ahead of the first line.
    csv.write("\xEF\xBB\xBF");
    // No title: refused, so the log is written by every run.
    csv.write(",Niemand,1,1,Zonder titel,N-999,00:03:00,CD,Kast,01-01-2001\r\n");
    const ExchangeForms forms;
    // Each song becomes one CSV line through the same field forms the exchange code uses.
    for (int i = 0; i < kImportSongs; ++i)
        csv.write(forms.fields(importedSong(i)).join(QLatin1Char(',')).toUtf8() + "\r\n");
}

void importCsvFile(const QString &folder)
{
    openCatalogue(folder);
    // Replaces the log display with a callback that does nothing.
    SetLogShower([](const QString &, const QStringList &) {});
    ImportCsv(folder + QStringLiteral("/in.csv"));
    CloseCatalogus();
}

void prepareWorkbookImport(const QString &folder)
{
    prepareCatalogue(folder);
    // Song 0 is in the list twice, 2501 rows in all. Together with the refused row set below, 2500
    // songs remain to store, which matches kImportSongs.
    QList<ExportRegel> rows{importedSong(0)};
    for (int i = 0; i < kImportSongs; ++i)
        rows << importedSong(i);
    SheetContent sheet;
    QStringList header;
    for (int c = 0; c < 10; ++c)
        header << QStringLiteral("Kop %1").arg(c);
    AppendExchangeRows(sheet, header, rows);
    // A side that is no number: refused, so the log is written by every run.
    sheet.set(1, 2, SheetCell::ofText(QStringLiteral("een")));
    QVERIFY(WriteXlsx(folder + QStringLiteral("/in.xlsx"), sheet));
}

void importWorkbookFile(const QString &folder)
{
    openCatalogue(folder);
    SetLogShower([](const QString &, const QStringList &) {});
    ImportXls(folder + QStringLiteral("/in.xlsx"));
    CloseCatalogus();
}

// ---- import from another catalogue

void prepareCatalogueImport(const QString &folder)
{
    prepareCatalogue(folder);
    const QString source = folder + QStringLiteral("/B.klt");
    CreateCatalogus(source);
    dao::Database db = catfix::openDb(source);
    // The source uses its own type and place numbers (3, 4, 5), apart from the target's 0 and 1.
    // Odd carriers get type 4 (MC), even ones type 3 (CD), and all are in Zolder.
    catfix::addType(db, 3, QStringLiteral("CD"));
    catfix::addType(db, 4, QStringLiteral("MC"));
    catfix::addPlace(db, 5, QStringLiteral("Zolder"));
    for (int c = 1; c <= 40; ++c) {
        const QString serie = QStringLiteral("B%1").arg(c);
        catfix::addCarrier(db, serie, QStringLiteral("Bron %1").arg(c), 3 + c % 2, 5);
        for (int s = 1; s <= 10; ++s)
            catfix::addSong(db, serie, 1, s, QStringLiteral("Bronlied %1.%2").arg(c).arg(s), QStringLiteral("Zanger %1").arg(s));
    }
    // Present already: passed over.
    catfix::addCarrier(db, QStringLiteral("S2"), QStringLiteral("Titel 2"), 3, 5);
    // Carrier S2 and its song 1 match rows the target already holds.
    catfix::addSong(db, QStringLiteral("S2"), 1, 1, QStringLiteral("Lied 2.1"), QStringLiteral("Uitvoerder 1"));
    db.close();
}

void importCatalogue(const QString &folder)
{
    openCatalogue(folder);
    ImportMdb(folder + QStringLiteral("/B.klt"));
    CloseCatalogus();
}

// ---- the export into an existing workbook

QByteArray preparedWorkbook; // its hash, kept by the parent

QByteArray hashOf(const QString &path)
{
    // SHA-256 of the whole file. A file that cannot be opened gives an empty array.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

void prepareWorkbookExport(const QString &folder)
{
    // The workbook starts with a header of ten cells and three song rows; its hash is stored in
    // preparedWorkbook.
    prepareCatalogue(folder);
    SheetContent sheet;
    QStringList header;
    for (int c = 0; c < 10; ++c)
        header << QStringLiteral("Kop %1").arg(c);
    AppendExchangeRows(sheet, header, {importedSong(0), importedSong(1), importedSong(2)});
    const QString path = folder + QStringLiteral("/out.xlsx");
    QVERIFY(WriteXlsx(path, sheet));
    preparedWorkbook = hashOf(path);
}

// The old workbook byte for byte, or the cells of a whole new one.
QString inspectWorkbook(const QString &folder)
{
    // An unchanged file is reported by a fixed phrase rather than its cells. Any other file must
    // read as a workbook and is listed cell by cell, each number with 15 significant digits.
    const QString path = folder + QStringLiteral("/out.xlsx");
    QString held;
    [&] {
        QVERIFY2(QFile::exists(path), qPrintable(path));
        if (hashOf(path) == preparedWorkbook) {
            held = QStringLiteral("the workbook as it was");
            return;
        }
        const std::optional<SheetContent> sheet = ReadWorkbook(path);
        QVERIFY2(sheet, "the workbook cannot be read");
        QStringList cells;
        for (const auto &[at, cell] : sheet->cells)
            cells << QStringLiteral("%1,%2: %3 %4").arg(at.first).arg(at.second).arg(cell.text).arg(cell.number, 0, 'g', 15);
        held = cells.join(QLatin1Char('\n'));
    }();
    // The files line names out.xlsx and any hidden temporary files beside it, but no catalogue
    // files.
    return held + QStringLiteral("\n--files: ") + leftovers(folder, QStringLiteral("A.klt")).join(QLatin1Char(' '));
}

// The text after the first "--files:" marker, that is, the list of files.
QString filesOf(const QString &inspected) { return inspected.section(QStringLiteral("\n--files:"), 1); }

// The window on the catalogue, those carriers selected on the carriers page.
std::unique_ptr<FRMKlanto> selectCarriers(const QString &folder, const QStringList &series)
{
    std::unique_ptr<FRMKlanto> w = showCatalogue(folder);
    // Switches to page 1, clears the selection, then selects side 1 of each given carrier. The
    // exports act on this selection.
    w->Tab->setCurrentIndex(1);
    w->Titels->clearSelection();
    for (const QString &serie : series)
        w->Titels->setRowSelected(recfix::rowOf(w->Titels, serie, 1), true);
    return w;
}

void exportToWorkbook(const QString &folder)
{
    const std::unique_ptr<FRMKlanto> w = selectCarriers(folder, {QStringLiteral("S2"), QStringLiteral("S5")});
    ExportXls(folder + QStringLiteral("/out.xlsx"));
    CloseCatalogus();
}

// Each export adds its rows again; the next one must still find the
// workbook whole and leave nothing beside it.
QString exportedAgain(const QString &folder, const QString &, const QString &after)
{
    // Only the files beside the workbook are compared. The cells differ from after, because each
    // export adds its rows again.
    const QString now = inspectWorkbook(folder);
    if (filesOf(now) != filesOf(after))
        return QStringLiteral("files beside:") + filesOf(now);
    return {};
}

// ---- the export into another catalogue

// Inspected on a copy: the check may repair, and the next export must meet
// the file as the killed one left it.
QString inspectTarget(const QString &folder)
{
    // The copy is named A.klt* because inspectCatalogue opens A.klt. name.mid(1) drops the "T", so
    // T.klt-journal becomes A.klt-journal.
    const QStringList left = leftovers(folder, QStringLiteral("A.klt"));
    if (!QFile::exists(folder + QStringLiteral("/T.klt")))
        return QStringLiteral("no target\n--files: ") + left.join(QLatin1Char(' '));
    const QString copy = folder + QStringLiteral("-target");
    QDir(copy).removeRecursively();
    QDir().mkpath(copy);
    for (const QString &name : left)
        if (name.startsWith(QStringLiteral("T.klt")))
            QFile::copy(folder + QLatin1Char('/') + name, copy + QStringLiteral("/A") + name.mid(1));
    // Only the contents come from the copy. The files line is taken from the real folder before
    // copying.
    const QString held = inspectCatalogue(copy).section(QStringLiteral("\n--files:"), 0, 0);
    QDir(copy).removeRecursively();
    return held + QStringLiteral("\n--files: ") + left.join(QLatin1Char(' '));
}

void exportToCatalogue(const QString &folder)
{
    const std::unique_ptr<FRMKlanto> w
        = selectCarriers(folder, {QStringLiteral("S2"), QStringLiteral("S5"), QStringLiteral("S7")});
    ExportMdb(folder + QStringLiteral("/T.klt"));
    CloseCatalogus();
}

// No target, or one that opens whole and holds a first part of the rows.
bool targetNoneOrWhole(const QString &found, const QString &before, const QString &after)
{
    // found == before covers a target that was never made. Otherwise, passing an empty before asks
    // only that every table be a first part of after's rows, and that schema and files equal
    // after.
    return found == before || tablesGrowToward(found.split(QLatin1Char('\n')), {}, after.split(QLatin1Char('\n')));
}

// ---- storing a disc from the CD lookup

void storeDisc(const QString &folder)
{
    openCatalogue(folder);
    // A disc of 14 tracks; track t lasts 3 minutes and t seconds.
    cdlookup::DiscForm form;
    form.serie = QStringLiteral("DISC-1");
    form.titel = QStringLiteral("Gelezen schijf");
    form.type = QStringLiteral("CD");
    form.plaats = QStringLiteral("Kast");
    form.zijde = QStringLiteral("1");
    form.prijs = QStringLiteral("0.57");
    form.koopDatum = QDate(2024, 3, 1);
    for (int t = 1; t <= 14; ++t)
        form.rows << cdlookup::DiscRow{t, QStringLiteral("Spoor %1").arg(t), QStringLiteral("Zanger %1").arg(t % 3),
                                       QTime(0, 3, t)};
    // Run again, it overwrites the disc it stored.
    catfix::Answers::answerer().answer(platform::vbYes);
    if (cdlookup::StoreDisc(form).outcome != cdlookup::StoreOutcome::Stored)
        std::_Exit(4);
    CloseCatalogus();
}

// ---- saving a song through the song editor

// A new performer for a song of a one-performer carrier, and Yes to giving
// it every song of the carrier.
void changeSongPerformer(const QString &folder)
{
    catfix::initTest();
    mwfix::openLanguageFile();
    TaalNr = 0;
    auto w = std::make_unique<FRMKlanto>();
    InstallSongEditing(*w);
    WS = &dao::Workspace::defaultWorkspace();
    QDir::setCurrent(folder);
    CatalogusFile = QStringLiteral("A.klt");
    if (!OpenCatalogus())
        std::_Exit(4);
    LoadCatalogueView(*w);
    // Selects carrier S3, side 1, song 2 through the shared current-song globals, then loads that
    // song into the editor with BrowseLied.
    CurSerieNR = QStringLiteral("S3");
    w->VulPlaatLijst(CurSerieNR);
    CurZijde = QStringLiteral("1");
    CurNR = QStringLiteral("2");
    BrowseLied(*w, 0);
    // T1[0] holds the title and T1[1] the performer.
    w->T1[0]->setText(QStringLiteral("Nieuwe titel"));
    w->T1[1]->setText(QStringLiteral("Nieuwe zanger"));
    catfix::Answers::answerer().answer(platform::vbYes);
    // Run again on its own result the editor finds nothing changed.
    if (LiedPending && !SaveLied(*w))
        std::_Exit(4);
    // The editing hooks and the pending flag are reset before the catalogue is closed.
    editingHooks() = {};
    LiedPending = false;
    CloseCatalogus();
}

const QList<WriteCase> &writeCases()
{
    // Built once on first use; the order of the list is the row index that killedWrite_data hands
    // to killedWrite. The lambdas fit importedAgain to the three-argument form. Only the CSV
    // import counts carrier entries in its log.
    static const QList<WriteCase> cases = {
        // Every step of the writing back lies between the copy and its removal: tried densely.
        {QStringLiteral("compaction"), prepareCatalogue, compact, inspectCatalogue, true, {}, {}, 60},
        {QStringLiteral("carrier editor save, changed carrier"), prepareCatalogue, changeCarrier, inspectCatalogue},
        {QStringLiteral("carrier editor save, new carrier"), prepareCatalogue, addCarrier, inspectCatalogue, false},
        {QStringLiteral("settings store"), prepareSettings, writeSettings, inspectSettings},
        {QStringLiteral("language editor save, changed text"), prepareLanguageFile, changeText, inspectLanguageFile},
        {QStringLiteral("language editor save, new number"), prepareLanguageFile, addText, inspectLanguageFile},
        {QStringLiteral("language CSV import"), prepareLanguageFile, importCsv, inspectLanguageFile},
        {QStringLiteral("language editor renumbering"), prepareLanguageFile, renumberText, inspectLanguageFile},
        {QStringLiteral("CSV import"), prepareCsvImport, importCsvFile, inspectCatalogue, false, wholeBatches,
         [](const QString &folder, const QString &found, const QString &after) {
             return importedAgain(folder, found, after, true);
         },
         16},
        {QStringLiteral("workbook import"), prepareWorkbookImport, importWorkbookFile, inspectCatalogue, false,
         wholeBatches,
         [](const QString &folder, const QString &found, const QString &after) {
             return importedAgain(folder, found, after, false);
         },
         16},
        {QStringLiteral("import from another catalogue"), prepareCatalogueImport, importCatalogue, inspectCatalogue, true,
         {}, {}, 12},
        {QStringLiteral("export into an existing workbook"), prepareWorkbookExport, exportToWorkbook, inspectWorkbook,
         false, {}, exportedAgain},
        {QStringLiteral("export into a new catalogue"), prepareCatalogue, exportToCatalogue, inspectTarget, true,
         targetNoneOrWhole, {}, 12},
        {QStringLiteral("storing a disc"), prepareCatalogue, storeDisc, inspectCatalogue},
        {QStringLiteral("song editor save, performer for the carrier"), prepareCatalogue, changeSongPerformer,
         inspectCatalogue},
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
        // The expected lists fit point k = 1 + k*(steps-1)/(points-1), rounded down. For 100 steps
        // and 5 points, k = 1 gives 1 + 99/4 = 25; for 5 steps and 4 points, the points are 1, 2,
        // 3, 5. With fewer steps than points, every step is used.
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
        // One data row per write case, named by the case, so each case passes or fails on its own.
        for (int i = 0; i < writeCases().size(); ++i)
            QTest::newRow(qPrintable(writeCases()[i].name)) << i;
    }
    void killedWrite()
    {
        QFETCH(int, index);
        const WriteCase &c = writeCases()[index];
        const QString folder = testsupport::environment().newFolder(QStringLiteral("kill"));
        // Each case gets its own new folder. A check that fails inside runSchedule has already
        // failed the test, so nothing more is checked.
        const killharness::Schedule s = killharness::runSchedule(c, folder, c.points);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(s.failures.isEmpty(), qPrintable(s.failures.join(QLatin1Char('\n'))));
        // A write of fewer than three steps fails the case, and its count is printed.
        QVERIFY2(s.steps >= 3, qPrintable(QString::number(s.steps)));
        qInfo("%s: %d steps, killed at %d points", qPrintable(c.name), s.steps, int(s.killedAt.size()));
    }

    // The workbook export clears what exports killed before their rename
    // left beside the workbook, and only that: an export still writing
    // holds a lock on its file.
    void workbookExportClearsOnlyAbandonedFiles()
    {
        const QString folder = testsupport::environment().newFolder(QStringLiteral("abandoned"));
        prepareWorkbookExport(folder);
        // Each file gets only the two bytes "PK".
        const auto make = [&](const QString &name) {
            QFile f(folder + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("PK");
        };
        // Of these four, only .out.xlsx.Ab12Cd is expected to go. Held01 is locked, "short" has a
        // five-character ending, and .other.xlsx belongs to another workbook.
        for (const char *name : {".out.xlsx.Ab12Cd", ".out.xlsx.Held01", ".out.xlsx.short", ".other.xlsx.Ab12Cd"})
            make(QLatin1String(name));
        QFile held(folder + QStringLiteral("/.out.xlsx.Held01"));
        QVERIFY(held.open(QIODevice::ReadOnly));
        // A non-blocking exclusive lock must be granted here. It is held through the export and
        // let go by held.close().
        QCOMPARE(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);

        {
            const std::unique_ptr<FRMKlanto> w = selectCarriers(folder, {QStringLiteral("S2")});
            ExportXls(folder + QStringLiteral("/out.xlsx"));
            CloseCatalogus();
        }
        held.close();

        // Ab12Cd is gone, and the other three stand beside the new out.xlsx. The list is in the
        // order leftovers returns it.
        QCOMPARE(leftovers(folder, QStringLiteral("A.klt")),
                 (QStringList{QStringLiteral(".other.xlsx.Ab12Cd"), QStringLiteral(".out.xlsx.Held01"),
                              QStringLiteral(".out.xlsx.short"), QStringLiteral("out.xlsx")}));
        const std::optional<SheetContent> sheet = ReadWorkbook(folder + QStringLiteral("/out.xlsx"));
        QVERIFY(sheet);
        // Three prepared song rows plus the ten songs of S2, which are added after them.
        QCOMPARE(sheet->lastRow(), 3 + 10); // S2 kept ten songs
    }
};

int main(int argc, char **argv)
{
    // Called before initEnvironment and QApplication, with the same case list the tests use.
    killharness::runChildIfAsked(argc, argv, writeCases());
    testsupport::initEnvironment();
    QApplication app(argc, argv);
    TestKillPoints tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_kill_points.moc"
