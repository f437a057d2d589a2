#include "exchange/xlsx_append.h"

#include <QHash>
#include <QLocale>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>
#include <zlib.h>

namespace {

// ---- The zip container ------------------------------------------------------

quint16 u16(const QByteArray &b, qsizetype at)
{
    return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8);
}

quint32 u32(const QByteArray &b, qsizetype at)
{
    return quint32(u16(b, at)) | quint32(u16(b, at + 2)) << 16;
}

void put16(QByteArray &b, qsizetype at, quint16 v)
{
    b[at] = char(v & 0xff);
    b[at + 1] = char(v >> 8);
}

void put32(QByteArray &b, qsizetype at, quint32 v)
{
    put16(b, at, quint16(v & 0xffff));
    put16(b, at + 2, quint16(v >> 16));
}

constexpr quint32 kLocalSig = 0x04034b50;
constexpr quint32 kCentralSig = 0x02014b50;
constexpr quint32 kEndSig = 0x06054b50;
constexpr quint32 kDescriptorSig = 0x08074b50;
constexpr quint32 kZip64LocatorSig = 0x07064b50;
// No part of a workbook the export may add to unpacks to more.
constexpr quint32 kMaxPartBytes = 1u << 30;

struct Entry {
    QByteArray name;
    qsizetype central = 0; // its central directory record
    qsizetype centralSize = 0;
    qsizetype local = 0; // its local header, data and descriptor
    qsizetype localEnd = 0;
    qsizetype data = 0;
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc = 0;
    quint32 packed = 0;
    quint32 size = 0;
};

struct Archive {
    std::vector<Entry> entries;
    qsizetype end = 0; // the end record
};

std::optional<Archive> readArchive(const QByteArray &b)
{
    const qsizetype n = b.size();
    if (n < 22)
        return std::nullopt;
    qsizetype end = -1;
    for (qsizetype at = n - 22; at >= 0 && at >= n - 22 - 0xffff; --at)
        if (u32(b, at) == kEndSig && at + 22 + u16(b, at + 20) == n) {
            end = at;
            break;
        }
    if (end < 0 || (end >= 20 && u32(b, end - 20) == kZip64LocatorSig))
        return std::nullopt;
    const quint16 count = u16(b, end + 10);
    const qsizetype dirSize = u32(b, end + 12);
    const qsizetype dir = u32(b, end + 16);
    if (u16(b, end + 4) != 0 || u16(b, end + 6) != 0 || u16(b, end + 8) != count || count == 0xffff
        || dir + dirSize > end)
        return std::nullopt;
    Archive a;
    a.end = end;
    qsizetype at = dir;
    for (int i = 0; i < count; ++i) {
        if (at + 46 > end || u32(b, at) != kCentralSig)
            return std::nullopt;
        Entry e;
        e.central = at;
        e.flags = u16(b, at + 8);
        e.method = u16(b, at + 10);
        e.crc = u32(b, at + 16);
        e.packed = u32(b, at + 20);
        e.size = u32(b, at + 24);
        const qsizetype nameLen = u16(b, at + 28);
        e.centralSize = 46 + nameLen + u16(b, at + 30) + u16(b, at + 32);
        e.local = u32(b, at + 42);
        if (at + e.centralSize > end || e.packed == 0xffffffff || e.size == 0xffffffff || e.local == 0xffffffff)
            return std::nullopt;
        e.name = b.mid(at + 46, nameLen);
        if (e.local + 30 > dir || u32(b, e.local) != kLocalSig)
            return std::nullopt;
        e.data = e.local + 30 + u16(b, e.local + 26) + u16(b, e.local + 28);
        e.localEnd = e.data + e.packed;
        if (e.flags & 0x0008) {
            if (e.localEnd + 12 > dir)
                return std::nullopt;
            e.localEnd += u32(b, e.localEnd) == kDescriptorSig ? 16 : 12;
        }
        if (e.localEnd > dir)
            return std::nullopt;
        a.entries.push_back(std::move(e));
        at += a.entries.back().centralSize;
    }
    return a;
}

std::optional<QByteArray> unpack(const QByteArray &b, const Entry &e)
{
    if (e.flags & 0x0001 || e.size > kMaxPartBytes)
        return std::nullopt;
    QByteArray out;
    if (e.method == 0) {
        if (e.packed != e.size)
            return std::nullopt;
        out = b.mid(e.data, e.packed);
    } else if (e.method == 8) {
        out.resize(e.size);
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return std::nullopt;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(b.constData() + e.data));
        z.avail_in = e.packed;
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = e.size;
        const int rc = inflate(&z, Z_FINISH);
        const bool whole = rc == Z_STREAM_END && z.total_out == e.size;
        inflateEnd(&z);
        if (!whole)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (crc32(0, reinterpret_cast<const Bytef *>(out.constData()), uInt(out.size())) != e.crc)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> deflated(const QByteArray &data)
{
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    QByteArray out;
    out.resize(qsizetype(deflateBound(&z, uLong(data.size()))));
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const uLong written = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    out.resize(qsizetype(written));
    return out;
}

// The archive with the named parts replaced, every other entry copied as
// stored, in the order of the central directory; empty on failure.
QByteArray rebuilt(const QByteArray &b, const Archive &a, const QHash<QByteArray, QByteArray> &replaced)
{
    QByteArray out;
    QByteArray dir;
    for (const Entry &e : a.entries) {
        const qsizetype offset = out.size();
        QByteArray record = b.mid(e.central, e.centralSize);
        if (const auto it = replaced.find(e.name); it != replaced.end()) {
            const std::optional<QByteArray> packed = deflated(*it);
            if (!packed || it->size() > kMaxPartBytes)
                return {};
            const quint32 crc = crc32(0, reinterpret_cast<const Bytef *>(it->constData()), uInt(it->size()));
            const quint16 flags = quint16(e.flags & ~0x0008);
            out.append(b.mid(e.local, 30));
            put16(out, offset + 4, qMax<quint16>(20, u16(b, e.local + 4)));
            put16(out, offset + 6, flags);
            put16(out, offset + 8, 8);
            put32(out, offset + 14, crc);
            put32(out, offset + 18, quint32(packed->size()));
            put32(out, offset + 22, quint32(it->size()));
            put16(out, offset + 26, quint16(e.name.size()));
            put16(out, offset + 28, 0);
            out.append(e.name);
            out.append(*packed);
            put16(record, 6, qMax<quint16>(20, u16(record, 6)));
            put16(record, 8, flags);
            put16(record, 10, 8);
            put32(record, 16, crc);
            put32(record, 20, quint32(packed->size()));
            put32(record, 24, quint32(it->size()));
        } else {
            out.append(b.constData() + e.local, e.localEnd - e.local);
        }
        if (offset > 0xfffffffe || out.size() > 0xfffffffe)
            return {};
        put32(record, 42, quint32(offset));
        dir.append(record);
    }
    const qsizetype dirAt = out.size();
    out.append(dir);
    if (out.size() > 0xfffffffe)
        return {};
    QByteArray tail = b.mid(a.end);
    put32(tail, 12, quint32(dir.size()));
    put32(tail, 16, quint32(dirAt));
    out.append(tail);
    return out;
}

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
    // Row 1 when the sheet lists it (with only formatting: its values
    // would have made it the header), and its cells.
    std::optional<Tag> firstRow;
    qsizetype firstRowEnd = 0;
    std::vector<CellAt> firstRowCells;
};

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
        return s;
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
    int nextId = 163;
    for (const Format &f : formats)
        nextId = qMax(nextId, f.id);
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

// The part a relationship of the workbook leads to, by its id or, with an
// empty id, by the end of its type.
QByteArray relatedPart(const QByteArray &rels, const QString &id, QLatin1String typeEnd)
{
    QXmlStreamReader xml(rels);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship")) {
            const auto a = xml.attributes();
            if (id.isEmpty() ? a.value(QLatin1String("Type")).endsWith(typeEnd) : a.value(QLatin1String("Id")) == id) {
                const QString target = a.value(QLatin1String("Target")).toString();
                return (target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target).toUtf8();
            }
        }
    return {};
}

} // namespace

std::optional<XlsxAppend> XlsxAppend::open(const QByteArray &archive)
{
    const std::optional<Archive> a = readArchive(archive);
    if (!a)
        return std::nullopt;
    const auto part = [&](const QByteArray &name) -> std::optional<QByteArray> {
        for (const Entry &e : a->entries)
            if (e.name == name)
                return unpack(archive, e);
        return std::nullopt;
    };
    const std::optional<QByteArray> workbook = part("xl/workbook.xml");
    const std::optional<QByteArray> rels = part("xl/_rels/workbook.xml.rels");
    if (!workbook || !rels)
        return std::nullopt;
    QString id;
    {
        QXmlStreamReader xml(*workbook);
        while (!xml.atEnd() && id.isEmpty())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("sheet"))
                for (const QXmlStreamAttribute &attr : xml.attributes())
                    if (attr.name() == QLatin1String("id"))
                        id = attr.value().toString();
    }
    XlsxAppend out;
    out.sheetName_ = relatedPart(*rels, id, QLatin1String());
    QByteArray stylesName = relatedPart(*rels, {}, QLatin1String("/styles"));
    if (id.isEmpty() || out.sheetName_.isEmpty() || stylesName.isEmpty())
        return std::nullopt;
    std::optional<QByteArray> sheet = part(out.sheetName_);
    std::optional<QByteArray> styles = part(stylesName);
    if (!sheet || !styles)
        return std::nullopt;
    const std::optional<SheetScan> scan = scanSheet(*sheet);
    if (!scan || !withFormats(*styles))
        return std::nullopt;
    out.rowsEnd_ = scan->lastRow;
    out.protected_ = ::sheetProtected(*sheet);
    out.archive_ = archive;
    out.sheet_ = std::move(*sheet);
    out.styles_ = std::move(*styles);
    out.stylesName_ = stylesName;
    return out;
}

QByteArray XlsxAppend::withRows(const SheetContent &added, bool withHeader) const
{
    const std::optional<Archive> a = readArchive(archive_);
    const std::optional<SheetScan> scan = scanSheet(sheet_);
    std::optional<Styles> styles = withFormats(styles_);
    if (!a || !scan || !styles)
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
                   + numberText(time ? c.number : Serial1900FromDays(c.number)) + "</" + p + "v></" + p + "c>";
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
        if (row < scan->lastRow)
            return {}; // rows go below every listed row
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

    if (scan->sheetDataClose < 0) {
        edits.push_back({scan->sheetData.begin, scan->sheetData.end,
                         "<" + p + "sheetData>" + header + rows + "</" + p + "sheetData>"});
    } else {
        edits.push_back({scan->sheetData.end, scan->sheetData.end, header});
        edits.push_back({scan->sheetDataClose, scan->sheetDataClose, rows});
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
    return rebuilt(archive_, *a, replaced);
}

QList<std::pair<QString, QByteArray>> XlsxParts(const QByteArray &archive)
{
    QList<std::pair<QString, QByteArray>> parts;
    const std::optional<Archive> a = readArchive(archive);
    if (!a)
        return parts;
    for (const Entry &e : a->entries) {
        const std::optional<QByteArray> bytes = unpack(archive, e);
        if (!bytes)
            return {};
        parts.append({QString::fromUtf8(e.name), *bytes});
    }
    return parts;
}

QByteArray XlsxWithParts(const QByteArray &archive, const QList<std::pair<QString, QByteArray>> &parts)
{
    const std::optional<Archive> a = readArchive(archive);
    if (!a)
        return {};
    QHash<QByteArray, QByteArray> replaced;
    for (const auto &[name, bytes] : parts)
        replaced.insert(name.toUtf8(), bytes);
    return rebuilt(archive, *a, replaced);
}
