#include "exchange/xlsx_append.h"

#include <QBuffer>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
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

struct Edit {
    qsizetype begin;
    qsizetype end;
    QByteArray with;
};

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

// The columns the header takes in row 1: cells of row 1 are kept as
// records only there, the rest of the row as the bytes it is.
constexpr int kHeaderColumns = 10;

struct SheetScan {
    std::optional<std::pair<qsizetype, qsizetype>> dimension; // its ref's value
    Tag sheetData;
    qsizetype sheetDataClose = -1; // where </sheetData> begins; -1 when <sheetData/>
    int lastRow = 0;               // 1-based; 0 when the sheet lists no row the import reads
    // Each listed row's number (1-based) and where it begins, up to the
    // last row a sheet has: rows listed below it are read as none.
    std::vector<std::pair<int, qsizetype>> rows;
    int mergesEnd = 0;             // 1-based: the last row of every merged block
    bool sheetProtected = false;
    // Row 1 when the sheet lists it (with only formatting: its values
    // would have made it the header), its cells in the header's columns,
    // and where the rest of it begins (its first other child, or its end
    // tag).
    std::optional<Tag> firstRow;
    std::vector<CellAt> firstRowCells;
    qsizetype firstRowRest = -1;
};

// The sheet as the import's reader reads it: its data the root's child
// (one only), its rows the data's children, their cells theirs; the root's
// end is the sheet's end, whatever follows. Merged blocks anywhere count
// (rows added inside one would be hidden under it), as does the first
// sheet protection anywhere. What it keeps does not grow with the cells of
// a row: a row 1 of millions of cells costs their reading.
std::optional<SheetScan> scanSheet(const QByteArray &x, XlsxAppend::Refusal &why)
{
    using Refusal = XlsxAppend::Refusal;
    const auto refused = [&](Refusal r) {
        why = r;
        return std::nullopt;
    };
    SheetScan s;
    qsizetype pos = 0;
    Tag t;
    // The names of the elements open around the tag; the part was read
    // within the XML depth bound.
    std::vector<QByteArray> open;
    bool inData = false;
    bool dataSeen = false;
    bool ended = false;
    bool protectionSeen = false;
    int rowNumber = 0;
    int col = -1;
    bool inFirst = false;
    bool recording = false; // a cell of row 1 in the header's columns, open
    CellAt cell{};
    while (!ended && nextTag(x, pos, t)) {
        if (t.closing) {
            if (open.empty() || open.back() != t.name)
                return refused(Refusal::Unreadable);
            open.pop_back();
            const size_t depth = open.size(); // of the element it closes
            if (depth == 0) {
                ended = true;
            } else if (depth == 1 && inData) {
                s.sheetDataClose = t.begin;
                inData = false;
            } else if (depth == 2 && inData && inFirst) {
                if (s.firstRowRest < 0)
                    s.firstRowRest = t.begin;
                inFirst = false;
            } else if (depth == 3 && recording) {
                cell.end = t.end;
                s.firstRowCells.push_back(cell);
                recording = false;
            }
            continue;
        }
        const size_t depth = open.size();
        if (t.name == "mergeCell") {
            const QList<QByteArray> ends = attribute(x, t, "ref").split(':');
            for (const QByteArray &end : ends) {
                const auto at = cellAt(end);
                if (!at || ends.size() > 2)
                    return refused(Refusal::Layout);
                s.mergesEnd = qMax(s.mergesEnd, at->second + 1);
            }
        } else if (t.name == "sheetProtection" && !protectionSeen) {
            protectionSeen = true;
            const QByteArray on = attribute(x, t, "sheet");
            s.sheetProtected = on == "1" || on == "true";
        }
        if (depth == 1 && t.name == "sheetData") {
            if (dataSeen)
                return refused(Refusal::Unreadable); // a sheet has one
            dataSeen = true;
            s.sheetData = t;
            inData = !t.empty;
        } else if (depth == 1 && t.name == "dimension" && !dataSeen) {
            s.dimension = attributeAt(x, t, "ref");
        } else if (depth == 2 && inData) {
            if (t.name != "row")
                return refused(Refusal::Layout);
            bool numbered = false;
            const int r = attribute(x, t, "r", &numbered).toInt();
            const int previous = rowNumber;
            rowNumber = numbered ? r : rowNumber + 1;
            if (rowNumber < 1 || rowNumber <= previous)
                return refused(Refusal::Layout);
            col = -1;
            inFirst = false;
            if (rowNumber <= 1048576) {
                s.lastRow = rowNumber;
                s.rows.emplace_back(rowNumber, t.begin);
                if (rowNumber == 1) {
                    s.firstRow = t;
                    inFirst = !t.empty;
                }
            }
        } else if (depth == 3 && inData) {
            const bool isCell = t.name == "c";
            if (isCell) {
                bool named = false;
                const QByteArray ref = attribute(x, t, "r", &named);
                const auto at = named ? cellAt(ref) : std::nullopt;
                if (named && !at)
                    return refused(Refusal::Layout);
                const int was = col;
                col = at ? at->first : col + 1;
                // Cells in their columns' order, as every writer lists them:
                // the header's cells go in before the rest of the row.
                if (inFirst && col <= was)
                    return refused(Refusal::Layout);
            }
            if (inFirst) {
                if (isCell && col < kHeaderColumns && s.firstRowRest < 0) {
                    cell = CellAt{col, t.begin, t.end, attribute(x, t, "s")};
                    if (t.empty)
                        s.firstRowCells.push_back(cell);
                    else
                        recording = true;
                } else if (isCell && col < kHeaderColumns) {
                    return refused(Refusal::Layout);
                } else if (s.firstRowRest < 0) {
                    s.firstRowRest = t.begin;
                }
            }
        }
        if (!t.empty)
            open.push_back(t.name);
        else if (depth == 0)
            ended = true;
    }
    if (!ended)
        return refused(Refusal::Unreadable);
    if (!dataSeen)
        return refused(Refusal::Layout);
    return s;
}

// The index of the first listed row numbered row (1-based) or more.
size_t listedFrom(const std::vector<std::pair<int, qsizetype>> &rows, int row)
{
    return size_t(std::lower_bound(rows.begin(), rows.end(), row,
                                   [](const std::pair<int, qsizetype> &r, int n) { return r.first < n; })
                  - rows.begin());
}

// Whether the part is in UTF-16 (its byte order mark, or the "<" of its
// declaration in two bytes), which the byte scan here does not read.
bool utf16(const QByteArray &x)
{
    return x.startsWith("\xFF\xFE") || x.startsWith("\xFE\xFF")
           || (x.size() >= 2 && ((x[0] == '<' && x[1] == '\0') || (x[0] == '\0' && x[1] == '<')));
}

// Whether the part's bytes are UTF-8, as its XML declaration names them or,
// naming none, as XML takes them.
bool declaredUtf8(const QByteArray &x)
{
    const qsizetype at = x.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const qsizetype end = x.indexOf("?>", at);
    if (x.mid(at, 5) != "<?xml" || x.size() <= at + 5 || !QByteArrayView(" \t\r\n").contains(x[at + 5]) || end < 0)
        return true;
    static const QRegularExpression encoding(QStringLiteral("encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    const QRegularExpressionMatch m = encoding.match(QString::fromLatin1(x.mid(at, end - at)));
    const QString name = m.captured(1).toLower();
    return !m.hasMatch() || name == QLatin1String("utf-8") || name == QLatin1String("utf8");
}

// Texts as the format escapes them: what XML cannot hold and what would read
// as such an escape written "_xHHHH_"; in a part of another encoding than
// UTF-8, every character beyond ASCII as a character reference, which reads
// alike in all of them.
QByteArray cellText(const QString &text, bool utf8)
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
    if (utf8)
        return out.toUtf8();
    QByteArray ascii;
    for (const char32_t c : QStringView(out).toUcs4())
        ascii += c < 0x80 ? QByteArray(1, char(c)) : "&#x" + QByteArray::number(quint32(c), 16) + ";";
    return ascii;
}

QByteArray numberText(double v)
{
    return QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
}

struct Styles {
    int time = -1;
    int date = -1;
    std::vector<Edit> edits; // none when the styles have both
};

// The part with the edits made (none overlapping another), read as it is
// made: the styles are not held twice to be read again.
class EditedPart final : public QIODevice {
public:
    EditedPart(const QByteArray &x, std::vector<Edit> edits)
    {
        std::stable_sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.begin < b.begin; });
        qsizetype at = 0;
        for (const Edit &e : edits) {
            pieces_.push_back(QByteArrayView(x).sliced(at, e.begin - at));
            withs_.push_back(e.with);
            at = e.end;
        }
        pieces_.push_back(QByteArrayView(x).sliced(at));
        views_.reserve(pieces_.size() + withs_.size());
        for (size_t i = 0; i < pieces_.size(); ++i) {
            views_.push_back(pieces_[i]);
            if (i < withs_.size())
                views_.push_back(QByteArrayView(withs_[i]));
        }
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        qint64 done = 0;
        while (done < max && view_ < views_.size()) {
            const QByteArrayView v = views_[view_];
            const qint64 n = qMin<qint64>(max - done, v.size() - at_);
            std::memcpy(data + done, v.data() + at_, size_t(n));
            done += n;
            at_ += n;
            if (at_ == v.size()) {
                ++view_;
                at_ = 0;
            }
        }
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::vector<QByteArrayView> pieces_;
    std::vector<QByteArray> withs_;
    std::vector<QByteArrayView> views_;
    size_t view_ = 0;
    qsizetype at_ = 0;
};

std::optional<XlsxCellFormats> cellFormats(const QByteArray &x)
{
    QBuffer buffer;
    buffer.setData(x);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    return ReadXlsxCellFormats(buffer);
}

// Whether the cell format numbered so shows a time (or a date) to the
// import's reader.
bool shows(const XlsxCellFormats &formats, int xf, bool date)
{
    if (xf < 0 || size_t(xf) >= formats.xfs.size())
        return false;
    const int id = formats.xfs[size_t(xf)].numFmt;
    const auto it = formats.codes.find(id);
    const QString code = it == formats.codes.end() ? QString() : it->second;
    return IsDateTimeFormat(code, id) && FormatShowsDate(code, id) == date;
}

// The cell formats of a time and a date as a new workbook has them: those
// of the styles when they have them plain (no font, fill or border of their
// own), else added at the end of the list. Which index a cell format has
// is what the import's reader counts (ReadXlsxCellFormats); the added ones
// are numbered by that count, and the edited part is read again as the
// import reads it: a cell format that would read otherwise, or come past
// the last one it keeps, refuses the workbook.
std::optional<Styles> withFormats(const QByteArray &x, XlsxAppend::Refusal &why)
{
    why = XlsxAppend::Refusal::Unreadable;
    const std::optional<XlsxCellFormats> read = cellFormats(x);
    if (!read)
        return std::nullopt;
    why = XlsxAppend::Refusal::Layout;
    // Where the lists stand: the root's first numFmts and first cellXfs,
    // as the reader takes them.
    std::optional<Tag> root, numFmts, cellXfs;
    qsizetype numFmtsClose = -1, cellXfsClose = -1;
    qint64 numFmtEntries = 0;
    {
        qsizetype pos = 0;
        Tag t;
        int depth = 0;
        while (nextTag(x, pos, t) && !(cellXfs && cellXfsClose >= 0)) {
            if (t.closing) {
                --depth;
                if (depth == 1 && t.name == "numFmts" && numFmtsClose < 0)
                    numFmtsClose = t.begin;
                else if (depth == 1 && t.name == "cellXfs" && cellXfs && cellXfsClose < 0)
                    cellXfsClose = t.begin;
                continue;
            }
            if (depth == 0)
                root = t;
            else if (depth == 2 && numFmts && numFmtsClose < 0 && t.name == "numFmt")
                ++numFmtEntries;
            else if (depth == 1 && t.name == "numFmts" && !numFmts)
                numFmts = t;
            else if (depth == 1 && t.name == "cellXfs" && !cellXfs)
                cellXfs = t;
            if (!t.empty)
                ++depth;
            else if (depth == 1 && t.name == "cellXfs" && cellXfs && cellXfs->begin == t.begin)
                cellXfsClose = t.begin;
        }
    }
    if (!root || !cellXfs || (!cellXfs->empty && cellXfsClose < 0) || (numFmts && !numFmts->empty && numFmtsClose < 0))
        return std::nullopt;

    Styles s;
    QByteArray newFormats, newXfs;
    std::map<int, QString> codes = read->codes;
    std::vector<XlsxCellFormats::Xf> xfs = read->xfs;
    qint64 xfCount = read->count;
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
    const QByteArray p = root->prefix;
    bool pastLast = false;
    const auto need = [&](const char *code) {
        int id = -1;
        for (const auto &[n, c] : codes)
            if (id < 0 && c == QLatin1String(code))
                id = n;
        if (id < 0) {
            id = ++nextId;
            codes[id] = QString::fromLatin1(code);
            newFormats += "<" + p + "numFmt numFmtId=\"" + QByteArray::number(id) + "\" formatCode=\"" + code + "\"/>";
        }
        for (size_t i = 0; i < xfs.size(); ++i)
            if (xfs[i].plain && xfs[i].numFmt == id)
                return int(i);
        if (xfCount >= kMaxCellFormats || size_t(xfCount) != xfs.size()) {
            pastLast = true;
            return -1;
        }
        newXfs += "<" + p + "xf numFmtId=\"" + QByteArray::number(id)
                  + "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
        xfs.push_back({id, true});
        return int(xfCount++);
    };
    s.time = need(kTimeFormat);
    s.date = need(kDateFormat);
    if (pastLast) {
        why = XlsxAppend::Refusal::CellFormats;
        return std::nullopt;
    }
    if (newFormats.isEmpty() && newXfs.isEmpty())
        return shows(*read, s.time, false) && shows(*read, s.date, true) ? std::optional<Styles>(s) : std::nullopt;

    std::vector<Edit> edits;
    const auto counted = [&](const Tag &open, qint64 children) {
        if (const auto at = attributeAt(x, open, "count"))
            edits.push_back({at->first, at->second, QByteArray::number(children)});
    };
    if (!newFormats.isEmpty()) {
        const qint64 listed = numFmtEntries + (qint64(codes.size()) - qint64(read->codes.size()));
        if (!numFmts) {
            edits.push_back({root->end, root->end,
                             "<" + p + "numFmts count=\"" + QByteArray::number(listed) + "\">" + newFormats + "</" + p
                                 + "numFmts>"});
        } else if (numFmts->empty) {
            edits.push_back({numFmts->begin, numFmts->end,
                             "<" + p + "numFmts count=\"" + QByteArray::number(listed) + "\">" + newFormats + "</" + p
                                 + "numFmts>"});
        } else {
            counted(*numFmts, listed);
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
    // The edited part as the import will read it: the new cells' formats
    // where they were numbered, every old one as it was.
    EditedPart part(x, edits);
    const std::optional<XlsxCellFormats> after = ReadXlsxCellFormats(part);
    if (!after || !shows(*after, s.time, false) || !shows(*after, s.date, true) || after->count != xfCount)
        return std::nullopt;
    for (size_t i = 0; i < read->xfs.size(); ++i)
        if (after->xfs[i].numFmt != read->xfs[i].numFmt)
            return std::nullopt;
    for (const auto &[id, code] : read->codes)
        if (after->codes.count(id) == 0 || after->codes.at(id) != code)
            return std::nullopt;
    s.edits = std::move(edits);
    return s;
}

} // namespace

// What the edit needs of the sheet and the styles, found when the workbook
// is opened: where things stand in the sheet's part, the few bytes it
// copies from there, and the edits the styles take. The parts themselves
// are not kept: each is unpacked again, edited as it streams and packed.
struct XlsxAppend::Plan {
    SheetScan scan;
    QByteArray firstRowStart;                 // row 1's start tag, open and without its spans
    std::map<int, QByteArray> firstRowCells;  // row 1's cells as they stand, by column
    QByteArray dimensionRef;
    bool utf8 = true; // the sheet's encoding
    Styles styles;
};

namespace {

// The entry as it unpacks, with the edits (in the order of the part, none
// overlapping another) made where they stand.
ZipArchive::PartWriter editedPart(const ZipArchive &zip, const ZipArchive::Entry &entry, std::vector<Edit> edits)
{
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit &a, const Edit &b) { return a.begin < b.begin || (a.begin == b.begin && a.end < b.end); });
    return [&zip, &entry, edits = std::move(edits)](const std::function<bool(QByteArrayView)> &put) {
        const std::unique_ptr<QIODevice> part = zip.open(entry);
        if (!part)
            return false;
        qint64 at = 0; // bytes of the part passed
        const auto pass = [&](qint64 to, bool copy) {
            while (at < to) {
                const QByteArray piece = part->read(qMin<qint64>(to - at, qint64(1) << 16));
                if (piece.isEmpty() || (copy && !put(piece)))
                    return false;
                at += piece.size();
            }
            return at == to;
        };
        for (const Edit &e : edits)
            if (!pass(e.begin, true) || !put(e.with) || !pass(e.end, false))
                return false;
        return pass(entry.size, true) && ZipArchive::readToEnd(*part);
    };
}

} // namespace

std::optional<XlsxAppend> XlsxAppend::open(const QByteArray &archive, Refusal *why)
{
    Refusal refusal = Refusal::Unreadable;
    const auto refused = [&](Refusal r) {
        if (why)
            *why = r;
        return std::nullopt;
    };
    std::optional<ZipArchive> zip = ZipArchive::ofBytes(archive);
    if (!zip)
        return refused(Refusal::Unreadable);
    // The sheet the import reads, found as the import finds it.
    const std::optional<XlsxSheetPlace> place = FindXlsxSheet(*zip);
    if (!place)
        return refused(Refusal::Unreadable);
    // A workbook naming no sheet part reads as an empty sheet; a sheet
    // that is its own styles would take the one edit or the other.
    if (place->sheetPart.isEmpty() || place->sheetPart == place->stylesPart)
        return refused(Refusal::Layout);
    XlsxAppend out;
    out.sheetName_ = place->sheetPart.toUtf8();
    out.stylesName_ = place->stylesPart.toUtf8();
    out.date1904_ = place->date1904;
    // The parts not edited are copied as stored: one that does not unpack
    // whole makes the workbook one that cannot be read, before and after.
    // (The sheet and the styles are read whole below.)
    for (const ZipArchive::Entry &e : zip->entries())
        if (e.name != out.sheetName_ && e.name != out.stylesName_ && !zip->unpacksWhole(e))
            return refused(Refusal::Unreadable);
    // Read within the bounds the import reads XML in, one at a time.
    const auto part = [&](const QByteArray &name) -> std::optional<QByteArray> {
        const ZipArchive::Entry *e = zip->entry(name);
        if (!e || e->size > kMaxPartBytes)
            return std::nullopt;
        return zip->read(*e, ZipArchive::Content::Xml);
    };
    auto plan = std::make_shared<Plan>();
    {
        const std::optional<QByteArray> sheet = part(out.sheetName_);
        if (!sheet)
            return refused(Refusal::Unreadable);
        if (utf16(*sheet))
            return refused(Refusal::Utf16);
        std::optional<SheetScan> scan = scanSheet(*sheet, refusal);
        if (!scan)
            return refused(refusal);
        plan->scan = std::move(*scan);
        const SheetScan &s = plan->scan;
        if (s.firstRow) {
            const Tag &row = *s.firstRow;
            QByteArray start = sheet->mid(row.begin, row.end - row.begin);
            // Its spans would leave the new cells out.
            if (const auto spans = attributeAt(*sheet, row, "spans")) {
                const qsizetype name = sheet->lastIndexOf("spans", spans->first);
                if (name > row.begin)
                    start.remove(name - 1 - row.begin, spans->second + 1 - (name - 1));
            }
            if (row.empty)
                start.replace(start.size() - 2, 2, ">");
            plan->firstRowStart = start;
            for (const CellAt &c : s.firstRowCells)
                plan->firstRowCells[c.col] = sheet->mid(c.begin, c.end - c.begin);
        }
        if (s.dimension)
            plan->dimensionRef = sheet->mid(s.dimension->first, s.dimension->second - s.dimension->first);
        plan->utf8 = declaredUtf8(*sheet);
    }
    {
        const std::optional<QByteArray> styles = part(out.stylesName_);
        if (!styles)
            return refused(zip->entry(out.stylesName_) ? Refusal::Unreadable : Refusal::Layout);
        if (utf16(*styles))
            return refused(Refusal::Utf16);
        std::optional<Styles> formats = withFormats(*styles, refusal);
        if (!formats)
            return refused(refusal);
        plan->styles = std::move(*formats);
    }
    out.plan_ = std::move(plan);
    out.zip_ = std::move(zip);
    return out;
}

bool XlsxAppend::sheetProtected() const { return plan_->scan.sheetProtected; }

int XlsxAppend::rowsEnd(int limit) const
{
    // Rows listed at or past the limit can take no rows anyway: a sheet
    // formatted far down is not full for them.
    const std::vector<std::pair<int, qsizetype>> &rows = plan_->scan.rows;
    const size_t below = listedFrom(rows, limit + 1);
    return qMax(below == 0 ? 0 : rows[below - 1].first, plan_->scan.mergesEnd);
}

QByteArray XlsxAppend::withRows(const SheetContent &added, bool withHeader) const
{
    const ZipArchive::Entry *sheetEntry = zip_ ? zip_->entry(sheetName_) : nullptr;
    const ZipArchive::Entry *stylesEntry = zip_ ? zip_->entry(stylesName_) : nullptr;
    if (!sheetEntry || !stylesEntry)
        return {};
    const SheetScan *scan = &plan_->scan;
    const Styles *styles = &plan_->styles;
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
                   + cellText(c.text, plan_->utf8) + "</" + p + "t></" + p + "is></" + p + "c>";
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
        std::map<int, QByteArray> cells = plan_->firstRowCells;
        for (const auto &[at, c] : added.cells) {
            if (at.first != 0)
                break;
            if (at.second >= kHeaderColumns)
                return {}; // the rest of the row is kept as it stands
            QByteArray style;
            for (const CellAt &old : scan->firstRowCells)
                if (old.col == at.second)
                    style = old.style;
            cells[at.second] = cellXml(0, at.second, c, style);
            note(0, at.second);
        }
        // Its cells in the header's columns, then the rest of it as it was.
        QByteArray merged = plan_->firstRowStart;
        for (const auto &[col, xml] : cells)
            merged += xml;
        if (row.empty)
            edits.push_back({row.begin, row.end, merged + "</" + row.prefix + "row>"});
        else
            edits.push_back({row.begin, scan->firstRowRest, merged});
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
        const QList<QByteArray> ends = plan_->dimensionRef.split(':');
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
    QHash<QByteArray, ZipArchive::PartWriter> replaced;
    replaced.insert(sheetName_, editedPart(*zip_, *sheetEntry, std::move(edits)));
    if (styled && !styles->edits.empty())
        replaced.insert(stylesName_, editedPart(*zip_, *stylesEntry, styles->edits));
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
