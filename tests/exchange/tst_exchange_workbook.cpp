// Workbooks: the layout, reading .xlsx (inline strings too), .ods and .xls
// (through its reader program), writing .xlsx, rows placed after the last
// used row, the row cap.

#include "tests/exchange/locale_pin.h"

#include "exchange/workbook.h"
#include "exchange/workbook_layout.h"
#include "exchange/zip_archive.h"
#include "platform/db/dao_types.h"
#include "tests/exchange/legacy_workbook.h"
#include "tests/support/process_locale.h"
#include "tests/support/test_support.h"

#include <QDate>
#include <QRegularExpression>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <clocale>
#include <cmath>
#include <cstring>


namespace {

QString fixture(const char *name) { return QStringLiteral(EXCHANGE_FIXTURES "/") + QLatin1String(name); }

// The sheet held as the export reads it: cells beyond J only marked.
SheetRows rowsOf(const SheetContent &sheet)
{
    SheetRows rows;
    rows.sheetCount = sheet.sheetCount;
    rows.hasFormula = sheet.hasFormula;
    for (const auto &[at, c] : sheet.cells)
        rows.add(at.first, qMin(at.second, 10), c);
    rows.finish();
    return rows;
}

// The cells A to J of a row as the import reads them; empty ones for a row
// that holds none.
RowCells rowAt(const SheetRows &rows, int row)
{
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows.row(i) == row)
            return rows.cells(i);
    return {};
}

QString describe(const SheetCell &c)
{
    switch (c.kind) {
    case SheetCell::Empty:
        return QStringLiteral("empty");
    case SheetCell::Text:
        return QStringLiteral("text:") + c.text;
    case SheetCell::Number:
        return QStringLiteral("number:") + QString::number(c.number, 'g', 15);
    case SheetCell::DateTime:
        return QStringLiteral("date:") + QString::number(c.number, 'g', 15);
    case SheetCell::Boolean:
        return QStringLiteral("bool");
    case SheetCell::Error:
        return QStringLiteral("error");
    }
    return {};
}

QStringList rowOf(const SheetContent &s, int row)
{
    QStringList cells;
    for (int c = 0; c < 10; ++c)
        cells << describe(s.cell(row, c));
    return cells;
}

ExportRegel song(const QString &lied, int nr, std::optional<double> tijd = std::nullopt)
{
    ExportRegel r;
    r.Lied = lied;
    r.Uitvoerder = QStringLiteral("Perf, one");
    r.Zijde = 1;
    r.NR = nr;
    r.Titel = QStringLiteral("Title");
    r.SerieNR = QStringLiteral("S-1");
    r.Tijd = tijd;
    r.TypeText = QStringLiteral("CD");
    r.PlaatsText = QStringLiteral("Kast");
    r.KoopDatum = dao::toDateValue(QDate(1998, 3, 5));
    return r;
}

const QStringList kHeader{"Lied", "Uitvoerder", "Zijde", "Nr.", "Titel", "Serienummer", "Tijd", "Soort", "Plaats",
                          "Aankoopdatum"};

// What the legacy workbook reader writes, built by hand.
class ReaderOutput {
public:
    explicit ReaderOutput(quint32 sheets = 1, const QByteArray &name = "Blad1") : bytes_("PXL1")
    {
        u32(sheets);
        text(name);
    }
    ReaderOutput &u32(quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            bytes_.append(char(v >> (8 * i)));
        return *this;
    }
    ReaderOutput &text(const QByteArray &t)
    {
        u32(quint32(t.size()));
        bytes_.append(t);
        return *this;
    }
    ReaderOutput &cell(uchar kind, quint32 row, quint32 column)
    {
        bytes_.append(char(kind));
        return u32(row).u32(column);
    }
    ReaderOutput &number(uchar kind, quint32 row, quint32 column, double v)
    {
        cell(kind, row, column);
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 8; ++i)
            bytes_.append(char(bits >> (8 * i)));
        return *this;
    }
    ReaderOutput &textCell(quint32 row, quint32 column, const QByteArray &t)
    {
        cell(2, row, column);
        return text(t);
    }
    QByteArray open() const { return bytes_; }
    QByteArray ended() const { return bytes_ + QByteArray(1, '\0'); }

private:
    QByteArray bytes_;
};

} // namespace

class TestExchangeWorkbook : public QObject {
    Q_OBJECT

    QString folder_;

private slots:
    void init() { folder_ = testsupport::environment().newFolder(QStringLiteral("wb-%1").arg(QTest::currentTestFunction())); }

    void writeThenReadGivesTheSameCells()
    {
        SheetContent sheet;
        const double t = dao::toDateValue(QTime(0, 4, 20));
        AppendExchangeRows(sheet, kHeader, {song(QStringLiteral("A, \"b\""), 1, t), song(QStringLiteral("Zero"), 2, 0.0),
                                            song(QStringLiteral("No time"), 3)});
        const QString path = folder_ + QStringLiteral("/out.xlsx");
        QVERIFY(WriteXlsx(path, sheet));
        QCOMPARE(DetectWorkbookFormat(path), WorkbookFormat::Xlsx);
        const auto read = ReadWorkbook(path);
        QVERIFY(read);
        QCOMPARE(read->sheetCount, 1);
        QVERIFY(!read->hasFormula);
        for (int row = 0; row <= 3; ++row)
            QCOMPARE(rowOf(*read, row), rowOf(sheet, row));
        QCOMPARE(read->cell(1, 6).kind, SheetCell::DateTime);
        QCOMPARE(read->cell(1, 9).kind, SheetCell::DateTime);
        QCOMPARE(FailingColumn(*read, 1), 0);
        QCOMPARE(FailingColumn(*read, 3), 0);
        const auto back = ExchangeRowFromSheet(*read, 1);
        QVERIFY(back);
        QCOMPARE(ExchangeForms().fields(*back), ExchangeForms().fields(song(QStringLiteral("A, \"b\""), 1, t)));
        QVERIFY(InExchangeLayout(rowsOf(*read)));
    }

    // A desktop whose numbers take a decimal comma: the new workbook still
    // holds its times and widths in the file's own form.
    void newWorkbookOnACommaDecimalDesktop()
    {
        testsupport::ProcessLocale dutch("nl_NL.UTF-8");
        QVERIFY2(dutch.ok(), "no nl_NL.UTF-8 locale could be built");
        QCOMPARE(QString::fromLatin1(std::localeconv()->decimal_point), QStringLiteral(","));
        SheetContent sheet;
        const double t = dao::toDateValue(QTime(0, 3, 25));
        AppendExchangeRows(sheet, kHeader, {song(QStringLiteral("Tijd"), 1, t)});
        sheet.set(1, 2, SheetCell::ofNumber(0.57));
        const QString path = folder_ + QStringLiteral("/nl.xlsx");
        QVERIFY(WriteXlsx(path, sheet));
        const std::optional<ZipArchive> zip = ZipArchive::ofFile(path);
        QVERIFY(zip);
        const std::optional<QByteArray> xml = zip->read("xl/worksheets/sheet1.xml");
        QVERIFY(xml);
        QVERIFY2(xml->contains("<v>0.57</v>"), xml->constData());
        QVERIFY2(!QRegularExpression(QStringLiteral("\\d,\\d")).match(QString::fromUtf8(*xml)).hasMatch(), xml->constData());
        QVERIFY2(QRegularExpression(QStringLiteral("width=\"\\d+\\.\\d+\"")).match(QString::fromUtf8(*xml)).hasMatch(),
                 xml->constData());
        const auto read = ReadWorkbook(path);
        QVERIFY(read);
        QCOMPARE(read->cell(1, 6).kind, SheetCell::DateTime);
        QCOMPARE(read->cell(1, 6).number, t);
        QCOMPARE(read->cell(1, 2).number, 0.57);
    }

    void headerOnceAndRowsAfterTheLastUsedRow()
    {
        SheetContent sheet;
        AppendExchangeRows(sheet, kHeader, {song(QStringLiteral("one"), 1)});
        // A gap: row 4 (0-based 3) holds a song below an empty row.
        sheet.set(3, 0, SheetCell::ofText(QStringLiteral("below the gap")));
        const AppendResult r = AppendExchangeRows(sheet, QStringList(10, QStringLiteral("other header")),
                                                  {song(QStringLiteral("two"), 2)});
        QCOMPARE(r.written, 1);
        QCOMPARE(sheet.cell(0, 0).text, QStringLiteral("Lied"));
        QCOMPARE(sheet.cell(3, 0).text, QStringLiteral("below the gap"));
        QCOMPARE(sheet.cell(4, 0).text, QStringLiteral("two"));
        QCOMPARE(ExchangeDataRows(sheet), (QList<int>{1, 3, 4}));
    }

    void rowCap()
    {
        SheetContent sheet;
        const AppendResult r = AppendExchangeRows(
            sheet, kHeader, {song(QStringLiteral("a"), 1), song(QStringLiteral("b"), 2), song(QStringLiteral("c"), 3)}, 3);
        QCOMPARE(r.written, 2);
        QVERIFY(r.full);
        QCOMPARE(sheet.lastRow(), 2);
        const AppendResult again = AppendExchangeRows(sheet, kHeader, {song(QStringLiteral("d"), 4)}, 3);
        QCOMPARE(again.written, 0);
        QVERIFY(again.full);
    }

    void checks_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("failing");
        QTest::newRow("number in A") << 0 << int(SheetCell::Number) << 1;
        QTest::newRow("text in C") << 2 << int(SheetCell::Text) << 3;
        QTest::newRow("number in F") << 5 << int(SheetCell::Number) << 0;
        QTest::newRow("plain number in G") << 6 << int(SheetCell::Number) << 7;
        QTest::newRow("empty J") << 9 << int(SheetCell::Empty) << 0;
        QTest::newRow("text J") << 9 << int(SheetCell::Text) << 10;
    }

    void checks()
    {
        QFETCH(int, column);
        QFETCH(int, kind);
        QFETCH(int, failing);
        SheetContent sheet;
        AppendExchangeRows(sheet, kHeader, {song(QStringLiteral("x"), 1, 0.01)});
        SheetCell c;
        c.kind = SheetCell::Kind(kind);
        c.text = QStringLiteral("1999");
        c.number = 1999;
        sheet.set(1, column, c);
        QCOMPARE(FailingColumn(sheet, 1), failing);
        // Text in C and a number in A: the last failing column is named.
        sheet.set(1, 0, SheetCell::ofNumber(1999));
        sheet.set(1, 2, SheetCell::ofText(QStringLiteral("one")));
        QCOMPARE(FailingColumn(sheet, 1), qMax(3, failing));
    }

    void valuesBeyondTheCatalogue()
    {
        SheetContent sheet;
        ExportRegel r = song(QStringLiteral("x"), 1);
        r.SerieNR = QString(31, QLatin1Char('S'));
        AppendExchangeRows(sheet, kHeader, {r});
        QVERIFY(!ExchangeRowFromSheet(sheet, 1));
        sheet.set(1, 5, SheetCell::ofText(QString(30, QLatin1Char('S'))));
        QVERIFY(ExchangeRowFromSheet(sheet, 1));
        sheet.set(1, 2, SheetCell::ofNumber(1.5));
        QVERIFY(!ExchangeRowFromSheet(sheet, 1));
        sheet.set(1, 2, SheetCell::ofNumber(256));
        QVERIFY(!ExchangeRowFromSheet(sheet, 1));
        // A serial number typed as a number reads as its digits.
        sheet.set(1, 2, SheetCell::ofNumber(2));
        sheet.set(1, 5, SheetCell::ofNumber(12345));
        QCOMPARE(ExchangeRowFromSheet(sheet, 1)->SerieNR, QStringLiteral("12345"));
    }

    void layout()
    {
        SheetContent sheet;
        AppendExchangeRows(sheet, kHeader, {song(QStringLiteral("x"), 1)});
        QVERIFY(InExchangeLayout(rowsOf(sheet)));
        SheetContent wide = sheet;
        wide.set(1, 10, SheetCell::ofText(QStringLiteral("K")));
        QVERIFY(!InExchangeLayout(rowsOf(wide)));
        SheetContent two = sheet;
        two.sheetCount = 2;
        QVERIFY(!InExchangeLayout(rowsOf(two)));
        SheetContent formula = sheet;
        formula.hasFormula = true;
        QVERIFY(!InExchangeLayout(rowsOf(formula)));
        SheetContent numberHeader = sheet;
        numberHeader.set(0, 2, SheetCell::ofNumber(1));
        QVERIFY(!InExchangeLayout(rowsOf(numberHeader)));
    }

    void fixtures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("format");
        QTest::newRow("inline strings") << fixture("inline.xlsx") << int(WorkbookFormat::Xlsx);
        QTest::newRow("ods") << fixture("sample.ods") << int(WorkbookFormat::Ods);
        QTest::newRow("xls") << fixture("sample.xls") << int(WorkbookFormat::Xls);
    }

    void fixtures()
    {
        QFETCH(QString, file);
        QFETCH(int, format);
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        QCOMPARE(int(DetectWorkbookFormat(file)), format);
        // As the import reads it.
        const auto read = ReadWorkbookRows(file);
        QVERIFY(read);
        QCOMPARE(rowAt(*read, 0)[5].text, QStringLiteral("Serienummer"));
        QCOMPARE(FailingColumn(rowAt(*read, 1)), 0);
        QCOMPARE(FailingColumn(rowAt(*read, 2)), 0);
        const auto first = ExchangeRowFromCells(rowAt(*read, 1));
        QVERIFY(first);
        QCOMPARE(first->Lied, QStringLiteral("Inline song"));
        QCOMPARE(first->Uitvoerder, QStringLiteral("Perf, one"));
        QCOMPARE(first->Zijde, 1);
        QCOMPARE(first->NR, 1);
        QCOMPARE(first->Titel, QStringLiteral("Inline title"));
        QCOMPARE(first->SerieNR, QStringLiteral("INL-1"));
        QCOMPARE(TijdForm(first->Tijd), QStringLiteral("00:03:05"));
        QCOMPARE(first->TypeText, QStringLiteral("Tape"));
        QCOMPARE(first->PlaatsText, QStringLiteral("Shelf 9"));
        QCOMPARE(DatumForm(first->KoopDatum), QStringLiteral("05-03-1998"));
        const auto second = ExchangeRowFromCells(rowAt(*read, 2));
        QVERIFY(second);
        QCOMPARE(second->NR, 2);
        QVERIFY(!second->Tijd);
    }

    // Every value the reader sends arrives as it was read: numbers bit for
    // bit, dates and times with their formats, texts as UTF-8.
    void readerOutputDecodes()
    {
        const QByteArray out = ReaderOutput(2, "Blad één")
                                   .textCell(0, 0, "Lied")
                                   .number(1, 1, 2, 0.57)
                                   .number(1, 1, 3, 1.005)
                                   .number(3, 1, 9, 35859)
                                   .number(4, 1, 6, 185 / 86400.0)
                                   .textCell(65535, 255, "Zoë")
                                   .number(6, 2, 2, 1)
                                   .ended();
        const auto sheet = DecodeXlsCells(out);
        QVERIFY(sheet);
        QCOMPARE(sheet->sheetCount, 2);
        QCOMPARE(sheet->sheetName, QStringLiteral("Blad één"));
        QCOMPARE(sheet->cells.size(), size_t(7));
        QCOMPARE(sheet->cell(2, 2).kind, SheetCell::Boolean);
        QCOMPARE(sheet->cell(2, 2).number, 1.0);
        QCOMPARE(sheet->cell(0, 0).text, QStringLiteral("Lied"));
        QCOMPARE(sheet->cell(1, 2).kind, SheetCell::Number);
        QCOMPARE(sheet->cell(1, 2).number, 0.57);
        QCOMPARE(sheet->cell(1, 3).number, 1.005);
        QCOMPARE(sheet->cell(1, 9).kind, SheetCell::DateTime);
        QCOMPARE(sheet->cell(1, 9).number, 35859.0);
        QCOMPARE(sheet->cell(1, 9).numberFormat, QString::fromLatin1(kDateFormat));
        QCOMPARE(sheet->cell(1, 6).number, 185 / 86400.0);
        QCOMPARE(sheet->cell(1, 6).numberFormat, QString::fromLatin1(kTimeFormat));
        QCOMPARE(sheet->cell(65535, 255).text, QStringLiteral("Zoë"));
    }

    // What a reader that crashed, was cut off or wrote something else
    // leaves behind is no sheet at all, never part of one.
    void malformedReaderOutput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const ReaderOutput good = ReaderOutput().textCell(0, 0, "Lied").number(1, 1, 2, 0.57);
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("another mark") << QByteArray("PXL2") + good.ended().mid(4);
        QTest::newRow("no end mark") << good.open();
        QTest::newRow("number cut short") << good.open().chopped(3);
        QTest::newRow("bytes after the end mark") << good.ended() + "x";
        QTest::newRow("unknown kind") << ReaderOutput(good).number(9, 2, 0, 1).ended();
        QTest::newRow("text past the end") << ReaderOutput(good).cell(2, 2, 0).u32(100).open() + "abc" + QByteArray(1, '\0');
        QTest::newRow("name past the end") << QByteArray("PXL1\x01\0\0\0\x32\0\0\0ab", 14);
        QTest::newRow("row beyond a legacy sheet") << ReaderOutput(good).textCell(65536, 0, "x").ended();
        QTest::newRow("row beyond any sheet") << ReaderOutput(good).textCell(0x80000000u, 0, "x").ended();
        QTest::newRow("column beyond a legacy sheet") << ReaderOutput(good).textCell(0, 256, "x").ended();
        QTest::newRow("no sheets") << ReaderOutput(0).ended();
    }

    void malformedReaderOutput()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!DecodeXlsCells(bytes));
    }

    // Crafted legacy workbooks whose strings claim more than their records hold: the
    // import calls them unreadable and reading goes on.
    void craftedLegacyWorkbook_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("string read past its record") << fixture("overread_1.xls");
        QTest::newRow("string read past its record, second form") << fixture("overread_2.xls");
    }

    void craftedLegacyWorkbook()
    {
        QFETCH(QString, file);
        QCOMPARE(DetectWorkbookFormat(file), WorkbookFormat::Xls);
        QVERIFY(!ReadWorkbook(file));
        const auto sample = ReadWorkbook(fixture("sample.xls"));
        QVERIFY(sample);
        QCOMPARE(sample->cell(1, 0).text, QStringLiteral("Inline song"));
    }

    // A crafted .xlsx that made a former reader run past its buffer: it is
    // refused, and the next workbook still reads.
    void craftedWorkbook_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xml parser past its buffer") << fixture("parser_overrun.xlsx");
    }

    void craftedWorkbook()
    {
        QFETCH(QString, file);
        QCOMPARE(DetectWorkbookFormat(file), WorkbookFormat::Xlsx);
        QVERIFY(!ReadWorkbook(file));
        const auto good = ReadWorkbook(fixture("inline.xlsx"));
        QVERIFY(good);
        QCOMPARE(good->cell(1, 0).text, QStringLiteral("Inline song"));
    }

    // Through the reader program a workbook reads as it does in process.
    void sameThroughTheReader_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << fixture("inline.xlsx");
        QTest::newRow("ods") << fixture("sample.ods");
    }

    void sameThroughTheReader()
    {
        QFETCH(QString, file);
        const auto direct = ReadWorkbookInProcess(file);
        const auto viaReader = ReadWorkbook(file);
        QVERIFY(direct);
        QVERIFY(viaReader);
        QCOMPARE(viaReader->sheetCount, direct->sheetCount);
        QCOMPARE(viaReader->sheetName, direct->sheetName);
        QCOMPARE(viaReader->hasFormula, direct->hasFormula);
        QCOMPARE(viaReader->cells.size(), direct->cells.size());
        for (const auto &[at, c] : direct->cells) {
            const SheetCell &r = viaReader->cell(at.first, at.second);
            QCOMPARE(describe(r), describe(c));
            QCOMPARE(r.numberFormat, c.numberFormat);
        }
    }

    void sheetEncodingKeepsEveryValue()
    {
        SheetContent sheet;
        sheet.sheetCount = 3;
        sheet.hasFormula = true;
        sheet.sheetName = QStringLiteral("Blad één");
        sheet.set(0, 0, SheetCell::ofText(QStringLiteral("Zoë")));
        sheet.set(1, 2, SheetCell::ofNumber(0.57));
        SheetCell money = SheetCell::ofNumber(1.005);
        money.numberFormat = QStringLiteral("#,##0.00");
        sheet.set(1, 3, money);
        sheet.set(1, 6, SheetCell::ofDateTime(185 / 86400.0, QStringLiteral("[h]:mm:ss")));
        sheet.set(2, 1, SheetCell{SheetCell::Boolean, {}, 1, {}});
        sheet.set(2, 2, SheetCell{SheetCell::Error, {}, 0, {}});
        sheet.set(1048575, 16383, SheetCell::ofText(QStringLiteral("last")));
        const auto back = DecodeSheet(EncodeSheet(sheet));
        QVERIFY(back);
        QCOMPARE(back->sheetCount, 3);
        QVERIFY(back->hasFormula);
        QCOMPARE(back->sheetName, sheet.sheetName);
        QCOMPARE(back->cells.size(), sheet.cells.size());
        QCOMPARE(back->cell(1, 2).number, 0.57);
        QCOMPARE(back->cell(1, 3).number, 1.005);
        QCOMPARE(back->cell(1, 3).numberFormat, QStringLiteral("#,##0.00"));
        QCOMPARE(back->cell(1, 6).kind, SheetCell::DateTime);
        QCOMPARE(back->cell(1, 6).number, 185 / 86400.0);
        QCOMPARE(back->cell(1, 6).numberFormat, QStringLiteral("[h]:mm:ss"));
        QCOMPARE(back->cell(2, 1).kind, SheetCell::Boolean);
        QCOMPARE(back->cell(2, 2).kind, SheetCell::Error);
        QCOMPARE(back->cell(0, 0).text, QStringLiteral("Zoë"));
        QCOMPARE(back->cell(1048575, 16383).text, QStringLiteral("last"));
    }

    void malformedSheetEncoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        SheetContent sheet;
        sheet.sheetCount = 1;
        sheet.set(0, 0, SheetCell::ofText(QStringLiteral("Lied")));
        sheet.set(1, 2, SheetCell::ofNumber(0.57));
        const QByteArray good = EncodeSheet(sheet);
        SheetContent tooLow = sheet;
        tooLow.set(1048576, 0, SheetCell::ofText(QStringLiteral("x")));
        SheetContent tooWide = sheet;
        tooWide.set(0, 16384, SheetCell::ofText(QStringLiteral("x")));
        QByteArray unknownKind = good;
        // The first cell's kind: after the mark, the formula byte, the count and the empty name.
        unknownKind[13] = char(SheetCell::Error + 1);
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("legacy mark") << QByteArray("PXL1") + good.mid(4);
        QTest::newRow("no end mark") << good.chopped(1);
        QTest::newRow("cut short") << good.chopped(5);
        QTest::newRow("bytes after the end mark") << good + "x";
        QTest::newRow("unknown kind") << unknownKind;
        QTest::newRow("row beyond any sheet") << EncodeSheet(tooLow);
        QTest::newRow("column beyond any sheet") << EncodeSheet(tooWide);
    }

    void malformedSheetEncoding()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(DecodeSheet(EncodeSheet(SheetContent{})));
        QVERIFY(!DecodeSheet(bytes));
    }

    // Whatever becomes of the reader program, the workbook is unreadable
    // unless it ended well and its output is whole.
    void readerProgramFails_data()
    {
        QTest::addColumn<QString>("script"); // $1 is the file; out.bin a whole output
        QTest::addColumn<bool>("reads");
        QTest::newRow("ends well") << QStringLiteral("cat \"$(dirname \"$0\")/out.bin\"") << true;
        QTest::newRow("crashes after writing") << QStringLiteral("cat \"$(dirname \"$0\")/out.bin\"; kill -SEGV $$")
                                               << false;
        QTest::newRow("fails after writing") << QStringLiteral("cat \"$(dirname \"$0\")/out.bin\"; exit 1") << false;
        QTest::newRow("cut off") << QStringLiteral("head -c 20 \"$(dirname \"$0\")/out.bin\"") << false;
        QTest::newRow("writes nothing") << QStringLiteral("exit 0") << false;
        QTest::newRow("missing") << QString() << false;
    }

    void readerProgramFails()
    {
        QFETCH(QString, script);
        QFETCH(bool, reads);
        const QByteArray out = ReaderOutput().textCell(0, 0, "Lied").number(1, 1, 2, 0.57).ended();
        {
            QFile f(folder_ + QStringLiteral("/out.bin"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(out);
        }
        if (!script.isEmpty()) {
            QFile f(folder_ + QStringLiteral("/platorix-xls-reader"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n" + script.toUtf8() + "\n");
            f.close();
            QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
        }
        const testsupport::ReaderFolder readerFolder(folder_);
        const auto sheet = ReadWorkbook(fixture("sample.xls"));
        QCOMPARE(bool(sheet), reads);
        if (reads)
            QCOMPARE(sheet->cell(1, 2).number, 0.57);
    }

    void notAWorkbook()
    {
        const QString path = folder_ + QStringLiteral("/text.xlsx");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Lied,Uitvoerder\r\n");
        f.close();
        QCOMPARE(DetectWorkbookFormat(path), WorkbookFormat::Unknown);
        QVERIFY(!ReadWorkbook(path));
        QVERIFY(!ReadWorkbook(folder_ + QStringLiteral("/missing.xlsx")));
    }

    // A few bytes of a zip's directory claiming an entry of gigabytes made the
    // reader fill gigabytes for minutes before failing.
    void sizeClaimsBeyondTheFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<int>("field"); // offset in the directory record
        QTest::newRow("ods, packed size") << fixture("sample.ods") << QByteArray("content.xml") << 20;
        QTest::newRow("ods, unpacked size") << fixture("sample.ods") << QByteArray("content.xml") << 24;
        QTest::newRow("xlsx, unpacked size") << fixture("inline.xlsx") << QByteArray("xl/worksheets/sheet1.xml") << 24;
    }

    void sizeClaimsBeyondTheFile()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, entry);
        QFETCH(int, field);
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        qsizetype at = bytes.indexOf(QByteArray("PK\x01\x02", 4));
        while (at >= 0 && bytes.mid(at + 46, entry.size()) != entry)
            at = bytes.indexOf(QByteArray("PK\x01\x02", 4), at + 4);
        QVERIFY(at >= 0);
        bytes.replace(at + field, 4, QByteArray("\xF0\xFF\xFF\xFF", 4));
        const QString path = folder_ + QStringLiteral("/claim") + file.mid(file.lastIndexOf(QLatin1Char('.')));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(DetectWorkbookFormat(path), WorkbookFormat::Unknown);
        QVERIFY(!ReadWorkbook(path));
        QVERIFY2(testsupport::notHung(timer, 20000), "refused only after the claimed size was filled");
    }

    // Shared texts longer than a record go on in the records after it, the
    // characters of one or two bytes each: read whole, and the texts after
    // them too.
    void legacySharedTextsOverSeveralRecords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("one byte a character") << QString(20000, QChar(u'é'));
        QTest::newRow("two bytes a character") << QString(9000, QChar(u'中')) + QStringLiteral("Zoë");
    }

    void legacySharedTextsOverSeveralRecords()
    {
        QFETCH(QString, text);
        legacybook::Workbook book;
        book.sharedText(QStringLiteral("kort"));
        book.sharedText(text);
        book.sharedText(QStringLiteral("na"));
        book.claim(1, 3);
        for (quint32 column = 0; column < 3; ++column)
            book.sharedCell(0, column, column);
        const QString path = folder_ + QStringLiteral("/long.xls");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(book.file());
        f.close();
        const std::optional<SheetRows> sheet = ReadWorkbookRows(path);
        QVERIFY(sheet);
        const RowCells cells = rowAt(*sheet, 0);
        QCOMPARE(cells[0].text, QStringLiteral("kort"));
        QCOMPARE(cells[1].text.size(), text.size());
        QCOMPARE(cells[1].text, text);
        QCOMPARE(cells[2].text, QStringLiteral("na"));
    }

    // A legacy sheet claiming more than such a sheet holds is refused; one
    // claiming all of it is read.
    void legacySheetClaimingMore_data()
    {
        QTest::addColumn<quint32>("rows");
        QTest::addColumn<quint32>("columns");
        QTest::addColumn<bool>("read");
        QTest::newRow("65,536 rows by 256 columns") << 65536u << 256u << true;
        QTest::newRow("65,537 rows") << 65537u << 10u << false;
        QTest::newRow("257 columns") << 10u << 257u << false;
    }

    void legacySheetClaimingMore()
    {
        QFETCH(quint32, rows);
        QFETCH(quint32, columns);
        QFETCH(bool, read);
        legacybook::Workbook book;
        book.claim(rows, columns);
        book.number(0, 0, 0.57);
        const QString path = folder_ + QStringLiteral("/claims.xls");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(book.file());
        f.close();
        const std::optional<SheetContent> sheet = ReadWorkbook(path);
        QCOMPARE(bool(sheet), read);
        if (sheet)
            QCOMPARE(sheet->cell(0, 0).number, 0.57);
    }

    // The 1904 date system (LibreOffice's option) moves the dates, never a
    // time of day: 00:03:25 stays 00:03:25, not a day of 1904.
    void dateSystem1904_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow(".xlsx") << "lo_dates1904.xlsx";
        QTest::newRow(".xls") << "lo_dates1904.xls";
    }

    void dateSystem1904()
    {
        QFETCH(QString, file);
        const std::optional<SheetContent> sheet = ReadWorkbook(fixture(file.toLatin1().constData()));
        QVERIFY(sheet);
        QCOMPARE(sheet->cell(1, 6).kind, SheetCell::DateTime);
        QVERIFY2(std::fabs(sheet->cell(1, 6).number - 205 / 86400.0) < 1e-9, qPrintable(describe(sheet->cell(1, 6))));
        QCOMPARE(sheet->cell(3, 6).kind, SheetCell::DateTime);
        QVERIFY2(std::fabs(sheet->cell(3, 6).number - 3599 / 86400.0) < 1e-9, qPrintable(describe(sheet->cell(3, 6))));
        QCOMPARE(sheet->cell(1, 9).number, double(QDate(1899, 12, 30).daysTo(QDate(2005, 12, 31))));
        QCOMPARE(sheet->cell(2, 9).number, double(QDate(1899, 12, 30).daysTo(QDate(1904, 1, 2))));
    }

    // A legacy stream that ends before its sheet does (its last record
    // running past the end, no EOF after the last cell) is cut short: it is
    // refused as a .xlsx part cut short is, not read as whole.
    void legacyStreamCutShort_data()
    {
        QTest::addColumn<QByteArray>("end"); // in place of the sheet's EOF record
        QTest::addColumn<bool>("reads");
        const auto head = [](quint32 type, quint32 length) {
            QByteArray r;
            legacybook::putU16(r, type);
            legacybook::putU16(r, length);
            return r;
        };
        QTest::newRow("whole") << head(0x000A, 0) << true;
        QTest::newRow("no EOF after the last cell") << QByteArray() << false;
        QTest::newRow("its last record running past the end") << head(0x0203, 14) + QByteArray(6, '\0') << false;
        QTest::newRow("its EOF running past the end") << head(0x000A, 8) << false;
    }

    void legacyStreamCutShort()
    {
        QFETCH(QByteArray, end);
        QFETCH(bool, reads);
        legacybook::Workbook book;
        // More than the 4096 bytes below which the stream would be padded.
        for (quint32 row = 1; row <= 300; ++row)
            book.number(row, 0, 0.57);
        book.sheetEndsWith(end);
        const QString path = folder_ + QStringLiteral("/cut.xls");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(book.file());
        f.close();
        const std::optional<SheetContent> sheet = ReadWorkbook(path);
        QCOMPARE(bool(sheet), reads);
        if (sheet)
            QCOMPARE(sheet->cell(300, 0).number, 0.57);
    }

    // What other writers put around a legacy sheet's cells: a chart drawn
    // on the sheet (its own cached values inside the sheet's records), a
    // chart sheet in front, a DIMENSIONS record claiming less than the
    // sheet holds. Only the sheet's own cells are read, all of them.
    void legacySheetsOfOtherWriters_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("a chart drawn on the sheet") << 0;
        QTest::newRow("a chart sheet first") << 1;
        QTest::newRow("dimensions claiming fewer rows and columns") << 2;
    }

    void legacySheetsOfOtherWriters()
    {
        QFETCH(int, how);
        const auto number = [](quint32 row, quint32 column, double v) {
            QByteArray d;
            legacybook::putU16(d, row);
            legacybook::putU16(d, column);
            legacybook::putU16(d, 15);
            quint64 bits;
            std::memcpy(&bits, &v, sizeof bits);
            legacybook::putU32(d, quint32(bits));
            legacybook::putU32(d, quint32(bits >> 32));
            QByteArray r;
            legacybook::putU16(r, 0x0203);
            legacybook::putU16(r, quint32(d.size()));
            return r + d;
        };
        legacybook::Workbook book;
        if (how == 1)
            book.chartSheetFirst();
        if (how == 2)
            book.claim(2, 1);
        book.number(1, 0, 0.57);
        if (how == 0)
            book.embeddedChart(number(1, 0, 99) + number(5, 0, 42));
        book.number(2, 0, 1.005);
        if (how == 2)
            book.number(2, 3, 2.5);
        const QString path = folder_ + QStringLiteral("/other.xls");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(book.file());
        f.close();
        const std::optional<SheetContent> sheet = ReadWorkbook(path);
        QVERIFY(sheet);
        QCOMPARE(sheet->sheetName, QStringLiteral("Blad1"));
        QCOMPARE(sheet->sheetCount, 1); // a chart sheet holds no rows
        QCOMPARE(sheet->cell(1, 0).number, 0.57);
        QCOMPARE(sheet->cell(2, 0).number, 1.005);
        QCOMPARE(sheet->cells.size(), size_t(how == 2 ? 3 : 2));
        if (how == 2)
            QCOMPARE(sheet->cell(2, 3).number, 2.5);
    }

    // A legacy workbook's constant TRUE and #N/A (BOOLERR records, gnumeric)
    // and a .xlsx of the same: a boolean and an error, in either format.
    void legacyBooleanAndError_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow(".xls") << "gnumeric_constants.xls";
        QTest::newRow(".xlsx") << "gnumeric_constants.xlsx";
        QTest::newRow(".ods") << "gnumeric_constants.ods";
    }

    void legacyBooleanAndError()
    {
        QFETCH(QString, file);
        const std::optional<SheetContent> sheet = ReadWorkbook(fixture(file.toLatin1().constData()));
        QVERIFY(sheet);
        QCOMPARE(sheet->cell(2, 2).kind, SheetCell::Boolean);
        QCOMPARE(sheet->cell(2, 2).number, 1.0);
        QCOMPARE(sheet->cell(3, 3).kind, SheetCell::Error);
        QCOMPARE(sheet->cell(3, 2).kind, SheetCell::Number);
    }

    // A workbook of Excel 95 (BIFF5, its stream "Book", texts of one byte
    // in its code page): texts, numbers, a date, a time and the saved
    // results of formulas read as from a later legacy workbook.
    void excel95Workbook_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        const int text = SheetCell::Text, number = SheetCell::Number, dateTime = SheetCell::DateTime;
        QTest::newRow("accents in the code page") << 0 << 0 << text << QStringLiteral("Café Müller") << 0.0;
        QTest::newRow("letters of the north") << 0 << 1 << text << QStringLiteral("Ærøskøbing") << 0.0;
        QTest::newRow("0.57") << 0 << 2 << number << QString() << 0.57;
        QTest::newRow("1.005") << 0 << 3 << number << QString() << 1.005;
        QTest::newRow("a time of day") << 0 << 6 << dateTime << QString() << 187 / 86400.0;
        QTest::newRow("a date") << 0 << 9 << dateTime << QString() << 45351.0; // 2024-02-29
        QTest::newRow("1 March 1900") << 1 << 9 << dateTime << QString() << 61.0;
        QTest::newRow("a formula's text") << 1 << 0 << text << QStringLiteral("Zoë") << 0.0;
        QTest::newRow("a formula's number") << 1 << 2 << number << QString() << 1.14;
        QTest::newRow("nothing") << 1 << 3 << int(SheetCell::Empty) << QString() << 0.0;
    }

    void excel95Workbook()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(double, number);
        const QString path = fixture("gnumeric_excel95.xls");
        QCOMPARE(DetectWorkbookFormat(path), WorkbookFormat::Xls);
        const std::optional<SheetContent> sheet = ReadWorkbook(path);
        QVERIFY(sheet);
        QCOMPARE(sheet->sheetName, QStringLiteral("Liedjes"));
        QCOMPARE(sheet->lastRow(), 1);
        QCOMPARE(legacybook::lastColumnOf(*sheet), 10); // a note beyond J in row 2
        const SheetCell c = sheet->cell(row, column);
        QCOMPARE(int(c.kind), kind);
        QCOMPARE(c.text, text);
        QCOMPARE(c.number, number);
        if (kind == SheetCell::DateTime)
            QCOMPARE(c.numberFormat, QString::fromLatin1(column == 9 ? kDateFormat : kTimeFormat));
    }

    // One rule for the 1900 date system: serial 1 is 1900-01-01, 60 the
    // 29 February 1900 that never was, 61 1900-03-01, as the formats define
    // it and Excel and gnumeric write it; dates before 1900-03-01 come back
    // as they went out, and a time of day is never moved.
    void datesAroundTheFirstOfMarch1900_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QDate>("from"); // the first date the file holds as its maker meant it
        const QDate all(1899, 12, 30);
        QTest::newRow("LibreOffice .ods") << fixture("lo_dates.ods") << all;
        QTest::newRow("gnumeric .ods") << fixture("gnumeric_dates.ods") << all;
        QTest::newRow("gnumeric .xlsx") << fixture("gnumeric_dates.xlsx") << all;
        QTest::newRow("gnumeric .xls") << fixture("gnumeric_dates.xls") << all;
        // LibreOffice 7.4 counts its serials below 61 one day from the
        // format's count (1900-01-01 as 2): only its later dates agree.
        QTest::newRow("LibreOffice .xlsx") << fixture("lo_dates.xlsx") << QDate(1900, 3, 1);
        QTest::newRow("LibreOffice .xls") << fixture("lo_dates.xls") << QDate(1900, 3, 1);
        QTest::newRow("the program's own .xlsx") << QString() << all;
    }

    void datesAroundTheFirstOfMarch1900()
    {
        QFETCH(QString, file);
        QFETCH(QDate, from);
        const QList<QDate> dates{QDate(1899, 12, 30), QDate(1899, 12, 31), QDate(1900, 1, 1), QDate(1900, 1, 2),
                                 QDate(1900, 2, 28), QDate(1900, 3, 1),   QDate(2099, 12, 31)};
        const QDate origin(1899, 12, 30);
        if (file.isEmpty()) {
            SheetContent s;
            for (int i = 0; i < dates.size(); ++i) {
                s.set(i + 1, 6, SheetCell::ofDateTime((i * 60 + 59) / 86400.0, QString::fromLatin1(kTimeFormat)));
                s.set(i + 1, 9, SheetCell::ofDateTime(double(origin.daysTo(dates.at(i))), QString::fromLatin1(kDateFormat)));
            }
            file = folder_ + QStringLiteral("/dates.xlsx");
            QVERIFY(WriteXlsx(file, s));
            // The serials as the file holds them, as Excel reads them.
            const std::optional<ZipArchive> zip = ZipArchive::ofFile(file);
            QVERIFY(zip);
            const std::optional<QByteArray> xml = zip->read("xl/worksheets/sheet1.xml");
            QVERIFY(xml);
            const QString sheet = QString::fromUtf8(*xml);
            QStringList serials;
            for (int row = 2; row <= 8; ++row) {
                const QRegularExpression re(QStringLiteral("<c r=\"J%1\"[^>]*><v>([^<]*)</v>").arg(row));
                serials << re.match(sheet).captured(1);
            }
            QCOMPARE(serials, (QStringList{"-1", "0", "1", "2", "59", "61", "73050"}));
        }
        const auto read = ReadWorkbookRows(file);
        QVERIFY(read);
        for (int i = 0; i < dates.size(); ++i) {
            const RowCells cells = rowAt(*read, i + 1);
            const SheetCell &date = cells[9];
            const SheetCell &time = cells[6];
            QCOMPARE(date.kind, SheetCell::DateTime);
            QCOMPARE(time.kind, SheetCell::DateTime);
            QCOMPARE(qRound(time.number * 86400), i * 60 + 59);
            if (dates.at(i) >= from)
                QCOMPARE(origin.addDays(qint64(std::floor(date.number))), dates.at(i));
        }
    }

    // One rule of what a song's time is, in every format: a time of day,
    // below a day. A duration of a day or more (gnumeric writes 24 hours as
    // PT024H00M00S in .ods; .xlsx and .xls hold 25:00:00 as 1.0417 days in
    // an elapsed format) or below zero fails the check of column G, which
    // the log names, rather than being stored as some other time (01:00:00,
    // 00:00:00, nothing). A fraction of a second is kept to the nearest
    // second, never past 23:59:59. "made" workbooks are written here with
    // the one value: a time cell in .xlsx, an elapsed time in .xls.
    void durations_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("value"); // of a made workbook
        QTest::addColumn<int>("row"); // 0-based
        QTest::addColumn<int>("failing");
        QTest::addColumn<QString>("time"); // as the row stores it
        const double none = 0;
        for (const char *name : {"durations.ods", "lo_durations.xlsx", "lo_durations.xls", "gnumeric_durations.xlsx",
                                 "gnumeric_durations.xls"}) {
            const QString file = fixture(name);
            QTest::addRow("%s, a day", name) << file << none << 1 << 7 << QString();
            QTest::addRow("%s, below zero", name) << file << none << 2 << 7 << QString();
            QTest::addRow("%s, a fraction below a day", name) << file << none << 3 << 0 << QStringLiteral("23:59:59");
            QTest::addRow("%s, a third of a second", name) << file << none << 4 << 0 << QStringLiteral("02:30:00");
            QTest::addRow("%s, whole seconds", name) << file << none << 5 << 0 << QStringLiteral("00:03:05");
        }
        QTest::newRow("gnumeric .ods, a day") << fixture("gnumeric_durations.ods") << none << 1 << 7 << QString();
        QTest::newRow("gnumeric .ods, three-digit hours") << fixture("gnumeric_durations.ods") << none << 3 << 0 << QStringLiteral("23:59:59");
        QTest::newRow("gnumeric .ods, whole seconds") << fixture("gnumeric_durations.ods") << none << 5 << 0 << QStringLiteral("00:03:05");
        // Column G holding a date with its time is no time of day either:
        // 25:00:00 or a date of its own shown with a date format would be
        // stored as that many days and shown as another time, and a search
        // by time would never find it. -00:10:00 shown as a date is a
        // negative number of days in .ods; .xlsx and .xls hold it as a
        // serial number that reads as 23:50:00 on the first day, which LibreOffice
        // shows as its time too.
        for (const char *name : {"lo_datetimes.xlsx", "lo_datetimes.xls", "lo_datetimes.ods"}) {
            const QString file = fixture(name);
            QTest::addRow("%s, 25:00:00 shown as a date", name) << file << none << 1 << 7 << QString();
            QTest::addRow("%s, a date and its time", name) << file << none << 2 << 7 << QString();
        }
        QTest::newRow("lo_datetimes.ods, -00:10:00 shown as a date") << fixture("lo_datetimes.ods") << none << 3 << 7 << QString();
        QTest::newRow("lo_datetimes.xlsx, -00:10:00 shown as a date") << fixture("lo_datetimes.xlsx") << none << 3 << 0 << QStringLiteral("23:50:00");
        QTest::newRow("lo_datetimes.xls, -00:10:00 shown as a date") << fixture("lo_datetimes.xls") << none << 3 << 0 << QStringLiteral("23:50:00");
        // A cell marked as a date whose value names none (gnumeric writes
        // -00:10:00 shown as a date as an empty date-value; an .xlsx date
        // cell of no day, or of a time alone) is refused as a value that
        // cannot be read, not taken for an empty cell.
        QTest::newRow("gnumeric .ods, a date of no value") << fixture("gnumeric_datetimes.ods") << none << 3 << 7 << QString();
        QTest::newRow(".xlsx date cell of no day in G") << fixture("unreadable_dates.xlsx") << none << 1 << 7 << QString();
        QTest::newRow(".xlsx date cell of a time alone in G") << fixture("unreadable_dates.xlsx") << none << 2 << 7 << QString();
        QTest::newRow(".xlsx date cell of no date in J") << fixture("unreadable_dates.xlsx") << none << 3 << 10 << QString();
        for (const char *made : {"made.xlsx", "made.xls"}) {
            QTest::addRow("%s, 25:00:00", made) << made << 25 / 24.0 << 1 << 7 << QString();
            QTest::addRow("%s, 24:00:00", made) << made << 1.0 << 1 << 7 << QString();
            QTest::addRow("%s, -00:10:00", made) << made << -10 / 1440.0 << 1 << 7 << QString();
            QTest::addRow("%s, 0.57 of a day", made) << made << 0.57 << 1 << 0 << QStringLiteral("13:40:48");
            QTest::addRow("%s, midnight", made) << made << 0.0 << 1 << 0 << QStringLiteral("00:00:00");
        }
    }

    void durations()
    {
        QFETCH(QString, file);
        QFETCH(double, value);
        QFETCH(int, row);
        QFETCH(int, failing);
        QFETCH(QString, time);
        if (file == QLatin1String("made.xlsx")) {
            SheetContent sheet;
            AppendExchangeRows(sheet, kHeader, {song(QStringLiteral("Lang"), 1, 0.0)});
            sheet.set(1, 6, SheetCell::ofDateTime(value, QString::fromLatin1(kTimeFormat)));
            file = folder_ + QLatin1Char('/') + file;
            QVERIFY(WriteXlsx(file, sheet));
        } else if (file == QLatin1String("made.xls")) {
            legacybook::Workbook book;
            for (const char *text : {"Lang", "Perf", "Title", "S-1", "CD", "Kast"})
                book.sharedText(QString::fromLatin1(text));
            for (const auto &[column, text] : {std::pair{0, 0}, {1, 1}, {4, 2}, {5, 3}, {7, 4}, {8, 5}})
                book.sharedCell(1, quint32(column), quint32(text));
            book.number(1, 2, 1);
            book.number(1, 3, 1);
            book.number(1, 6, value, legacybook::Workbook::kElapsedTime);
            file = folder_ + QLatin1Char('/') + file;
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(book.file());
        }
        const auto read = ReadWorkbookRows(file);
        QVERIFY(read);
        const RowCells cells = rowAt(*read, row);
        QCOMPARE(cells[0].kind, SheetCell::Text);
        QVERIFY2(FailingColumn(cells) == failing,
                 qPrintable(QStringLiteral("column %1 fails; G holds %2").arg(FailingColumn(cells)).arg(describe(cells[6]))));
        if (failing != 0)
            return;
        const std::optional<ExportRegel> r = ExchangeRowFromCells(cells);
        QVERIFY(r);
        QVERIFY(r->Tijd);
        QCOMPARE(TijdForm(r->Tijd), time);
        // In whole seconds, as a time read from text is.
        QVERIFY2(*r->Tijd == dao::toDateValue(QTime::fromString(time, QStringLiteral("HH:mm:ss"))),
                 qPrintable(QString::number(*r->Tijd, 'g', 17)));
    }

    // What the export writes of a stored time is what the lists show and a
    // text line holds, the time of day, so the import reads it back: never
    // a value of a day or more, or below zero, which it would refuse.
    void exportWritesTheTimeShown_data()
    {
        QTest::addColumn<double>("stored");
        QTest::newRow("0.57 of a day") << 0.57;
        QTest::newRow("1.005 days") << 1.005;
        QTest::newRow("25 hours") << 25 / 24.0;
        QTest::newRow("a whole day") << 1.0;
        QTest::newRow("ten minutes below zero") << -10 / 1440.0;
        QTest::newRow("a date with its time") << 35951.75;
    }

    void exportWritesTheTimeShown()
    {
        QFETCH(double, stored);
        SheetContent sheet;
        AppendExchangeRows(sheet, kHeader, {song(QStringLiteral("Lang"), 1, stored)});
        const QString file = folder_ + QStringLiteral("/times.xlsx");
        QVERIFY(WriteXlsx(file, sheet));
        const auto read = ReadWorkbookRows(file);
        QVERIFY(read);
        const RowCells cells = rowAt(*read, 1);
        QVERIFY2(cells[6].kind == SheetCell::DateTime && cells[6].number >= 0 && cells[6].number < 1,
                 qPrintable(describe(cells[6])));
        QCOMPARE(FailingColumn(cells), 0);
        const std::optional<ExportRegel> r = ExchangeRowFromCells(cells);
        QVERIFY(r);
        QCOMPARE(TijdForm(r->Tijd), TijdForm(stored));
    }

    void dateAndTimeFormats()
    {
        QVERIFY(IsDateTimeFormat(QStringLiteral("HH:MM:SS")));
        QVERIFY(IsDateTimeFormat(QStringLiteral("dd/mm/yyyy")));
        QVERIFY(IsDateTimeFormat(QStringLiteral("[$-413]d-mmm-yy")));
        QVERIFY(!IsDateTimeFormat(QStringLiteral("0.00")));
        QVERIFY(!IsDateTimeFormat(QStringLiteral("\"days\" 0")));
        QVERIFY(!IsDateTimeFormat(QStringLiteral("[Red]0")));
        QVERIFY(IsDateTimeFormat(QString(), 21));
        QVERIFY(!IsDateTimeFormat(QString(), 2));
    }
};

PLATORIX_TEST_MAIN(TestExchangeWorkbook)
#include "tst_exchange_workbook.moc"
