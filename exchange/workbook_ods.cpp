#include "exchange/workbook_reading.h"

#include "exchange/song_time.h"

#include <QDate>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <memory>

// ---- Reading .ods ---------------------------------------------------------------

namespace workbook_reading {

namespace {

// "PT01H02M03.5S" as days, "-PT01H" below zero; nullopt when it is not
// such a duration.
std::optional<double> isoDuration(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^(-?)P(?:(\\d+)D)?T(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+(?:[.,]\\d+)?)S)?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const double seconds = m.captured(2).toDouble() * 86400 + m.captured(3).toDouble() * 3600
                           + m.captured(4).toDouble() * 60 + QString(m.captured(5)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    return (m.captured(1).isEmpty() ? seconds : -seconds) / 86400.0;
}

const QString kOdsOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kOdsTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kOdsText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kOdsCalcExt = QStringLiteral("urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0");

// The whole text of a cell, read up to the cell's end: its paragraphs joined
// by line breaks, with the runs of blanks (text:s), tabs and line breaks the
// paragraphs hold; white space of the XML itself collapsed, as the format
// says; notes and drawings left out. Kept to kMaxCellText characters in all
// as it is read: a cell of many paragraphs is not gathered whole.
QString odsCellText(QXmlStreamReader &xml)
{
    QStringList paragraphs;
    QString text;
    qsizetype used = 0; // by the paragraphs before, with their line breaks
    int depth = 0;
    bool inParagraph = false;
    bool collapsed = true; // the last character was a collapsible blank, or none yet
    const auto add = [&](const QString &chunk) {
        if (used + text.size() + chunk.size() <= kMaxCellText)
            text += chunk;
    };
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (depth == 0)
                break;
            if (--depth == 0 && inParagraph) {
                if (used + text.size() + (paragraphs.isEmpty() ? 0 : 1) <= kMaxCellText) {
                    used += text.size() + (paragraphs.isEmpty() ? 0 : 1);
                    paragraphs << text;
                }
                text.clear();
                inParagraph = false;
            }
        } else if (token == QXmlStreamReader::StartElement) {
            const bool textElement = xml.namespaceUri() == kOdsText;
            if (depth == 0) {
                if (textElement && (xml.name() == QLatin1String("p") || xml.name() == QLatin1String("h"))) {
                    inParagraph = true;
                    collapsed = true;
                    ++depth;
                } else {
                    xml.skipCurrentElement(); // notes, drawings
                }
            } else if (textElement && xml.name() == QLatin1String("s")) {
                const int count = qBound(1, xml.attributes().value(kOdsText, QLatin1String("c")).toInt(), int(kMaxCellText));
                // Made only when they fit: a cell of millions of such runs
                // costs their reading, not their blanks.
                if (used + text.size() + count <= kMaxCellText)
                    text += QString(count, QLatin1Char(' '));
                collapsed = false;
                xml.skipCurrentElement();
            } else if (textElement && (xml.name() == QLatin1String("tab") || xml.name() == QLatin1String("line-break"))) {
                add(xml.name() == QLatin1String("tab") ? QStringLiteral("\t") : QStringLiteral("\n"));
                collapsed = false;
                xml.skipCurrentElement();
            } else if (textElement && xml.name() != QLatin1String("note") && xml.name() != QLatin1String("ruby-text")) {
                ++depth; // a span, a link: its text is the paragraph's
            } else {
                xml.skipCurrentElement(); // notes, frames
            }
        } else if (token == QXmlStreamReader::Characters && inParagraph) {
            QString chunk;
            for (const QChar c : xml.text()) {
                const bool blank = c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
                                   || c == QLatin1Char('\r');
                if (blank && collapsed)
                    continue;
                chunk += blank ? QLatin1Char(' ') : c;
                collapsed = blank;
            }
            add(chunk);
        }
    }
    return paragraphs.join(QLatin1Char('\n'));
}

} // namespace

// "2005-12-31" or "2005-12-31T10:20:30.5" as days since 1899-12-30.
std::optional<double> isoDate(QStringView text)
{
    const QDate date = QDate::fromString(text.left(10).toString(), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    double days = double(QDate(1899, 12, 30).daysTo(date));
    if (text.size() > 11 && text.at(10) == QLatin1Char('T')) {
        const QStringList hms = text.mid(11).toString().split(QLatin1Char(':'));
        if (hms.size() == 3)
            days += (hms[0].toInt() * 3600.0 + hms[1].toInt() * 60.0 + hms[2].toDouble()) / 86400.0;
    }
    return days;
}

namespace {

// The texts spreadsheets show for their error values.
bool isErrorText(QStringView text)
{
    static const char *const kErrors[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "#UNKNOWN!"};
    for (const char *e : kErrors)
        if (text == QLatin1String(e))
            return true;
    return false;
}

// A cell of an OpenDocument table as the program that saved it shows it:
// a formula's cached result, a text whole. The reader stands after the
// cell's start and is left after its end.
SheetCell odsCell(QXmlStreamReader &xml, const QXmlStreamAttributes &attrs)
{
    const QStringView type = attrs.value(kOdsOffice, QLatin1String("value-type"));
    SheetCell c;
    // LibreOffice saves an error value as an empty text beside its own mark.
    if (attrs.value(kOdsCalcExt, QLatin1String("value-type")) == QLatin1String("error")) {
        xml.skipCurrentElement();
        return SheetCell{SheetCell::Error, {}, 0, {}};
    }
    if (type == QLatin1String("float") || type == QLatin1String("percentage") || type == QLatin1String("currency")) {
        bool ok = false;
        c.number = attrs.value(kOdsOffice, QLatin1String("value")).toDouble(&ok);
        c.kind = ok ? SheetCell::Number : SheetCell::Empty;
    } else if (type == QLatin1String("date")) {
        // A date whose value names none (gnumeric writes one it cannot show
        // as an empty value) is refused, not read as an empty cell.
        if (const auto days = isoDate(attrs.value(kOdsOffice, QLatin1String("date-value"))))
            c = SheetCell::ofDateTime(*days, QString::fromLatin1(kDateFormat));
        else
            c = SheetCell{SheetCell::Error, {}, 0, {}};
    } else if (type == QLatin1String("time")) {
        // A duration that is no song's time (a day or more, below zero), or
        // none at all, is refused, not stored as some other time or none.
        const auto days = isoDuration(attrs.value(kOdsOffice, QLatin1String("time-value")).toString());
        c = days && IsSongTime(*days) ? SheetCell::ofDateTime(*days, QString::fromLatin1(kTimeFormat))
                                      : SheetCell{SheetCell::Error, {}, 0, {}};
    } else if (type == QLatin1String("boolean")) {
        c.kind = SheetCell::Boolean;
        c.number = attrs.value(kOdsOffice, QLatin1String("boolean-value")) == QLatin1String("true") ? 1 : 0;
    }
    // gnumeric saves an error value as a formula whose result is the error's
    // text, with no mark of LibreOffice's; a text that a formula gives in
    // LibreOffice carries its kind in that mark.
    if (type == QLatin1String("string") && attrs.hasAttribute(kOdsTable, QLatin1String("formula"))
        && !attrs.hasAttribute(kOdsCalcExt, QLatin1String("value-type"))
        && isErrorText(attrs.value(kOdsOffice, QLatin1String("string-value")))) {
        xml.skipCurrentElement();
        return SheetCell{SheetCell::Error, {}, 0, {}};
    }
    if (attrs.hasAttribute(kOdsOffice, QLatin1String("string-value")) && (type == QLatin1String("string") || type.isEmpty())) {
        xml.skipCurrentElement();
        return SheetCell::ofText(attrs.value(kOdsOffice, QLatin1String("string-value")).toString().left(kMaxCellText));
    }
    const QString text = odsCellText(xml);
    // A text cell, or one that holds text without saying what it holds.
    if (type == QLatin1String("string") || (type.isEmpty() && !text.isEmpty()))
        return SheetCell::ofText(text);
    return c;
}

} // namespace

// The first table of an OpenDocument spreadsheet (content.xml). Repeated
// rows and cells are spread out only within the exchange's columns and rows;
// beyond them the first of a run stands for the rest.
std::optional<SheetFacts> readOds(const ZipArchive &zip, CellFilter &out)
{
    const std::unique_ptr<QIODevice> part = zip.openXml("content.xml");
    if (!part)
        return std::nullopt;
    QXmlStreamReader xml(part.get());
    SheetFacts facts;
    int row = 0;
    std::vector<std::pair<int, SheetCell>> rowCells;
    int tableDepth = 0; // inside the first table: the depth below it
    while (!xml.atEnd() && !out.stopped()) {
        const auto token = xml.readNext();
        tick();
        if (token == QXmlStreamReader::StartElement) {
            const bool table = xml.namespaceUri() == kOdsTable;
            if (table && xml.name() == QLatin1String("table")) {
                if (++facts.sheetCount == 1) {
                    facts.sheetName = xml.attributes().value(kOdsTable, QLatin1String("name")).toString();
                    tableDepth = 1;
                } else {
                    xml.skipCurrentElement();
                }
                continue;
            }
            if (tableDepth == 0)
                continue;
            if (table && xml.name() == QLatin1String("table-row")) {
                const QXmlStreamAttributes attrs = xml.attributes();
                const int repeat = qBound(1, attrs.value(kOdsTable, QLatin1String("number-rows-repeated")).toInt(), kMaxRows);
                rowCells.clear();
                int col = 0;
                while (xml.readNextStartElement()) {
                    const QXmlStreamAttributes cellAttrs = xml.attributes();
                    const bool cell = xml.namespaceUri() == kOdsTable
                                      && (xml.name() == QLatin1String("table-cell")
                                          || xml.name() == QLatin1String("covered-table-cell"));
                    if (!cell) {
                        xml.skipCurrentElement();
                        continue;
                    }
                    if (cellAttrs.hasAttribute(kOdsTable, QLatin1String("formula")))
                        facts.hasFormula = true;
                    const int span = qBound(1, cellAttrs.value(kOdsTable, QLatin1String("number-columns-repeated")).toInt(), kMaxColumns);
                    // Only the first cell beyond the exchange's columns is looked at.
                    if (col > CellFilter::kExchangeColumns) {
                        xml.skipCurrentElement();
                    } else {
                        const SheetCell c = odsCell(xml, cellAttrs);
                        if (c.kind != SheetCell::Empty)
                            for (int k = 0; k < span && col + k < kMaxColumns && (k == 0 || col + k < 10); ++k)
                                rowCells.emplace_back(col + k, c);
                    }
                    col = int(qMin<qint64>(qint64(col) + span, kMaxColumns));
                }
                for (int r = 0; r < repeat && row + r < kMaxRows && (r == 0 || row + r <= kExchangeRowsRead); ++r)
                    for (const auto &[col, c] : rowCells)
                        out.cell(row + r, col, c);
                row = int(qMin<qint64>(qint64(row) + repeat, kMaxRows));
                continue;
            }
            if (table && xml.name() == QLatin1String("table-column"))
                xml.skipCurrentElement();
            else
                ++tableDepth; // header rows, row groups
        } else if (token == QXmlStreamReader::EndElement && tableDepth > 0) {
            --tableDepth;
        } else if (token == QXmlStreamReader::EndElement && xml.namespaceUri() == kOdsOffice
                   && xml.name() == QLatin1String("document-content")) {
            break; // what the unzipping leaves after the document is not read
        }
    }
    if (xml.hasError() || facts.sheetCount == 0 || (!out.stopped() && !ZipArchive::readToEnd(*part)))
        return std::nullopt;
    return facts;
}

} // namespace workbook_reading
