/*
 * Holds a sheet as a sparse map of cells keyed by row and column, and as SheetRows, which packs
 * the cells of each row into byte records inside chunks of about a megabyte. Rows go into add in
 * any order; only after finish has sorted them and joined a row given in several places do cells
 * and wider, read by index, see each row once and in row order. It also decides from a format code
 * or built-in id whether a number is a date or time and whether it shows a date, and converts
 * between 1900 or 1904 serials and day counts.
 */
#include "exchange/workbook.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// ---- The sheet model ----------------------------------------------------------

const SheetCell &SheetContent::cell(int row, int column) const
{
    // One shared empty cell, so that an absent key yields a reference that stays valid.
    static const SheetCell empty;
    const auto it = cells.find({row, column});
    return it == cells.end() ? empty : it->second;
}

void SheetContent::set(int row, int column, const SheetCell &c)
{
    // An empty cell is never stored, so the map holds only cells with content.
    if (c.kind == SheetCell::Empty)
        cells.erase({row, column});
    else
        cells[{row, column}] = c;
}

// The keys sort by row first, so the last key holds the highest row; -1 when there are no cells.
int SheetContent::lastRow() const { return cells.empty() ? -1 : cells.rbegin()->first.first; }

// ---- Rows held packed ----------------------------------------------------------------
// A cell is its column byte, its kind byte and its value: a whole number as
// a variable-length integer, another number as its 8 bytes, a text as its
// length (variable) and UTF-8. Rows live in chunks of about a megabyte, a
// row never split between two.

namespace {

constexpr qsizetype kRowChunk = 1 << 20;
// Kind values must stay below 0x80 for this bit to be stripped again on reading.
enum PackedKind : uchar { PackedWhole = 0x80 }; // or'ed into the kind of a whole number

// Seven bits at a time, lowest first, the high bit marking that more follow: 300 is written as
// 0xAC 0x02.
void putVarint(QByteArray &out, quint64 v)
{
    while (v >= 0x80) {
        out.append(char(v | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

// Reads at most ten bytes, which covers 64 bits; p is left after the last byte read.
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
    // Column 10 is the K marker that CellFilter gives for a row with cells beyond J.
    if (c.kind == SheetCell::Empty || column < 0 || column > 10)
        return;
    QByteArray record;
    record.append(char(column));
    // A whole number is packed as a varint; negative zero and values of 1e15 or more keep their 8
    // raw bytes, so they read back exactly.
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
        // Zigzag: 3 becomes 6 and -3 becomes 5, so small negatives stay short.
        putVarint(record, quint64(v < 0 ? ((-v) << 1) - 1 : v << 1));
    } else if (c.kind != SheetCell::Error) {
        record.append(reinterpret_cast<const char *>(&c.number), sizeof c.number);
    }
    const bool sameRow = !rows_.empty() && rows_.back().row == row;
    if (!rows_.empty() && row < rows_.back().row)
        sorted_ = false;
    // A record that would overflow the chunk opens a new one; a record larger than a chunk gets a
    // chunk of its own size.
    if (chunks_.empty() || chunks_.back().size() + record.size() > kRowChunk) {
        QByteArray chunk;
        chunk.reserve(qMax(kRowChunk, record.size()));
        // The row's earlier records are copied and cut from the old chunk, keeping each row's
        // bytes contiguous so that a single Row's from and to can cover them.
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

// Walks one row's records in the order they were added, decoding each back into a cell.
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
            // Undoes the zigzag: 5 gives -(6 >> 1) = -3, 6 gives 3.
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
    // The K marker at column 10 is left out here; wider reports it.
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
    // Stable, so the parts of one row keep the order in which they were added.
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
            // Later parts overwrite earlier ones per column: a row 3 given "a" and then "b" in
            // column C keeps "b". The joined cells are added anew; the old parts' bytes stay in
            // their chunks.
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
    // An estimate counting each chunk at its full reserved size, not at the bytes it holds.
    return qint64(chunks_.size()) * kRowChunk + qint64(rows_.capacity() * sizeof(Row));
}

bool IsDateTimeFormat(const QString &code, int builtinId)
{
    // Without a code, the built-in ids 14 to 22 and 45 to 47 are taken as dates or times.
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
        // A backslash escapes the next character, while "_" and "*" take one for padding or fill,
        // so the character after any of them is dropped before the letters are checked.
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
            continue;
        }
        bare += c;
    }
    // Bracketed parts such as [Red] are removed first, so that their letters cannot read as date
    // letters.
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
    // Of the built-in ids, only 14 to 17 and 22 show a date; times alone, such as "h:mm:ss", do
    // not.
    if (code.isEmpty())
        return (builtinId >= 14 && builtinId <= 17) || builtinId == 22;
    QString bare = code.toLower();
    // Checks the whole code, not just its first section: "yyyy-mm-dd hh:mm" shows a date, "[h]:mm"
    // does not.
    bare.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"|\\[[^\\]]*\\]")));
    return bare.contains(QLatin1Char('d')) || bare.contains(QLatin1Char('y'));
}

// A 1900 serial below 61 falls before the 29 February 1900 counted by serial 60, so it is one less
// than the day count: serial 1 gives 2 and serial 61 gives 61.
double DaysFromSerial1900(double serial) { return serial < 61 ? serial + 1 : serial; }

double Serial1900FromDays(double days) { return days < 61 ? days - 1 : days; }

// The 1904 system has no such leap day, so only its origin is added.
double DaysFromSerial(double serial, bool date1904)
{
    return date1904 ? serial + kDate1904Origin : DaysFromSerial1900(serial);
}

double SerialFromDays(double days, bool date1904)
{
    return date1904 ? days - kDate1904Origin : Serial1900FromDays(days);
}
