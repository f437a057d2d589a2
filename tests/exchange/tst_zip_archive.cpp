// Crafted zip archives: what the workbook reading refuses, the export into
// a workbook refuses too, and an archive as a writer makes it reads whole.

#include "exchange/workbook.h"
#include "exchange/xlsx_append.h"
#include "exchange/zip_archive.h"
#include "tests/exchange/crafted_zip.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QTest>

namespace {

QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(EXCHANGE_FIXTURES "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

quint32 get32(const QByteArray &b, qsizetype at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uchar(b[at + i]);
    return v;
}

void put16(QByteArray &b, qsizetype at, quint32 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

void put32(QByteArray &b, qsizetype at, quint32 v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

qsizetype endRecord(const QByteArray &zip) { return zip.lastIndexOf(QByteArray("PK\x05\x06", 4)); }

quint32 get16(const QByteArray &b, qsizetype at) { return uchar(b[at]) | quint32(uchar(b[at + 1])) << 8; }

// The entry's record in the central directory.
qsizetype centralRecord(const QByteArray &zip, const QByteArray &name)
{
    const qsizetype end = endRecord(zip);
    qsizetype at = qsizetype(get32(zip, end + 16));
    for (quint32 i = 0; i < get16(zip, end + 10); ++i) {
        const qsizetype length = get16(zip, at + 28);
        if (zip.mid(at + 46, length) == name)
            return at;
        at += 46 + length + get16(zip, at + 30) + get16(zip, at + 32);
    }
    return -1;
}

// Both of the entry's flags fields, central and local, or'ed with flags.
QByteArray flagged(QByteArray zip, const QByteArray &name, quint32 flags)
{
    const qsizetype central = centralRecord(zip, name);
    const qsizetype local = qsizetype(get32(zip, central + 42));
    put16(zip, central + 8, get16(zip, central + 8) | flags);
    put16(zip, local + 6, get16(zip, local + 6) | flags);
    return zip;
}

QByteArray withField(QByteArray zip, qsizetype at, quint32 value)
{
    put32(zip, at, value);
    return zip;
}

// Whether every entry of the archive reads whole.
bool readsWhole(const QByteArray &bytes)
{
    const std::optional<ZipArchive> zip = ZipArchive::ofBytes(bytes);
    if (!zip)
        return false;
    for (const ZipArchive::Entry &e : zip->entries())
        if (!zip->read(e))
            return false;
    return true;
}

const QByteArray kSheet("xl/worksheets/sheet1.xml");
const QByteArray kTypes("[Content_Types].xml");

// The archive's parts packed again one by one, each as given or deflated;
// the sheet's packed data followed by junk bytes within its packed size
// when asked; and more parts after them.
QByteArray repacked(const QByteArray &archive, const QByteArray &junkAfterSheet = {},
                    const QList<craftedzip::Entry> &more = {})
{
    QList<craftedzip::Entry> entries;
    for (const auto &[name, bytes] : XlsxParts(archive)) {
        craftedzip::Entry e = craftedzip::packed(name.toUtf8(), bytes);
        if (e.name == kSheet)
            e.data += junkAfterSheet;
        entries << e;
    }
    return craftedzip::zipOf(entries + more);
}

} // namespace

class TestZipArchive : public QObject {
    Q_OBJECT

    QString folder_;

private slots:
    void init() { folder_ = testsupport::environment().newFolder(QStringLiteral("zip")); }

    void craftedArchives_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("refused");
        const QByteArray stored = fixture("inline_stored.xlsx");
        const QByteArray packed = fixture("inline.xlsx");
        QVERIFY(!stored.isEmpty() && !packed.isEmpty());
        const qsizetype storedEnd = endRecord(stored);
        const qsizetype storedSheet = centralRecord(stored, kSheet);
        const qsizetype packedSheet = centralRecord(packed, kSheet);
        const qsizetype packedTypes = centralRecord(packed, kTypes);
        QVERIFY(storedSheet > 0 && packedSheet > 0 && packedTypes > 0);
        const quint32 storedDir = get32(stored, storedEnd + 16);

        QTest::newRow("stored, as written") << stored << false;
        QTest::newRow("deflated, as written") << packed << false;

        QTest::newRow("directory beyond the file")
            << withField(stored, storedEnd + 16, quint32(stored.size() + 100)) << true;
        QTest::newRow("directory cut short") << QByteArray(stored).remove(storedEnd - 20, 20) << true;
        {
            QByteArray more = stored;
            put16(more, storedEnd + 8, get16(stored, storedEnd + 8) + 1);
            put16(more, storedEnd + 10, get16(stored, storedEnd + 10) + 1);
            QTest::newRow("more entries claimed than the directory holds") << more << true;
        }
        QTest::newRow("local header beyond the file")
            << withField(stored, storedSheet + 42, quint32(stored.size() + 100)) << true;
        QTest::newRow("local header inside the directory") << withField(stored, storedSheet + 42, storedDir) << true;
        QTest::newRow("packed size beyond the file")
            << withField(packed, packedSheet + 20, quint32(packed.size() * 2)) << true;

        // The export refused these, the reading took them.
        QTest::newRow("directory running into its end record")
            << withField(stored, storedEnd + 12, get32(stored, storedEnd + 12) + 10) << true;
        QTest::newRow("stored entry claiming more than it stores")
            << withField(stored, storedSheet + 24, get32(stored, storedSheet + 24) + 100) << true;
        QTest::newRow("encrypted entry") << flagged(stored, kSheet, 0x0001) << true;
        {
            // A 64-bit end record and its locator between the directory and
            // the 32-bit end record, whose fields still hold.
            QByteArray zip64(56, '\0');
            put32(zip64, 0, 0x06064b50);
            put32(zip64, 4, 44);
            const quint32 at = quint32(storedEnd);
            QByteArray locator(20, '\0');
            put32(locator, 0, 0x07064b50);
            put32(locator, 8, at);
            put32(locator, 16, 1);
            QTest::newRow("64-bit end record") << QByteArray(stored).insert(storedEnd, zip64 + locator) << true;
        }
        QTest::newRow("bytes after the end record") << stored + QByteArray("trailing") << true;
        {
            // The sheet's record twice: which of the two a program reads is
            // anybody's guess.
            QByteArray twice = stored;
            const QByteArray record = stored.mid(storedSheet, storedEnd - storedSheet);
            twice.insert(storedEnd, record);
            put16(twice, storedEnd + record.size() + 8, get16(stored, storedEnd + 8) + 1);
            put16(twice, storedEnd + record.size() + 10, get16(stored, storedEnd + 10) + 1);
            put32(twice, storedEnd + record.size() + 12, get32(stored, storedEnd + 12) + quint32(record.size()));
            QTest::newRow("two entries of one name") << twice << true;
        }

        // The reading refused these, the export took them: the entry is one
        // neither of them unpacks.
        QTest::newRow("unpacked size beyond deflate's ratio")
            << withField(packed, packedTypes + 24, get32(packed, packedTypes + 20) * 1032 + 1025) << true;
        QTest::newRow("unpacked size a 64-bit marker") << withField(packed, packedTypes + 24, 0xFFFFFFFFu) << true;
        // The reading took these as whole, a changed digit stored.
        {
            QByteArray digit = stored;
            const qsizetype at = digit.indexOf("<c r=\"C2\"><v>1</v>");
            QVERIFY(at > 0);
            digit[at + 13] = '7';
            QTest::newRow("a digit changed in a stored part") << digit << true;
        }
        QTest::newRow("a packed part's checksum another")
            << withField(packed, packedSheet + 16, get32(packed, packedSheet + 16) ^ 0x100) << true;
        QTest::newRow("a packed part shorter than claimed")
            << withField(packed, packedSheet + 24, get32(packed, packedSheet + 24) + 1) << true;
        // A deflate stream ends where it says; what follows inside the packed
        // size the directory claims makes that claim false.
        QTest::newRow("packed again, as written") << repacked(packed) << false;
        QTest::newRow("8 bytes after a packed part's end, inside its packed size")
            << repacked(packed, QByteArray("junkjunk")) << true;
        {
            // Each part's claim is far below the archive's bound, all of them
            // together a thousand times the archive's size: the bound is the
            // archive's, whatever its parts.
            QList<craftedzip::Entry> blanks;
            const QByteArray megabyte(1 << 20, ' ');
            for (int i = 0; i < 100; ++i)
                blanks << craftedzip::packed("xl/media/blank" + QByteArray::number(i) + ".bin", megabyte);
            const QByteArray many = repacked(packed, {}, blanks);
            QVERIFY(qint64(100) << 20 > ZipArchive::kFreeBytes + ZipArchive::kMaxRatio * many.size());
            QTest::newRow("100 parts of a megabyte each, together beyond the archive's bound") << many << true;
        }
        QTest::newRow("stored entry claiming less than it stores")
            << withField(stored, centralRecord(stored, kTypes) + 24, get32(stored, centralRecord(stored, kTypes) + 24) - 1)
            << true;
    }

    void craftedArchives()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, refused);
        const QString path = folder_ + QStringLiteral("/book.xlsx");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        const std::optional<SheetRows> read = ReadWorkbookRows(path);
        QCOMPARE(bool(read), !refused);
        if (read) {
            QVERIFY(read->size() > 1 && read->row(1) == 1);
            QCOMPARE(read->cells(1)[0].text, QStringLiteral("Inline song"));
            QCOMPARE(read->cells(1)[2].number, 1.0);
        }
        QCOMPARE(bool(XlsxAppend::open(bytes)), !refused);
        QCOMPARE(readsWhole(bytes), !refused);
    }

    // No run of text without markup longer than a megabyte is held: a few
    // kilobytes packed claimed a gigabyte of one token. A cell's longest
    // text, each character escaped, stays far below.
    void xmlRunsAreBounded_data()
    {
        QTest::addColumn<QByteArray>("cell"); // the cell A2
        QTest::addColumn<QString>("text");    // as read; null: refused
        const QByteArray megabytes(2 << 20, ' ');
        const auto inlined = [](const QByteArray &text) {
            return "<c r=\"A2\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
        };
        QTest::newRow("blanks between tags") << "<c r=\"A2\" t=\"inlineStr\">" + megabytes + "<is><t>x</t></is></c>"
                                             << QString();
        QTest::newRow("a text") << inlined(QByteArray(2 << 20, 'x')) << QString();
        QTest::newRow("an attribute") << "<c r=\"A2\" t=\"inlineStr\" x=\"" + megabytes + "\"><is><t>x</t></is></c>"
                                      << QString();
        QTest::newRow("a comment") << "<!--" + megabytes + "-->" + inlined("x") << QString();
        QString longest(32767, QLatin1Char('&'));
        QByteArray escaped;
        for (int i = 0; i < 32767; ++i)
            escaped += "&amp;";
        QTest::newRow("a cell's longest text, escaped") << inlined(escaped) << longest;
    }

    void xmlRunsAreBounded()
    {
        QFETCH(QByteArray, cell);
        QFETCH(QString, text);
        const QByteArray book = fixture("inline.xlsx");
        QByteArray sheet;
        for (const auto &[name, bytes] : XlsxParts(book))
            if (name == QLatin1String(kSheet))
                sheet = bytes;
        const qsizetype from = sheet.indexOf("<c r=\"A2\"");
        const qsizetype to = sheet.indexOf("</c>", from) + 4;
        QVERIFY(from > 0 && to > from);
        sheet.replace(from, to - from, cell);
        const QByteArray bytes = XlsxWithParts(book, {{QString::fromLatin1(kSheet), sheet}});
        const QString path = folder_ + QStringLiteral("/runs.xlsx");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        const std::optional<SheetRows> read = ReadWorkbookRows(path);
        QCOMPARE(bool(read), !text.isNull());
        if (read) {
            QVERIFY(read->size() > 1 && read->row(1) == 1);
            QCOMPARE(read->cells(1)[0].text, text);
        }
        QCOMPARE(bool(XlsxAppend::open(bytes)), !text.isNull());
    }

    // An entry whose data unpack to other than the directory claims: as it
    // streams, never more than the claim comes out; read whole, it is
    // refused, as is one that does not match its checksum.
    void entryUnpacksToTheClaim_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("streamed");
        QTest::addColumn<bool>("whole");
        const QByteArray packed = fixture("inline.xlsx");
        const qsizetype sheet = centralRecord(packed, kSheet);
        const quint32 size = get32(packed, sheet + 24);
        QTest::newRow("as written") << packed << qint64(size) << true;
        QTest::newRow("more than claimed") << withField(packed, sheet + 24, size - 1) << qint64(size - 1) << false;
        QTest::newRow("less than claimed") << withField(packed, sheet + 24, size + 1) << qint64(size) << false;
        QTest::newRow("another checksum") << withField(packed, sheet + 16, get32(packed, sheet + 16) ^ 1) << qint64(size)
                                          << false;
    }

    void entryUnpacksToTheClaim()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, streamed);
        QFETCH(bool, whole);
        const std::optional<ZipArchive> zip = ZipArchive::ofBytes(bytes);
        QVERIFY(zip);
        const std::unique_ptr<QIODevice> part = zip->open(kSheet);
        QVERIFY(part);
        QByteArray out;
        for (QByteArray piece; !(piece = part->read(100)).isEmpty();)
            out += piece;
        QCOMPARE(out.size(), streamed);
        QVERIFY(out.startsWith("<?xml"));
        QCOMPARE(ZipArchive::readToEnd(*part), whole);
        QCOMPARE(bool(zip->read(kSheet)), whole);
        if (whole)
            QCOMPARE(*zip->read(kSheet), out);
    }
};

PLATORIX_TEST_MAIN(TestZipArchive)
#include "tst_zip_archive.moc"
