#include "exchange/xlsx_append.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

// ---- Tags of an XML part, by byte position ---------------------------------
//
// The parts are edited where they stand, so everything not edited keeps its
// bytes; a part the reader took is well formed, which this relies on.

struct Tag {
    qsizetype begin = 0;
    qsizetype end = 0; // past its '>'
    QByteArray name;   // without its prefix
    QByteArray prefix; // with its ':', or empty
    bool closing = false;
    bool empty = false; // <name/>
};

bool nextTag(const QByteArray &x, qsizetype &pos, Tag &t)
{
    for (;;) {
        const qsizetype lt = x.indexOf('<', pos);
        if (lt < 0 || lt + 1 >= x.size())
            return false;
        const auto skipTo = [&](const char *close) {
            const qsizetype e = x.indexOf(close, lt + 2);
            pos = e < 0 ? x.size() : e + qsizetype(qstrlen(close));
            return e >= 0;
        };
        if (x.mid(lt, 4) == "<!--") {
            if (!skipTo("-->"))
                return false;
            continue;
        }
        if (x.mid(lt, 9) == "<![CDATA[") {
            if (!skipTo("]]>"))
                return false;
            continue;
        }
        if (x[lt + 1] == '?') {
            if (!skipTo("?>"))
                return false;
            continue;
        }
        if (x[lt + 1] == '!') {
            if (!skipTo(">"))
                return false;
            continue;
        }
        qsizetype i = lt + 1;
        char quote = 0;
        for (; i < x.size(); ++i) {
            const char c = x[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (i >= x.size())
            return false;
        t.begin = lt;
        t.end = i + 1;
        t.closing = x[lt + 1] == '/';
        t.empty = !t.closing && x[i - 1] == '/';
        qsizetype nameAt = lt + 1 + (t.closing ? 1 : 0);
        qsizetype nameEnd = nameAt;
        while (nameEnd < i && !QByteArrayView(" \t\r\n/>").contains(x[nameEnd]))
            ++nameEnd;
        const QByteArray qualified = x.mid(nameAt, nameEnd - nameAt);
        const qsizetype colon = qualified.indexOf(':');
        t.prefix = colon < 0 ? QByteArray() : qualified.left(colon + 1);
        t.name = colon < 0 ? qualified : qualified.mid(colon + 1);
        pos = t.end;
        return true;
    }
}

// Where the value of the attribute written as name stands in the tag.
std::optional<std::pair<qsizetype, qsizetype>> attributeAt(const QByteArray &x, const Tag &t, QByteArrayView name)
{
    qsizetype i = t.begin + 1;
    while (i < t.end && !QByteArrayView(" \t\r\n/>").contains(x[i]))
        ++i;
    for (;;) {
        while (i < t.end && QByteArrayView(" \t\r\n").contains(x[i]))
            ++i;
        const qsizetype nameAt = i;
        while (i < t.end && !QByteArrayView(" \t\r\n=/>").contains(x[i]))
            ++i;
        if (i == nameAt)
            return std::nullopt;
        const QByteArrayView attr(x.constData() + nameAt, i - nameAt);
        while (i < t.end && x[i] != '"' && x[i] != '\'')
            ++i;
        if (i >= t.end)
            return std::nullopt;
        const char quote = x[i];
        const qsizetype valueAt = ++i;
        while (i < t.end && x[i] != quote)
            ++i;
        if (i >= t.end)
            return std::nullopt;
        if (attr == name)
            return std::make_pair(valueAt, i);
        ++i;
    }
}

QByteArray attribute(const QByteArray &x, const Tag &t, QByteArrayView name, bool *present = nullptr)
{
    const auto at = attributeAt(x, t, name);
    if (present)
        *present = bool(at);
    return at ? x.mid(at->first, at->second - at->first) : QByteArray();
}

QString unescaped(const QByteArray &value)
{
    QString s = QString::fromUtf8(value);
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&apos;"), QLatin1String("'"));
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

struct Edit {
    qsizetype begin;
    qsizetype end;
    QByteArray with;
};

QByteArray edited(const QByteArray &x, std::vector<Edit> edits)
{
    // An insertion goes before a replacement that begins where it stands.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit &a, const Edit &b) { return a.begin < b.begin || (a.begin == b.begin && a.end < b.end); });
    QByteArray out;
    qsizetype at = 0;
    for (const Edit &e : edits) {
        out.append(x.constData() + at, e.begin - at);
        out.append(e.with);
        at = e.end;
    }
    out.append(x.constData() + at, x.size() - at);
    return out;
}

// ---- Cell references --------------------------------------------------------

QByteArray columnName(int col)
{
    QByteArray name;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        name.prepend(char('A' + (c - 1) % 26));
    return name;
}

// "K12" as 0-based column and row; nullopt for anything else.
std::optional<std::pair<int, int>> cellAt(QByteArrayView ref)
{
    qsizetype i = 0;
    int col = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && col <= 16384)
        col = col * 26 + (ref[i++] - 'A' + 1);
    int row = 0;
    const qsizetype digits = i;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && row <= 1048576)
        row = row * 10 + (ref[i++] - '0');
    if (col == 0 || col > 16384 || i == digits || i != ref.size() || row == 0 || row > 1048576)
        return std::nullopt;
    return std::make_pair(col - 1, row - 1);
}

// ---- The sheet ----------------------------------------------------------------

struct CellAt {
    int col;
    qsizetype begin;
    qsizetype end;
    QByteArray style;
};

struct SheetScan {
    std::optional<std::pair<qsizetype, qsizetype>> dimension; // its ref's value
    Tag sheetData;
    qsizetype sheetDataClose = -1; // where </sheetData> begins; -1 when <sheetData/>
    int lastRow = 0;               // 1-based; 0 when the sheet lists no row
    std::vector<std::pair<int, qsizetype>> rows; // each listed row's number (1-based) and where it begins
    int mergesEnd = 0;             // 1-based: the last row of every merged block
    // Row 1 when the sheet lists it (with only formatting: its values
    // would have made it the header), and its cells.
    std::optional<Tag> firstRow;
    qsizetype firstRowEnd = 0;
    std::vector<CellAt> firstRowCells;
};

// The merged blocks after the rows: rows added inside one would be hidden
// under it.
bool scanMerges(const QByteArray &x, qsizetype pos, SheetScan &s)
{
    Tag t;
    while (nextTag(x, pos, t)) {
        if (t.closing || t.name != "mergeCell")
            continue;
        const QList<QByteArray> ends = attribute(x, t, "ref").split(':');
        for (const QByteArray &end : ends) {
            const auto at = cellAt(end);
            if (!at || ends.size() > 2)
                return false;
            s.mergesEnd = qMax(s.mergesEnd, at->second + 1);
        }
    }
    return true;
}

std::optional<SheetScan> scanSheet(const QByteArray &x)
{
    SheetScan s;
    qsizetype pos = 0;
    Tag t;
    bool found = false;
    while (!found && nextTag(x, pos, t)) {
        if (t.closing)
            continue;
        if (t.name == "dimension")
            s.dimension = attributeAt(x, t, "ref");
        else if (t.name == "sheetData")
            found = true;
    }
    if (!found)
        return std::nullopt;
    s.sheetData = t;
    if (t.empty)
        return scanMerges(x, pos, s) ? std::optional(s) : std::nullopt;
    // Elements open inside sheetData: row at depth 1, its cells at depth 2.
    std::vector<QByteArray> open;
    int rowNumber = 0;
    int col = -1;
    bool inFirst = false;
    CellAt cell{};
    while (nextTag(x, pos, t)) {
        if (t.closing) {
            if (open.empty()) {
                if (t.name != "sheetData")
                    return std::nullopt;
                s.sheetDataClose = t.begin;
                if (!scanMerges(x, pos, s))
                    return std::nullopt;
                return s;
            }
            if (open.back() != t.name)
                return std::nullopt;
            open.pop_back();
            if (open.empty() && inFirst) {
                s.firstRowEnd = t.end;
                inFirst = false;
            } else if (open.size() == 1 && inFirst && t.name == "c") {
                cell.end = t.end;
                s.firstRowCells.push_back(cell);
            }
            continue;
        }
        if (open.empty()) {
            if (t.name != "row")
                return std::nullopt;
            bool numbered = false;
            const int r = attribute(x, t, "r", &numbered).toInt();
            rowNumber = numbered ? r : rowNumber + 1;
            if (rowNumber < 1 || rowNumber > 1048576 || rowNumber <= s.lastRow)
                return std::nullopt;
            s.lastRow = rowNumber;
            s.rows.emplace_back(rowNumber, t.begin);
            col = -1;
            inFirst = rowNumber == 1;
            if (inFirst) {
                s.firstRow = t;
                s.firstRowEnd = t.end;
                if (t.empty)
                    inFirst = false;
            }
        } else if (open.size() == 1 && t.name == "c") {
            bool named = false;
            const QByteArray ref = attribute(x, t, "r", &named);
            const auto at = named ? cellAt(ref) : std::nullopt;
            if (named && !at)
                return std::nullopt;
            col = at ? at->first : col + 1;
            if (inFirst) {
                cell = CellAt{col, t.begin, t.end, attribute(x, t, "s")};
                if (t.empty)
                    s.firstRowCells.push_back(cell);
            }
        }
        if (!t.empty)
            open.push_back(t.name);
    }
    return std::nullopt;
}

// The index of the first listed row numbered row (1-based) or more.
size_t listedFrom(const std::vector<std::pair<int, qsizetype>> &rows, int row)
{
    return size_t(std::lower_bound(rows.begin(), rows.end(), row,
                                   [](const std::pair<int, qsizetype> &r, int n) { return r.first < n; })
                  - rows.begin());
}

bool sheetProtected(const QByteArray &x)
{
    qsizetype pos = 0;
    Tag t;
    while (nextTag(x, pos, t))
        if (!t.closing && t.name == "sheetProtection") {
            const QByteArray on = attribute(x, t, "sheet");
            return on == "1" || on == "true";
        }
    return false;
}

// Texts as the format escapes them: what XML cannot hold and what would read
// as such an escape written "_xHHHH_".
QByteArray cellText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const auto isHex = [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
               || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('_') && i + 6 < text.size() && text.at(i + 1) == QLatin1Char('x')
            && text.at(i + 6) == QLatin1Char('_') && std::all_of(text.begin() + i + 2, text.begin() + i + 6, isHex))
            out += QLatin1String("_x005F_");
        else if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else if ((c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n')) || c.unicode() == 0xfffe
                 || c.unicode() == 0xffff)
            out += QStringLiteral("_x%1_").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper().replace(
                QLatin1String("_X"), QLatin1String("_x"));
        else
            out += c;
    }
    return out.toUtf8();
}

QByteArray numberText(double v)
{
    return QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
}

struct Styles {
    int time = -1;
    int date = -1;
    QByteArray part; // empty when unchanged
};

// The cell formats of a time and a date as a new workbook has them: those
// of the styles when they have them plain (no font, fill or border of their
// own), else added.
std::optional<Styles> withFormats(const QByteArray &x)
{
    struct Format {
        int id;
        QString code;
    };
    struct Xf {
        int numFmt;
        bool plain;
    };
    std::optional<Tag> root, numFmts, cellXfs;
    qsizetype numFmtsClose = -1, cellXfsClose = -1;
    std::vector<Format> formats;
    std::vector<Xf> xfs;
    qsizetype pos = 0;
    Tag t;
    int depth = 0;
    std::optional<Xf> xf;
    while (nextTag(x, pos, t) && !(cellXfs && cellXfsClose >= 0)) {
        if (t.closing) {
            --depth;
            if (depth == 1 && t.name == "numFmts")
                numFmtsClose = t.begin;
            else if (depth == 1 && t.name == "cellXfs")
                cellXfsClose = t.begin;
            else if (depth == 2 && xf && t.name == "xf") {
                xfs.push_back(*xf);
                xf.reset();
            }
            continue;
        }
        if (depth == 0)
            root = t;
        else if (depth == 1 && t.name == "numFmts")
            numFmts = t;
        else if (depth == 1 && t.name == "cellXfs")
            cellXfs = t;
        else if (depth == 2 && numFmts && numFmtsClose < 0 && t.name == "numFmt")
            formats.push_back({attribute(x, t, "numFmtId").toInt(), unescaped(attribute(x, t, "formatCode"))});
        else if (depth == 2 && cellXfs && t.name == "xf") {
            const auto zero = [&](QByteArrayView name) { const QByteArray v = attribute(x, t, name); return v.isEmpty() || v == "0"; };
            bool numbered = false;
            const int id = attribute(x, t, "numFmtId", &numbered).toInt();
            Xf seen{numbered ? id : 0, zero("fontId") && zero("fillId") && zero("borderId") && zero("xfId")};
            if (t.empty)
                xfs.push_back(seen);
            else
                xf = Xf{seen.numFmt, false}; // alignment or protection of its own
        }
        if (!t.empty)
            ++depth;
        if (depth == 1 && t.empty && t.name == "cellXfs")
            cellXfsClose = t.begin;
    }
    if (!root || !cellXfs || (!cellXfs->empty && cellXfsClose < 0))
        return std::nullopt;

    Styles s;
    QByteArray newFormats, newXfs;
    // Above every id in use anywhere: a conditional format's own formats
    // (dxfs) and cell formats pointing to an id the part does not define
    // would show the new cells' formats, or the old cells the new ones.
    int nextId = 163;
    {
        qsizetype at = 0;
        Tag any;
        while (nextTag(x, at, any))
            if (!any.closing)
                nextId = qMax(nextId, qBound(0, attribute(x, any, "numFmtId").toInt(), 0xffff));
    }
    int xfCount = int(xfs.size());
    const QByteArray p = root->prefix;
    const auto need = [&](const char *code) {
        int id = -1;
        for (const Format &f : formats)
            if (f.code == QLatin1String(code))
                id = f.id;
        if (id < 0) {
            id = ++nextId;
            formats.push_back({id, QString::fromLatin1(code)});
            newFormats += "<" + p + "numFmt numFmtId=\"" + QByteArray::number(id) + "\" formatCode=\"" + code + "\"/>";
        }
        for (size_t i = 0; i < xfs.size(); ++i)
            if (xfs[i].plain && xfs[i].numFmt == id)
                return int(i);
        newXfs += "<" + p + "xf numFmtId=\"" + QByteArray::number(id)
                  + "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
        xfs.push_back({id, true});
        return xfCount++;
    };
    s.time = need(kTimeFormat);
    s.date = need(kDateFormat);
    if (newFormats.isEmpty() && newXfs.isEmpty())
        return s;

    std::vector<Edit> edits;
    const auto counted = [&](const Tag &open, qsizetype children) {
        if (const auto at = attributeAt(x, open, "count"))
            edits.push_back({at->first, at->second, QByteArray::number(children)});
    };
    if (!newFormats.isEmpty()) {
        if (!numFmts) {
            edits.push_back({root->end, root->end,
                             "<" + p + "numFmts count=\"" + QByteArray::number(qsizetype(formats.size())) + "\">"
                                 + newFormats + "</" + p + "numFmts>"});
        } else if (numFmts->empty) {
            edits.push_back({numFmts->begin, numFmts->end,
                             "<" + p + "numFmts count=\"" + QByteArray::number(qsizetype(formats.size())) + "\">"
                                 + newFormats + "</" + p + "numFmts>"});
        } else {
            if (numFmtsClose < 0)
                return std::nullopt;
            counted(*numFmts, qsizetype(formats.size()));
            edits.push_back({numFmtsClose, numFmtsClose, newFormats});
        }
    }
    if (!newXfs.isEmpty()) {
        if (cellXfs->empty) {
            edits.push_back({cellXfs->begin, cellXfs->end,
                             "<" + p + "cellXfs count=\"" + QByteArray::number(xfCount) + "\">" + newXfs + "</" + p
                                 + "cellXfs>"});
        } else {
            counted(*cellXfs, xfCount);
            edits.push_back({cellXfsClose, cellXfsClose, newXfs});
        }
    }
    s.part = edited(x, std::move(edits));
    return s;
}

} // namespace

std::optional<XlsxAppend> XlsxAppend::open(const QByteArray &archive)
{
    std::optional<ZipArchive> zip = ZipArchive::ofBytes(archive);
    if (!zip)
        return std::nullopt;
    // The parts not edited are copied as stored: one that does not unpack
    // whole makes the workbook one that cannot be read, before and after.
    for (const ZipArchive::Entry &e : zip->entries())
        if (!zip->unpacksWhole(e))
            return std::nullopt;
    const auto part = [&](const QByteArray &name) -> std::optional<QByteArray> {
        const ZipArchive::Entry *e = zip->entry(name);
        if (!e || e->size > kMaxPartBytes)
            return std::nullopt;
        return zip->read(*e, ZipArchive::kMaxXmlRun);
    };
    // The sheet the import reads, found as the import finds it.
    const std::optional<XlsxSheetPlace> place = FindXlsxSheet(*zip);
    if (!place || place->sheetPart.isEmpty())
        return std::nullopt;
    XlsxAppend out;
    out.sheetName_ = place->sheetPart.toUtf8();
    out.date1904_ = place->date1904;
    const QByteArray stylesName = place->stylesPart.toUtf8();
    std::optional<QByteArray> sheet = part(out.sheetName_);
    std::optional<QByteArray> styles = part(stylesName);
    if (!sheet || !styles)
        return std::nullopt;
    const std::optional<SheetScan> scan = scanSheet(*sheet);
    if (!scan || !withFormats(*styles))
        return std::nullopt;
    out.rows_.reserve(scan->rows.size());
    for (const auto &[row, at] : scan->rows)
        out.rows_.push_back(row);
    out.mergesEnd_ = scan->mergesEnd;
    out.protected_ = ::sheetProtected(*sheet);
    out.zip_ = std::move(zip);
    out.sheet_ = std::move(*sheet);
    out.styles_ = std::move(*styles);
    out.stylesName_ = stylesName;
    return out;
}

int XlsxAppend::rowsEnd(int limit) const
{
    // Rows listed at or past the limit can take no rows anyway: a sheet
    // formatted far down is not full for them.
    const auto below = std::lower_bound(rows_.begin(), rows_.end(), limit + 1);
    return qMax(below == rows_.begin() ? 0 : *(below - 1), mergesEnd_);
}

QByteArray XlsxAppend::withRows(const SheetContent &added, bool withHeader) const
{
    const std::optional<SheetScan> scan = scanSheet(sheet_);
    std::optional<Styles> styles = withFormats(styles_);
    if (!zip_ || !scan || !styles)
        return {};
    const QByteArray p = scan->sheetData.prefix;
    bool styled = false;

    // A row's cells from column col on; style of an existing cell kept
    // where a new one takes its place.
    const auto cellXml = [&](int row, int col, const SheetCell &c, const QByteArray &style) -> QByteArray {
        const QByteArray ref = " r=\"" + columnName(col) + QByteArray::number(row + 1) + "\"";
        QByteArray s = style.isEmpty() ? QByteArray() : " s=\"" + style + "\"";
        switch (c.kind) {
        case SheetCell::Text:
            return "<" + p + "c" + ref + s + " t=\"inlineStr\"><" + p + "is><" + p + "t xml:space=\"preserve\">"
                   + cellText(c.text) + "</" + p + "t></" + p + "is></" + p + "c>";
        case SheetCell::Number:
            if (!std::isfinite(c.number))
                return {};
            return "<" + p + "c" + ref + s + "><" + p + "v>" + numberText(c.number) + "</" + p + "v></" + p + "c>";
        case SheetCell::DateTime: {
            if (!std::isfinite(c.number))
                return {};
            const bool time = col == 6 || (col != 9 && !c.numberFormat.isEmpty() && !FormatShowsDate(c.numberFormat));
            styled = true;
            s = " s=\"" + QByteArray::number(time ? styles->time : styles->date) + "\"";
            return "<" + p + "c" + ref + s + "><" + p + "v>"
                   + numberText(time ? c.number : SerialFromDays(c.number, date1904_)) + "</" + p + "v></" + p + "c>";
        }
        default:
            return {};
        }
    };

    std::vector<Edit> edits;
    QByteArray header;
    QByteArray rows;
    int lastRow = -1, firstRow = -1, lastCol = -1, firstCol = -1;
    const auto note = [&](int row, int col) {
        lastRow = qMax(lastRow, row);
        firstRow = firstRow < 0 ? row : qMin(firstRow, row);
        lastCol = qMax(lastCol, col);
        firstCol = firstCol < 0 ? col : qMin(firstCol, col);
    };
    int open = -1;
    int firstNew = -1;
    for (const auto &[at, c] : added.cells) {
        const auto [row, col] = at;
        if (row == 0) {
            if (!withHeader)
                continue;
            if (scan->firstRow)
                continue; // merged below
            if (header.isEmpty())
                header = "<" + p + "row r=\"1\">";
            header += cellXml(0, col, c, {});
            note(row, col);
            continue;
        }
        if (row < scan->mergesEnd)
            return {}; // never under a merged block
        if (firstNew < 0)
            firstNew = row;
        if (row != open) {
            if (open >= 0)
                rows += "</" + p + "row>";
            rows += "<" + p + "row r=\"" + QByteArray::number(row + 1) + "\">";
            open = row;
        }
        const QByteArray xml = cellXml(row, col, c, {});
        if (!xml.isEmpty())
            note(row, col);
        rows += xml;
    }
    if (open >= 0)
        rows += "</" + p + "row>";
    if (!header.isEmpty())
        header += "</" + p + "row>";

    if (withHeader && scan->firstRow) {
        // Row 1 is listed for its formatting only: the header's cells take
        // the places of its empty ones, with their formatting.
        const Tag &row = *scan->firstRow;
        QByteArray start = sheet_.mid(row.begin, row.end - row.begin);
        // Its spans would leave the new cells out.
        if (const auto spans = attributeAt(sheet_, row, "spans")) {
            const qsizetype name = sheet_.lastIndexOf("spans", spans->first);
            if (name > row.begin)
                start.remove(name - 1 - row.begin, spans->second + 1 - (name - 1));
        }
        if (row.empty)
            start.replace(start.size() - 2, 2, ">");
        std::map<int, QByteArray> cells;
        for (const CellAt &c : scan->firstRowCells)
            cells[c.col] = sheet_.mid(c.begin, c.end - c.begin);
        for (const auto &[at, c] : added.cells) {
            if (at.first != 0)
                break;
            QByteArray style;
            for (const CellAt &old : scan->firstRowCells)
                if (old.col == at.second)
                    style = old.style;
            cells[at.second] = cellXml(0, at.second, c, style);
            note(0, at.second);
        }
        QByteArray merged = start;
        for (const auto &[col, xml] : cells)
            merged += xml;
        merged += "</" + row.prefix + "row>";
        edits.push_back({row.begin, scan->firstRowEnd, merged});
    }

    // The new rows go before the first listed row below them (one the limit
    // left out of the count) and must not reach it.
    qsizetype rowsAt = scan->sheetDataClose;
    if (firstNew >= 0) {
        const size_t next = listedFrom(scan->rows, firstNew + 1);
        if (next < scan->rows.size()) {
            if (scan->rows[next].first <= open + 1)
                return {};
            rowsAt = scan->rows[next].second;
        }
    }
    if (scan->sheetDataClose < 0) {
        edits.push_back({scan->sheetData.begin, scan->sheetData.end,
                         "<" + p + "sheetData>" + header + rows + "</" + p + "sheetData>"});
    } else {
        edits.push_back({scan->sheetData.end, scan->sheetData.end, header});
        edits.push_back({rowsAt, rowsAt, rows});
    }
    if (scan->dimension && lastRow >= 0) {
        const QByteArray ref = sheet_.mid(scan->dimension->first, scan->dimension->second - scan->dimension->first);
        const QList<QByteArray> ends = ref.split(':');
        const auto from = cellAt(ends.first());
        const auto to = cellAt(ends.last());
        if (from && to && ends.size() <= 2) {
            // A sheet without cells names A1 alone.
            const bool none = ends.size() == 1 && scan->lastRow == 0;
            const int c0 = none ? firstCol : qMin(from->first, firstCol);
            const int r0 = none ? firstRow : qMin(from->second, firstRow);
            const int c1 = none ? lastCol : qMax(to->first, lastCol);
            const int r1 = none ? lastRow : qMax(to->second, lastRow);
            edits.push_back({scan->dimension->first, scan->dimension->second,
                             columnName(c0) + QByteArray::number(r0 + 1) + ":" + columnName(c1)
                                 + QByteArray::number(r1 + 1)});
        }
    }
    QHash<QByteArray, QByteArray> replaced;
    replaced.insert(sheetName_, edited(sheet_, std::move(edits)));
    if (styled && !styles->part.isEmpty())
        replaced.insert(stylesName_, styles->part);
    return zip_->withEntries(replaced);
}

QList<std::pair<QString, QByteArray>> XlsxParts(const QByteArray &archive)
{
    const std::optional<ZipArchive> zip = ZipArchive::ofBytes(archive);
    if (!zip)
        return {};
    QList<std::pair<QString, QByteArray>> parts;
    for (const ZipArchive::Entry &e : zip->entries()) {
        const std::optional<QByteArray> bytes = zip->read(e);
        if (!bytes)
            return {};
        parts.append({QString::fromUtf8(e.name), *bytes});
    }
    return parts;
}

QByteArray XlsxWithParts(const QByteArray &archive, const QList<std::pair<QString, QByteArray>> &parts)
{
    const std::optional<ZipArchive> zip = ZipArchive::ofBytes(archive);
    if (!zip)
        return {};
    QHash<QByteArray, QByteArray> replaced;
    for (const auto &[name, bytes] : parts)
        replaced.insert(name.toUtf8(), bytes);
    return zip->withEntries(replaced);
}
