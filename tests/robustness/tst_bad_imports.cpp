// Files a user imports or exports into that are not what they claim to be:
// a message in the interface's language, the catalogue and the window go
// on, the file keeps its bytes and nothing is left beside it.

#include "exchange/catalogue_import.h"
#include "exchange/frm_import.h"
#include "exchange/frm_log.h"
#include "exchange/imports.h"
#include "exchange/workbook.h"
#include "exchange/workbook_export.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "platform/process/sanitized_build.h"
#include "platform/tabs/page_control.h"
#include "platform/steps/write_steps.h"
#include "shared/failure_text.h"
#include "shared/taal.h"
#include "tests/main_window/fixture.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTest>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

namespace {

// English: every message below must come from the language file, not be
// built in Dutch.
constexpr int kEnglish = 2;

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// A text as the interface shows it, proven not to be the Dutch one.
QString english(std::initializer_list<int> numbers)
{
    const int taal = TaalNr;
    TaalNr = 0;
    const QString dutch = GetTaalTekst(numbers);
    TaalNr = kEnglish;
    const QString shown = GetTaalTekst(numbers);
    TaalNr = taal;
    if (shown == dutch || shown.isEmpty())
        qFatal("text %d is not translated", *numbers.begin());
    return shown;
}

// Every name given replaced by another of the same length, so the zip stays
// sound but no longer holds what a reader looks for.
QByteArray renameEntries(QByteArray zip, const QList<std::pair<QByteArray, QByteArray>> &names)
{
    for (const auto &[from, to] : names) {
        Q_ASSERT(from.size() == to.size());
        if (zip.count(from) < 2) // its local and its central header
            qFatal("entry %s not found", from.constData());
        zip.replace(from, to);
    }
    return zip;
}

QByteArray foreignDatabase(const QString &folder)
{
    const QString path = folder + QStringLiteral("/foreign.db");
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, "CREATE TABLE Klanto(Lied TEXT); INSERT INTO Klanto VALUES ('x');", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const QByteArray bytes = readBytes(path);
    QFile::remove(path);
    return bytes;
}

// Binary bytes, with line ends among them and never valid UTF-8.
QByteArray binaryBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 4096; ++i)
        bytes += char((i * 131 + 7) % 256);
    return bytes;
}

SheetContent exchangeSheet(int dataRows)
{
    SheetContent sheet;
    const QStringList header{"Lied", "Uitvoerder", "Zijde", "NR", "Titel", "SerieNR", "Tijd", "Soort", "Plaats", "Datum"};
    for (int c = 0; c < header.size(); ++c)
        sheet.set(0, c, SheetCell::ofText(header.at(c)));
    for (int r = 1; r <= dataRows; ++r) {
        sheet.set(r, 0, SheetCell::ofText(QStringLiteral("Song %1").arg(r)));
        sheet.set(r, 1, SheetCell::ofText(QStringLiteral("Performer")));
        sheet.set(r, 2, SheetCell::ofNumber(1));
        sheet.set(r, 3, SheetCell::ofNumber(r));
        sheet.set(r, 4, SheetCell::ofText(QStringLiteral("Workbook title")));
        sheet.set(r, 5, SheetCell::ofText(QStringLiteral("WB-1")));
        sheet.set(r, 7, SheetCell::ofText(QStringLiteral("CD")));
        sheet.set(r, 8, SheetCell::ofText(QStringLiteral("Zolder")));
    }
    return sheet;
}

QByteArray xlsxBytes(const QString &folder, const SheetContent &sheet)
{
    const QString path = folder + QStringLiteral("/made.xlsx");
    if (!WriteXlsx(path, sheet))
        qFatal("WriteXlsx failed");
    const QByteArray bytes = readBytes(path);
    QFile::remove(path);
    return bytes;
}

QByteArray fixture(const char *name) { return readBytes(QStringLiteral(EXCHANGE_FIXTURES "/") + QLatin1String(name)); }

// A catalogue's four tables, row by row, to show that nothing changed.
QStringList catalogueState()
{
    QStringList state;
    for (const char *sql : {"SELECT \"PlaatsNR\", \"PlaatsText\" FROM \"Plaatsen\" ORDER BY 1",
                            "SELECT \"TypeNR\", \"TypeText\" FROM \"Types\" ORDER BY 1",
                            "SELECT \"SerieNR\", \"Titel\" FROM \"CdInfo\" ORDER BY 1",
                            "SELECT \"SerieNR\", \"Zijde\", \"NR\", \"Lied\" FROM \"Klanto\" ORDER BY 1, 2, 3"}) {
        dao::Recordset rs = OpenCatalogusDB().openRecordset(QString::fromLatin1(sql));
        while (!rs.eof()) {
            QStringList row;
            for (int i = 0; i < rs.fieldCount(); ++i)
                row << rs.value(i).toString();
            state << row.join(QLatin1Char('|'));
            rs.moveNext();
        }
    }
    return state;
}

// --hold-write CATALOGUE MS: holds the catalogue's write lock for that long
// as another program writing it would, saying "held" once it has it.
void holdWriteIfAsked(int argc, char **argv)
{
    if (argc != 4 || std::string(argv[1]) != "--hold-write")
        return;
    QCoreApplication app(argc, argv);
    try {
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(QString::fromLocal8Bit(argv[2]));
        db.beginTrans();
        std::puts("held");
        std::fflush(stdout);
        QThread::msleep(std::stoul(argv[3]));
        db.rollback();
        db.close();
    } catch (const std::exception &e) {
        std::printf("error %s\n", e.what());
        std::exit(1);
    }
    std::exit(0);
}

// songs exchange rows, a hundred songs to a carrier, as a file of that kind.
void writeExchangeFile(const QString &path, int songs)
{
    QList<QStringList> lines;
    for (int i = 0; i < songs; ++i)
        lines << QStringList{QStringLiteral("Song %1").arg(i), QStringLiteral("Performer"), QStringLiteral("1"),
                             QString::number(i % 100 + 1), QStringLiteral("Held title %1").arg(i / 100),
                             QStringLiteral("HELD-%1").arg(i / 100), QString(), QStringLiteral("CD"),
                             QStringLiteral("Zolder"), QString()};
    if (path.endsWith(QLatin1String(".csv"))) {
        QByteArray text;
        for (const QStringList &l : lines)
            text += l.join(QLatin1Char(',')).toUtf8() + "\r\n";
        writeBytes(path, text);
        return;
    }
    SheetContent sheet = exchangeSheet(0);
    for (int r = 0; r < lines.size(); ++r)
        for (int c : {0, 1, 4, 5, 7, 8})
            sheet.set(r + 1, c, SheetCell::ofText(lines.at(r).at(c)));
    for (int r = 0; r < lines.size(); ++r) {
        sheet.set(r + 1, 2, SheetCell::ofNumber(1));
        sheet.set(r + 1, 3, SheetCell::ofNumber(r % 100 + 1));
    }
    if (!WriteXlsx(path, sheet))
        qFatal("WriteXlsx failed");
}

// While it lives, the open catalogue has room for that many more pages
// only: a write beyond fails as on a full disk.
class DiskRoom {
public:
    explicit DiskRoom(int pages)
        : before_(pragma(QStringLiteral("max_page_count")))
    {
        pragma(QStringLiteral("max_page_count = %1").arg(pragma(QStringLiteral("page_count")) + pages));
    }
    ~DiskRoom() { pragma(QStringLiteral("max_page_count = %1").arg(before_)); }
    DiskRoom(const DiskRoom &) = delete;
    DiskRoom &operator=(const DiskRoom &) = delete;

private:
    static qint64 pragma(const QString &sql)
    {
        dao::Recordset rs = OpenCatalogusDB().openRecordset(QStringLiteral("PRAGMA ") + sql);
        return rs.eof() ? 0 : rs.value(0).toLongLong();
    }
    qint64 before_;
};

int heldSongs()
{
    return OpenCatalogusDB()
        .openRecordset(QStringLiteral("SELECT count(*) FROM \"Klanto\" WHERE \"SerieNR\" LIKE 'HELD-%'"))
        .value(0)
        .toInt();
}

} // namespace

class TestBadImports : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    std::unique_ptr<FRMKlanto> w_;
    std::unique_ptr<mwfix::Catalogue> c_;
    QString folder_; // where the user's files are
    QStringList logs_; // entries of every log the import showed
    bool chooserClosed_ = false; // by the last import through chooseAndImport

private slots:
    void initTestCase() { mwfix::openLanguageFile(); }

    void init()
    {
        answers_.clear();
        logs_.clear();
        w_ = std::make_unique<FRMKlanto>();
        c_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Cat"));
        mwfix::buildSample(*c_);
        mwfix::show(*w_, *c_, kEnglish);
        folder_ = testsupport::environment().newFolder(QStringLiteral("files-%1").arg(QTest::currentTestFunction()));
        // Like the viewer: the entries are read and the log goes.
        SetLogShower([this](const QString &logPath, const QStringList &entries) {
            logs_ << entries;
            QFile::remove(logPath);
        });
    }

    void cleanup()
    {
        SetLogShower(nullptr);
        w_.reset();
        CloseCatalogus();
        c_.reset();
        TaalNr = 0;
    }

    // The comma-separated import of a file that holds no usable line, or
    // that is gone or unreadable by the time it is read.
    void csv_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("afterChoosing"); // "", "vanish" or "folder"
        QTest::addColumn<int>("logEntries");        // -1: some
        QTest::addColumn<QList<int>>("entryTexts");  // the texts a log entry may start with

        const QByteArray line = "Song,Performer,1,2,Title,S-9,,CD,Zolder,\r\n";
        QTest::newRow("empty file") << QByteArray() << QString() << 0 << QList<int>();
        QTest::newRow("a UTF-8 mark and nothing else") << QByteArray("\xEF\xBB\xBF") << QString() << 0 << QList<int>();
        // Lines lacking fields, holding control characters, opening quotes.
        QTest::newRow("binary bytes") << binaryBytes() << QString() << -1 << QList<int>{77, 2152, 2153, 2240, 2241};
        QTest::newRow("a line of too few columns") << QByteArray("Song,Performer,1\r\n") << QString() << 1
                                                   << QList<int>{77};
        QTest::newRow("a quote never closed") << QByteArray("\"Song,Performer,1,2,Title,S-9,,CD,Zolder,\r\n")
                                              << QString() << 1 << QList<int>{2152};
        QTest::newRow("a side beyond what a carrier has")
            << QByteArray("Song,Performer,999,2,Title,S-9,,CD,Zolder,\r\n") << QString() << 1 << QList<int>{835};
        QTest::newRow("a single line of 8 MB") << QByteArray(8 << 20, 'x') << QString() << 1 << QList<int>{2151};
        QTest::newRow("gone after choosing") << line << QStringLiteral("vanish") << 0 << QList<int>();
        QTest::newRow("a folder in its place after choosing") << line << QStringLiteral("folder") << 0 << QList<int>();
    }

    void csv()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, afterChoosing);
        QFETCH(int, logEntries);
        QFETCH(QList<int>, entryTexts);
        const QString path = folder_ + QStringLiteral("/songs.csv");
        writeBytes(path, bytes);
        const QStringList stateBefore = catalogueState();

        const auto [filesBefore, bytesBefore] = chooseAndImport(QStringLiteral("songs.csv"), afterChoosing);

        if (!afterChoosing.isEmpty())
            QCOMPARE(answers_.texts(), QStringList{english({832}) + QLatin1Char(' ') + QDir::toNativeSeparators(path)});
        else if (logEntries == 0)
            QCOMPARE(answers_.texts(), (QStringList{english({318, 338}), english({337})}));
        else
            QCOMPARE(answers_.texts(), QStringList{english({337})});
        if (logEntries >= 0)
            QCOMPARE(logs_.size(), logEntries);
        else
            QVERIFY(!logs_.isEmpty());
        for (const QString &entry : std::as_const(logs_))
            QVERIFY2(std::any_of(entryTexts.begin(), entryTexts.end(),
                                 [&](int text) { return entry.startsWith(english({text})); }),
                     qPrintable(entry.left(80)));
        QCOMPARE(catalogueState(), stateBefore);
        expectUnchanged(path, bytesBefore, filesBefore);
        expectWindowGoesOn();
    }

    // A file of another encoding is read as such, never stored as mojibake
    // nor refused.
    void csvOfAnotherEncoding()
    {
        const QString path = folder_ + QStringLiteral("/latin.csv");
        writeBytes(path, QByteArray("Caf\xE9,Na\xEFve,1,1,Cr\xE8me,S-LAT,,CD,Zolder,\r\n"));
        chooseAndImport(QStringLiteral("latin.csv"), {});
        QCOMPARE(answers_.texts(), (QStringList{english({318, 338}), english({337})}));
        QVERIFY(catalogueState().contains(QStringLiteral("S-LAT|1|1|Café")));
        QCOMPARE(readBytes(path), QByteArray("Caf\xE9,Na\xEFve,1,1,Cr\xE8me,S-LAT,,CD,Zolder,\r\n"));
    }

    // A first line that is the export's header (in any language) is not a
    // song; the same words further down, or another program's column names,
    // are a line like any other (side and number 0, said in the log with the
    // time and date that do not read).
    void csvHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("added"); // catalogue rows the import adds
        QTest::addColumn<int>("logged");

        const QByteArray header = "Lied,Uitvoerder,Zijde,Nr.,Titel,Serienummer,Tijd,Soort,Plaats,Aankoopdatum\r\n";
        const QByteArray song = "Song,Performer,1,2,Title,S-9,,CD,Zolder,\r\n";
        QTest::newRow("only the header") << header << QStringList() << 0;
        QTest::newRow("quoted, in English, after a UTF-8 mark, no line end")
            << QByteArray("\xEF\xBB\xBF\"Song\",\"Performer\",\"Side\",\"No.\",\"Title\",\"Serial number\",\"Time\","
                          "\"Type\",\"Location\",\"Purchase date\"")
            << QStringList() << 0;
        QTest::newRow("header, then a song") << header + song << QStringList{QStringLiteral("S-9|1|2|Song")} << 0;
        QTest::newRow("a song, then the header")
            << song + header << QStringList{QStringLiteral("S-9|1|2|Song"), QStringLiteral("SERIENUMMER|0|0|Lied")} << 4;
        QTest::newRow("another program's column names")
            << QByteArray("Title,Artist,Side,No.,Album,Serial,Time,Type,Place,Date\r\n")
            << QStringList{QStringLiteral("SERIAL|0|0|Title")} << 4;
    }

    void csvHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, added);
        QFETCH(int, logged);
        const QString path = folder_ + QStringLiteral("/header.csv");
        writeBytes(path, bytes);
        const QStringList stateBefore = catalogueState();
        chooseAndImport(QStringLiteral("header.csv"), {});
        if (logged == 0)
            QCOMPARE(answers_.texts(), (QStringList{english({318, 338}), english({337})}));
        QCOMPARE(logs_.size(), logged);
        const QStringList state = catalogueState();
        const auto songs = [](const QStringList &rows) {
            return std::count_if(rows.begin(), rows.end(), [](const QString &r) { return r.count(QLatin1Char('|')) == 3; });
        };
        QCOMPARE(songs(state), songs(stateBefore) + added.size());
        for (const QString &row : added)
            QVERIFY2(state.contains(row), qPrintable(row));
        if (added.isEmpty())
            QCOMPARE(state, stateBefore);
        expectWindowGoesOn();
    }

    // The workbook import of files that are no workbook, or a damaged one.
    void workbook_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("afterChoosing");
        QTest::addColumn<bool>("unreadable"); // else: read, nothing in it

        const QString folder = testsupport::environment().newFolder(QStringLiteral("workbook-rows"));
        const QByteArray xlsx = xlsxBytes(folder, exchangeSheet(3));
        const QByteArray ods = fixture("sample.ods");
        const QByteArray xls = fixture("sample.xls");
        const QByteArray zipOfText = renameEntries(xlsx, {{"xl/workbook.xml", "xl/workbooq.xml"}});
        const QByteArray text = "Lied;Uitvoerder;Zijde\nSong;Performer;1\n";
        // An OLE container without a workbook stream: what an encrypted
        // Office workbook is from the outside.
        QByteArray oleWithoutWorkbook = xls;
        oleWithoutWorkbook.replace(QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16), QByteArray("W\0o\0r\0k\0b\0o\0o\0q\0", 16));

        const QList<std::tuple<const char *, const char *, QByteArray>> kinds = {
            {"xlsx", "xlsx", xlsx}, {"ods", "ods", ods}, {"xls", "xls", xls}};
        for (const auto &[label, ext, good] : kinds) {
            const QString name = QStringLiteral("book.") + QLatin1String(ext);
            QTest::addRow("%s: empty", label) << name << QByteArray() << QString() << true;
            QTest::addRow("%s: first half", label) << name << good.left(good.size() / 2) << QString() << true;
            QTest::addRow("%s: first 600 bytes", label) << name << good.left(600) << QString() << true;
            QTest::addRow("%s: a zip holding no workbook", label) << name << zipOfText << QString() << true;
            QTest::addRow("%s: text under its name", label) << name << text << QString() << true;
            QTest::addRow("%s: binary bytes", label) << name << binaryBytes() << QString() << true;
            QTest::addRow("%s: gone after choosing", label) << name << good << QStringLiteral("vanish") << true;
            QTest::addRow("%s: a folder in its place", label) << name << good << QStringLiteral("folder") << true;
        }
        QTest::newRow("xlsx: an OLE container without a workbook stream")
            << QStringLiteral("book.xlsx") << oleWithoutWorkbook << QString() << true;
        QTest::newRow("xls: an OLE container without a workbook stream")
            << QStringLiteral("book.xls") << oleWithoutWorkbook << QString() << true;
        // The record after the first BOF turned into FILEPASS: a workbook
        // saved with a password, whose cells cannot be read.
        QByteArray withPassword = xls;
        const qsizetype bof = withPassword.indexOf(QByteArray("\x09\x08\x10\x00", 4));
        if (bof < 0 || withPassword.at(bof + 20) != '\x42')
            qFatal("sample.xls: no code page record after its BOF");
        withPassword[bof + 20] = '\x2F';
        QTest::newRow("xls: saved with a password") << QStringLiteral("book.xls") << withPassword << QString() << true;
        QTest::newRow("ods: its mimetype and content renamed")
            << QStringLiteral("book.ods")
            << renameEntries(ods, {{"mimetype", "mimetypx"}, {"content.xml", "kontent.xml"}}) << QString() << true;
        QTest::newRow("xlsx: a sheet without rows") << QStringLiteral("book.xlsx") << xlsxBytes(folder, SheetContent())
                                                    << QString() << false;
        QTest::newRow("xlsx: only its header row") << QStringLiteral("book.xlsx") << xlsxBytes(folder, exchangeSheet(0))
                                                   << QString() << false;
    }

    void workbook()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, afterChoosing);
        QFETCH(bool, unreadable);
        const QString path = folder_ + QLatin1Char('/') + name;
        writeBytes(path, bytes);
        const QStringList stateBefore = catalogueState();

        const auto [filesBefore, bytesBefore] = chooseAndImport(name, afterChoosing);

        if (unreadable)
            QCOMPARE(answers_.texts(), QStringList{english({832}) + QLatin1Char(' ') + QDir::toNativeSeparators(path)});
        else
            QCOMPARE(answers_.texts(), (QStringList{english({318, 338}), english({337})}));
        QCOMPARE(logs_, QStringList());
        QCOMPARE(catalogueState(), stateBefore);
        expectUnchanged(path, bytesBefore, filesBefore);
        expectWindowGoesOn();
    }

    // The import from another catalogue of a file that is none, or damaged.
    void sourceCatalogue_data()
    {
        QTest::addColumn<QString>("damage");
        for (const char *damage : {"empty", "text", "first half", "first page only", "foreign database",
                                   "binary bytes", "gone after choosing", "a folder in its place"})
            QTest::newRow(damage) << QString::fromLatin1(damage);
    }

    void sourceCatalogue()
    {
        QFETCH(QString, damage);
        const QString path = folder_ + QStringLiteral("/Other.klt");
        QString made;
        {
            mwfix::Catalogue source(QStringLiteral("Src"), testsupport::environment().newFolder(QStringLiteral("src")));
            source.type(0, QStringLiteral("CD")).place(0, QStringLiteral("?"));
            source.carrier({QStringLiteral("SRC-1"), QStringLiteral("From elsewhere"), 0, 0, {}, {}, false, false,
                            {{1, 1, QStringLiteral("Elsewhere"), QStringLiteral("P"), {}}}});
            made = source.path();
        }
        QFile::copy(made, path);
        const QByteArray good = readBytes(path);
        QByteArray bytes = good;
        if (damage == QLatin1String("empty"))
            bytes.clear();
        else if (damage == QLatin1String("text"))
            bytes = "Boodschappen: melk, brood\n";
        else if (damage == QLatin1String("first half"))
            bytes = good.left(good.size() / 2);
        else if (damage == QLatin1String("first page only"))
            bytes = good.left(4096);
        else if (damage == QLatin1String("foreign database"))
            bytes = foreignDatabase(folder_);
        else if (damage == QLatin1String("binary bytes"))
            bytes = binaryBytes();
        writeBytes(path, bytes);
        const QString afterChoosing = damage == QLatin1String("gone after choosing")     ? QStringLiteral("vanish")
                                      : damage == QLatin1String("a folder in its place") ? QStringLiteral("folder")
                                                                                         : QString();
        const QStringList stateBefore = catalogueState();

        const auto [filesBefore, bytesBefore] = chooseAndImport(QStringLiteral("Other.klt"), afterChoosing);

        QCOMPARE(answers_.texts(), QStringList{english({82})});
        QCOMPARE(catalogueState(), stateBefore);
        expectUnchanged(path, bytesBefore, filesBefore);
        expectWindowGoesOn();
    }

    // A later catalogue with a table and a column this one does not know is
    // still read for what it shares.
    void sourceCatalogueOfALaterKind()
    {
        const QString path = folder_ + QStringLiteral("/Later.klt");
        QString made;
        {
            mwfix::Catalogue source(QStringLiteral("Later"), testsupport::environment().newFolder(QStringLiteral("later")));
            source.type(0, QStringLiteral("CD")).place(0, QStringLiteral("?"));
            source.carrier({QStringLiteral("LATER-1"), QStringLiteral("Later"), 0, 0, {}, {}, false, false,
                            {{1, 1, QStringLiteral("New song"), QStringLiteral("P"), {}}}});
            made = source.path();
        }
        QFile::copy(made, path);
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        sqlite3_exec(db, "CREATE TABLE Extra(x TEXT); ALTER TABLE Klanto ADD COLUMN Genre TEXT;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        const QByteArray before = readBytes(path);
        const QStringList files = filesIn(folder_);
        chooseAndImport(QStringLiteral("Later.klt"), {});
        QCOMPARE(answers_.texts().size(), 1);
        QVERIFY2(answers_.texts().first().startsWith(english({172})), qPrintable(answers_.texts().first()));
        QVERIFY(catalogueState().contains(QStringLiteral("LATER-1|1|1|New song")));
        QCOMPARE(readBytes(path), before);
        QCOMPARE(filesIn(folder_), files);
    }

    // The open catalogue chosen as its own source adds nothing and is left
    // as it was.
    void sourceCatalogueIsTheTarget()
    {
        const QString path = c_->path();
        const QStringList stateBefore = catalogueState();
        const QStringList filesBefore = filesIn(QFileInfo(path).absolutePath());
        FRMImport chooser(w_.get());
        chooser.setPath(QFileInfo(path).absolutePath());
        QVERIFY(chooser.selectFile(QFileInfo(path).fileName()));
        chooser.OK_Click();
        QCOMPARE(answers_.texts().size(), 1);
        QVERIFY2(answers_.texts().first().startsWith(english({172})), qPrintable(answers_.texts().first()));
        QCOMPARE(catalogueState(), stateBefore);
        QCOMPARE(filesIn(QFileInfo(path).absolutePath()), filesBefore);
        expectWindowGoesOn();
    }

    // The export into an existing workbook that is damaged: a message, and
    // the file is kept as it is.
    void exportIntoDamagedWorkbook_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("message");
        const QString folder = testsupport::environment().newFolder(QStringLiteral("export-rows"));
        const QByteArray xlsx = xlsxBytes(folder, exchangeSheet(3));
        QTest::newRow("empty") << QByteArray() << 830;
        // A zip archive that cannot be read is a damaged workbook, not one of
        // another layout.
        QTest::newRow("first half") << xlsx.left(xlsx.size() / 2) << 832;
        QTest::newRow("its last byte cut") << xlsx.chopped(1) << 832;
        QTest::newRow("a zip holding no workbook")
            << renameEntries(xlsx, {{"xl/workbook.xml", "xl/workbooq.xml"}}) << 830;
        QTest::newRow("its sheet renamed away")
            << renameEntries(xlsx, {{"xl/worksheets/sheet1.xml", "xl/worksheets/sheetX.xml"}}) << 832;
        QTest::newRow("text") << QByteArray("Lied;Uitvoerder\n") << 830;
        QTest::newRow("binary bytes") << binaryBytes() << 830;
        QTest::newRow("a workbook of old Excel") << fixture("sample.xls") << 830;
    }

    void exportIntoDamagedWorkbook()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, message);
        const QString path = folder_ + QStringLiteral("/out.xlsx");
        writeBytes(path, bytes);
        const QStringList filesBefore = filesIn(folder_);
        w_->Tab->setCurrentIndex(1);
        w_->Titels->setRowSelected(0, true);

        ExportXls(path);

        QCOMPARE(answers_.texts(), QStringList{english({message}) + QLatin1Char(' ') + QDir::toNativeSeparators(path)});
        expectUnchanged(path, bytes, filesBefore);
        expectWindowGoesOn();
    }

    // The log viewer when the log it is handed is no longer what the import
    // wrote: it shows what the import logged and the program goes on.
    void logViewer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("showsEntries");
        QTest::newRow("gone") << QStringLiteral("gone") << true;
        QTest::newRow("a folder") << QStringLiteral("folder") << true;
        QTest::newRow("binary bytes") << QStringLiteral("binary") << true;
        QTest::newRow("empty") << QStringLiteral("empty") << false;
        QTest::newRow("200,000 lines") << QStringLiteral("huge") << false;
    }

    void logViewer()
    {
        QFETCH(QString, kind);
        QFETCH(bool, showsEntries);
        const QString logPath = folder_ + QStringLiteral("/Log.log");
        QByteArray huge;
        if (kind == QLatin1String("folder")) {
            QDir().mkpath(logPath);
        } else if (kind == QLatin1String("binary")) {
            writeBytes(logPath, binaryBytes());
        } else if (kind == QLatin1String("empty")) {
            writeBytes(logPath, {});
        } else if (kind == QLatin1String("huge")) {
            for (int i = 0; i < 200000; ++i)
                huge += "Rejected (field missing):Song " + QByteArray::number(i) + ",Performer\r\n";
            writeBytes(logPath, huge);
        }
        const QStringList entries{english({77}) + QStringLiteral("Song,Performer")};

        QElapsedTimer timer;
        timer.start();
        FRMLog viewer(logPath, entries, w_.get());
        QVERIFY2(testsupport::notHung(timer, 20000), "the viewer took too long");
        QCOMPARE(viewer.windowTitle(), english({41}));
        QCOMPARE(viewer.Sluiten->text(), english({36}));
        const QString shown = viewer.Text1->toPlainText();
        if (showsEntries)
            QCOMPARE(shown, QStringLiteral("\n") + entries.first());
        else if (kind == QLatin1String("huge"))
            QCOMPARE(shown.count(QLatin1Char('\n')), 200000);
        else
            QCOMPARE(shown, QString());
        if (kind != QLatin1String("folder"))
            QVERIFY(!QFileInfo::exists(logPath));
        viewer.Sluiten->click();
        QVERIFY(answers_.messages().isEmpty());
        expectWindowGoesOn();
    }

    // Another program holds the catalogue for writing: the import waits
    // with the hourglass and goes on once the catalogue is free, or stops
    // once the wait is over and says how many songs it stored. No song is
    // logged as not stored.
    void catalogueHeldByAnotherProgram_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("songs");
        QTest::addColumn<QString>("hold"); // "program 7 s", "program 6 s", "after the first batch"
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<int>("stored"); // -1: all, and no stop
        QTest::newRow("csv: freed while waited for") << "songs.csv" << 1500 << "program 7 s" << 60000 << -1;
        QTest::newRow("csv: held beyond the wait") << "songs.csv" << 20 << "program 6 s" << 1000 << 0;
        QTest::newRow("csv: taken after the first batch") << "songs.csv" << 1500 << "after the first batch" << 500 << 1000;
        QTest::newRow("workbook: taken after the first batch")
            << "songs.xlsx" << 1500 << "after the first batch" << 500 << 1000;
    }
    void catalogueHeldByAnotherProgram()
    {
        QFETCH(QString, name);
        QFETCH(int, songs);
        QFETCH(QString, hold);
        QFETCH(int, waitMs);
        QFETCH(int, stored);
        writeExchangeFile(folder_ + QLatin1Char('/') + name, songs);
        QProcess holder;
        dao::Database other;
        if (hold.startsWith(QLatin1String("program"))) {
            holder.start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--hold-write"), CatalogusPath, hold.contains(QLatin1Char('7')) ? "7000" : "6000"});
            QVERIFY(holder.waitForReadyRead(10000));
            QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
        } else {
            other = dao::Workspace::defaultWorkspace().openDatabase(CatalogusPath);
            testsupport::plantStep("import: batch stored", [&] { other.beginTrans(); });
        }
        SetCatalogueWaitMs(waitMs);
        chooseAndImport(name, {});
        SetCatalogueWaitMs(0);
        testsupport::unplantStep();
        if (other.isOpen()) {
            if (other.transactionDepth() > 0)
                other.rollback();
            other.close();
        }
        if (holder.state() != QProcess::NotRunning)
            QVERIFY(holder.waitForFinished(20000));

        QCOMPARE(logs_, QStringList());
        QVERIFY(chooserClosed_); // the import ended as imports end, also when it stopped
        if (stored < 0) {
            QCOMPARE(heldSongs(), songs);
            QCOMPARE(answers_.texts(), (QStringList{english({318, 338}), english({337})}));
        } else {
            QCOMPARE(heldSongs(), stored);
            const QStringList texts = answers_.texts();
            QVERIFY(!texts.isEmpty());
            QCOMPARE(texts.first(), english({kTextCatalogueInUse}) + QLatin1Char('\n') + english({kTextImportStopped})
                                        + QLatin1Char(' ') + QString::number(stored));
            // The flags are brought up to date only where the catalogue is free by then; nothing more is told.
            QVERIFY2(texts.size() == 1 || texts.mid(1) == QStringList{english({337})}, qPrintable(texts.join(" | ")));
        }
        expectWindowGoesOn();
    }

    // The disk fills during an import: the user is told once, in the
    // interface's language, how many songs were stored; no song is logged
    // as not stored and no failure leaves the import.
    void fullDisk_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("comma-separated") << QStringLiteral("songs.csv");
        QTest::newRow("workbook") << QStringLiteral("songs.xlsx");
    }
    void fullDisk()
    {
        QFETCH(QString, name);
        writeExchangeFile(folder_ + QLatin1Char('/') + name, 6000);
        // A full disk is no catalogue held by another program: no wait for it to be free.
        bool waited = false;
        testsupport::plantStep("import: waiting for the catalogue", [&] { waited = true; });
        QElapsedTimer took;
        took.start();
        {
            // The catalogue may grow little beyond what it takes now.
            const DiskRoom room(64);
            chooseAndImport(name, {});
        }
        testsupport::unplantStep();
        QVERIFY(!waited);
        QVERIFY2(testsupport::notHung(took, 60000), qPrintable(QString::number(took.elapsed())));
        const int stored = heldSongs();
        QVERIFY2(stored < 6000, "the limit let the whole import through");
        QCOMPARE(logs_, QStringList());
        QCOMPARE(answers_.texts().size(), 2);
        QCOMPARE(answers_.texts().first(), english({kTextDiskFull}) + QLatin1Char('\n') + english({kTextImportStopped})
                                               + QLatin1Char(' ') + QString::number(stored));
        QCOMPARE(OpenCatalogusDB().openRecordset(QStringLiteral("PRAGMA integrity_check")).value(0).toString(),
                 QStringLiteral("ok"));
        expectWindowGoesOn();
    }

    // A batch stored one record at a time, since a record in it failed in
    // the engine, meets a held catalogue or a full disk at a later record:
    // the songs of that batch stored before it count in "songs stored", and
    // its log entries are shown.
    void stopWhileStoringRecordByRecord_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("held"); // else a full disk
        QTest::newRow("csv, held") << QStringLiteral("songs.csv") << true;
        QTest::newRow("csv, full disk") << QStringLiteral("songs.csv") << false;
        QTest::newRow("workbook, held") << QStringLiteral("songs.xlsx") << true;
        QTest::newRow("workbook, full disk") << QStringLiteral("songs.xlsx") << false;
    }

    void stopWhileStoringRecordByRecord()
    {
        QFETCH(QString, name);
        QFETCH(bool, held);
        writeExchangeFile(folder_ + QLatin1Char('/') + name, 300);
        dao::Database &db = OpenCatalogusDB();
        // The first record's carrier is there under another title: stored, with a log entry.
        db.execute(QStringLiteral("INSERT INTO \"CdInfo\" (\"SerieNR\", \"Titel\", \"TypeNR\", \"PlaatsNR\") "
                                  "SELECT 'HELD-0', 'Stored title', \"TypeNR\", \"PlaatsNR\" FROM \"CdInfo\" LIMIT 1"));
        db.execute(QStringLiteral("CREATE TRIGGER boom BEFORE INSERT ON \"Klanto\" WHEN NEW.\"Lied\" = 'Song 1' "
                                  "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END"));
        dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(CatalogusPath);
        std::optional<DiskRoom> room;
        testsupport::plantStep("import: record stored", [&] {
            if (held)
                other.beginTrans();
            else
                room.emplace(0);
        });
        SetCatalogueWaitMs(300);
        chooseAndImport(name, {});
        SetCatalogueWaitMs(0);
        testsupport::unplantStep();
        room.reset();
        if (other.transactionDepth() > 0)
            other.rollback();
        other.close();
        db.execute(QStringLiteral("DROP TRIGGER boom"));

        const int stored = heldSongs();
        QVERIFY(stored >= 1);
        if (held)
            QCOMPARE(stored, 1);
        QVERIFY(!answers_.texts().isEmpty());
        QCOMPARE(answers_.texts().first(), english({held ? kTextCatalogueInUse : kTextDiskFull}) + QLatin1Char('\n')
                                               + english({kTextImportStopped}) + QLatin1Char(' ') + QString::number(stored));
        QVERIFY2(!logs_.isEmpty() && logs_.first().contains(QStringLiteral("HELD-0")),
                 qPrintable(logs_.join(QLatin1Char('\n'))));
        // Past the record that failed in the engine only when the disk filled later.
        QCOMPARE(logs_.filter(QStringLiteral("disk trouble")).size(), held ? 0 : 1);
        expectWindowGoesOn();
    }

    // A full disk in the import from another catalogue: nothing stored, and said so.
    void fullDiskInACatalogueImport()
    {
        const QString path = folder_ + QStringLiteral("/Other.klt");
        {
            mwfix::Catalogue source(QStringLiteral("Big"), testsupport::environment().newFolder(QStringLiteral("big")));
            source.type(0, QStringLiteral("CD")).place(0, QStringLiteral("?"));
            for (int c = 0; c < 60; ++c) {
                mwfix::Carrier carrier{QStringLiteral("HELD-%1").arg(c), QStringLiteral("Big %1").arg(c), 0, 0, {}, {}, false, false, {}};
                for (int i = 1; i <= 100; ++i)
                    carrier.songs << mwfix::Song{1, i, QStringLiteral("A rather long song title %1").arg(i), QStringLiteral("Performer"), {}};
                source.carrier(carrier);
            }
            QVERIFY(QFile::copy(source.path(), path));
        }
        const QStringList stateBefore = catalogueState();
        {
            const DiskRoom room(16);
            chooseAndImport(QStringLiteral("Other.klt"), {});
        }
        QCOMPARE(answers_.texts(), QStringList{english({854}) + QLatin1Char('\n') + english({kTextDiskFull})});
        QCOMPARE(catalogueState(), stateBefore);
        expectWindowGoesOn();
    }

    // The log of an import of many bad lines is written in blocks, not a
    // write a line; the viewer still gets every line.
    void logWrittenInBlocks()
    {
        constexpr int kLines = 15000;
        QByteArray text;
        for (int i = 0; i < kLines; ++i)
            text += "Song without the rest " + QByteArray::number(i) + "\r\n";
        writeBytes(folder_ + QStringLiteral("/bad.csv"), text);
        qint64 logSize = -1;
        SetLogShower([&](const QString &logPath, const QStringList &entries) {
            logs_ << entries;
            logSize = QFileInfo(logPath).size();
            QFile::remove(logPath);
        });
        const qint64 writesBefore = writeCalls();
        ImportCsv(folder_ + QStringLiteral("/bad.csv"));
        const qint64 writes = writeCalls() - writesBefore;
        QCOMPARE(logs_.size(), kLines);
        QVERIFY(logs_.last().endsWith(QStringLiteral("Song without the rest %1").arg(kLines - 1)));
        QVERIFY2(logSize > kLines * 40, qPrintable(QString::number(logSize)));
        QVERIFY2(writes < kLines / 20, qPrintable(QStringLiteral("%1 writes").arg(writes)));
    }

private:
    // The write calls this process made so far, as the system counts them.
    static qint64 writeCalls()
    {
        QFile io(QStringLiteral("/proc/self/io"));
        if (!io.open(QIODevice::ReadOnly))
            qFatal("/proc/self/io cannot be read");
        for (const QByteArray &line : io.readAll().split('\n'))
            if (line.startsWith("syscw:"))
                return line.mid(6).trimmed().toLongLong();
        qFatal("/proc/self/io has no syscw");
    }

    // Picks the file in the chooser as the user does, lets it vanish or
    // turn into a folder, and imports it. Returns the folder's names and the
    // file's bytes as they are just before the import reads them.
    std::pair<QStringList, QByteArray> chooseAndImport(const QString &name, const QString &afterChoosing)
    {
        FRMImport chooser(w_.get());
        chooser.setPath(folder_);
        if (!chooser.selectFile(name))
            qFatal("%s is not listed", qPrintable(name));
        const QString path = folder_ + QLatin1Char('/') + name;
        if (!afterChoosing.isEmpty())
            QFile::remove(path);
        if (afterChoosing == QLatin1String("folder"))
            QDir().mkpath(path);
        const std::pair<QStringList, QByteArray> before{filesIn(folder_), readBytes(path)};
        chooserClosed_ = false;
        connect(&chooser, &QDialog::finished, this, [this] { chooserClosed_ = true; });
        chooser.OK_Click();
        return before;
    }

    void expectUnchanged(const QString &path, const QByteArray &bytes, const QStringList &files)
    {
        QCOMPARE(readBytes(path), bytes);
        QCOMPARE(filesIn(folder_), files);
        QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("Log.log"))));
    }

    // The catalogue is open and the window still takes an import.
    void expectWindowGoesOn()
    {
        QVERIFY(IsCatalogusOpen());
        answers_.clear();
        logs_.clear();
        const QString path = folder_ + QStringLiteral("/after.csv");
        writeBytes(path, "After,Performer,1,1,After title,AFTER-1,,CD,Zolder,\r\n");
        ImportCsv(path);
        QFile::remove(path);
        QCOMPARE(answers_.texts(), (QStringList{english({318, 338}), english({337})}));
        QVERIFY(catalogueState().contains(QStringLiteral("AFTER-1|1|1|After")));
        QVERIFY(w_->Titels->findRow(QStringLiteral("AFTER-1"), 1, platform::ListView::Match::Whole) >= 0);
    }
};

int main(int argc, char **argv)
{
    holdWriteIfAsked(argc, argv);
    testsupport::initEnvironment();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestBadImports tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_bad_imports.moc"
