// The program that reads workbooks for the import: a bomb is refused at
// once and cheaply, the child lives under a memory ceiling and dies with
// its program, and the waiting window goes on painting, for as long as the
// child reports progress.

#include "exchange/frm_import.h"
#include "exchange/imports.h"
#include "exchange/workbook.h"
#include "exchange/workbook_export.h"
#include "exchange/xlsx_append.h"
#include "exchange/xls_reader/compound_file.h"
#include "platform/process/reader_program.h"
#include "shared/taal.h"
#include "tests/exchange/crafted_zip.h"
#include "tests/exchange/legacy_workbook.h"
#include "tests/main_window/fixture.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

using namespace craftedzip;

namespace {

// Bits of a deflate stream, least significant first.
class Bits {
public:
    QByteArray bytes;
    void put(quint32 value, int count)
    {
        for (int i = 0; i < count; ++i)
            bit((value >> i) & 1);
    }
    // Huffman codes go most significant bit first.
    void code(quint32 value, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            bit((value >> i) & 1);
    }
    void literal(uchar c) { c <= 143 ? code(0x30 + c, 8) : code(0x190 + (c - 144), 9); }

private:
    int used_ = 8;
    void bit(quint32 b)
    {
        if (used_ == 8) {
            bytes.append('\0');
            used_ = 0;
        }
        if (b)
            bytes.back() = char(uchar(bytes.back()) | (1u << used_));
        ++used_;
    }
};

// One deflate block of fixed codes: prefix, a pattern of 1 to 4 bytes
// repeated to bytes bytes in all (a whole number of times), suffix. The
// repeats are copies of 258 bytes at the pattern's distance, 13 bits each:
// about 160:1.
QByteArray deflatedRepeats(const QByteArray &prefix, const QByteArray &pattern, qint64 bytes, const QByteArray &suffix)
{
    Bits out;
    out.put(1, 1); // the last block
    out.put(1, 2); // fixed codes
    for (const char c : prefix)
        out.literal(uchar(c));
    for (const char c : pattern)
        out.literal(uchar(c));
    qint64 left = bytes - pattern.size();
    for (; left >= 258 + pattern.size(); left -= 258) {
        out.code(0xC5, 8);                      // length 258
        out.code(quint32(pattern.size() - 1), 5); // distances 1 to 4 have codes 0 to 3
    }
    for (qint64 i = bytes - left; left > 0; --left, ++i)
        out.literal(uchar(pattern.at(i % pattern.size())));
    for (const char c : suffix)
        out.literal(uchar(c));
    out.code(0, 7); // end of block
    return out.bytes;
}

QByteArray deflatedBlanks(const QByteArray &prefix, qint64 blanks, const QByteArray &suffix)
{
    return deflatedRepeats(prefix, " ", blanks, suffix);
}

// The parts around a workbook's one sheet, its shared strings related or not.
QList<Entry> packageParts(bool sharedStrings)
{
    QByteArray rels = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)";
    if (sharedStrings)
        rels += R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";
    rels += "</Relationships>";
    return {
        stored("[Content_Types].xml",
               R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
               R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
               R"(<Default Extension="xml" ContentType="application/xml"/>)"
               R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
               R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>)"),
        stored("_rels/.rels",
               R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
               R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"),
        stored("xl/workbook.xml",
               R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
               R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"),
        {QByteArray("xl/_rels/workbook.xml.rels"), rels, quint32(rels.size()), false, {}},
    };
}

// An .xlsx whose one sheet unpacks to blanks bytes of blanks between its tags.
QByteArray workbookBomb(qint64 blanks)
{
    const QByteArray prefix = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
                              "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    const QByteArray suffix = "</sheetData></worksheet>";
    return zipOf(packageParts(false)
                 << Entry{QByteArray("xl/worksheets/sheet1.xml"), deflatedBlanks(prefix, blanks, suffix),
                          quint32(prefix.size() + blanks + suffix.size()), true, {}});
}

// An .xlsx whose one sheet unpacks to bytes bytes of empty cells in one row.
QByteArray denseCellsBomb(qint64 bytes)
{
    const QByteArray prefix = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
                              "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row>";
    const QByteArray suffix = "</row></sheetData></worksheet>";
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(prefix.constData()), uInt(prefix.size()));
    const QByteArray chunk = QByteArray("<c/>").repeated(1 << 18);
    for (qint64 left = bytes; left > 0; left -= chunk.size())
        crc = crc32(crc, reinterpret_cast<const Bytef *>(chunk.constData()), uInt(qMin<qint64>(left, chunk.size())));
    crc = crc32(crc, reinterpret_cast<const Bytef *>(suffix.constData()), uInt(suffix.size()));
    return zipOf(packageParts(false)
                 << Entry{QByteArray("xl/worksheets/sheet1.xml"), deflatedRepeats(prefix, "<c/>", bytes, suffix),
                          quint32(prefix.size() + bytes + suffix.size()), true, quint32(crc)});
}

// The largest resident size of any child this process waited for, in kB.
long childrenPeakKb()
{
    rusage use {};
    ::getrusage(RUSAGE_CHILDREN, &use);
    return use.ru_maxrss;
}

void writeScript(const QString &path, const QByteArray &body)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// Running, not a zombie waiting to be reaped.
bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line.at(close + 2) != 'Z';
}

// An .xlsx of 30,000 cells that all show one shared text of 32,000
// characters: some 80 kB of file, a gigabyte of text once every cell has it.
// The sheet breaks off after its last cell, so a reader that goes on past
// the limit finds a broken file instead of too much text.
QString writeSharedTextBomb(const QString &path)
{
    QByteArray strings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst "
                         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"1\" "
                         "uniqueCount=\"1\"><si><t>";
    strings += QByteArray(32000, 'x') + "</t></si></sst>";
    QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
                       "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (int r = 1; r <= 3000; ++r) {
        sheet += "<row r=\"" + QByteArray::number(r) + "\">";
        for (const char column : QByteArray("ABCDEFGHIJ"))
            sheet += QByteArray("<c r=\"") + column + QByteArray::number(r) + "\" t=\"s\"><v>0</v></c>";
        sheet += "</row>";
    }
    sheet += "<row r=\"3001\"><c r=\"A3001\" t=\"s\"><v>0</v></row></worksheet>";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)
        || f.write(zipOf(packageParts(true)
                         << Entry{QByteArray("xl/sharedStrings.xml"), deflated(strings), quint32(strings.size()), true,
                                  crcOf(strings)}
                         << Entry{QByteArray("xl/worksheets/sheet1.xml"), deflated(sheet), quint32(sheet.size()), true,
                                  crcOf(sheet)}))
               < 0)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// An .xlsx of rows of numbers in columns as many as asked, packed as it
// stands (no deflate: quick to make).
QByteArray numberSheet(int rows, int columns)
{
    QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
                       "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (int r = 1; r <= rows; ++r) {
        sheet += "<row r=\"" + QByteArray::number(r) + "\">";
        for (int c = 0; c < columns; ++c) {
            QByteArray letters;
            for (int n = c + 1; n > 0; n = (n - 1) / 26)
                letters.prepend(char('A' + (n - 1) % 26));
            sheet += "<c r=\"" + letters + QByteArray::number(r) + "\"><v>" + QByteArray::number(c) + ".57</v></c>";
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    QList<Entry> entries{
        stored("[Content_Types].xml", R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/></Types>)"),
        stored("xl/workbook.xml",
               R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
               R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"),
        stored("xl/_rels/workbook.xml.rels",
               R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
               R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"),
        {QByteArray("xl/worksheets/sheet1.xml"), sheet, quint32(sheet.size()), false, {}},
    };
    return zipOf(entries);
}

// The workbook reader program run on its own, its output into a file.
struct LegacyRun {
    bool ran = false; // and ended well
    long peakKb = -1;  // its largest resident size
    QByteArray output;
};

// A program's largest resident size: a child keeps the largest it had before
// its exec, which for a child of this process is this process's own. So the
// program is started by a small process of its own (this test's program
// started again, before it makes anything), which reports it.
// --peak-of OUT PROGRAM ARGS...: runs it, its output into OUT, and writes
// whether it ended well and its peak in kB.
void peakOfIfAsked(int argc, char **argv)
{
    if (argc < 4 || std::string(argv[1]) != "--peak-of")
        return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (fd < 0 || quiet < 0 || ::dup2(fd, 1) < 0 || ::dup2(quiet, 2) < 0)
            ::_exit(126);
        ::execv(argv[3], argv + 3);
        ::_exit(127);
    }
    int status = 0;
    rusage use {};
    if (pid < 0 || ::wait4(pid, &status, 0, &use) != pid)
        std::exit(1);
    std::printf("%d %ld\n", WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0, use.ru_maxrss);
    std::exit(0);
}

LegacyRun runReader(const QStringList &arguments, const QString &outPath)
{
    LegacyRun run;
    const QString program = platform::readerProgram(QStringLiteral("platorix-xls-reader"));
    if (program.isEmpty())
        return run;
    QProcess measure;
    measure.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--peak-of"), outPath, program} + arguments);
    if (!measure.waitForFinished(-1) || measure.exitCode() != 0)
        return run;
    const QList<QByteArray> said = measure.readAllStandardOutput().trimmed().split(' ');
    if (said.size() != 2)
        return run;
    run.ran = said.at(0) == "1";
    run.peakKb = said.at(1).toLong();
    QFile result(outPath);
    if (result.open(QIODevice::ReadOnly))
        run.output = result.readAll();
    return run;
}

// The legacy workbook reader run on a file.
LegacyRun runLegacyReader(const QString &path, const QString &outPath) { return runReader({path}, outPath); }

// A legacy workbook of numbers: in each row given, 0.57 in A, 1.005 in J,
// and in the columns between and beyond up to the last its row's number.
QByteArray legacyNumbers(const QList<quint32> &rows, quint32 lastColumn, quint32 claimedRows)
{
    legacybook::Workbook book;
    book.claim(claimedRows, 256);
    for (const quint32 row : rows)
        for (quint32 column = 0; column <= lastColumn; ++column)
            if (column == 0 || column == 9 || column == lastColumn || rows.size() > 3)
                book.number(row, column, column == 0 ? 0.57 : column == 9 ? 1.005 : double(row));
    return book.file();
}


// The legacy workbook of legacyNumbers with its compound document changed:
// fields of its header, allocation table (sector 0) and directory (sector 1:
// the root at 0, the stream "Workbook" at 128), each a 32-bit value at an
// offset of the file.
QByteArray withFields(QByteArray file, const QList<std::pair<qsizetype, quint32>> &fields)
{
    for (const auto &[at, value] : fields)
        for (int i = 0; i < 4; ++i)
            file[at + i] = char((value >> (8 * i)) & 0xFF);
    return file;
}

constexpr qsizetype kFat = 512;            // the allocation table's sector
constexpr qsizetype kRoot = 1024;          // the directory's root entry
constexpr qsizetype kWorkbook = 1024 + 128; // the stream's entry
constexpr qsizetype kStart = 0x74, kSize = 0x78;
constexpr quint32 kEnd = 0xFFFFFFFE;

// The stream put in the mini stream as a small one of size bytes (the
// first sectors of 64 of the old stream, whose first 512 bytes become the mini stream),
// chained by a mini allocation table in a sector added at the end: 0 to 1,
// then 1 to next.
QByteArray inMiniStream(const QByteArray &book, quint32 size, quint32 next, quint32 cutoff = 4096)
{
    QByteArray file = book;
    const quint32 miniFat = quint32(file.size() / 512 - 1);
    QByteArray sector(512, '\xFF');
    file += withFields(sector, {{0, 1}, {4, next}});
    return withFields(file, {{56, cutoff}, {60, miniFat}, {64, 1}, {kFat + 4 * miniFat, kEnd},
                             {kRoot + kStart, 2}, {kRoot + kSize, 512},
                             {kWorkbook + kStart, 0}, {kWorkbook + kSize, size}});
}

// Raw deflate at zlib's fastest level: tens of megabytes of crafted XML
// packed in a fraction of a second.
QByteArray deflatedFast(const QByteArray &bytes)
{
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(bytes.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The parts of a workbook of the exchange layout's header row alone, by
// name, to be changed before they are packed by exchangeBook.
QMap<QByteArray, QByteArray> exchangeParts()
{
    QByteArray header = "<row r=\"1\">";
    for (const char column : QByteArray("ABCDEFGHIJ"))
        header += QByteArray("<c r=\"") + column + "1\" t=\"inlineStr\"><is><t>Kop " + column + "</t></is></c>";
    header += "</row>";
    return {
        {"[Content_Types].xml",
         R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/></Types>)"},
        {"_rels/.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type=")" + kRel + R"(/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/workbook.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel
                                + "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type=")" + kRel + R"(/worksheet" Target="worksheets/sheet1.xml"/>)"
         R"(<Relationship Id="rId2" Type=")" + kRel + R"(/styles" Target="styles.xml"/>)"
         R"(<Relationship Id="rId3" Type=")" + kRel + R"(/sharedStrings" Target="sharedStrings.xml"/></Relationships>)"},
        {"xl/styles.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"" + kMain
                              + "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.000\"/></numFmts>"
                                "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                                "</cellXfs></styleSheet>"},
        {"xl/sharedStrings.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"" + kMain
                                     + "\" count=\"1\" uniqueCount=\"1\"><si><t>x</t></si></sst>"},
        {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + kMain
                                         + "\"><sheetData>" + header + "</sheetData></worksheet>"},
    };
}

QByteArray exchangeBook(const QMap<QByteArray, QByteArray> &parts)
{
    QList<Entry> entries;
    for (auto it = parts.cbegin(); it != parts.cend(); ++it)
        entries << Entry{it.key(), deflatedFast(it.value()), quint32(it.value().size()), true, crcOf(it.value())};
    return zipOf(entries);
}

// The exchange workbook with text put in one part after its marker.
QByteArray exchangeBookWith(const QByteArray &part, const QByteArray &after, const QByteArray &text)
{
    QMap<QByteArray, QByteArray> parts = exchangeParts();
    QByteArray &x = parts[part];
    const qsizetype at = x.indexOf(after);
    if (at < 0)
        qFatal("no %s in %s", after.constData(), part.constData());
    x.insert(at + after.size(), text);
    return exchangeBook(parts);
}

QByteArray nested(const QByteArray &name, int levels)
{
    return ("<" + name + ">").repeated(levels) + ("</" + name + ">").repeated(levels);
}

// An OpenDocument spreadsheet whose one cell holds text.
QByteArray odsWith(const QByteArray &cell)
{
    const QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
        "<table:table table:name=\"S\"><table:table-row><table:table-cell office:value-type=\"string\"><text:p>"
        + cell + "</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet></office:body>"
                 "</office:document-content>";
    return zipOf({stored("mimetype", "application/vnd.oasis.opendocument.spreadsheet"),
                  Entry{QByteArray("content.xml"), deflatedFast(content), quint32(content.size()), true, crcOf(content)}});
}

// --read WORKBOOK: reads it as the import does, then ends.
void readIfAsked(int argc, char **argv)
{
    if (argc != 3 || std::string(argv[1]) != "--read")
        return;
    QCoreApplication app(argc, argv);
    std::puts("reading");
    std::fflush(stdout);
    ReadWorkbook(QString::fromLocal8Bit(argv[2]));
    std::exit(0);
}

} // namespace

class TestReaderChild : public QObject {
    Q_OBJECT

    QString folder_;

private slots:
    void init() { folder_ = testsupport::environment().newFolder(QStringLiteral("reader")); }

    // Every workbook is read or refused within a bound of memory, by the
    // reader program and in the program itself (its import's reading and
    // its export into the workbook): small files whose cost, unbounded,
    // grows with what they claim. Nesting (an XML reader holds every
    // element open around the one it reads), the lists of the side parts,
    // a value in many runs, parts the export edits. The files here are a
    // tenth of what a file under 10 MB may claim; the costs they show grow
    // in proportion.
    void workbooksWithinBounds_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("read");      // by the import
        QTest::addColumn<int>("exportText"); // its refusal; 0: the rows are added
        QTest::addColumn<qint64>("heldKb");  // the largest part the export holds whole
        QTest::addColumn<qint64>("readerKb"); // what the reader holds of the workbook by design
        // Sanitizers keep freed memory aside, so no peak is bounded there:
        // each file is only as large as its refusal needs, above its bound.
        const bool lean = platform::kSanitizedBuild;
        const int nesting = lean ? 1000 : 400000;
        const QString xlsx = QStringLiteral("xlsx");
        const QByteArray sheet = "xl/worksheets/sheet1.xml";
        const QByteArray rels = "xl/_rels/workbook.xml.rels";
        QTest::addRow("a sheet nesting %d elements", nesting)
            << exchangeBookWith(sheet, "</row>", nested("a", nesting)) << xlsx << false << 832 << qint64(0) << qint64(0);
        QTest::addRow("the workbook part nesting %d elements", nesting)
            << exchangeBookWith("xl/workbook.xml", "</sheets>", nested("a", nesting)) << xlsx << false << 832 << qint64(0) << qint64(0);
        QTest::addRow("its relationships nesting %d elements", nesting)
            << exchangeBookWith(rels, "Target=\"sharedStrings.xml\"/>", nested("a", nesting)) << xlsx << false << 832
            << qint64(0) << qint64(0);
        QTest::addRow("the styles nesting %d elements", nesting)
            << exchangeBookWith("xl/styles.xml", "</cellXfs>", nested("a", nesting)) << xlsx << false << 832 << qint64(0) << qint64(0);
        QTest::addRow("the shared strings nesting %d elements", nesting)
            << exchangeBookWith("xl/sharedStrings.xml", "</si>", nested("a", nesting)) << xlsx << false << 832 << qint64(0) << qint64(0);
        {
            // A reader holds the namespaces each open element declares.
            QByteArray open;
            const int declaring = lean ? 5 : 24;
            for (int i = 0; i < declaring; ++i)
                open += "<a xmlns:p" + QByteArray::number(i) + "=\"" + QByteArray(1000000, 'u') + "\">";
            QTest::addRow("%d open elements declaring a namespace of a megabyte each", declaring)
                << exchangeBookWith(sheet, "</row>", open + QByteArray("</a>").repeated(declaring)) << xlsx << false << 832
                << qint64(0) << qint64(0);
        }
        QTest::addRow("an .ods cell nesting %d spans", nesting)
            << odsWith(nested("text:span", nesting)) << QStringLiteral("ods") << false << 830 << qint64(0) << qint64(0);

        const int sheets = lean ? 70000 : 1000000;
        QTest::addRow("%d sheets", sheets)
            << exchangeBookWith("xl/workbook.xml", "r:id=\"rId1\"/>", QByteArray("<sheet/>").repeated(sheets)) << xlsx
            << false << 832 << qint64(0) << qint64(0);
        const int entries = lean ? 5000 : 20000;
        {
            QByteArray many;
            const QByteArray target(1000, 'w');
            for (int i = 0; i < entries; ++i)
                many += "<Relationship Id=\"rId" + QByteArray::number(i + 10) + "\" Type=\"" + kRel
                        + "/worksheet\" Target=\"" + target + "\"/>";
            QTest::addRow("%d relationships with targets of 1,000 characters", entries)
                << exchangeBookWith(rels, "Target=\"sharedStrings.xml\"/>", many) << xlsx << false << 832 << qint64(0) << qint64(0);
        }
        {
            QByteArray many;
            const QByteArray code(1000, '0');
            for (int i = 0; i < entries; ++i)
                many += "<numFmt numFmtId=\"" + QByteArray::number(i + 165) + "\" formatCode=\"" + code + "\"/>";
            QTest::addRow("%d number formats of 1,000 characters", entries)
                << exchangeBookWith("xl/styles.xml", "formatCode=\"0.000\"/>", many) << xlsx << false << 832 << qint64(0) << qint64(0);
        }

        const int runs = lean ? 2 : 12; // of a megabyte each
        const QByteArray digits(1000000, '1');
        const QByteArray blanks(1000000, ' ');
        QTest::addRow("a value of %d runs of a megabyte between comments", runs)
            << exchangeBookWith(sheet, "</row>",
                                "<row r=\"2\"><c r=\"A2\" t=\"str\"><v>" + (digits + "<!---->").repeated(runs)
                                    + "</v></c></row>")
            << xlsx << true << 0 << qint64(runs) * (digits.size() + 7) / 1024 << qint64(0);
        {
            QMap<QByteArray, QByteArray> parts = exchangeParts();
            const QByteArray filler = (blanks + "<!---->").repeated(runs);
            parts[sheet].replace("</sheetData>", "</sheetData>" + filler);
            parts["xl/styles.xml"].replace("</cellXfs>", "</cellXfs>" + filler);
            QTest::addRow("a sheet and styles of %d MB each", runs)
                << exchangeBook(parts) << xlsx << true << 0 << qint64(filler.size() / 1024) << qint64(0);
        }

        // What the check made as a part unpacks cannot see: each costs what
        // the reading holds for it, however many of it a part lists.
        {
            // Row 1 listing a cell for every column and far beyond.
            const int cells = lean ? 20000 : 1500000;
            QMap<QByteArray, QByteArray> parts = exchangeParts();
            parts[sheet].replace("</row>", QByteArray("<c/>").repeated(cells) + "</row>");
            QTest::addRow("row 1 listing %d empty cells", cells)
                << exchangeBook(parts) << xlsx << true << 0 << qint64(parts[sheet].size() / 1024) << qint64(0);
        }
        {
            // An XML reader checks a tag's attributes against each other.
            const int attributes = lean ? 2000 : 30000;
            QByteArray many;
            for (int i = 0; i < attributes; ++i)
                many += " a" + QByteArray::number(i) + "=\"\"";
            QTest::addRow("a cell's tag of %d attributes", attributes)
                << exchangeBookWith(sheet, "</row>", "<row r=\"2\"><c r=\"A2\"" + many + "/></row>") << xlsx << false
                << 832 << qint64(0) << qint64(0);
            QTest::addRow("the workbook part's sheet of %d attributes", attributes)
                << exchangeBookWith("xl/workbook.xml", "<sheet name=\"S\"", many) << xlsx << false << 832 << qint64(0)
                << qint64(0);
        }
        {
            // Each run as long as a cell's whole text.
            const int runs = lean ? 1000 : 1000000;
            QTest::addRow("an .ods cell of %d runs of 32767 blanks", runs)
                << odsWith(QByteArray("<text:s text:c=\"32767\"/>").repeated(runs)) << QStringLiteral("ods") << true << 830
                << qint64(0) << qint64(0);
        }
        {
            // Four bytes a text held, as they are used.
            const int texts = lean ? 10000 : 12000000;
            QTest::addRow("%d empty shared texts", texts)
                << exchangeBookWith("xl/sharedStrings.xml", "</si>", QByteArray("<si/>").repeated(texts)) << xlsx << true << 0
                << qint64(0) << qint64(texts) * 4 / 1024;
        }
    }

    void workbooksWithinBounds()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, suffix);
        QFETCH(bool, read);
        QFETCH(int, exportText);
        QFETCH(qint64, heldKb);
        QFETCH(qint64, readerKb);
        QVERIFY(file.size() < 1024 * 1024);
        const QString path = folder_ + QStringLiteral("/book.") + suffix;
        const QString target = folder_ + QStringLiteral("/target.") + suffix;
        for (const QString &name : {path, target}) {
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        // The reader program on its own, against its cost on a small workbook.
        static const LegacyRun small = runReader({QStringLiteral("--workbook"), QStringLiteral(EXCHANGE_FIXTURES "/inline.xlsx")},
                                                 folder_ + QStringLiteral("/small.out"));
        const LegacyRun run = runReader({QStringLiteral("--workbook"), path}, folder_ + QStringLiteral("/book.out"));
        QVERIFY(small.ran);
        // The program: the export into a copy, which reads it as the import
        // does first.
        const bool peakKnown = testsupport::resetPeakMemory();
        const qint64 before = testsupport::processStatusKb("VmRSS:");
        QStringList header;
        for (int i = 0; i < 10; ++i)
            header << QStringLiteral("Kop %1").arg(i);
        const WorkbookAppend done = AppendToWorkbook(target, header, kWorkbookRowLimit, [](ExchangeRowAppender &rows) {
            ExportRegel r{QStringLiteral("Lied"), QStringLiteral("Band"), 1, 1, QStringLiteral("Titel"), QStringLiteral("CD-1"),
                          0.57, QStringLiteral("CD"), QStringLiteral("Kast"), 1.005};
            rows.add(r);
            r.NR = 2;
            rows.add(r);
        });
        const qint64 programKb = testsupport::processStatusKb("VmHWM:") - before;
        std::printf("%s: reader's peak +%ld kB, the program's +%lld kB (held %lld kB)\n", QTest::currentDataTag(),
                    run.peakKb - small.peakKb, static_cast<long long>(programKb), static_cast<long long>(heldKb));
        // Sanitizers keep freed memory aside: the peak says nothing there.
        if (platform::kReaderCeilingApplies && peakKnown) {
            QVERIFY2(run.peakKb - small.peakKb < readerKb + 16 * 1024,
                     qPrintable(QStringLiteral("reader +%1 kB").arg(run.peakKb - small.peakKb)));
            QVERIFY2(programKb < heldKb + 16 * 1024, qPrintable(QStringLiteral("program +%1 kB").arg(programKb)));
        }
        QCOMPARE(run.ran, read);
        QCOMPARE(done.refusal, exportText);
        QCOMPARE(done.outcome, exportText ? ExportOutcome::Failed : ExportOutcome::Written);
        QFile after(target);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll() == file, exportText != 0);
    }

    // Packed at 160:1, as deflate allows: 7.5 MB that unpack to 1.2 GB of
    // sheet. Refused before any reader takes memory for it.
    void bombIsRefusedAtOnce()
    {
        const long peakBefore = childrenPeakKb();
        const QString path = folder_ + QStringLiteral("/bomb.xlsx");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(workbookBomb(qint64(1200) << 20));
        }
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!ReadWorkbook(path));
        const qint64 ms = clock.elapsed();
        const long peak = childrenPeakKb();
        std::printf("bomb of %lld bytes: refused in %lld ms, reader's peak %ld kB\n",
                    static_cast<long long>(QFileInfo(path).size()), static_cast<long long>(ms), peak);
        QVERIFY2(testsupport::notHung(clock, 20000), qPrintable(QString::number(ms)));
        QVERIFY2(peak == peakBefore || peak < 200 * 1024, qPrintable(QString::number(peak)));
    }

    // A megabyte packed tightly to hundreds of megabytes of XML is refused
    // before its reading starts: short tokens every few bytes, read in full,
    // took most of a minute.
    void denseCellsBombIsRefused()
    {
        const QByteArray bomb = denseCellsBomb(qint64(200) << 20);
        QVERIFY(bomb.size() < (2 << 20));
        const QString path = folder_ + QStringLiteral("/dense.xlsx");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bomb);
        }
        WorkbookReadFailure failure = WorkbookReadFailure::None;
        QVERIFY(!ReadWorkbookRows(path, {}, &failure));
        QCOMPARE(failure, WorkbookReadFailure::Unreadable);
        QVERIFY(!XlsxAppend::open(bomb));
        // The same cells packed as a writer packs them are read.
        const QByteArray fewer = denseCellsBomb(qint64(4) << 20);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(fewer);
        }
        QVERIFY(ReadWorkbookRows(path));
    }

    // A small workbook whose one shared text fills every cell: the program
    // refuses it without holding its text, and says so.
    void sharedTextBombIsRefused()
    {
        const QString path = writeSharedTextBomb(folder_ + QStringLiteral("/shared.xlsx"));
        const bool peakKnown = testsupport::resetPeakMemory();
        const qint64 before = testsupport::processStatusKb("VmRSS:");
        QElapsedTimer clock;
        clock.start();
        WorkbookReadFailure failure = WorkbookReadFailure::None;
        const std::optional<SheetContent> sheet = ReadWorkbook(path, {}, &failure);
        const qint64 ms = clock.elapsed();
        const qint64 peak = testsupport::processStatusKb("VmHWM:") - before;
        std::printf("shared-text bomb of %lld bytes: %s in %lld ms, the program's own peak +%lld kB\n",
                    static_cast<long long>(QFileInfo(path).size()), sheet ? "read" : "refused",
                    static_cast<long long>(ms), static_cast<long long>(peak));
        QVERIFY(!sheet);
        QCOMPARE(failure, WorkbookReadFailure::TooMuchText);
        // Refused once the limit is reached, not after every cell is read:
        // the broken end was never met (it would read as unreadable).
        QVERIFY2(testsupport::notHung(clock, 20000), qPrintable(QString::number(ms)));
        // Sanitizers keep freed memory aside: the peak says nothing there.
        if (platform::kReaderCeilingApplies && peakKnown)
            QVERIFY2(peak < 64 * 1024, qPrintable(QStringLiteral("+%1 kB").arg(peak)));

        // The import tells the user why, in the interface's language.
        mwfix::openLanguageFile();
        const testsupport::ScriptedAnswerer answers;
        QDir::setCurrent(folder_);
        ImportXls(path);
        QCOMPARE(answers.texts(), QStringList{GetTaalTekst({kTextTooMuchText}) + QLatin1Char(' ') + path});
        QVERIFY(!QFile::exists(folder_ + QStringLiteral("/Log.log")));
    }

    // Columns beyond J, which the exchange row never reads, cost the
    // reading nothing: a sheet of a million numbers is read in a few
    // megabytes, and still shows that it holds more than ten columns.
    void columnsBeyondTheRowCostNothing()
    {
        const QString path = folder_ + QStringLiteral("/wide.xlsx");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(numberSheet(1000, 1000));
        }
        const bool peakKnown = testsupport::resetPeakMemory();
        const qint64 before = testsupport::processStatusKb("VmRSS:");
        const std::optional<SheetContent> sheet = ReadWorkbookInProcess(path);
        const qint64 peak = testsupport::processStatusKb("VmHWM:") - before;
        QVERIFY(sheet);
        QCOMPARE(sheet->cell(999, 9).number, 9.57);
        QCOMPARE(sheet->cell(0, 0).number, 0.57);
        QVERIFY(legacybook::lastColumnOf(*sheet) > 9); // not in the exchange layout
        QCOMPARE(sheet->lastRow(), 999);
        if (platform::kReaderCeilingApplies && peakKnown)
            QVERIFY2(peak < 48 * 1024, qPrintable(QStringLiteral("+%1 kB").arg(peak)));
    }

    // A legacy sheet costs its reader what the exchange takes of it, not
    // what the sheet claims or what the file takes: neither the cells of
    // its claimed size nor the file are ever held whole.
    void legacySheetCostsWhatItTakes_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("lastRow");
        QTest::addColumn<bool>("full"); // every column of a row held
        QTest::addColumn<qint64>("allowedKb"); // above the reader's peak on a small file
        QTest::newRow("65,536 rows by 256 columns claimed, three rows held")
            << legacyNumbers({0, 1, 65535}, 255, 65536) << 65535 << false << qint64(16 * 1024);
        QList<quint32> rows;
        for (quint32 r = 0; r < 2000; ++r)
            rows << r;
        const QByteArray numbers = legacyNumbers(rows, 124, 2000); // 250,000 numbers, 5.5 MB
        QTest::newRow("a file of 250,000 numbers") << numbers << 1999 << true << qint64(numbers.size() / 1024 / 2);
    }
    void legacySheetCostsWhatItTakes()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, lastRow);
        QFETCH(bool, full);
        QFETCH(qint64, allowedKb);
        const QString path = folder_ + QStringLiteral("/numbers.xls");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        const LegacyRun small = runLegacyReader(QStringLiteral(EXCHANGE_FIXTURES "/sample.xls"), folder_ + QStringLiteral("/small.out"));
        const LegacyRun run = runLegacyReader(path, folder_ + QStringLiteral("/numbers.out"));
        QVERIFY(small.ran);
        QVERIFY(run.ran);
        std::printf("legacy workbook of %lld bytes: reader's peak %ld kB, on a small file %ld kB\n",
                    static_cast<long long>(file.size()), run.peakKb, small.peakKb);
        const std::optional<SheetContent> sheet = DecodeXlsCells(run.output);
        QVERIFY(sheet);
        QCOMPARE(sheet->lastRow(), lastRow);
        QCOMPARE(sheet->cell(lastRow, 0).number, 0.57);
        QCOMPARE(sheet->cell(lastRow, 9).number, 1.005);
        QCOMPARE(sheet->cell(0, 9).number, 1.005);
        QCOMPARE(sheet->cell(1, 8).number, full ? 1.0 : 0.0);
        QCOMPARE(sheet->cell(1, 8).kind, full ? SheetCell::Number : SheetCell::Empty);
        // Of the columns beyond J only that the row holds more.
        QCOMPARE(legacybook::lastColumnOf(*sheet), 10);
        QCOMPARE(sheet->cell(lastRow, 10).kind, SheetCell::Number);
        // Sanitizers keep freed memory aside: the peak says nothing there.
        if (platform::kReaderCeilingApplies)
            QVERIFY2(run.peakKb - small.peakKb < allowedKb,
                     qPrintable(QStringLiteral("+%1 kB").arg(run.peakKb - small.peakKb)));
    }

    // The compound document believes no size and follows no chain twice
    // round: a chain that loops, a small stream's cutoff or size beyond
    // what the file holds is refused, where it took a minute and a
    // gigabyte, or all memory.
    void compoundDocumentClaims_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("readable");
        const QByteArray book = legacyNumbers({0, 1}, 9, 2);
        QVERIFY(book.size() / 512 - 1 < 120); // one sector of allocation table
        const quint32 sectors = quint32(book.size() / 512 - 1);
        QTest::newRow("as made") << book << true;
        QTest::newRow("the directory's chain loops") << withFields(book, {{kFat + 4 * 1, 1}}) << false;
        QTest::newRow("the stream's chain loops, claiming more than the file")
            << withFields(book, {{kFat + 4 * (sectors - 1), 2}, {kWorkbook + kSize, 0x7FFFFFFF}}) << false;
        QTest::newRow("a small stream") << inMiniStream(book, 100, kEnd) << true;
        QTest::newRow("a small stream whose chain loops") << inMiniStream(book, 200, 0) << false;
        QTest::newRow("a small stream claiming more than the mini stream") << inMiniStream(book, 4000, kEnd) << false;
        QTest::newRow("a cutoff of 4 GB and a small stream of 3 GB whose chain loops")
            << inMiniStream(book, 0xC0000000u, 0, 0xFFFFFFFFu) << false;
    }

    void compoundDocumentClaims()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, readable);
        const QString path = folder_ + QStringLiteral("/claims.xls");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        const xlscells::CompoundFile doc(QFile::encodeName(path));
        const std::unique_ptr<xlscells::CompoundStream> stream = doc.valid() ? doc.stream("Workbook") : nullptr;
        QCOMPARE(bool(stream), readable);
        if (stream) {
            char bof[4];
            QVERIFY(stream->read(0, bof, 4));
            QCOMPARE(QByteArray(bof, 4), QByteArray("\x09\x08\x10\x00", 4));
        }
        // Through the reader program such a file is unreadable, and told so.
        if (!readable)
            QVERIFY(!ReadWorkbookRows(path));
    }

    // A small legacy workbook whose one shared text fills every cell is
    // refused as too much text, its reader holding the text once.
    void legacySharedTextBombIsRefused()
    {
        legacybook::Workbook book;
        book.sharedText(QString(32000, QLatin1Char('x')));
        book.claim(3000, 10);
        for (quint32 row = 0; row < 3000; ++row)
            for (quint32 column = 0; column < 10; ++column)
                book.sharedCell(row, column, 0);
        const QString path = folder_ + QStringLiteral("/shared.xls");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(book.file());
        }
        QElapsedTimer clock;
        clock.start();
        WorkbookReadFailure failure = WorkbookReadFailure::None;
        QVERIFY(!ReadWorkbookRows(path, {}, &failure));
        QCOMPARE(failure, WorkbookReadFailure::TooMuchText);
        const qint64 ms = clock.elapsed();
        const LegacyRun small = runLegacyReader(QStringLiteral(EXCHANGE_FIXTURES "/sample.xls"), folder_ + QStringLiteral("/small.out"));
        const LegacyRun run = runLegacyReader(path, folder_ + QStringLiteral("/shared.out"));
        std::printf("legacy shared-text bomb of %lld bytes: refused in %lld ms, reader's peak %ld kB, on a small file %ld kB\n",
                    static_cast<long long>(QFileInfo(path).size()), static_cast<long long>(ms), run.peakKb, small.peakKb);
        QVERIFY(run.output.size() < 64);
        if (platform::kReaderCeilingApplies)
            QVERIFY2(run.peakKb - small.peakKb < 64 * 1024, qPrintable(QStringLiteral("+%1 kB").arg(run.peakKb - small.peakKb)));
    }

    // Every cell counts toward the limit, numbers too: a sheet of numbers
    // alone can claim as much as one of texts.
    void numbersCountTowardTheLimit()
    {
        const QString path = folder_ + QStringLiteral("/numbers.xlsx");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(numberSheet(20000, 10));
        }
        SetMaxSheetTextBytes(1 << 20);
        WorkbookReadFailure failure = WorkbookReadFailure::None;
        const std::optional<SheetContent> sheet = ReadWorkbook(path, {}, &failure);
        const std::optional<SheetRows> rows = ReadWorkbookRows(path, {}, &failure);
        SetMaxSheetTextBytes(0);
        QVERIFY(!sheet);
        QVERIFY(!rows);
        QCOMPARE(failure, WorkbookReadFailure::TooMuchText);
        const std::optional<SheetRows> whole = ReadWorkbookRows(path, {}, &failure);
        QVERIFY(whole);
        QCOMPARE(whole->size(), 20000);
        QCOMPARE(whole->cells(19999).at(9).number, 9.57);
    }

    // A reader that sends more text than the program takes, whatever it
    // claims to read, is ended once the text passes the limit; up to the
    // limit a sheet comes whole, also in small pieces.
    void readerSendingTooMuchTextIsEnded_data()
    {
        QTest::addColumn<int>("cells");
        QTest::addColumn<bool>("taken");
        QTest::newRow("within the limit") << 60 << true;
        QTest::newRow("beyond the limit") << 200 << false;
    }
    void readerSendingTooMuchTextIsEnded()
    {
        QFETCH(int, cells);
        QFETCH(bool, taken);
        SheetContent sent;
        for (int i = 0; i < cells; ++i)
            sent.set(i, 0, SheetCell::ofText(QString(10000, QChar(u'é'))));
        const QByteArray stream = EncodeSheet(sent); // made under the usual limit
        const QString streamFile = folder_ + QStringLiteral("/stream.bin");
        {
            QFile f(streamFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(stream);
        }
        // More than a pipe holds: the program gets it in pieces.
        writeScript(folder_ + QStringLiteral("/platorix-xls-reader"), "exec cat '" + QFile::encodeName(streamFile) + "'");
        const testsupport::ReaderFolder readers(folder_);
        const QString book = writeSharedTextBomb(folder_ + QStringLiteral("/any.xlsx")); // what it claims to read
        SetMaxSheetTextBytes(2 << 20); // 60 cells take 1.2 MB, 200 cells 4 MB
        WorkbookReadFailure failure = WorkbookReadFailure::None;
        const std::optional<SheetContent> sheet = ReadWorkbook(book, {}, &failure);
        const std::optional<SheetContent> whole = DecodeSheet(stream);
        SetMaxSheetTextBytes(0);
        QCOMPARE(bool(sheet), taken);
        QCOMPARE(bool(whole), taken);
        QCOMPARE(failure, taken ? WorkbookReadFailure::None : WorkbookReadFailure::TooMuchText);
        if (taken) {
            QCOMPARE(EncodeSheet(*sheet), stream);
            QCOMPARE(EncodeSheet(*whole), stream);
        }
    }

    // The ceiling the child lives under, whatever the caller.
    void childLivesUnderACeiling()
    {
        writeScript(folder_ + QStringLiteral("/platorix-xls-reader"), "ulimit -v");
        const testsupport::ReaderFolder readers(folder_);
        const std::optional<QByteArray> said = platform::runReaderProgram(QStringLiteral("platorix-xls-reader"), {}, {});
        QVERIFY(said);
        const QByteArray expected =
            platform::kReaderCeilingApplies ? QByteArray::number(platform::kReaderMemoryBytes / 1024) : "unlimited";
        QCOMPARE(said->trimmed(), expected);
    }

    // A reader that keeps saying it goes on runs as long as it needs; one
    // that stays quiet is ended.
    void quietReaderIsEnded_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("progressAtLeast");
        QTest::newRow("reports progress for longer than the limit")
            << QByteArray("for i in 1 2 3 4 5 6 7 8; do printf . >&2; sleep 0.25; done; printf done") << true << 6;
        QTest::newRow("quiet for longer than the limit") << QByteArray("sleep 30; printf done") << false << 0;
    }
    void quietReaderIsEnded()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, read);
        QFETCH(int, progressAtLeast);
        writeScript(folder_ + QStringLiteral("/slow-reader"), script);
        const testsupport::ReaderFolder readers(folder_);
        int reports = 0;
        platform::ReaderLimits limits;
        limits.quietMs = 1000;
        limits.progress = [&reports] { ++reports; };
        QElapsedTimer clock;
        clock.start();
        const std::optional<QByteArray> out = platform::runReaderProgram(QStringLiteral("slow-reader"), {}, limits);
        QCOMPARE(bool(out), read);
        if (read)
            QCOMPARE(*out, QByteArray("done"));
        QVERIFY(reports >= progressAtLeast);
        QVERIFY2(testsupport::notHung(clock, 30000), qPrintable(QString::number(clock.elapsed())));
    }

    // While the reader works the program's events go on: its windows paint
    // and its timers run.
    void eventsGoOnWhileReading()
    {
        writeScript(folder_ + QStringLiteral("/platorix-xls-reader"), "sleep 1; exit 1");
        const testsupport::ReaderFolder readers(folder_);
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
        timer.start(50);
        QFile f(folder_ + QStringLiteral("/old.xls"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
        f.close();
        QVERIFY(!ReadWorkbook(f.fileName()));
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    }

    // The import's bar shows that it works for as long as the reader does.
    void importBarMovesWhileReading()
    {
        mwfix::openLanguageFile();
        writeScript(folder_ + QStringLiteral("/platorix-xls-reader"), "sleep 1; exit 1");
        const testsupport::ReaderFolder readers(folder_);
        const testsupport::ScriptedAnswerer answers;
        QFile f(folder_ + QStringLiteral("/old.xls"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
        f.close();
        QDir::setCurrent(folder_);
        FRMImport chooser;
        chooser.show();
        int busy = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] { busy += chooser.PB->maximum() == 0 && chooser.isVisible(); });
        timer.start(50);
        ImportXls(f.fileName());
        QVERIFY2(busy >= 10, qPrintable(QString::number(busy)));
        QVERIFY(chooser.PB->maximum() != 0); // stopped with the reading
        QCOMPARE(answers.texts().size(), 1); // unreadable
        QVERIFY(!QFile::exists(folder_ + QStringLiteral("/Log.log")));
    }

    // The reader does not outlive the program that started it.
    void readerDiesWithItsProgram()
    {
        const QString pidFile = folder_ + QStringLiteral("/reader.pid");
        writeScript(folder_ + QStringLiteral("/platorix-xls-reader"),
                    "echo $$ > '" + QFile::encodeName(pidFile) + "'; exec sleep 60");
        QFile f(folder_ + QStringLiteral("/old.xls"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
        f.close();
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PLATORIX_BIN_DIR"), folder_);
        program.setProcessEnvironment(env);
        program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--read"), f.fileName()});
        QVERIFY(program.waitForReadyRead(30000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile(pidFile).size() > 0, 30000);
        QFile pids(pidFile);
        QVERIFY(pids.open(QIODevice::ReadOnly));
        const qint64 reader = pids.readAll().trimmed().toLongLong();
        QVERIFY(reader > 0 && processAlive(reader));
        const auto cleanUp = qScopeGuard([reader] { ::kill(pid_t(reader), SIGKILL); });
        program.kill();
        QVERIFY(program.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(reader), 5000);
    }
};

int main(int argc, char **argv)
{
    peakOfIfAsked(argc, argv);
    readIfAsked(argc, argv);
    testsupport::initEnvironment();
    QApplication app(argc, argv);
    TestReaderChild tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_reader_child.moc"
