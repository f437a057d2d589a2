// Export into a workbook the user made: the rows go into its own sheet, and
// everything else it holds stays as it was.

#include "tests/exchange/exchange_fixture.h"
#include "tests/exchange/crafted_zip.h"

#include "exchange/workbook.h"
#include "exchange/export_target.h"
#include "exchange/workbook_export.h"
#include "exchange/workbook_layout.h"
#include "exchange/xlsx_append.h"
#include "shared/text_util.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/resource.h>

using namespace exchangetest;

namespace {

const QString kSheetPart = QStringLiteral("xl/worksheets/sheet1.xml");

QByteArray part(const QList<std::pair<QString, QByteArray>> &parts, const QString &name)
{
    for (const auto &[n, bytes] : parts)
        if (n == name)
            return bytes;
    return {};
}

QByteArray withoutDimension(QByteArray sheet)
{
    static const QRegularExpression dimension(QStringLiteral("<([a-z]+:)?dimension [^>]*>"));
    return QString::fromUtf8(sheet).remove(dimension).toUtf8();
}

// Whether after holds all of before in its order, with only whole elements
// added between (counts of children aside).
bool onlyAdded(const QByteArray &before, const QByteArray &after)
{
    static const QRegularExpression count(QStringLiteral(" count=\"[0-9]+\""));
    const QByteArray b = QString::fromUtf8(before).remove(count).toUtf8();
    const QByteArray a = QString::fromUtf8(after).remove(count).toUtf8();
    qsizetype i = 0;
    for (qsizetype j = 0; i < b.size() && j < a.size(); ++j)
        if (a[j] == b[i])
            ++i;
    return i == b.size();
}

// The numbers of the sheet's rows as listed, and whether it reads as XML.
QList<int> listedRows(const QByteArray &sheet, bool *wellFormed)
{
    QList<int> rows;
    QXmlStreamReader xml(sheet);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("row"))
            rows << xml.attributes().value(QLatin1String("r")).toInt();
    *wellFormed = !xml.hasError();
    return rows;
}

// The attribute of the first element named so that has attribute key=value.
QString attributeOf(const QByteArray &xml, QLatin1String element, QLatin1String key, const QString &value,
                    QLatin1String attribute)
{
    QXmlStreamReader r(xml);
    while (!r.atEnd())
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == element
            && r.attributes().value(key) == value)
            return r.attributes().value(attribute).toString();
    return QStringLiteral("(none)");
}

} // namespace

class TestXlsxAppend : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    std::unique_ptr<FRMKlanto> w_;
    std::unique_ptr<mwfix::Catalogue> source_;
    std::unique_ptr<mwfix::Catalogue> target_;
    QString folder_;

    FRMKlanto &w() { return *w_; }

    const QStringList carriers_{QStringLiteral("CD-002"), QStringLiteral("CD-ZERO"), QStringLiteral("EDGE-1")};

    QString exportInto(const QString &fixture)
    {
        const QString file = folder_ + QStringLiteral("/book.xlsx");
        if (!fixture.isEmpty())
            QFile::copy(QStringLiteral(EXCHANGE_FIXTURES "/") + fixture, file);
        return file;
    }

    void exportTo(const QString &path)
    {
        selectCarriers(w(), carriers_);
        answers_.clear();
        SetExportFileChooser([path] { return path; });
        ExportSelection(0);
    }

    // The exported carriers' lines as an import takes them back: a line
    // break stored in a title reads as a blank.
    QStringList exported()
    {
        QStringList rows;
        for (const QString &line : catalogueRows())
            if (carriers_.contains(line.section(QLatin1Char('|'), 5, 5)))
                rows << OneLineText(line);
        rows.sort();
        return rows;
    }

    // The rows of the sheet from first on as the catalogue's lines.
    static QStringList sheetRows(const SheetContent &sheet, int first)
    {
        const ExchangeForms forms;
        QStringList rows;
        for (int row = first; row <= sheet.lastRow(); ++row)
            if (const auto r = ExchangeRowFromSheet(sheet, row)) {
                ExportRegel e = *r;
                if (!e.Tijd)
                    e.Tijd = 0.0;
                rows << forms.fields(e).join(QLatin1Char('|'));
            }
        rows.sort();
        return rows;
    }

private slots:
    void initTestCase() { mwfix::openLanguageFile(); }

    void init()
    {
        SetLogShower([](const QString &, const QStringList &) {});
        LastExportFile.clear();
        w_ = std::make_unique<FRMKlanto>();
        source_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Source"));
        mwfix::buildSample(*source_);
        // Texts the sheet's XML must escape, or that read as its escapes; a
        // time of 0.57 days, which binary holds only near.
        source_->carrier({QStringLiteral("EDGE-1"), QStringLiteral("Randgevallen <&>"), 1, 2, QVariant(),
                          mwfix::datum(1900, 3, 1), false, false,
                          {{1, 1, QStringLiteral("Say \"yes\" & <no>"), QStringLiteral("_x0041_ Band"), mwfix::tijd(13, 40, 48)},
                           {1, 2, QStringLiteral("Twee\nregels"), QStringLiteral("Tab\tin"), mwfix::tijd(0, 0, 1)},
                           {2, 1, QStringLiteral("Ça plaît à Zoë – “quoted” € \U0001F3B8"), QStringLiteral("Ørsted"), QVariant()}}});
        mwfix::show(w(), *source_);
        folder_ = testsupport::environment().newFolder(QStringLiteral("x-%1").arg(QTest::currentTestFunction()));
    }

    void cleanup()
    {
        SetExportFileChooser(nullptr);
        SetLogShower(nullptr);
        w_.reset();
        CloseCatalogus();
        target_.reset();
        source_.reset();
        QCOMPARE(mwfix::takeMissedTexts(), QString());
    }

    // Workbooks of both programs, with formatting, notes, merged cells,
    // hidden rows and columns, an autofilter (and with it an empty drawing):
    // every part but the sheet and the styles comes back byte for byte, the
    // sheet and the styles only gain, the old cells read as they did and
    // the new rows import as the catalogue holds them.
    void workbookKeptWhole_data()
    {
        QTest::addColumn<QString>("fixture");
        for (const char *maker : {"lo", "gnumeric"})
            for (const char *kind : {"formatted", "annotated_note", "annotated_merged", "annotated_hidden"})
                QTest::addRow("%s %s", maker, kind) << QStringLiteral("%1_%2.xlsx").arg(QLatin1String(maker), QLatin1String(kind));
        // Dates in the workbook's own date system; the sheet the import
        // reads, wherever the workbook keeps it.
        QTest::addRow("lo 1904 date system") << QStringLiteral("lo_dates1904.xlsx");
        QTest::addRow("a chart sheet first") << QStringLiteral("lo_chart_first.xlsx");
        QTest::addRow("sheet linked ./worksheets") << QStringLiteral("lo_link_dot.xlsx");
        QTest::addRow("sheet linked ../xl/worksheets") << QStringLiteral("lo_link_up.xlsx");
    }

    void workbookKeptWhole()
    {
        QFETCH(QString, fixture);
        const QString file = exportInto(fixture);
        const QByteArray before = readAll(file);
        const auto beforeParts = XlsxParts(before);
        QVERIFY(!beforeParts.isEmpty());
        const std::optional<SheetContent> old = ReadWorkbook(file);
        QVERIFY(old);

        exportTo(file);
        QCOMPARE(answers_.texts().join(QLatin1Char('/')), QString());
        QCOMPARE(LastExportFile, file);

        const auto afterParts = XlsxParts(readAll(file));
        QCOMPARE(afterParts.size(), beforeParts.size());
        for (qsizetype i = 0; i < beforeParts.size(); ++i) {
            const auto &[name, bytes] = beforeParts.at(i);
            QCOMPARE(afterParts.at(i).first, name);
            const QByteArray &now = afterParts.at(i).second;
            if (name == kSheetPart) {
                // The rows go in before its end; nothing else changes but the dimension.
                const QByteArray was = withoutDimension(bytes);
                const QByteArray is = withoutDimension(now);
                const qsizetype end = was.indexOf("</sheetData>");
                QVERIFY(end > 0);
                QVERIFY2(is.startsWith(was.left(end)), qPrintable(name));
                QVERIFY2(is.endsWith(was.mid(end)), qPrintable(name));
                QVERIFY(is.size() > was.size());
            } else if (name == QLatin1String("xl/styles.xml")) {
                QVERIFY2(onlyAdded(bytes, now), qPrintable(name));
            } else {
                QVERIFY2(now == bytes, qPrintable(name));
            }
        }

        const std::optional<SheetContent> sheet = ReadWorkbook(file);
        QVERIFY(sheet);
        for (const auto &[at, c] : old->cells) {
            const SheetCell &n = sheet->cell(at.first, at.second);
            QCOMPARE(n.kind, c.kind);
            QCOMPARE(n.text, c.text);
            QCOMPARE(n.number, c.number);
        }
        const int first = old->lastRow() + 1;
        QCOMPARE(sheetRows(*sheet, first), exported());
        for (int row = first; row <= sheet->lastRow(); ++row) {
            if (sheet->cell(row, 6).kind != SheetCell::Empty)
                QCOMPARE(sheet->cell(row, 6).numberFormat, QString::fromLatin1(kTimeFormat));
            if (sheet->cell(row, 9).kind != SheetCell::Empty)
                QCOMPARE(sheet->cell(row, 9).numberFormat, QString::fromLatin1(kDateFormat));
        }

        const QStringList expected = exported();
        target_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Target"));
        mwfix::show(w(), *target_);
        ImportXls(file);
        const QStringList imported = catalogueRows();
        for (const QString &row : expected)
            QVERIFY2(imported.contains(row), qPrintable(row));
    }

    // What a user sees of the formatting, looked at in the sheet itself: the
    // hidden column stays hidden, the tall row tall, an error value the
    // error it was.
    void formattingAndErrorValuesStay_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("hidden"); // the hidden column's attribute as the maker writes it
        QTest::addColumn<bool>("errorInJ3");
        QTest::newRow("LibreOffice") << QStringLiteral("lo_formatted.xlsx") << QStringLiteral("true") << false;
        QTest::newRow("gnumeric") << QStringLiteral("gnumeric_formatted.xlsx") << QStringLiteral("1") << true;
    }

    void formattingAndErrorValuesStay()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, hidden);
        QFETCH(bool, errorInJ3);
        const QString file = exportInto(fixture);
        exportTo(file);
        QCOMPARE(answers_.texts().join(QLatin1Char('/')), QString());
        const QByteArray sheet = part(XlsxParts(readAll(file)), kSheetPart);
        QCOMPARE(attributeOf(sheet, QLatin1String("col"), QLatin1String("min"), QStringLiteral("9"), QLatin1String("hidden")),
                 hidden);
        QCOMPARE(attributeOf(sheet, QLatin1String("row"), QLatin1String("r"), QStringLiteral("2"), QLatin1String("ht")),
                 QStringLiteral("56.7"));
        if (errorInJ3) {
            QCOMPARE(attributeOf(sheet, QLatin1String("c"), QLatin1String("r"), QStringLiteral("J3"), QLatin1String("t")),
                     QStringLiteral("e"));
            QVERIFY(sheet.contains("#N/A"));
        }
    }

    // Rows the sheet lists below its songs (formatted only, or with cells
    // beyond the exchange columns) stay where they are: the new rows go
    // below them, in order, and the dimension takes them in.
    void newRowsGoBelowEveryListedRow_data()
    {
        QTest::addColumn<QByteArray>("sheetData");
        QTest::addColumn<QByteArray>("dimension");
        QTest::addColumn<int>("first"); // the first new row, 0-based
        QTest::addColumn<QString>("header");
        QTest::addColumn<QByteArray>("kept");
        const QByteArray header = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Lied</t></is></c></row>";
        const QByteArray song = "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Oud</t></is></c>";
        QTest::newRow("formatted rows below the songs")
            << "<sheetData>" + header + song + "</row><row r=\"6\" ht=\"30\" customHeight=\"1\"/>"
                   "<row r=\"7\" s=\"1\" customFormat=\"1\"><c r=\"B7\" s=\"1\"/></row></sheetData>"
            << QByteArray("A1:B7") << 7 << QStringLiteral("Lied") << QByteArray("<row r=\"6\" ht=\"30\" customHeight=\"1\"/>");
        QTest::newRow("a formatted cell beyond J in the last row")
            << "<sheetData>" + header + song + "<c r=\"L2\" s=\"1\"/></row></sheetData>" << QByteArray("A1:L2") << 2
            << QStringLiteral("Lied") << QByteArray("<c r=\"L2\" s=\"1\"/></row>");
        QTest::newRow("no rows") << QByteArray("<sheetData/>") << QByteArray("A1") << 1 << QString() << QByteArray();
        // Only row 6 of the merged block is listed: rows put at row 7 would
        // lie hidden under it.
        QTest::newRow("a merged block below the listed rows")
            << "<sheetData>" + header + song + "</row><row r=\"6\"><c r=\"A6\" s=\"1\"/></row></sheetData>"
                   "<mergeCells count=\"1\"><mergeCell ref=\"A6:J9\"/></mergeCells>"
            << QByteArray("A1:J9") << 9 << QStringLiteral("Lied") << QByteArray("<mergeCell ref=\"A6:J9\"/>");
        // A row formatted far below the last row the export may fill leaves
        // the sheet room: the new rows go below the songs, before it.
        QTest::newRow("a formatted empty row 70000")
            << "<sheetData>" + header + song + "</row><row r=\"70000\" ht=\"30\" customHeight=\"1\"/></sheetData>"
            << QByteArray("A1:B70000") << 2 << QStringLiteral("Lied")
            << QByteArray("<row r=\"70000\" ht=\"30\" customHeight=\"1\"/>");
        QTest::newRow("row 1 formatted, without values")
            << QByteArray("<sheetData><row r=\"1\" spans=\"1:12\" ht=\"40\" customHeight=\"1\"><c r=\"A1\" s=\"1\"/>"
                          "<c r=\"L1\" s=\"1\"/></row></sheetData>")
            << QByteArray("A1:L1") << 1 << QString() << QByteArray("<c r=\"L1\" s=\"1\"/></row>");
    }

    void newRowsGoBelowEveryListedRow()
    {
        QFETCH(QByteArray, sheetData);
        QFETCH(QByteArray, dimension);
        QFETCH(int, first);
        QFETCH(QString, header);
        QFETCH(QByteArray, kept);
        const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                               "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                               "<dimension ref=\"" + dimension + "\"/>" + sheetData + "</worksheet>";
        const QString file = exportInto({});
        writeFile(file, XlsxWithParts(readAll(QStringLiteral(EXCHANGE_FIXTURES "/lo_formatted.xlsx")), {{kSheetPart, xml}}));
        exportTo(file);
        QCOMPARE(answers_.texts().join(QLatin1Char('/')), QString());

        const QByteArray sheetXml = part(XlsxParts(readAll(file)), kSheetPart);
        bool wellFormed = false;
        const QList<int> rows = listedRows(sheetXml, &wellFormed);
        QVERIFY2(wellFormed, sheetXml.constData());
        QVERIFY2(std::is_sorted(rows.begin(), rows.end()) && std::adjacent_find(rows.begin(), rows.end()) == rows.end(),
                 sheetXml.constData());
        QVERIFY2(sheetXml.contains(kept), sheetXml.constData());
        const int count = int(exported().size());
        // The dimension takes in the new rows, and still what it held.
        const int dimensionEnd = qMax(first + count, dimension.mid(dimension.indexOf(':') + 2).toInt());
        QVERIFY2(sheetXml.contains("<dimension ref=\"A1:" + QByteArray(dimension.contains('L') ? "L" : "J")
                                   + QByteArray::number(dimensionEnd) + "\"/>"),
                 sheetXml.constData());

        const std::optional<SheetContent> sheet = ReadWorkbook(file);
        QVERIFY(sheet);
        QCOMPARE(sheet->cell(0, 0).text, header.isEmpty() ? GetTaalTekst({300}) : header);
        QCOMPARE(sheet->lastRow(), first + count - 1);
        QVERIFY(!sheet->cell(first, 5).text.isEmpty());
        QCOMPARE(sheetRows(*sheet, first), exported());
        if (header.isEmpty() && !kept.isEmpty()) {
            // The header took row 1's place with its formatting.
            QCOMPARE(attributeOf(sheetXml, QLatin1String("row"), QLatin1String("r"), QStringLiteral("1"), QLatin1String("ht")),
                     QStringLiteral("40"));
            QCOMPARE(attributeOf(sheetXml, QLatin1String("c"), QLatin1String("r"), QStringLiteral("A1"), QLatin1String("s")),
                     QStringLiteral("1"));
        }
    }

    // The formats the export adds take ids no format of the styles uses:
    // not a conditional format's (dxfs), not one that cell formats point
    // to without defining it. And the reader takes only numFmts as cell
    // formats, not those inside dxfs, which may share an id with one.
    void numberFormatIdsAboveEveryIdInUse()
    {
        const QByteArray fixture = readAll(QStringLiteral(EXCHANGE_FIXTURES "/lo_formatted.xlsx"));
        const auto parts = XlsxParts(fixture);
        QByteArray styles = part(parts, QStringLiteral("xl/styles.xml"));
        QByteArray sheet = part(parts, kSheetPart);
        // 164 is the numFmts' General that every cell shows; 167 and 168
        // the ids an export would take after the numFmts' last (166).
        QVERIFY(styles.contains("<numFmt numFmtId=\"166\""));
        QVERIFY(styles.contains("<dxfs count=\"2\">") && styles.contains("<cellXfs count=\"6\">"));
        styles.replace("<dxfs count=\"2\">",
                       "<dxfs count=\"4\"><dxf><numFmt numFmtId=\"164\" formatCode=\"hh:mm\"/></dxf>"
                       "<dxf><numFmt numFmtId=\"167\" formatCode=\"0.00%\"/></dxf>");
        styles.replace("<cellXfs count=\"6\">", "<cellXfs count=\"7\">");
        styles.replace("</cellXfs>", "<xf numFmtId=\"168\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>");
        QVERIFY(sheet.contains("<c r=\"C2\" s=\"0\" t=\"n\">"));
        sheet.replace("<c r=\"C2\" s=\"0\" t=\"n\">", "<c r=\"C2\" s=\"6\" t=\"n\">");
        const QString file = exportInto({});
        writeFile(file, XlsxWithParts(fixture, {{QStringLiteral("xl/styles.xml"), styles}, {kSheetPart, sheet}}));

        const auto checkOldRows = [&](qsizetype dataRows) {
            const std::optional<SheetRows> rows = ReadWorkbookRows(file);
            QVERIFY(rows && rows->size() > 2 && rows->row(1) == 1);
            QCOMPARE(rows->cells(1)[2].kind, SheetCell::Number);
            QCOMPARE(rows->cells(1)[3].kind, SheetCell::Number);
            const QList<qsizetype> data = ExchangeDataRows(*rows);
            QCOMPARE(data.size(), dataRows);
            for (const qsizetype i : data)
                QVERIFY2(FailingColumn(rows->cells(i)) == 0, qPrintable(QString::number(rows->row(i))));
        };
        const std::optional<SheetRows> old = ReadWorkbookRows(file);
        QVERIFY(old);
        const qsizetype oldRows = ExchangeDataRows(*old).size();
        checkOldRows(oldRows);
        if (QTest::currentTestFailed())
            return;

        exportTo(file);
        QCOMPARE(answers_.texts().join(QLatin1Char('/')), QString());
        const QByteArray after = part(XlsxParts(readAll(file)), QStringLiteral("xl/styles.xml"));
        static const QRegularExpression added(QStringLiteral("<numFmt numFmtId=\"([0-9]+)\" formatCode=\"(HH:MM:SS|dd/mm/yyyy)\"/>"));
        // The date format is the workbook's own (166); the time format is added.
        int found = 0;
        for (auto it = added.globalMatch(QString::fromUtf8(after)); it.hasNext();) {
            const auto m = it.next();
            if (styles.contains(m.captured(0).toUtf8()))
                continue;
            ++found;
            QVERIFY2(m.captured(1).toInt() > 168, qPrintable(m.captured(0)));
        }
        QCOMPARE(found, 1);
        checkOldRows(oldRows + exported().size());
    }

    // Cell formats listed where no writer puts them (a list inside an
    // extension, a format inside a format, more than the import takes): the
    // export numbers the formats it adds as the import's reader counts
    // them, so that every row it adds reads back as written, or refuses the
    // workbook, left as it was, and says why.
    void cellFormatsCountedAsTheImportCounts_data()
    {
        QTest::addColumn<QByteArray>("before"); // put before the cell formats' list
        QTest::addColumn<QByteArray>("last");   // put last in it
        QTest::addColumn<int>("refusal");       // 0: the rows are added
        QTest::newRow("a list of cell formats inside an extension before it")
            << QByteArray("<extLst><ext uri=\"{00000000-0000-0000-0000-000000000001}\"><cellXfs count=\"2\">"
                          "<xf numFmtId=\"14\"/><xf numFmtId=\"0\"/></cellXfs></ext></extLst>")
            << QByteArray() << 0;
        QTest::newRow("a cell format inside a cell format")
            << QByteArray()
            << QByteArray("<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"><xf numFmtId=\"14\"/>"
                          "<xf numFmtId=\"0\"/></xf>")
            << 0;
        QTest::newRow("1,048,577 cell formats")
            << QByteArray() << QByteArray("<xf numFmtId=\"0\" fontId=\"1\"/>").repeated(1048577) << 2622;
    }

    void cellFormatsCountedAsTheImportCounts()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, last);
        QFETCH(int, refusal);
        const QByteArray fixture = readAll(QStringLiteral(EXCHANGE_FIXTURES "/lo_formatted.xlsx"));
        QByteArray styles = part(XlsxParts(fixture), QStringLiteral("xl/styles.xml"));
        QVERIFY(styles.contains("<cellXfs count=\"6\">") && styles.contains("</cellXfs>"));
        styles.replace("</cellXfs>", last + "</cellXfs>");
        styles.replace("<cellXfs count=\"6\">", before + "<cellXfs count=\"6\">");
        const QString file = exportInto({});
        const QByteArray bytes = XlsxWithParts(fixture, {{QStringLiteral("xl/styles.xml"), styles}});
        writeFile(file, bytes);
        const std::optional<SheetRows> old = ReadWorkbookRows(file);
        QVERIFY(old);
        const qsizetype oldRows = ExchangeDataRows(*old).size();

        exportTo(file);
        if (refusal) {
            QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({refusal}) + QLatin1Char(' ') + file});
            QCOMPARE(readAll(file), bytes);
            return;
        }
        QCOMPARE(answers_.texts().join(QLatin1Char('/')), QString());
        const std::optional<SheetRows> rows = ReadWorkbookRows(file);
        QVERIFY(rows);
        const QList<qsizetype> data = ExchangeDataRows(*rows);
        QCOMPARE(data.size(), oldRows + exported().size());
        for (const qsizetype i : data)
            QVERIFY2(FailingColumn(rows->cells(i)) == 0,
                     qPrintable(QStringLiteral("row %1 column %2").arg(rows->row(i) + 1).arg(FailingColumn(rows->cells(i)))));
    }

    // A workbook the import reads but the export cannot add to: the export
    // says why, in its own words, and leaves the workbook as it was.
    void exportSaysWhyItDoesNotAppend_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("text");
        const QByteArray book = readAll(QStringLiteral(EXCHANGE_FIXTURES "/lo_formatted.xlsx"));
        const QByteArray sheet = part(XlsxParts(book), kSheetPart);
        QVERIFY(sheet.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\""));
        {
            QString wide = QString::fromUtf8(sheet);
            wide.replace(QLatin1String("encoding=\"UTF-8\""), QLatin1String("encoding=\"UTF-16\""));
            const QByteArray utf16 = QByteArray("\xFF\xFE", 2)
                                     + QByteArray(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2);
            QTest::newRow("its sheet in UTF-16") << XlsxWithParts(book, {{kSheetPart, utf16}}) << 2621;
        }
        {
            // The import reads the rows below the last any sheet has as none.
            QByteArray many = sheet;
            many.replace("</sheetData>", QByteArray("<row/>").repeated(1048577) + "</sheetData>");
            QTest::newRow("rows without numbers past the last row a sheet has")
                << XlsxWithParts(book, {{kSheetPart, many}}) << 113;
        }
        {
            // Its data inside an alternative: the import reads no rows there.
            QByteArray deeper = sheet;
            const qsizetype from = deeper.indexOf("<sheetData>");
            const qsizetype to = deeper.indexOf("</sheetData>") + qsizetype(qstrlen("</sheetData>"));
            QVERIFY(from > 0 && to > from);
            deeper.insert(to, "</mc:Choice></mc:AlternateContent>");
            deeper.insert(from, "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
                                "<mc:Choice Requires=\"x14\">");
            QTest::newRow("its data deeper than the sheet's other parts") << XlsxWithParts(book, {{kSheetPart, deeper}}) << 2620;
        }
    }

    void exportSaysWhyItDoesNotAppend()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, text);
        const QString file = exportInto({});
        writeFile(file, bytes);
        QVERIFY(ReadWorkbookRows(file));
        exportTo(file);
        QCOMPARE(answers_.texts(), QStringList{text == 113 ? GetTaalTekst({113})
                                                           : GetTaalTekst({text}) + QLatin1Char(' ') + file});
        QCOMPARE(readAll(file), bytes);
    }

    // Texts that read as the format's escapes are escaped themselves, up to
    // the very end of the text.
    void escapeLikeTextsReadBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("at the end") << QStringLiteral("Band_x0041_");
        QTest::newRow("at the start") << QStringLiteral("_x0041_ Band");
        QTest::newRow("the whole text") << QStringLiteral("_x005F_");
        QTest::newRow("one short of an escape") << QStringLiteral("Band_x0041");
        QTest::newRow("a line break") << QStringLiteral("Twee\r\nregels");
    }

    void escapeLikeTextsReadBack()
    {
        QFETCH(QString, text);
        std::optional<XlsxAppend> book = XlsxAppend::open(readAll(QStringLiteral(EXCHANGE_FIXTURES "/inline.xlsx")));
        QVERIFY(book);
        SheetContent added;
        const int row = book->rowsEnd(65536);
        added.set(row, 0, SheetCell::ofText(text));
        added.set(row, 1, SheetCell::ofText(text));
        const QString file = exportInto({});
        writeFile(file, book->withRows(added, false));
        const std::optional<SheetRows> rows = ReadWorkbookRows(file);
        QVERIFY(rows && rows->size() > 0);
        QCOMPARE(rows->row(rows->size() - 1), row);
        QCOMPARE(rows->cells(rows->size() - 1)[0].text, text);
        QCOMPARE(rows->cells(rows->size() - 1)[1].text, text);
    }

    // Dates are written in the workbook's own date system, times of day as
    // they are: read back as the import reads them, both come back exact.
    void datesInTheWorkbooksOwnSystem_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<double>("days"); // since 1899-12-30
        QTest::addColumn<QByteArray>("serial");
        QTest::newRow("1900 system") << QStringLiteral("lo_formatted.xlsx") << 46372.0 << QByteArray("46372");
        QTest::newRow("1904 system") << QStringLiteral("lo_dates1904.xlsx") << 46372.0 << QByteArray("44910");
        QTest::newRow("1904 system, 1904-01-01") << QStringLiteral("lo_dates1904.xlsx") << 1462.0 << QByteArray("0");
        // Before its origin: LibreOffice and gnumeric show it all the same.
        QTest::newRow("1904 system, 1900-03-01") << QStringLiteral("lo_dates1904.xlsx") << 61.0 << QByteArray("-1401");
    }

    void datesInTheWorkbooksOwnSystem()
    {
        QFETCH(QString, fixture);
        QFETCH(double, days);
        QFETCH(QByteArray, serial);
        std::optional<XlsxAppend> book = XlsxAppend::open(readAll(QStringLiteral(EXCHANGE_FIXTURES "/") + fixture));
        QVERIFY(book);
        const int row = book->rowsEnd(65536);
        SheetContent added;
        added.set(row, 0, SheetCell::ofText(QStringLiteral("Lied")));
        added.set(row, 6, SheetCell::ofDateTime(0.57, QString::fromLatin1(kTimeFormat)));
        added.set(row, 9, SheetCell::ofDateTime(days, QString::fromLatin1(kDateFormat)));
        added.set(row + 1, 6, SheetCell::ofDateTime(1.005, QString::fromLatin1(kTimeFormat)));
        const QString file = exportInto({});
        const QByteArray bytes = book->withRows(added, false);
        writeFile(file, bytes);
        const QByteArray sheet = part(XlsxParts(bytes), book->sheetPart());
        const auto written = [&](const char *column, int at) {
            const QRegularExpression cell(QStringLiteral("r=\"%1%2\"[^>]*><v>([^<]*)</v>").arg(QLatin1String(column)).arg(at + 1));
            return cell.match(QString::fromUtf8(sheet)).captured(1);
        };
        QCOMPARE(written("J", row), QString::fromLatin1(serial));
        QCOMPARE(written("G", row), QStringLiteral("0.57"));
        QCOMPARE(written("G", row + 1), QStringLiteral("1.005"));

        const std::optional<SheetRows> rows = ReadWorkbookRows(file);
        QVERIFY(rows && rows->size() >= 2);
        const qsizetype last = rows->size() - 1;
        QCOMPARE(rows->row(last - 1), row);
        const auto cells = rows->cells(last - 1);
        QCOMPARE(cells[6].kind, SheetCell::DateTime);
        QCOMPARE(cells[6].number, 0.57);
        QCOMPARE(cells[9].kind, SheetCell::DateTime);
        QCOMPARE(cells[9].number, days);
        // Written as it was given, but a time of a day or more is no song's time.
        QCOMPARE(rows->cells(last)[6].kind, SheetCell::Error);
    }

    // A workbook another program has open is refused before anything is
    // written: LibreOffice would offer to save its own copy over the rows.
    void workbookOpenElsewhereIsRefused_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("LibreOffice's lock file") << QStringLiteral("lock file");
        QTest::newRow("a record lock") << QStringLiteral("fcntl");
        QTest::newRow("a whole-file lock") << QStringLiteral("flock");
    }

    void workbookOpenElsewhereIsRefused()
    {
        QFETCH(QString, how);
        const QString file = exportInto(QStringLiteral("lo_formatted.xlsx"));
        const QByteArray before = readAll(file);
        QStringList files{QStringLiteral("book.xlsx")};
        std::optional<HeldElsewhere> elsewhere(std::in_place, file, how);
        QVERIFY(elsewhere->held());
        if (!elsewhere->lockFile().isEmpty())
            files << elsewhere->lockFile();
        exportTo(file);
        elsewhere.reset();
        // A lock file is named, for the user to remove once no program has the file open.
        QString told = GetTaalTekst({kTextFileInUse}) + QLatin1Char(' ') + file;
        if (how == QLatin1String("lock file"))
            told += QLatin1Char('\n') + GetTaalTekst({kTextRemoveLockFile, kTextRemoveLockFile + 1}) + QLatin1Char('\n')
                    + folder_ + QLatin1Char('/') + files.last();
        QCOMPARE(answers_.texts(), QStringList{told});
        QCOMPARE(readAll(file), before);
        QCOMPARE(LastExportFile, QString());
        QStringList left = QDir(folder_).entryList(QDir::Files | QDir::Hidden | QDir::System);
        left.sort();
        files.sort();
        QCOMPARE(left, files);
    }

    // A target whose archive cannot be read is told so, not called a
    // workbook of another layout; nothing is written.
    void damagedWorkbookCannotBeRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray book = readAll(QStringLiteral(EXCHANGE_FIXTURES "/lo_formatted.xlsx"));
        const qsizetype end = book.lastIndexOf(QByteArray("PK\x05\x06", 4));
        QVERIFY(end > 0);
        {
            // A 64-bit end record and its locator before the 32-bit one.
            QByteArray zip64(56, '\0');
            zip64.replace(0, 4, QByteArray("PK\x06\x06", 4));
            zip64[4] = 44;
            QByteArray locator(20, '\0');
            locator.replace(0, 4, QByteArray("PK\x06\x07", 4));
            for (int i = 0; i < 4; ++i)
                locator[8 + i] = char((quint32(end) >> (8 * i)) & 0xFF);
            locator[16] = 1;
            QTest::newRow("a 64-bit archive") << QByteArray(book).insert(end, zip64 + locator);
        }
        QTest::newRow("its directory cut short") << QByteArray(book).remove(end - 20, 20);
        {
            // The workbook part's checksum no longer matches.
            QByteArray damaged = book;
            const qsizetype central = damaged.indexOf("xl/workbook.xml", damaged.indexOf(QByteArray("PK\x01\x02", 4))) - 46;
            QVERIFY(central > 0);
            damaged[central + 16] = char(damaged[central + 16] ^ 0x10);
            QTest::newRow("its workbook part damaged") << damaged;
        }
        {
            QByteArray damaged = book;
            const qsizetype central = damaged.indexOf(kSheetPart.toUtf8(), damaged.indexOf(QByteArray("PK\x01\x02", 4))) - 46;
            QVERIFY(central > 0);
            damaged[central + 16] = char(damaged[central + 16] ^ 0x10);
            QTest::newRow("its sheet damaged") << damaged;
        }
        // A package's part may not declare a document type: its declarations
        // can hide markup from a scanner that does not read them as the
        // reader does (here a sheet's data inside a comment inside it).
        const QByteArray declaration = "<!DOCTYPE worksheet [<!-- > <sheetData/> -->]>";
        const auto declared = [&](const QString &name) {
            QByteArray x = part(XlsxParts(book), name);
            x.insert(x.indexOf("?>") + 2, declaration);
            return XlsxWithParts(book, {{name, x}});
        };
        QTest::newRow("its sheet declaring a document type") << declared(kSheetPart);
        QTest::newRow("its styles declaring a document type") << declared(QStringLiteral("xl/styles.xml"));
        QTest::newRow("its workbook part declaring a document type") << declared(QStringLiteral("xl/workbook.xml"));
    }

    void damagedWorkbookCannotBeRead()
    {
        QFETCH(QByteArray, bytes);
        const QString file = exportInto({});
        writeFile(file, bytes);
        exportTo(file);
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({832}) + QLatin1Char(' ') + file});
        QCOMPARE(readAll(file), bytes);
        // The import says the same, and takes nothing.
        const QStringList before = catalogueRows();
        answers_.clear();
        QDir::setCurrent(folder_);
        ImportXls(file);
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({832}) + QLatin1Char(' ') + file});
        QCOMPARE(catalogueRows(), before);
        QCOMPARE(readAll(file), bytes);
    }

    // An export that adds nothing (nothing selected with the header there,
    // or a sheet whose rows reach the last one) leaves the workbook as it
    // is, byte for byte: it is not packed again.
    void nothingToAddLeavesTheWorkbook_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("select");
        QTest::addColumn<QStringList>("told");
        // Every part stored, as zip -0 writes them: packed again, every one
        // would change.
        const QByteArray stored = readAll(QStringLiteral(EXCHANGE_FIXTURES "/inline_stored.xlsx"));
        QTest::newRow("nothing selected") << stored << false << QStringList();
        QList<craftedzip::Entry> parts;
        for (const auto &[name, bytes] : XlsxParts(stored)) {
            QByteArray x = bytes;
            if (name == kSheetPart)
                x.replace("</sheetData>", "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"L5:L65536\"/></mergeCells>");
            parts << craftedzip::Entry{name.toUtf8(), x, quint32(x.size()), false, {}};
        }
        QTest::newRow("the sheet full") << craftedzip::zipOf(parts) << true << QStringList{GetTaalTekst({113})};
    }

    void nothingToAddLeavesTheWorkbook()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, select);
        QFETCH(QStringList, told);
        const QString file = exportInto({});
        writeFile(file, bytes);
        if (select) {
            exportTo(file);
        } else {
            w().Tab->setCurrentIndex(1);
            w().Titels->clearSelection();
            answers_.clear();
            SetExportFileChooser([file] { return file; });
            ExportSelection(0);
        }
        QCOMPARE(answers_.texts(), told);
        QCOMPARE(readAll(file), bytes);
    }

    // A workbook of a second sheet is refused for that, and says so.
    void secondSheetIsNamed()
    {
        const QString file = exportInto(QStringLiteral("lo_notes_first.xlsx"));
        const QByteArray before = readAll(file);
        exportTo(file);
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({kTextWorkbookSheets}) + QLatin1Char(' ') + file});
        QCOMPARE(readAll(file), before);
    }

    // A sheet the user protected against changes is not written past: the
    // export says so and leaves the workbook as it was.
    void protectedSheetIsRefused()
    {
        const QByteArray fixture = readAll(QStringLiteral(EXCHANGE_FIXTURES "/lo_formatted.xlsx"));
        QByteArray sheet = part(XlsxParts(fixture), kSheetPart);
        sheet.replace("</sheetData>", "</sheetData><sheetProtection sheet=\"true\" objects=\"true\" scenarios=\"true\"/>");
        const QString file = exportInto({});
        writeFile(file, XlsxWithParts(fixture, {{kSheetPart, sheet}}));
        const QByteArray before = readAll(file);
        exportTo(file);
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({kTextWorkbookExtras}) + QLatin1Char(' ')
                                               + GetTaalTekst({kTextWorkbookExtra + int(WorkbookExtra::Protection)})
                                               + QLatin1Char(' ') + GetTaalTekst({kTextWorkbookExtrasEnd})
                                               + QLatin1Char('\n') + file});
        QCOMPARE(readAll(file), before);
        QCOMPARE(LastExportFile, QString());
    }

    // A write that fails as on a full disk leaves the workbook as it was and
    // nothing beside it.
    void failedWriteLeavesTheWorkbook()
    {
        const QString file = exportInto(QStringLiteral("lo_formatted.xlsx"));
        const QByteArray before = readAll(file);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit was{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &was), 0);
        rlimit small = was;
        small.rlim_cur = rlim_t(before.size() / 2);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        exportTo(file);
        ::setrlimit(RLIMIT_FSIZE, &was);
        std::signal(SIGXFSZ, oldHandler);
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({833}) + QLatin1Char(' ') + file});
        QCOMPARE(readAll(file), before);
        QCOMPARE(QDir(folder_).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("book.xlsx")});
    }
};

QTEST_MAIN(TestXlsxAppend)
#include "tst_xlsx_append.moc"
