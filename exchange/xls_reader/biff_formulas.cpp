/*
 * Reads a legacy workbook file whole into memory, finds its "Workbook" stream inside the
 * compound-document container, and walks that stream's BIFF8 records to collect the first
 * worksheet's cached formula results, error cells and date serial numbers. CompoundFile parses the
 * header, allocation tables and directory once in its constructor; stream() then finds a directory
 * entry and gathers its bytes from the big-sector chain or the mini stream. Records hands back one
 * record at a time. ReadBiffValues first scans the globals for formats, XF records, the first
 * sheet's offset and the 1904 flag, then scans that sheet, pairing a text formula with the STRING
 * record after it.
 */
#include "exchange/xls_reader/biff_formulas.h"

#include "exchange/workbook.h"

#include <QFile>
#include <QRegularExpression>

#include <cstring>
#include <optional>
#include <vector>

namespace xlscells {
namespace {

// Sector numbers at or above this value end a chain: every chain loop only goes on while the next
// number is below it.
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;

// Little-endian read with no bounds check of its own: the caller must know that at and at + 1 lie
// inside b. Bytes 0x34 0x12 give 0x1234.
uint16_t u16(const QByteArray &b, qsizetype at)
{
    return uint16_t(uchar(b[at]) | uchar(b[at + 1]) << 8);
}

// Two little-endian halves, low half first; bytes at through at + 3 must exist.
uint32_t u32(const QByteArray &b, qsizetype at)
{
    return uint32_t(u16(b, at)) | uint32_t(u16(b, at + 2)) << 16;
}

// A compound document (the container of a legacy workbook): its streams by
// name, read through the allocation tables. Every offset is checked; a
// chain that loops or leaves the file ends the reading.
class CompoundFile {
public:
    // b_ is held by reference, so the byte array must outlive this object; stream() returns arrays
    // built by appending, not views into it. Any failed check below returns early with valid_
    // still false, and stream() then yields nothing.
    explicit CompoundFile(const QByteArray &bytes) : b_(bytes)
    {
        if (b_.size() < 512 || !b_.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
            return;
        // The sector size is stored as a power of two: 9 gives 512-byte sectors, 12 gives
        // 4096-byte ones.
        const uint16_t shift = u16(b_, 30);
        if (shift != 9 && shift != 12)
            return;
        sector_ = qsizetype(1) << shift;
        // Streams shorter than this many bytes are read from the mini stream instead of from whole
        // sectors.
        miniCutoff_ = u32(b_, 56);
        // The sectors of the allocation table: 109 in the header, the rest
        // in a chain of their own.
        std::vector<uint32_t> fatSectors;
        // All 109 header slots are pushed; unused ones hold marker values that the s >=
        // kEndOfChain test below skips.
        for (int i = 0; i < 109; ++i)
            fatSectors.push_back(u32(b_, 76 + 4 * i));
        uint32_t difat = u32(b_, 68);
        // The guard caps the walk at the number of sectors in the file, so a chain that loops
        // still ends. Each chain sector holds sector_ / 4 - 1 table sector numbers plus a link in
        // its last four bytes: 127 numbers and a link for 512-byte sectors.
        for (qsizetype guard = 0; difat < kEndOfChain && guard < sectorCount(); ++guard) {
            const qsizetype at = offset(difat);
            if (at < 0)
                return;
            const qsizetype perSector = sector_ / 4 - 1;
            for (qsizetype i = 0; i < perSector; ++i)
                fatSectors.push_back(u32(b_, at + 4 * i));
            difat = u32(b_, at + 4 * perSector);
        }
        // A table needs an entry for each sector of the file, no more: a
        // crafted list of table sectors repeating itself is not followed.
        for (const uint32_t s : fatSectors) {
            // Whole sectors are appended, so fat_ can exceed sectorCount() by less than one
            // sector's worth of entries.
            if (fat_.size() >= size_t(sectorCount()))
                break;
            if (s >= kEndOfChain)
                continue;
            const qsizetype at = offset(s);
            if (at < 0)
                return;
            for (qsizetype i = 0; i < sector_ / 4; ++i)
                fat_.push_back(u32(b_, at + 4 * i));
        }
        // The directory is read as its whole chain. The first 128-byte entry is the root, whose
        // start and size (at 0x74 and 0x78) locate the mini stream.
        const std::optional<QByteArray> directory = chain(u32(b_, 48), -1);
        if (!directory || directory->size() < 128)
            return;
        directory_ = *directory;
        const qsizetype rootStart = u32(directory_, 0x74);
        const qsizetype rootSize = u32(directory_, 0x78);
        // A missing mini table or mini stream leaves an empty array: later only small streams
        // fail, while large ones can still be read.
        miniFat_ = chain(u32(b_, 60), -1).value_or(QByteArray());
        miniStream_ = chain(uint32_t(rootStart), rootSize).value_or(QByteArray());
        valid_ = true;
    }

    // The stream of that name (ASCII, capitals and small letters alike).
    std::optional<QByteArray> stream(const char *name) const
    {
        if (!valid_)
            return std::nullopt;
        // Directory entries are 128 bytes each. The name is UTF-16 in the first 64 bytes, and its
        // byte length at 0x40 counts the terminating null, so the loop reads nameBytes / 2 - 1
        // characters: "Workbook" has length 18, giving i = 0, 2, ..., 14, which is eight
        // characters. Byte 0x42 is the entry type, and 2 marks a stream.
        for (qsizetype at = 0; at + 128 <= directory_.size(); at += 128) {
            const int nameBytes = qBound(0, int(u16(directory_, at + 0x40)), 64);
            QString entry;
            for (int i = 0; i + 1 < nameBytes - 1; i += 2)
                entry += QChar(u16(directory_, at + i));
            if (uchar(directory_[at + 0x42]) != 2 || entry.compare(QLatin1String(name), Qt::CaseInsensitive) != 0)
                continue;
            const uint32_t start = u32(directory_, at + 0x74);
            const qsizetype size = u32(directory_, at + 0x78);
            // With the usual cutoff of 4096, a 3000-byte stream is read in 64-byte mini sectors
            // and a 5000-byte one in whole sectors.
            return size < qsizetype(miniCutoff_) ? miniChain(start, size) : chain(start, size);
        }
        return std::nullopt;
    }

private:
    // Integer division drops a trailing partial sector; before the header is accepted sector_ is
    // 0, and the count is 0.
    qsizetype sectorCount() const { return sector_ > 0 ? b_.size() / sector_ : 0; }
    qsizetype offset(uint32_t sector) const
    {
        // The header fills the first sector-sized slot, so sector n begins at (n + 1) * sector_:
        // with 512-byte sectors, sector 3 starts at 2048. Marker values, and sectors running past
        // the end of the file, give -1.
        const qsizetype at = (qsizetype(sector) + 1) * sector_;
        return sector < kEndOfChain && at + sector_ <= b_.size() ? at : -1;
    }

    // The sectors of a chain, cut to size (-1: the whole chain).
    std::optional<QByteArray> chain(uint32_t start, qsizetype size) const
    {
        QByteArray out;
        // A sector number beyond the table ends the chain. The out.size() > b_.size() test stops a
        // chain that loops, since such a chain would yield more bytes than the file holds.
        for (uint32_t s = start; s < kEndOfChain; s = s < fat_.size() ? fat_[s] : kEndOfChain) {
            const qsizetype at = offset(s);
            if (at < 0 || out.size() > b_.size())
                return std::nullopt;
            out.append(b_.constData() + at, sector_);
            // For a size of 1000 with 512-byte sectors, two sectors (1024 bytes) are read and then
            // cut to 1000 below.
            if (size >= 0 && out.size() >= size)
                break;
        }
        // A chain that ends before reaching the stated size fails; with size -1 this test never
        // fails.
        if (size > out.size())
            return std::nullopt;
        return size >= 0 ? out.left(size) : out;
    }

    std::optional<QByteArray> miniChain(uint32_t start, qsizetype size) const
    {
        QByteArray out;
        // Mini sector s lies at s * 64 in the mini stream, and the next mini sector is entry s of
        // the mini table. The loop stops once size bytes are gathered, and a looping chain fails
        // once out would outgrow the mini stream.
        for (uint32_t s = start; s < kEndOfChain && out.size() < size;) {
            const qsizetype at = qsizetype(s) * mini_;
            if (at + mini_ > miniStream_.size() || out.size() > miniStream_.size())
                return std::nullopt;
            out.append(miniStream_.constData() + at, mini_);
            // An entry beyond the mini table ends the chain, and the size test after the loop then
            // fails if bytes are still missing.
            s = qsizetype(s) * 4 + 4 <= miniFat_.size() ? u32(miniFat_, qsizetype(s) * 4) : kEndOfChain;
        }
        if (size > out.size())
            return std::nullopt;
        return out.left(size);
    }

    const QByteArray &b_;
    qsizetype sector_ = 0;
    static constexpr qsizetype mini_ = 64;
    uint32_t miniCutoff_ = 4096;
    std::vector<uint32_t> fat_;
    QByteArray directory_;
    QByteArray miniFat_;
    QByteArray miniStream_;
    bool valid_ = false;
};

// BIFF8 records of a stream, read forward from a position.
struct Records {
    // s is held by reference and must outlive the Records object; at is the offset of the next
    // record header.
    Records(const QByteArray &stream, qsizetype from) : s(stream), at(from) {}
    const QByteArray &s;
    qsizetype at;
    uint16_t type = 0;
    QByteArray data;

    // Each record is a u16 type and a u16 length followed by that many bytes. Running past the end
    // or meeting a truncated record returns false and leaves at, type and data as they were.
    bool next()
    {
        if (at < 0 || at + 4 > s.size())
            return false;
        type = u16(s, at);
        const qsizetype length = u16(s, at + 2);
        if (at + 4 + length > s.size())
            return false;
        data = s.mid(at + 4, length);
        at += 4 + length;
        return true;
    }
};

// An XLUnicodeString at the start of data: u16 length, flags, characters.
QString unicodeString(const QByteArray &data, qsizetype at = 0)
{
    // Three bytes of header are needed: the count, then a flags byte whose bit 0 selects two-byte
    // characters; otherwise each byte is taken as a Latin-1 code point. Reading stops early if
    // data runs out, so the string may come back shorter than the count. For example, 03 00 00 'a'
    // 'b' 'c' gives "abc".
    if (at + 3 > data.size())
        return {};
    const qsizetype count = u16(data, at);
    const bool wide = uchar(data[at + 2]) & 1;
    QString out;
    for (qsizetype i = 0, p = at + 3; i < count && p + (wide ? 2 : 1) <= data.size(); ++i, p += wide ? 2 : 1)
        out += QChar(wide ? u16(data, p) : uchar(data[p]));
    return out;
}

// The value of an RK number: a whole number or the high bits of a double,
// either perhaps times 100.
double rkValue(uint32_t rk)
{
    // With bit 1 set, the upper 30 bits are a signed integer and the shift keeps its sign.
    // Otherwise they are the top bits of a double whose low 34 bits are zero. Bit 0 divides the
    // result by 100: rk = 402 gives 100, and rk = 403 gives 1.
    double v = 0;
    if (rk & 2) {
        v = double(int32_t(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100 : v;
}

} // namespace

BiffValues ReadBiffValues(const QByteArray &fileName)
{
    // values starts empty, and each early return hands back whatever has been gathered so far.
    BiffValues values;
    std::map<std::pair<uint32_t, uint32_t>, FormulaResult> &results = values.formulas;
    QFile file(QFile::decodeName(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return values;
    // bytes lives until the function returns, which covers the CompoundFile temporary that refers
    // to it.
    const QByteArray bytes = file.readAll();
    const std::optional<QByteArray> stream = CompoundFile(bytes).stream("Workbook");
    if (!stream)
        return values;

    // The globals: number formats, cell formats and where the first sheet begins.
    std::map<int, QString> formats;
    std::vector<int> xfFormat;
    qsizetype firstSheet = -1;
    Records globals{*stream, 0};
    // The first record must be BOF (0x0809) with version 0x0600. The loop then reads up to EOF
    // (0x000A): FORMAT (0x041E) maps a format number to its code, XF (0x00E0) records arrive in
    // order so each one's position in xfFormat is its XF index, only the first BOUNDSHEET (0x0085)
    // gives the sheet's offset in the stream, and 0x0022 holds the 1904 date flag.
    if (!globals.next() || globals.type != 0x0809 || globals.data.size() < 2 || u16(globals.data, 0) != 0x0600)
        return values; // not BIFF8
    while (globals.next() && globals.type != 0x000A) {
        if (globals.type == 0x041E && globals.data.size() >= 5)
            formats[u16(globals.data, 0)] = unicodeString(globals.data, 2);
        else if (globals.type == 0x00E0 && globals.data.size() >= 4)
            xfFormat.push_back(u16(globals.data, 2));
        else if (globals.type == 0x0085 && globals.data.size() >= 4 && firstSheet < 0)
            firstSheet = u32(globals.data, 0);
        else if (globals.type == 0x0022 && globals.data.size() >= 2)
            values.date1904 = u16(globals.data, 0) == 1;
    }
    if (firstSheet < 0)
        return values;

    // firstSheet is a byte offset in the Workbook stream, and the sheet must begin with its own
    // BOF.
    Records sheet{*stream, firstSheet};
    if (!sheet.next() || sheet.type != 0x0809)
        return values;
    // Only the next FORMULA record clears this, so a text result with no STRING record after it is
    // dropped.
    std::optional<std::pair<uint32_t, uint32_t>> pendingText; // a text result follows in a STRING record
    while (sheet.next() && sheet.type != 0x000A) {
        if (sheet.type == 0x0207 && pendingText) {
            results[*pendingText] = {Text, 0, unicodeString(sheet.data)};
            pendingText.reset();
            continue;
        }
        // An XF index outside the table falls back to format 0. A format with no FORMAT record
        // gets an empty code, leaving IsDateTimeFormat to judge by the number alone.
        const auto formatOf = [&](int xf) {
            const int format = xf >= 0 && size_t(xf) < xfFormat.size() ? xfFormat[size_t(xf)] : 0;
            return std::pair<int, QString>{format, formats.count(format) ? formats[format] : QString()};
        };
        // The serial numbers of cells shown as dates, as the file holds them.
        const auto serial = [&](uint32_t row, uint32_t col, int xf, double v) {
            const auto [format, code] = formatOf(xf);
            if (IsDateTimeFormat(code, format))
                values.serials[{row, col}] = v;
        };
        // Row, column and XF come first, then the eight bytes of the double at offset 6.
        if (sheet.type == 0x0203 && sheet.data.size() >= 14) { // NUMBER
            double v;
            const quint64 bits = quint64(u32(sheet.data, 6)) | quint64(u32(sheet.data, 10)) << 32;
            std::memcpy(&v, &bits, sizeof v);
            serial(u16(sheet.data, 0), u16(sheet.data, 2), u16(sheet.data, 4), v);
            continue;
        }
        if (sheet.type == 0x027E && sheet.data.size() >= 10) { // RK
            serial(u16(sheet.data, 0), u16(sheet.data, 2), u16(sheet.data, 4), rkValue(u32(sheet.data, 6)));
            continue;
        }
        // Row and first column are followed by 6-byte pairs of XF and RK, and the last two bytes
        // give the last column, so the loop stops before them. Three cells make 4 + 18 + 2 = 24
        // bytes, with pairs at 4, 10 and 16.
        if (sheet.type == 0x00BD && sheet.data.size() >= 6) { // MULRK
            const uint32_t row = u16(sheet.data, 0);
            uint32_t col = u16(sheet.data, 2);
            for (qsizetype at = 4; at + 6 <= sheet.data.size() - 2; at += 6, ++col)
                serial(row, col, u16(sheet.data, at), rkValue(u32(sheet.data, at + 2)));
            continue;
        }
        // Byte 6 holds the value and byte 7 flags an error; boolean cells are skipped.
        if (sheet.type == 0x0205 && sheet.data.size() >= 8) { // BOOLERR
            if (sheet.data[7] == 1) // an error value, not a boolean
                results[{u16(sheet.data, 0), u16(sheet.data, 2)}] = {Error, 0, {}};
            continue;
        }
        if (sheet.type != 0x0006 || sheet.data.size() < 20)
            continue;
        pendingText.reset();
        const std::pair<uint32_t, uint32_t> at{u16(sheet.data, 0), u16(sheet.data, 2)};
        const int xf = u16(sheet.data, 4);
        // 0xFF in both bytes 12 and 13 marks a result that is not a number, with its kind in byte
        // 6. Only 0 (text) and 2 (error) are kept.
        if (uchar(sheet.data[12]) == 0xFF && uchar(sheet.data[13]) == 0xFF) {
            if (sheet.data[6] == 0) // a text, in the next STRING record
                pendingText = at;
            else if (sheet.data[6] == 2)
                results[at] = {Error, 0, {}};
            continue; // a boolean or an empty text
        }
        // r.kind stays Number unless the cell's format is a date or time one, where
        // FormatShowsDate decides between Date and DateTime.
        FormulaResult r;
        const quint64 bits = quint64(u32(sheet.data, 6)) | quint64(u32(sheet.data, 10)) << 32;
        std::memcpy(&r.number, &bits, sizeof r.number);
        const auto [format, code] = formatOf(xf);
        if (IsDateTimeFormat(code, format))
            r.kind = FormatShowsDate(code, format) ? Date : DateTime;
        results[at] = r;
    }
    return values;
}

} // namespace xlscells
