#include "exchange/workbook.h"

#include "exchange/xls_reader/xls_cells.h"
#include "exchange/zip_archive.h"
#include "platform/db/dao_types.h"
#include "platform/files/user_file.h"
#include "platform/process/reader_program.h"

#include <QBuffer>
#include <QFileInfo>
#include <QDate>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

// ---- The sheet model ----------------------------------------------------------

const SheetCell &SheetContent::cell(int row, int column) const
{
    static const SheetCell empty;
    const auto it = cells.find({row, column});
    return it == cells.end() ? empty : it->second;
}

void SheetContent::set(int row, int column, const SheetCell &c)
{
    if (c.kind == SheetCell::Empty)
        cells.erase({row, column});
    else
        cells[{row, column}] = c;
}

int SheetContent::lastRow() const { return cells.empty() ? -1 : cells.rbegin()->first.first; }

int SheetContent::lastColumn() const
{
    int last = -1;
    for (const auto &[at, c] : cells)
        last = qMax(last, at.second);
    return last;
}

// ---- Rows held packed ----------------------------------------------------------------
// A cell is its column byte, its kind byte and its value: a whole number as
// a variable-length integer, another number as its 8 bytes, a text as its
// length (variable) and UTF-8. Rows live in chunks of about a megabyte, a
// row never split between two.

namespace {

constexpr qsizetype kRowChunk = 1 << 20;
enum PackedKind : uchar { PackedWhole = 0x80 }; // or'ed into the kind of a whole number

void putVarint(QByteArray &out, quint64 v)
{
    while (v >= 0x80) {
        out.append(char(v | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

quint64 getVarint(const char *&p)
{
    quint64 v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        const uchar b = uchar(*p++);
        v |= quint64(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
    }
    return v;
}

} // namespace

void SheetRows::add(int row, int column, const SheetCell &c)
{
    if (c.kind == SheetCell::Empty || column < 0 || column > 10)
        return;
    QByteArray record;
    record.append(char(column));
    const bool whole = c.kind != SheetCell::Text && c.kind != SheetCell::Error && std::isfinite(c.number)
                       && c.number == std::floor(c.number) && std::abs(c.number) < 1e15
                       && !(c.number == 0 && std::signbit(c.number));
    record.append(char(uchar(c.kind) | (whole ? PackedWhole : 0)));
    if (c.kind == SheetCell::Text) {
        const QByteArray text = c.text.toUtf8();
        putVarint(record, quint64(text.size()));
        record.append(text);
    } else if (whole) {
        const qint64 v = qint64(c.number);
        putVarint(record, quint64(v < 0 ? ((-v) << 1) - 1 : v << 1));
    } else if (c.kind != SheetCell::Error) {
        record.append(reinterpret_cast<const char *>(&c.number), sizeof c.number);
    }
    const bool sameRow = !rows_.empty() && rows_.back().row == row;
    if (!rows_.empty() && row < rows_.back().row)
        sorted_ = false;
    if (chunks_.empty() || chunks_.back().size() + record.size() > kRowChunk) {
        QByteArray chunk;
        chunk.reserve(qMax(kRowChunk, record.size()));
        if (sameRow) { // the row moves whole into the new chunk
            Row &r = rows_.back();
            chunk.append(chunks_[r.chunk].constData() + r.from, qsizetype(r.to - r.from));
            chunks_[r.chunk].truncate(r.from);
            r = {row, quint32(chunks_.size()), 0, quint32(chunk.size())};
        }
        chunks_.push_back(chunk);
    }
    QByteArray &chunk = chunks_.back();
    if (!sameRow || rows_.back().chunk != quint32(chunks_.size() - 1))
        rows_.push_back({row, quint32(chunks_.size() - 1), quint32(chunk.size()), quint32(chunk.size())});
    chunk.append(record);
    rows_.back().to = quint32(chunk.size());
}

void SheetRows::each(const Row &r, const std::function<void(int, const SheetCell &)> &take) const
{
    const char *p = chunks_[r.chunk].constData() + r.from;
    const char *end = chunks_[r.chunk].constData() + r.to;
    while (p < end) {
        const int column = uchar(*p++);
        const uchar kind = uchar(*p++);
        SheetCell c;
        c.kind = SheetCell::Kind(kind & ~PackedWhole);
        if (c.kind == SheetCell::Text) {
            const qsizetype n = qsizetype(getVarint(p));
            c.text = QString::fromUtf8(p, n);
            p += n;
        } else if (kind & PackedWhole) {
            const quint64 z = getVarint(p);
            c.number = double((z & 1) ? -qint64((z + 1) >> 1) : qint64(z >> 1));
        } else if (c.kind != SheetCell::Error) {
            std::memcpy(&c.number, p, sizeof c.number);
            p += sizeof c.number;
        }
        take(column, c);
    }
}

RowCells SheetRows::cells(qsizetype i) const
{
    RowCells out;
    each(rows_[size_t(i)], [&out](int column, const SheetCell &c) {
        if (column < 10)
            out[size_t(column)] = c;
    });
    return out;
}

bool SheetRows::wider(qsizetype i) const
{
    bool found = false;
    each(rows_[size_t(i)], [&found](int column, const SheetCell &) { found = found || column >= 10; });
    return found;
}

void SheetRows::finish()
{
    if (sorted_)
        return;
    std::stable_sort(rows_.begin(), rows_.end(), [](const Row &a, const Row &b) { return a.row < b.row; });
    // A row given in several places is gathered into one, its later cells winning.
    std::vector<Row> parts;
    parts.swap(rows_);
    sorted_ = true;
    for (size_t i = 0; i < parts.size();) {
        size_t j = i + 1;
        while (j < parts.size() && parts[j].row == parts[i].row)
            ++j;
        if (j == i + 1) {
            rows_.push_back(parts[i]);
        } else {
            std::map<int, SheetCell> joined;
            for (size_t k = i; k < j; ++k)
                each(parts[k], [&joined](int column, const SheetCell &c) { joined[column] = c; });
            for (const auto &[column, c] : joined)
                add(parts[i].row, column, c);
        }
        i = j;
    }
    std::stable_sort(rows_.begin(), rows_.end(), [](const Row &a, const Row &b) { return a.row < b.row; });
}

qint64 SheetRows::bytes() const
{
    return qint64(chunks_.size()) * kRowChunk + qint64(rows_.capacity() * sizeof(Row));
}

bool IsDateTimeFormat(const QString &code, int builtinId)
{
    if (code.isEmpty())
        return (builtinId >= 14 && builtinId <= 22) || (builtinId >= 45 && builtinId <= 47);
    QString bare;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
            continue;
        }
        bare += c;
    }
    bare.remove(QRegularExpression(QStringLiteral("\\[[^\\]]*\\]")));
    // The first section decides, as it does for positive values.
    bare = bare.section(QLatin1Char(';'), 0, 0).toLower();
    for (const QChar c : bare)
        if (c == QLatin1Char('d') || c == QLatin1Char('m') || c == QLatin1Char('y') || c == QLatin1Char('h')
            || c == QLatin1Char('s'))
            return true;
    return false;
}

bool FormatShowsDate(const QString &code, int builtinId)
{
    if (code.isEmpty())
        return (builtinId >= 14 && builtinId <= 17) || builtinId == 22;
    QString bare = code.toLower();
    bare.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"|\\[[^\\]]*\\]")));
    return bare.contains(QLatin1Char('d')) || bare.contains(QLatin1Char('y'));
}

double DaysFromSerial1900(double serial) { return serial < 61 ? serial + 1 : serial; }

double Serial1900FromDays(double days) { return days < 61 ? days - 1 : days; }

// ---- Reading .xlsx and .ods ------------------------------------------------------

namespace {

void (*readingTick)() = nullptr;

// Tells whoever waits for the reading that it goes on.
void tick()
{
    if (readingTick)
        readingTick();
}

// OOXML writes a character XML cannot hold as _xHHHH_ (a carriage return
// as _x000D_), and the "_" of a text that would read as such an escape as
// _x005F_. Read left to right, _x005F_x0041_ is the text "_x0041_".
bool ooxmlEscapeAt(const QString &text, qsizetype i)
{
    const auto isHex = [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
               || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    };
    return text.at(i) == QLatin1Char('_') && i + 6 < text.size() && text.at(i + 1) == QLatin1Char('x')
           && text.at(i + 6) == QLatin1Char('_') && std::all_of(text.begin() + i + 2, text.begin() + i + 6, isHex);
}

QString decodeOoxmlEscapes(const QString &text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (ooxmlEscapeAt(text, i)) {
            out += QChar(text.mid(i + 2, 4).toUShort(nullptr, 16));
            i += 6;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

// The largest sheets any writer makes.
constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;
// "PT01H02M03.5S" as days; nullopt when it is not such a duration.
std::optional<double> isoDuration(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^-?P(?:(\\d+)D)?T(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+(?:[.,]\\d+)?)S)?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const double seconds = m.captured(1).toDouble() * 86400 + m.captured(2).toDouble() * 3600
                           + m.captured(3).toDouble() * 60 + QString(m.captured(4)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    return seconds / 86400.0;
}

constexpr int kExchangeRowsRead = 65536;
// Far beyond any title; a crafted run of blanks stops here.
constexpr qsizetype kMaxCellText = 32767;

const QString kOdsOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kOdsTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kOdsText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kOdsCalcExt = QStringLiteral("urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0");

// The whole text of a cell, read up to the cell's end: its paragraphs joined
// by line breaks, with the runs of blanks (text:s), tabs and line breaks the
// paragraphs hold; white space of the XML itself collapsed, as the format
// says; notes and drawings left out.
QString odsCellText(QXmlStreamReader &xml)
{
    QStringList paragraphs;
    QString text;
    int depth = 0;
    bool inParagraph = false;
    bool collapsed = true; // the last character was a collapsible blank, or none yet
    const auto add = [&](const QString &chunk) {
        if (text.size() + chunk.size() <= kMaxCellText)
            text += chunk;
    };
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (depth == 0)
                break;
            if (--depth == 0 && inParagraph) {
                paragraphs << text;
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
                add(QString(count, QLatin1Char(' ')));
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
        if (const auto days = isoDate(attrs.value(kOdsOffice, QLatin1String("date-value"))))
            c = SheetCell::ofDateTime(*days, QString::fromLatin1(kDateFormat));
    } else if (type == QLatin1String("time")) {
        if (const auto days = isoDuration(attrs.value(kOdsOffice, QLatin1String("time-value")).toString()))
            c = SheetCell::ofDateTime(*days, QString::fromLatin1(kTimeFormat));
    } else if (type == QLatin1String("boolean")) {
        c.kind = SheetCell::Boolean;
        c.number = attrs.value(kOdsOffice, QLatin1String("boolean-value")) == QLatin1String("true") ? 1 : 0;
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

// A serial of the workbook's date system as days since 1899-12-30: the 1900
// system's dates by its count, the 1904 system's and times of day as they
// stand from the origin.
double daysOf(double serial, double originShift, bool showsDate)
{
    if (originShift == 0 && showsDate)
        return DaysFromSerial1900(serial);
    return serial + originShift;
}

// The cells a reading gives: those of columns A to J, the only ones the
// exchange row uses; of the cells beyond J only the first of each row, as
// column K and without its text, so that a row or a sheet still shows that
// it holds more. Whatever else a sheet holds costs nothing.
class CellFilter {
public:
    using Take = std::function<void(int row, int column, const SheetCell &cell)>;
    explicit CellFilter(Take take) : take_(std::move(take)) {}
    void cell(int row, int column, SheetCell c)
    {
        tick();
        if (c.kind == SheetCell::Empty || row < 0 || row >= kMaxRows || column < 0)
            return;
        if (column < kExchangeColumns) {
            take_(row, column, c);
        } else if (row != lastWide_) {
            lastWide_ = row;
            c.text.clear();
            c.numberFormat.clear();
            take_(row, kExchangeColumns, c);
        }
    }
    static constexpr int kExchangeColumns = 10;
    // Once the taker has seen enough (a sheet beyond the limit), the reading
    // ends: the rest of the sheet is not read.
    void stop() { stopped_ = true; }
    bool stopped() const { return stopped_; }

private:
    Take take_;
    int lastWide_ = -1;
    bool stopped_ = false;
};

struct SheetFacts {
    int sheetCount = 0;
    bool hasFormula = false;
    QString sheetName;
};

// ---- OpenDocument -------------------------------------------------------------------

// The first table of an OpenDocument spreadsheet (content.xml). Repeated
// rows and cells are spread out only within the exchange's columns and rows;
// beyond them the first of a run stands for the rest.
std::optional<SheetFacts> readOds(const ZipArchive &zip, CellFilter &out)
{
    const std::unique_ptr<QIODevice> part = zip.open("content.xml");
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
    if (xml.hasError() || facts.sheetCount == 0)
        return std::nullopt;
    return facts;
}

// ---- Office Open XML --------------------------------------------------------------------

// The most the shared texts of a workbook may take while its sheet is read
// (UTF-8, and a few bytes for each).
constexpr qint64 kMaxSharedTextBytes = qint64(160) << 20;

// Column letters and row digits of "B12" as 0-based column and row; -1 for
// a part that is missing or out of range.
std::pair<int, int> cellAddress(QStringView ref)
{
    int col = 0, row = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref.at(i) >= QLatin1Char('A') && ref.at(i) <= QLatin1Char('Z'); ++i)
        if ((col = col * 26 + (ref.at(i).unicode() - 'A' + 1)) > kMaxColumns)
            return {-1, -1};
    const qsizetype letters = i;
    for (; i < ref.size() && ref.at(i) >= QLatin1Char('0') && ref.at(i) <= QLatin1Char('9'); ++i)
        if ((row = row * 10 + (ref.at(i).unicode() - '0')) > kMaxRows)
            return {-1, -1};
    if (i != ref.size() || i == letters)
        return {letters > 0 ? col - 1 : -1, -1};
    return {letters > 0 ? col - 1 : -1, row - 1};
}

// The text of the element the reader stands at: its <t> elements, those of
// phonetic runs left out, up to kMaxCellText characters. Left at its end.
QString runText(QXmlStreamReader &xml)
{
    QString text;
    int depth = 1;
    int inT = 0;
    int phonetic = 0;
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                inT = depth;
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            if (depth == inT)
                inT = 0;
            --depth;
        } else if (token == QXmlStreamReader::Characters && inT > 0 && text.size() < kMaxCellText) {
            text += xml.text().left(kMaxCellText - text.size());
        }
    }
    return decodeOoxmlEscapes(text);
}

class XlsxBook {
public:
    explicit XlsxBook(const QString &path) : zip_(ZipArchive::ofFile(path)) {}
    bool tooMuchText = false;

    // The workbook's parts but its sheet: which sheet, the date system, the
    // number formats and the shared texts.
    bool open()
    {
        if (!zip_)
            return false;
        QString relId;
        {
            const auto part = zip_->open("xl/workbook.xml");
            if (!part)
                return false;
            QXmlStreamReader xml(part.get());
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement)
                    continue;
                const auto attrs = xml.attributes();
                if (xml.name() == QLatin1String("workbookPr")) {
                    const QStringView v = attrs.value(QLatin1String("date1904"));
                    if (v == QLatin1String("1") || v == QLatin1String("true"))
                        originShift_ = 1462;
                } else if (xml.name() == QLatin1String("sheet")) {
                    if (++facts_.sheetCount == 1) {
                        facts_.sheetName = attrs.value(QLatin1String("name")).toString();
                        for (const QXmlStreamAttribute &a : attrs)
                            if (a.name() == QLatin1String("id"))
                                relId = a.value().toString();
                    }
                }
            }
            if (xml.hasError())
                return false;
        }
        QString stringsPart = QStringLiteral("xl/sharedStrings.xml");
        QString stylesPart = QStringLiteral("xl/styles.xml");
        const auto rels = optionalPart("xl/_rels/workbook.xml.rels");
        if (!rels)
            return false;
        if (*rels) {
            QXmlStreamReader xml(rels->get());
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Relationship"))
                    continue;
                const auto attrs = xml.attributes();
                const QString target = attrs.value(QLatin1String("Target")).toString();
                const QString name = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
                const QStringView type = attrs.value(QLatin1String("Type"));
                if (attrs.value(QLatin1String("Id")) == relId && !relId.isEmpty())
                    sheetPart_ = name;
                else if (type.endsWith(QLatin1String("/sharedStrings")))
                    stringsPart = name;
                else if (type.endsWith(QLatin1String("/styles")))
                    stylesPart = name;
            }
        }
        return readStyles(stylesPart) && readStrings(stringsPart);
    }

    // The first sheet's cells; nullopt when it cannot be read. A workbook
    // that names no sheet part reads as an empty sheet; one whose part is
    // missing cannot be read.
    std::optional<SheetFacts> readSheet(CellFilter &out)
    {
        SheetFacts facts = facts_;
        if (sheetPart_.isEmpty())
            return facts;
        const auto part = zip_->open(sheetPart_.toUtf8());
        if (!part)
            return std::nullopt;
        QXmlStreamReader xml(part.get());
        std::map<int, int> columnStyles; // columns A to J with a style of their own
        int row = -1, col = -1;
        while (!xml.atEnd() && !out.stopped()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("worksheet"))
                break; // what the unzipping leaves after the document is not read
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = xml.name();
            if (name == QLatin1String("col")) {
                const auto attrs = xml.attributes();
                bool styled = false;
                const int style = attrs.value(QLatin1String("style")).toInt(&styled);
                const int last = qBound(1, attrs.value(QLatin1String("max")).toInt(), kMaxColumns);
                if (styled && style > 0)
                    for (int c = qBound(1, attrs.value(QLatin1String("min")).toInt(), last); c <= qMin(last, 10); ++c)
                        columnStyles[c - 1] = style;
            } else if (name == QLatin1String("row")) {
                bool given = false;
                const int r = xml.attributes().value(QLatin1String("r")).toInt(&given);
                row = given ? r - 1 : row + 1;
                col = -1;
            } else if (name == QLatin1String("c")) {
                const auto attrs = xml.attributes();
                const QStringView ref = attrs.value(QLatin1String("r"));
                if (ref.isEmpty()) {
                    ++col;
                } else {
                    const auto [c, r] = cellAddress(ref);
                    col = c;
                    if (r >= 0)
                        row = r;
                }
                if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns) {
                    xml.skipCurrentElement();
                    continue;
                }
                if (col > CellFilter::kExchangeColumns) {
                    // Only whether the row holds more is wanted.
                    const SheetCell c = cell(xml, attrs, col, facts, columnStyles, false);
                    out.cell(row, col, c);
                    continue;
                }
                out.cell(row, col, cell(xml, attrs, col, facts, columnStyles, true));
            }
        }
        if (xml.hasError())
            return std::nullopt;
        return facts;
    }

private:
    // A part a workbook may go without: a null device when it has none,
    // nullopt when it has one that cannot be unpacked.
    std::optional<std::unique_ptr<QIODevice>> optionalPart(QByteArrayView name) const
    {
        if (!zip_->entry(name))
            return std::unique_ptr<QIODevice>();
        std::unique_ptr<QIODevice> part = zip_->open(name);
        if (!part)
            return std::nullopt;
        return part;
    }

    bool readStyles(const QString &name)
    {
        const auto part = optionalPart(name.toUtf8());
        if (!part || !*part)
            return bool(part);
        QXmlStreamReader xml(part->get());
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs"))
                inCellXfs = false;
            if (token != QXmlStreamReader::StartElement)
                continue;
            const auto attrs = xml.attributes();
            if (xml.name() == QLatin1String("numFmt"))
                formats_[attrs.value(QLatin1String("numFmtId")).toInt()] = attrs.value(QLatin1String("formatCode")).toString();
            else if (xml.name() == QLatin1String("cellXfs"))
                inCellXfs = true;
            else if (inCellXfs && xml.name() == QLatin1String("xf") && xfFormat_.size() < size_t(kMaxRows))
                xfFormat_.push_back(attrs.value(QLatin1String("numFmtId")).toInt());
        }
        return !xml.hasError();
    }

    bool readStrings(const QString &name)
    {
        const auto part = optionalPart(name.toUtf8());
        if (!part || !*part)
            return bool(part);
        QXmlStreamReader xml(part->get());
        while (!xml.atEnd()) {
            tick();
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("si"))
                continue;
            const QByteArray text = runText(xml).toUtf8();
            strings_.append(text);
            ends_.push_back(quint64(strings_.size()));
            if (qint64(strings_.size()) + qint64(ends_.size()) * 8 > kMaxSharedTextBytes) {
                tooMuchText = true;
                return false;
            }
        }
        return !xml.hasError();
    }

    QString sharedText(qulonglong index) const
    {
        if (index >= ends_.size())
            return {};
        const quint64 from = index == 0 ? 0 : ends_[index - 1];
        return QString::fromUtf8(strings_.constData() + from, qsizetype(ends_[index] - from));
    }

    struct Format {
        QString code;
        bool dateTime = false;
        bool showsDate = false;
        bool known = false;
    };
    // A cell format's code and what it shows, worked out once for all its cells.
    const Format &format(int xf)
    {
        static const Format none;
        if (xf < 0 || size_t(xf) >= xfFormat_.size())
            return none;
        if (formatCache_.size() != xfFormat_.size())
            formatCache_.resize(xfFormat_.size());
        Format &f = formatCache_[size_t(xf)];
        if (!f.known) {
            const auto [code, id] = formatOf(xf);
            f.code = code;
            f.dateTime = IsDateTimeFormat(code, id);
            f.showsDate = f.dateTime && FormatShowsDate(code, id);
            f.known = true;
        }
        return f;
    }

    // The format code and built-in id of a cell format.
    std::pair<QString, int> formatOf(int xf) const
    {
        if (xf < 0 || size_t(xf) >= xfFormat_.size())
            return {{}, -1};
        const int id = xfFormat_[size_t(xf)];
        const auto it = formats_.find(id);
        return {it == formats_.end() ? QString() : it->second, id};
    }

    // The cell the reader stands at, as the program that saved it showed
    // it; left at its end. Texts are left out unless wanted.
    SheetCell cell(QXmlStreamReader &xml, const QXmlStreamAttributes &attrs, int col, SheetFacts &facts,
                   const std::map<int, int> &columnStyles, bool wanted)
    {
        const QStringView type = attrs.value(QLatin1String("t"));
        bool styled = false;
        int style = attrs.value(QLatin1String("s")).toInt(&styled);
        QString value;
        QString inlined;
        bool hasValue = false;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("f")) {
                facts.hasFormula = true;
                xml.skipCurrentElement();
            } else if (xml.name() == QLatin1String("v")) {
                value = xml.readElementText().left(kMaxCellText);
                hasValue = true;
            } else if (xml.name() == QLatin1String("is")) {
                inlined = runText(xml);
                hasValue = true;
            } else {
                xml.skipCurrentElement();
            }
        }
        SheetCell c;
        if (!hasValue)
            return c; // a formula without its result, or a cell of a style only
        if (type == QLatin1String("s")) {
            c.kind = SheetCell::Text;
            bool number = false;
            const qulonglong index = value.trimmed().toULongLong(&number);
            if (wanted && number)
                c.text = sharedText(index);
        } else if (type == QLatin1String("str") || type == QLatin1String("inlineStr")) {
            c.kind = SheetCell::Text;
            if (wanted)
                c.text = type == QLatin1String("str") ? value : inlined;
        } else if (type == QLatin1String("b")) {
            c.kind = SheetCell::Boolean;
            c.number = value.trimmed() == QLatin1String("1") ? 1 : 0;
        } else if (type == QLatin1String("e")) {
            c.kind = SheetCell::Error;
        } else if (type == QLatin1String("d")) {
            if (const auto days = isoDate(QStringView(value).trimmed()))
                c = SheetCell::ofDateTime(*days, QString::fromLatin1(kDateFormat));
        } else {
            bool number = false;
            const double v = value.trimmed().toDouble(&number);
            if (!number)
                return c;
            // gnumeric leaves out the style of a cell that takes its column's.
            if (!styled)
                if (const auto it = columnStyles.find(col); it != columnStyles.end())
                    style = it->second;
            c.kind = SheetCell::Number;
            c.number = v;
            if (styled || style > 0) {
                const Format &f = format(style);
                if (f.dateTime) {
                    c.kind = SheetCell::DateTime;
                    c.number = daysOf(v, originShift_, f.showsDate);
                }
                c.numberFormat = f.code;
            }
        }
        return c;
    }

    std::optional<ZipArchive> zip_;
    SheetFacts facts_;
    QString sheetPart_;
    double originShift_ = 0;
    std::map<int, QString> formats_;
    std::vector<int> xfFormat_;
    std::vector<Format> formatCache_;
    QByteArray strings_;         // the shared texts one after another, UTF-8
    std::vector<quint64> ends_;  // where each ends
};

// Reads the first sheet of an .xlsx or .ods file into out. The reading can be
// done again (read's second call reads the sheet anew).
class BookReader {
public:
    BookReader(const QString &path, WorkbookFormat format) : path_(path), format_(format)
    {
        if (format_ == WorkbookFormat::Xlsx) {
            xlsx_ = std::make_unique<XlsxBook>(path);
            opened_ = xlsx_->open();
        } else {
            zip_ = ZipArchive::ofFile(path);
            opened_ = bool(zip_);
        }
    }
    bool tooMuchText() const { return xlsx_ && xlsx_->tooMuchText; }
    std::optional<SheetFacts> read(CellFilter &out)
    {
        if (!opened_)
            return std::nullopt;
        try {
            return xlsx_ ? xlsx_->readSheet(out) : readOds(*zip_, out);
        } catch (const std::exception &e) {
            qWarning("workbook %s: %s", qPrintable(path_), e.what());
            return std::nullopt;
        }
    }

private:
    QString path_;
    WorkbookFormat format_;
    std::unique_ptr<XlsxBook> xlsx_;
    std::optional<ZipArchive> zip_;
    bool opened_ = false;
};

} // namespace

WorkbookFormat DetectWorkbookFormat(const QString &path)
{
    QFile file;
    if (platform::openUserFile(file, path) != platform::UserFileState::Regular)
        return WorkbookFormat::Unknown;
    const QByteArray head = file.read(8);
    if (head.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        return WorkbookFormat::Xls;
    if (!head.startsWith("PK\x03\x04"))
        return WorkbookFormat::Unknown;
    file.close();
    const std::optional<ZipArchive> zip = ZipArchive::ofFile(path);
    if (!zip)
        return WorkbookFormat::Unknown;
    if (const ZipArchive::Entry *mimetype = zip->entry("mimetype")) {
        const std::unique_ptr<QIODevice> part = zip->open(*mimetype);
        if (!part)
            return WorkbookFormat::Unknown;
        if (part->read(64).startsWith("application/vnd.oasis.opendocument.spreadsheet"))
            return WorkbookFormat::Ods;
    }
    if (const ZipArchive::Entry *workbook = zip->entry("xl/workbook.xml"); workbook && zip->unpacksWhole(*workbook))
        return WorkbookFormat::Xlsx;
    return WorkbookFormat::Unknown;
}

namespace {

// The little-endian fields of a reader program's output; each read is checked
// with have() first.
struct OutputReader {
    QByteArrayView bytes;
    qsizetype at = 0;

    bool have(qsizetype n) const { return n >= 0 && n <= bytes.size() - at; }
    uchar byte() { return uchar(bytes[at++]); }
    quint32 u32()
    {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v |= quint32(uchar(bytes[at + i])) << (8 * i);
        at += 4;
        return v;
    }
    double number()
    {
        const quint64 low = u32();
        const quint64 bits = low | quint64(u32()) << 32;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // Nullopt when the text runs past the end.
    std::optional<QString> text()
    {
        if (!have(4))
            return std::nullopt;
        const quint32 n = u32();
        if (!have(qsizetype(n)))
            return std::nullopt;
        const QString t = QString::fromUtf8(bytes.sliced(at, qsizetype(n)));
        at += qsizetype(n);
        return t;
    }
};

} // namespace

namespace {

constexpr char kSheetMagic[] = "PXW1";
constexpr quint32 kSheetMaxRows = 1048576;
constexpr quint32 kSheetMaxColumns = 16384;

void putU32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

void putText(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    putU32(out, quint32(utf8.size()));
    out.append(utf8);
}

void putCell(QByteArray &out, int row, int column, const SheetCell &c)
{
    out.append(char(c.kind));
    putU32(out, quint32(row));
    putU32(out, quint32(column));
    quint64 bits = 0;
    std::memcpy(&bits, &c.number, sizeof bits);
    putU32(out, quint32(bits & 0xFFFFFFFFu));
    putU32(out, quint32(bits >> 32));
    putText(out, c.text);
    putText(out, c.numberFormat);
}

} // namespace

QByteArray EncodeSheet(const SheetContent &content)
{
    QByteArray out(kSheetMagic, 4);
    out.append(char(content.hasFormula ? 1 : 0));
    putU32(out, quint32(content.sheetCount));
    if (!SheetTextWithinLimit(content)) {
        // A text longer than any the program takes: it refuses the sheet at
        // once, and nothing of the texts is sent.
        putU32(out, 0xFFFFFFFFu);
        return out;
    }
    putText(out, content.sheetName);
    for (const auto &[at, c] : content.cells)
        if (c.kind != SheetCell::Empty)
            putCell(out, at.first, at.second, c);
    out.append(char(0));
    return out;
}

namespace {

qint64 sheetTextLimit = kMaxSheetTextBytes;

// What a cell costs the reader program's output besides its texts.
constexpr qint64 kSentCellBytes = 10;
qint64 sentCost(const SheetCell &c) { return kSentCellBytes + c.text.size() + c.numberFormat.size(); }

// What a reader program sends, decoded as it comes: only the bytes of a cell
// not yet whole are kept, and every text is counted against the limit before
// it is taken, so a few kilobytes of shared strings repeated in every cell
// cost no more than the limit.
class SheetStream {
public:
    enum class Form { Sheet, XlsCells };
    // Into a SheetContent; or, given rows, into those (held packed).
    explicit SheetStream(Form form, SheetRows *rows = nullptr) : form_(form), rows_(rows) {}

    // False once the bytes cannot be a sheet, or hold more text than the limit.
    bool feed(QByteArrayView bytes)
    {
        if (state_ == State::Ended && !bytes.isEmpty())
            state_ = State::Failed;
        if (state_ != State::Going)
            return state_ == State::Ended;
        pending_.append(bytes.data(), bytes.size());
        OutputReader in{pending_};
        while (state_ == State::Going) {
            const qsizetype start = in.at;
            const Step step = headerRead_ ? record(in) : header(in);
            if (step == Step::More) {
                in.at = start;
                break;
            }
            switch (step) {
            case Step::Taken:
                headerRead_ = true;
                if (overLimit_)
                    state_ = State::TooMuchText;
                break;
            case Step::End:
                state_ = in.at == pending_.size() ? State::Ended : State::Failed;
                break;
            case Step::TooMuchText:
                state_ = State::TooMuchText;
                break;
            default:
                state_ = State::Failed;
                break;
            }
        }
        pending_.remove(0, in.at);
        if (state_ != State::Going)
            pending_ = QByteArray();
        return state_ == State::Going || state_ == State::Ended;
    }

    bool tooMuchText() const { return state_ == State::TooMuchText; }

    // The sheet, when what was fed is one whole.
    std::optional<SheetContent> finish()
    {
        if (state_ != State::Ended)
            return std::nullopt;
        return std::move(content_);
    }
    // The same for rows: whether they are whole; the facts of the sheet go in.
    bool finishRows()
    {
        if (state_ != State::Ended || !rows_)
            return false;
        rows_->sheetCount = content_.sheetCount;
        rows_->sheetName = content_.sheetName;
        rows_->hasFormula = content_.hasFormula;
        rows_->finish();
        return true;
    }

private:
    enum class State { Going, Ended, Failed, TooMuchText };
    enum class Step { More, Taken, End, Bad, TooMuchText };

    Step text(OutputReader &in, QString &out)
    {
        if (!in.have(4))
            return Step::More;
        const quint32 n = in.u32();
        if (textBytes_ + qint64(n) > sheetTextLimit)
            return Step::TooMuchText;
        if (!in.have(qsizetype(n)))
            return Step::More;
        out = QString::fromUtf8(in.bytes.sliced(in.at, qsizetype(n)));
        in.at += qsizetype(n);
        textBytes_ += n;
        return Step::Taken;
    }

    Step header(OutputReader &in)
    {
        const bool sheet = form_ == Form::Sheet;
        if (!in.have(4))
            return Step::More;
        if (in.bytes.first(4) != QByteArrayView(sheet ? kSheetMagic : xlscells::kMagic, 4))
            return Step::Bad;
        if (!in.have(sheet ? 9 : 8))
            return Step::More;
        in.at = 4;
        if (sheet) {
            const uchar formula = in.byte();
            if (formula > 1)
                return Step::Bad;
            content_.hasFormula = formula == 1;
        }
        const quint32 count = in.u32();
        if ((!sheet && count == 0) || count > quint32(std::numeric_limits<int>::max()))
            return Step::Bad;
        content_.sheetCount = int(count);
        return text(in, content_.sheetName);
    }

    Step record(OutputReader &in)
    {
        if (!in.have(1))
            return Step::More;
        const uchar kind = in.byte();
        if (form_ == Form::XlsCells)
            return xlsRecord(in, kind);
        if (kind == 0)
            return Step::End;
        if (kind > SheetCell::Error)
            return Step::Bad;
        if (!in.have(16))
            return Step::More;
        const quint32 row = in.u32();
        const quint32 column = in.u32();
        // A row far beyond the largest sheet would have the import walk
        // billions of empty rows.
        if (row >= kSheetMaxRows || column >= kSheetMaxColumns)
            return Step::Bad;
        SheetCell c;
        c.kind = SheetCell::Kind(kind);
        c.number = in.number();
        if (const Step step = text(in, c.text); step != Step::Taken)
            return step;
        if (const Step step = text(in, c.numberFormat); step != Step::Taken)
            return step;
        put(int(row), int(column), c);
        return Step::Taken;
    }

    Step xlsRecord(OutputReader &in, uchar kind)
    {
        if (kind == xlscells::End)
            return Step::End;
        if (kind != xlscells::Number && kind != xlscells::Date && kind != xlscells::DateTime && kind != xlscells::Text
            && kind != xlscells::Error)
            return Step::Bad;
        if (!in.have(8))
            return Step::More;
        const quint32 row = in.u32();
        const quint32 column = in.u32();
        // The reader sends nothing beyond a legacy sheet; a row far beyond
        // would have the import walk billions of empty rows.
        if (row >= xlscells::kMaxRows || column >= xlscells::kMaxColumns)
            return Step::Bad;
        if (kind == xlscells::Error) {
            put(int(row), int(column), SheetCell{SheetCell::Error, {}, 0, {}});
            return Step::Taken;
        }
        if (kind == xlscells::Text) {
            QString t;
            if (const Step step = text(in, t); step != Step::Taken)
                return step;
            put(int(row), int(column), SheetCell::ofText(t));
            return Step::Taken;
        }
        if (!in.have(8))
            return Step::More;
        const double v = in.number();
        if (kind == xlscells::Number)
            put(int(row), int(column), SheetCell::ofNumber(v));
        else
            put(int(row), int(column),
                         SheetCell::ofDateTime(v, QString::fromLatin1(kind == xlscells::Date ? kDateFormat : kTimeFormat)));
        return Step::Taken;
    }

    // Every cell is counted against the limit by what holding it costs: a
    // sheet of numbers costs as a sheet of texts does.
    void put(int row, int column, const SheetCell &c)
    {
        if (rows_) {
            rows_->add(row, column, c);
            held_ = rows_->bytes();
        } else {
            content_.set(row, column, c);
            held_ += kHeldCellBytes + 2 * (c.text.size() + c.numberFormat.size());
        }
        if (held_ > qMin(sheetTextLimit, kMaxHeldBytes))
            overLimit_ = true;
    }
    // What a cell of a SheetContent takes besides its texts.
    static constexpr qint64 kHeldCellBytes = 112;
    // The most the program holds of a sheet, so that it stays within a few
    // hundred megabytes whatever the file.
    static constexpr qint64 kMaxHeldBytes = qint64(192) << 20;

    Form form_;
    SheetRows *rows_ = nullptr;
    qint64 held_ = 0;
    bool overLimit_ = false;
    State state_ = State::Going;
    bool headerRead_ = false;
    QByteArray pending_;
    qint64 textBytes_ = 0;
    SheetContent content_;
};

// How the reader program sends a file of this format; nullopt for none.
std::optional<SheetStream::Form> formOf(const QString &path)
{
    switch (DetectWorkbookFormat(path)) {
    case WorkbookFormat::Xls:
        return SheetStream::Form::XlsCells;
    case WorkbookFormat::Xlsx:
    case WorkbookFormat::Ods:
        return SheetStream::Form::Sheet;
    case WorkbookFormat::Unknown:
        break;
    }
    return std::nullopt;
}

std::optional<SheetContent> decodeWhole(SheetStream::Form form, QByteArrayView bytes)
{
    SheetStream stream(form);
    stream.feed(bytes);
    return stream.finish();
}

// Reads through the reader program, decoding its output as it comes.
bool readThroughReader(const QString &path, SheetStream &stream, const std::function<void()> &progress,
                       WorkbookReadFailure *failure)
{
    const std::optional<SheetStream::Form> form = formOf(path);
    bool ran = false;
    if (form) {
        platform::ReaderLimits limits;
        limits.progress = progress;
        limits.output = [&stream](QByteArrayView piece) { return stream.feed(piece); };
        const QString file = QFileInfo(path).absoluteFilePath();
        const QStringList arguments = *form == SheetStream::Form::XlsCells ? QStringList{file}
                                                                           : QStringList{QStringLiteral("--workbook"), file};
        ran = bool(platform::runReaderProgram(QStringLiteral("platorix-xls-reader"), arguments, limits));
    }
    if (failure)
        *failure = ran ? WorkbookReadFailure::None
                   : stream.tooMuchText() ? WorkbookReadFailure::TooMuchText
                                          : WorkbookReadFailure::Unreadable;
    return ran;
}

} // namespace

std::optional<SheetContent> DecodeXlsCells(QByteArrayView bytes) { return decodeWhole(SheetStream::Form::XlsCells, bytes); }

std::optional<SheetContent> DecodeSheet(QByteArrayView bytes) { return decodeWhole(SheetStream::Form::Sheet, bytes); }

void SetMaxSheetTextBytes(qint64 bytes) { sheetTextLimit = bytes > 0 ? bytes : kMaxSheetTextBytes; }

bool SheetTextWithinLimit(const SheetContent &content)
{
    // Each character is a byte at least once sent, and so are a few of each cell.
    qint64 chars = content.sheetName.size();
    for (const auto &[at, c] : content.cells) {
        chars += sentCost(c);
        if (chars > sheetTextLimit)
            return false;
    }
    return chars <= sheetTextLimit;
}

std::optional<SheetContent> ReadWorkbook(const QString &path, const std::function<void()> &progress,
                                         WorkbookReadFailure *failure)
{
    SheetStream stream(formOf(path).value_or(SheetStream::Form::Sheet));
    if (!readThroughReader(path, stream, progress, failure))
        return std::nullopt;
    std::optional<SheetContent> sheet = stream.finish();
    if (!sheet && failure)
        *failure = WorkbookReadFailure::Unreadable;
    return sheet;
}

std::optional<SheetRows> ReadWorkbookRows(const QString &path, const std::function<void()> &progress,
                                          WorkbookReadFailure *failure)
{
    SheetRows rows;
    SheetStream stream(formOf(path).value_or(SheetStream::Form::Sheet), &rows);
    if (!readThroughReader(path, stream, progress, failure))
        return std::nullopt;
    if (!stream.finishRows()) {
        if (failure)
            *failure = WorkbookReadFailure::Unreadable;
        return std::nullopt;
    }
    return rows;
}

void SetInProcessReadingProgress(void (*report)()) { readingTick = report; }

std::optional<SheetContent> ReadWorkbookInProcess(const QString &path)
{
    const WorkbookFormat format = DetectWorkbookFormat(path);
    if (format == WorkbookFormat::Xls)
        return ReadWorkbook(path); // only in the reader program: whatever a crafted file does ends there
    if (format == WorkbookFormat::Unknown)
        return std::nullopt;
    BookReader book(path, format);
    SheetContent content;
    CellFilter filter([&content](int row, int column, const SheetCell &c) { content.set(row, column, c); });
    const std::optional<SheetFacts> facts = book.read(filter);
    if (!facts)
        return std::nullopt;
    content.sheetCount = facts->sheetCount;
    content.sheetName = facts->sheetName;
    content.hasFormula = facts->hasFormula;
    return content;
}

bool StreamWorkbookInProcess(const QString &path, const std::function<bool(QByteArrayView)> &write)
{
    const WorkbookFormat format = DetectWorkbookFormat(path);
    if (format != WorkbookFormat::Xlsx && format != WorkbookFormat::Ods)
        return false;
    BookReader book(path, format);
    // The cells are counted as they are read and kept aside in a file of
    // their own until the whole sheet is known to be within the limit: one
    // beyond it is refused before any of it is sent, and nothing of it is
    // held. Without such a file the sheet is read twice, first to count.
    QTemporaryFile aside;
    const bool spooled = aside.open();
    qint64 cost = 0;
    QByteArray block;
    bool asideOk = spooled;
    CellFilter counter([&](int row, int column, const SheetCell &c) {
        cost += sentCost(c);
        if (cost > sheetTextLimit)
            counter.stop();
        if (!asideOk || cost > sheetTextLimit)
            return;
        putCell(block, row, column, c);
        if (block.size() >= 1 << 16) {
            asideOk = aside.write(block) == block.size();
            block.clear();
        }
    });
    const std::optional<SheetFacts> facts = book.read(counter);
    if (!facts && !book.tooMuchText())
        return false;
    QByteArray out(kSheetMagic, 4);
    out.append(char(facts && facts->hasFormula ? 1 : 0));
    putU32(out, quint32(facts ? facts->sheetCount : 0));
    if (!facts || cost + facts->sheetName.size() > sheetTextLimit) {
        putU32(out, 0xFFFFFFFFu);
        return write(out);
    }
    putText(out, facts->sheetName);
    if (asideOk && aside.write(block) == block.size() && aside.flush() && aside.seek(0)) {
        block.clear();
        bool ok = write(out);
        for (QByteArray piece = aside.read(1 << 16); ok && !piece.isEmpty(); piece = aside.read(1 << 16))
            ok = write(piece);
        return ok && !aside.error() && write(QByteArray(1, '\0'));
    }
    block.clear();
    bool ok = true;
    CellFilter sender([&](int row, int column, const SheetCell &c) {
        putCell(out, row, column, c);
        if (out.size() >= 1 << 16) {
            ok = ok && write(out);
            out.clear();
        }
    });
    if (!book.read(sender))
        return false;
    out.append(char(0));
    return ok && write(out);
}

// ---- Writing through libxlsxwriter ----------------------------------------------

namespace {

// libxlsxwriter escapes the characters XML cannot hold, but not a text that
// reads as an escape itself: the "_" of each is escaped, as the format says.
QString escapeOoxmlLookalikes(const QString &text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i)
        out += ooxmlEscapeAt(text, i) ? QStringLiteral("_x005F_") : QString(text.at(i));
    return out;
}

} // namespace

bool WriteXlsx(const QString &path, const SheetContent &content)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    options.tmpdir = nullptr;
    options.use_zip64 = LXW_FALSE;
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook *wb = workbook_new_opt(name.constData(), &options);
    if (!wb)
        return false;
    QByteArray sheetName = content.sheetName.toUtf8();
    lxw_worksheet *ws = nullptr;
    if (!sheetName.isEmpty() && workbook_validate_sheet_name(wb, sheetName.constData()) == LXW_NO_ERROR)
        ws = workbook_add_worksheet(wb, sheetName.constData());
    if (!ws)
        ws = workbook_add_worksheet(wb, nullptr);
    if (!ws) {
        workbook_close(wb);
        return false;
    }
    lxw_format *timeFormat = workbook_add_format(wb);
    format_set_num_format(timeFormat, kTimeFormat);
    lxw_format *dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, kDateFormat);
    QHash<QString, lxw_format *> otherFormats;
    std::vector<QByteArray> keep; // format codes must outlive the workbook

    const auto formatFor = [&](int col, const SheetCell &c) -> lxw_format * {
        if (col == 6)
            return timeFormat;
        if (col == 9)
            return dateFormat;
        if (c.numberFormat.isEmpty())
            return c.kind == SheetCell::DateTime ? dateFormat : nullptr;
        auto it = otherFormats.find(c.numberFormat);
        if (it == otherFormats.end()) {
            lxw_format *f = workbook_add_format(wb);
            keep.push_back(c.numberFormat.toUtf8());
            format_set_num_format(f, keep.back().constData());
            it = otherFormats.insert(c.numberFormat, f);
        }
        return *it;
    };

    std::array<int, 10> widths{};
    bool ok = true;
    for (const auto &[at, c] : content.cells) {
        const auto row = lxw_row_t(at.first);
        const auto col = lxw_col_t(at.second);
        lxw_error err = LXW_NO_ERROR;
        int shown = 0;
        switch (c.kind) {
        case SheetCell::Text: {
            const QByteArray text = escapeOoxmlLookalikes(c.text).toUtf8();
            err = worksheet_write_string(ws, row, col, text.constData(), nullptr);
            shown = int(c.text.size());
            break;
        }
        case SheetCell::Number:
            err = worksheet_write_number(ws, row, col, c.number, c.numberFormat.isEmpty() ? nullptr : formatFor(at.second, c));
            shown = int(QString::number(c.number).size());
            break;
        case SheetCell::DateTime: {
            lxw_format *format = formatFor(at.second, c);
            const bool date = format == dateFormat || (format != timeFormat && FormatShowsDate(c.numberFormat));
            err = worksheet_write_number(ws, row, col, date ? Serial1900FromDays(c.number) : c.number, format);
            shown = 10;
            break;
        }
        case SheetCell::Boolean:
            err = worksheet_write_boolean(ws, row, col, c.number != 0, nullptr);
            shown = 5;
            break;
        default:
            break;
        }
        if (err != LXW_NO_ERROR)
            ok = false;
        if (at.second < 10)
            widths[size_t(at.second)] = qMax(widths[size_t(at.second)], shown);
    }
    for (int col = 0; col < 10; ++col) {
        const double width = qBound(8.0, widths[size_t(col)] * 1.1 + 2, 80.0);
        worksheet_set_column(ws, lxw_col_t(col), lxw_col_t(col), width,
                             col == 6 ? timeFormat : col == 9 ? dateFormat : nullptr);
    }
    return workbook_close(wb) == LXW_NO_ERROR && ok;
}
