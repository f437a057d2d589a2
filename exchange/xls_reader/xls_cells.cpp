#include "exchange/xls_reader/xls_cells.h"

#include "exchange/song_time.h"
#include "exchange/workbook.h"
#include "exchange/xls_reader/compound_file.h"

#include <QString>

#include <iconv.h>

#include <array>
#include <cerrno>
#include <deque>
#include <map>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace xlscells {
namespace {

enum Record : uint16_t {
    kBof = 0x0809,
    kEof = 0x000A,
    kContinue = 0x003C,
    kCodepage = 0x0042,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kFormat = 0x041E,
    kXf = 0x00E0,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kDimensions = 0x0200,
    kNumber = 0x0203,
    kRk = 0x027E,
    kMulRk = 0x00BD,
    kLabelSst = 0x00FD,
    kLabel = 0x0204,
    kRString = 0x00D6,
    kFormula = 0x0006,
    kString = 0x0207,
    kBoolErr = 0x0205,
};

// The most the texts of a workbook may take while its sheet is read (UTF-8,
// and a few bytes for each), as for an .xlsx file's shared texts.
constexpr qint64 kMaxTextBytes = qint64(160) << 20;
constexpr qsizetype kMaxFormatCode = 255;
// Cells A to J, then whether the row holds more (column K).
constexpr int kKept = 11;

uint16_t u16(const QByteArray &b, qsizetype at) { return uint16_t(uchar(b[at]) | uchar(b[at + 1]) << 8); }
uint32_t u32(const QByteArray &b, qsizetype at) { return uint32_t(u16(b, at)) | uint32_t(u16(b, at + 2)) << 16; }

double f64(const QByteArray &b, qsizetype at)
{
    const quint64 bits = quint64(u32(b, at)) | quint64(u32(b, at + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

quint64 bitsOf(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// The value of an RK number: a whole number or the high bits of a double,
// either perhaps times 100.
double rkValue(uint32_t rk)
{
    double v = 0;
    if (rk & 2) {
        v = double(int32_t(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100 : v;
}

// The records of a stream, read forward.
class Records {
public:
    explicit Records(const CompoundStream &s, void (*tick)()) : s_(s), tick_(tick) {}
    uint16_t type = 0; // 0 once a record could not be read whole
    QByteArray data;

    void seek(qint64 at) { at_ = at; }
    qint64 at() const { return at_; }
    bool next()
    {
        if (tick_)
            tick_();
        char head[4];
        type = 0;
        if (!s_.read(at_, head, 4))
            return false;
        const qint64 length = uchar(head[2]) | uchar(head[3]) << 8;
        data.resize(length);
        // A record running past the stream's end is a stream cut short.
        if (!s_.read(at_ + 4, data.data(), length))
            return false;
        type = uint16_t(uchar(head[0]) | uchar(head[1]) << 8);
        at_ += 4 + length;
        return true;
    }
    // Whether the next record is of that type, without reading past it.
    bool nextIs(uint16_t wanted) const
    {
        char head[2];
        return s_.read(at_, head, 2) && uint16_t(uchar(head[0]) | uchar(head[1]) << 8) == wanted;
    }

private:
    const CompoundStream &s_;
    void (*tick_)();
    qint64 at_ = 0;
};

// The bytes of a record and the CONTINUE records after it as one, for
// what may be split across them: a string's characters go on after a byte
// that tells whether they are one byte or two each. A read past the last
// record fails.
class Continued {
public:
    Continued(Records &records, qsizetype from) : r_(records), at_(from) {}
    bool failed = false;

    uint8_t byte()
    {
        if (!have())
            return 0;
        return uchar(r_.data[at_++]);
    }
    uint16_t word() { return uint16_t(byte() | byte() << 8); }
    uint32_t dword() { return uint32_t(word()) | uint32_t(word()) << 16; }
    void skip(quint64 n)
    {
        while (n > 0 && have()) {
            const qsizetype take = qsizetype(qMin<quint64>(n, quint64(r_.data.size() - at_)));
            at_ += take;
            n -= quint64(take);
        }
    }
    // count characters, one byte each (Latin-1) or two (UTF-16).
    QString characters(int count, bool wide)
    {
        QString out;
        out.reserve(count);
        while (count > 0 && !failed) {
            if (at_ == r_.data.size()) {
                if (!advance())
                    return out;
                wide = byte() & 1;
                continue;
            }
            const int width = wide ? 2 : 1;
            const int take = int(qMin<qsizetype>(count, (r_.data.size() - at_) / width));
            if (take == 0) { // half a character at the end of a record
                failed = true;
                return out;
            }
            const char *p = r_.data.constData() + at_;
            for (int i = 0; i < take; ++i)
                out += wide ? QChar(uint16_t(uchar(p[2 * i]) | uchar(p[2 * i + 1]) << 8)) : QChar(uchar(p[i]));
            at_ += qsizetype(take) * width;
            count -= take;
        }
        return out;
    }
    // An XLUnicodeString: its length, flags, runs and phonetic block left out.
    QString unicodeString()
    {
        const int count = word();
        const uint8_t flags = byte();
        const uint16_t runs = (flags & 0x08) ? word() : 0;
        const uint32_t phonetic = (flags & 0x04) ? dword() : 0;
        QString text = characters(count, flags & 1);
        skip(quint64(runs) * 4);
        skip(phonetic);
        return text;
    }

private:
    bool have()
    {
        while (!failed && at_ >= r_.data.size())
            if (!advance())
                return false;
        return !failed;
    }
    bool advance()
    {
        if (!r_.nextIs(kContinue) || !r_.next()) {
            failed = true;
            return false;
        }
        at_ = 0;
        return true;
    }

    Records &r_;
    qsizetype at_;
};

// 8-bit texts of a BIFF5 workbook in its code page.
class CodePage {
public:
    ~CodePage()
    {
        if (cd_ != iconv_t(-1))
            iconv_close(cd_);
    }
    void set(uint16_t page)
    {
        page_ = page;
        if (cd_ != iconv_t(-1))
            iconv_close(cd_);
        cd_ = iconv_t(-1);
    }
    QString decode(const QByteArray &bytes)
    {
        if (bytes.isEmpty())
            return {};
        if (cd_ == iconv_t(-1) && !open())
            return QString::fromLatin1(bytes);
        std::vector<char> out(size_t(bytes.size()) * 4 + 4);
        char *in = const_cast<char *>(bytes.constData());
        size_t inLeft = size_t(bytes.size());
        char *to = out.data();
        size_t outLeft = out.size();
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        while (inLeft > 0) {
            if (iconv(cd_, &in, &inLeft, &to, &outLeft) != size_t(-1))
                break;
            if (errno != EILSEQ && errno != EINVAL)
                break;
            // A byte the code page has no character for.
            ++in;
            --inLeft;
            if (outLeft >= 3) {
                std::memcpy(to, "\xEF\xBF\xBD", 3);
                to += 3;
                outLeft -= 3;
            }
        }
        return QString::fromUtf8(out.data(), qsizetype(to - out.data()));
    }

private:
    bool open()
    {
        QByteArray name;
        switch (page_) {
        case 367:
            name = "ASCII";
            break;
        case 10000:
        case 32768:
            name = "MACINTOSH";
            break;
        case 32769:
        case 0:
            name = "CP1252";
            break;
        default:
            name = "CP" + QByteArray::number(page_);
        }
        cd_ = iconv_open("UTF-8", name.constData());
        if (cd_ == iconv_t(-1))
            cd_ = iconv_open("UTF-8", "CP1252");
        return cd_ != iconv_t(-1);
    }

    uint16_t page_ = 1252;
    iconv_t cd_ = iconv_t(-1);
};

// What a cell format shows: worked out once for all its cells.
struct Shown {
    bool known = false;
    bool dateTime = false;
    bool date = false;
    bool time = false;
};

struct Slot {
    quint64 value = 0; // the bits of a number, or the index of a text
    uint8_t kind = End;
};

class Book {
public:
    Book(const CompoundStream &stream, void (*tick)()) : records_(stream, tick) {}

    enum class Outcome { Read, Unreadable, TooMuchText };

    Outcome read()
    {
        if (!readGlobals())
            return tooMuchText_ ? Outcome::TooMuchText : Outcome::Unreadable;
        if (!readSheet())
            return tooMuchText_ ? Outcome::TooMuchText : Outcome::Unreadable;
        return Outcome::Read;
    }

    uint32_t sheetCount() const { return sheetCount_; }
    const QByteArray &sheetName() const { return sheetName_; }

    // The cells in row-then-column order.
    template<typename F>
    void each(F f) const
    {
        for (size_t r = 0; r < rows_.size(); ++r)
            if (rows_[r])
                for (int c = 0; c < kKept; ++c)
                    if ((*rows_[r])[size_t(c)].kind != End)
                        f(uint32_t(r), uint32_t(c), (*rows_[r])[size_t(c)]);
    }
    QByteArrayView text(quint64 index) const
    {
        const quint32 from = index == 0 ? 0 : ends_[index - 1];
        return QByteArrayView(texts_.constData() + from, qsizetype(ends_[index] - from));
    }

private:
    // 8-bit (BIFF5) or XLUnicodeString (BIFF8) at the start of a record's
    // data, its characters perhaps going on in CONTINUE records.
    std::optional<QString> recordString(qsizetype at, bool byteLength = false)
    {
        if (!biff8_) {
            const qsizetype head = byteLength ? 1 : 2;
            if (at + head > records_.data.size())
                return std::nullopt;
            const qsizetype count = byteLength ? uchar(records_.data[at]) : u16(records_.data, at);
            QByteArray bytes = records_.data.mid(at + head, count);
            // A text longer than its record goes on in CONTINUE records, byte for byte.
            while (bytes.size() < count) {
                if (!records_.nextIs(kContinue) || !records_.next())
                    return std::nullopt;
                bytes += records_.data.left(count - bytes.size());
            }
            return codePage_.decode(bytes);
        }
        if (byteLength) { // ShortXLUnicodeString: u8 length, flags, characters
            if (at + 2 > records_.data.size())
                return std::nullopt;
            const int count = uchar(records_.data[at]);
            const bool wide = uchar(records_.data[at + 1]) & 1;
            if (at + 2 + count * (wide ? 2 : 1) > records_.data.size())
                return std::nullopt;
            Continued in(records_, at + 2);
            return in.characters(count, wide);
        }
        Continued in(records_, at);
        QString text = in.unicodeString();
        if (in.failed)
            return std::nullopt;
        return text;
    }

    bool addText(const QString &text)
    {
        // Counted by what is held: the block grows by half at a time, and
        // the ends come in small blocks of their own, never copied.
        const QByteArray utf8 = text.toUtf8();
        const qsizetype need = texts_.size() + utf8.size();
        if (need > texts_.capacity())
            texts_.reserve(qMax(need, qMin<qsizetype>(kMaxTextBytes, texts_.capacity() + texts_.capacity() / 2 + 4096)));
        texts_.append(utf8);
        ends_.push_back(quint32(texts_.size()));
        if (qint64(texts_.capacity()) + qint64(ends_.size()) * qint64(sizeof(quint32)) > kMaxTextBytes) {
            tooMuchText_ = true;
            return false;
        }
        return true;
    }

    bool readSst()
    {
        if (records_.data.size() < 8)
            return false;
        const uint32_t count = u32(records_.data, 4);
        Continued in(records_, 8);
        for (uint32_t i = 0; i < count; ++i) {
            const QString text = in.unicodeString();
            if (in.failed || !addText(text))
                return false;
        }
        sstCount_ = ends_.size();
        return true;
    }

    bool readGlobals()
    {
        if (!records_.next() || records_.type != kBof || records_.data.size() < 2)
            return false;
        const uint16_t version = u16(records_.data, 0);
        if (version != 0x0600 && version != 0x0500)
            return false;
        biff8_ = version == 0x0600;
        bool sstRead = false;
        while (records_.next() && records_.type != kEof) {
            const QByteArray &d = records_.data;
            switch (records_.type) {
            case kFilePass: // saved with a password: the cells are ciphered
                return false;
            case kCodepage:
                if (d.size() >= 2)
                    codePage_.set(u16(d, 0));
                break;
            case kDateMode:
                if (d.size() >= 2)
                    date1904_ = u16(d, 0) == 1;
                break;
            case kFormat:
                if (d.size() >= 3) {
                    const int id = u16(d, 0);
                    const std::optional<QString> code = recordString(2, !biff8_);
                    if (!code)
                        return false;
                    // No format code is longer; a crafted file's 65,536 codes
                    // of 65,535 characters would take gigabytes.
                    formats_[id] = code->left(kMaxFormatCode);
                }
                break;
            case kXf:
                if (d.size() >= 4 && xfFormat_.size() < size_t(kMaxRows))
                    xfFormat_.push_back(u16(d, 2));
                break;
            case kBoundSheet:
                if (d.size() < 7)
                    return false;
                // A chart sheet holds no rows: not counted among the sheets
                // they might be on, as in a .xlsx.
                if (uchar(d[5]) != 2)
                    ++sheetCount_;
                // The first worksheet: a chart or macro sheet before it holds no cells.
                if (!sheetFound_ && uchar(d[5]) == 0) {
                    sheetFound_ = true;
                    sheetAt_ = u32(d, 0);
                    const std::optional<QString> name = recordString(6, true);
                    if (!name)
                        return false;
                    sheetName_ = name->toUtf8();
                }
                break;
            case kSst:
                if (!biff8_ || sstRead || !readSst())
                    return false;
                sstRead = true;
                break;
            default:
                break;
            }
        }
        shown_.resize(xfFormat_.size());
        return records_.type == kEof && sheetFound_;
    }

    const Shown &shown(int xf)
    {
        static const Shown plain{true, false, false, false};
        if (xf < 0 || size_t(xf) >= shown_.size())
            return plain;
        Shown &s = shown_[size_t(xf)];
        if (!s.known) {
            const int id = xfFormat_[size_t(xf)];
            const auto it = formats_.find(id);
            const QString code = it == formats_.end() ? QString() : it->second;
            s.known = true;
            s.dateTime = IsDateTimeFormat(code, id);
            s.date = s.dateTime && FormatShowsDate(code, id);
            s.time = s.dateTime && showsTime(code, id);
        }
        return s;
    }

    // Whether a date or time format shows a time of day.
    static bool showsTime(const QString &code, int id)
    {
        if (code.isEmpty())
            return (id >= 18 && id <= 22) || (id >= 45 && id <= 47);
        QString bare;
        bool quoted = false;
        for (qsizetype i = 0; i < code.size(); ++i) {
            const QChar c = code.at(i).toLower();
            if (c == QLatin1Char('"'))
                quoted = !quoted;
            else if (!quoted && (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')))
                ++i;
            else if (!quoted)
                bare += c;
        }
        bare = bare.section(QLatin1Char(';'), 0, 0);
        for (qsizetype i = 0; i < bare.size(); ++i) {
            if (bare.at(i) == QLatin1Char('[')) {
                const qsizetype end = bare.indexOf(QLatin1Char(']'), i);
                // An elapsed time ([h], [mm], [ss]) is a time; a colour or
                // locale is not.
                const QString inside = bare.mid(i + 1, end < 0 ? -1 : end - i - 1);
                if (!inside.isEmpty() && (inside.at(0) == QLatin1Char('h') || inside.at(0) == QLatin1Char('s')))
                    return true;
                if (end < 0)
                    break;
                i = end;
                continue;
            }
            if (bare.at(i) == QLatin1Char('h') || bare.at(i) == QLatin1Char('s'))
                return true;
        }
        return false;
    }

    Slot *slot(uint32_t row, uint32_t column)
    {
        if (row >= kMaxRows || column >= kMaxColumns)
            return nullptr;
        if (rows_.empty())
            rows_.resize(kMaxRows);
        auto &cells = rows_[row];
        if (!cells)
            cells = std::make_unique<std::array<Slot, kKept>>();
        return &(*cells)[qMin<size_t>(column, kKept - 1)];
    }

    void put(uint32_t row, uint32_t column, Kind kind, quint64 value)
    {
        Slot *s = slot(row, column);
        if (!s)
            return;
        // Beyond the exchange row's ten columns only whether the row holds
        // more is sent: one number in column K.
        if (column >= kKept - 1)
            *s = Slot{bitsOf(0), Number};
        else
            *s = Slot{value, uint8_t(kind)};
    }

    void putNumber(uint32_t row, uint32_t column, int xf, double v)
    {
        const Shown &s = shown(xf);
        if (!s.dateTime)
            put(row, column, Number, bitsOf(v));
        else if (s.date) // a date, perhaps with its time
            put(row, column, s.time ? DateTime : Date, bitsOf(days(v)));
        else if (IsSongTime(v)) // a time of day: the same in either date system
            put(row, column, DateTime, bitsOf(v));
        else // a duration of a day or more, or below zero: no song's time, as in .ods
            put(row, column, Error, 0);
    }

    // A date's serial of the workbook's date system as days since 1899-12-30.
    double days(double serial) const { return DaysFromSerial(serial, date1904_); }

    bool putText(uint32_t row, uint32_t column, const QString &text)
    {
        if (!slot(row, column))
            return true;
        if (column >= kKept - 1) {
            put(row, column, Number, 0);
            return true;
        }
        if (!addText(text))
            return false;
        put(row, column, Text, ends_.size() - 1);
        return true;
    }

    // A formula's saved result; one of a text follows in a STRING record.
    void formula(const QByteArray &d)
    {
        const uint32_t row = u16(d, 0), column = u16(d, 2);
        if (uchar(d[12]) == 0xFF && uchar(d[13]) == 0xFF) {
            if (d[6] == 0)
                pendingText_ = {row, column};
            else if (d[6] == 1)
                put(row, column, Boolean, bitsOf(d[8] != 0 ? 1.0 : 0.0));
            else if (d[6] == 2)
                put(row, column, Error, 0);
            return; // an empty result: left out
        }
        putNumber(row, column, u16(d, 4), f64(d, 6));
    }

    // Past the EOF that ends the substream whose BOF was just read, with
    // the substreams inside it.
    bool skipSubstream()
    {
        for (int depth = 1; depth > 0;) {
            if (!records_.next())
                return false;
            if (records_.type == kBof)
                ++depth;
            else if (records_.type == kEof)
                --depth;
        }
        return true;
    }

    bool readSheet()
    {
        records_.seek(sheetAt_);
        if (!records_.next() || records_.type != kBof)
            return false;
        while (records_.next() && records_.type != kEof) {
            const QByteArray &d = records_.data;
            const uint16_t type = records_.type;
            if (type == kString) {
                if (!pendingText_)
                    continue;
                const std::optional<QString> text = recordString(0);
                if (!text || !putText(pendingText_->first, pendingText_->second, *text))
                    return false;
                pendingText_.reset();
                continue;
            }
            switch (type) {
            case kBof: // a chart drawn on the sheet: its own cells are not the sheet's
                if (!skipSubstream())
                    return false;
                break;
            case kDimensions:
                // What the sheet claims to use: a writer may claim less than
                // it holds, so the cells are read wherever they are.
                if (biff8_ ? d.size() < 12 : d.size() < 8)
                    return false;
                if ((biff8_ ? u32(d, 4) : u16(d, 2)) > kMaxRows || u16(d, biff8_ ? 10 : 6) > kMaxColumns)
                    return false;
                break;
            case kNumber:
                if (d.size() >= 14)
                    putNumber(u16(d, 0), u16(d, 2), u16(d, 4), f64(d, 6));
                break;
            case kRk:
                if (d.size() >= 10)
                    putNumber(u16(d, 0), u16(d, 2), u16(d, 4), rkValue(u32(d, 6)));
                break;
            case kMulRk:
                if (d.size() >= 6) {
                    const uint32_t row = u16(d, 0);
                    uint32_t column = u16(d, 2);
                    for (qsizetype at = 4; at + 6 <= d.size() - 2; at += 6, ++column)
                        putNumber(row, column, u16(d, at), rkValue(u32(d, at + 2)));
                }
                break;
            case kLabelSst:
                if (d.size() >= 10) {
                    const quint64 index = u32(d, 6);
                    if (index >= sstCount_)
                        return false;
                    if (slot(u16(d, 0), u16(d, 2)))
                        put(u16(d, 0), u16(d, 2), Text, index);
                }
                break;
            case kLabel:
            case kRString:
                if (d.size() >= 8) {
                    const uint32_t row = u16(d, 0), column = u16(d, 2);
                    const std::optional<QString> text = recordString(6);
                    if (!text || !putText(row, column, *text))
                        return false;
                }
                break;
            case kBoolErr:
                // The value's byte, then whether it is an error's code or a boolean.
                if (d.size() >= 8) {
                    if (d[7] != 0)
                        put(u16(d, 0), u16(d, 2), Error, 0);
                    else
                        put(u16(d, 0), u16(d, 2), Boolean, bitsOf(d[6] != 0 ? 1.0 : 0.0));
                }
                break;
            case kFormula:
                pendingText_.reset();
                if (d.size() >= 20)
                    formula(d);
                break;
            default:
                break;
            }
        }
        // The sheet ends in its EOF: a stream that ends before it is cut
        // short, as a part of a .xlsx that does not unpack whole.
        return !tooMuchText_ && records_.type == kEof;
    }

    Records records_;
    CodePage codePage_;
    bool biff8_ = true;
    bool date1904_ = false;
    std::map<int, QString> formats_;
    std::vector<int> xfFormat_;
    std::vector<Shown> shown_;
    uint32_t sheetCount_ = 0;
    bool sheetFound_ = false;
    qint64 sheetAt_ = 0;
    QByteArray sheetName_;
    // Every text, the shared ones first, as one block of UTF-8 and where each ends.
    QByteArray texts_;
    std::deque<quint32> ends_; // the texts stay below kMaxTextBytes
    quint64 sstCount_ = 0;
    bool tooMuchText_ = false;
    std::optional<std::pair<uint32_t, uint32_t>> pendingText_;
    std::vector<std::unique_ptr<std::array<Slot, kKept>>> rows_;
};

void putU32(QByteArray &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

void putU64(QByteArray &out, quint64 v)
{
    putU32(out, uint32_t(v & 0xFFFFFFFFu));
    putU32(out, uint32_t(v >> 32));
}

} // namespace

bool WriteXlsCells(const QByteArray &fileName, const std::function<bool(QByteArrayView)> &write, void (*tick)())
{
    const CompoundFile file(fileName);
    std::unique_ptr<CompoundStream> stream = file.stream("Workbook");
    if (!stream)
        stream = file.stream("Book");
    if (!stream)
        return false;
    Book book(*stream, tick);
    const Book::Outcome outcome = book.read();
    if (outcome == Book::Outcome::Unreadable)
        return false;
    QByteArray out(kMagic, 4);
    // A sheet count of 0 is no sheet at all: refused as unreadable, not as too much text.
    putU32(out, qMax<uint32_t>(book.sheetCount(), 1));
    // What the program takes of a sheet is bounded: one beyond that is
    // sent as a name too long to take, and nothing of its cells.
    qint64 cost = book.sheetName().size();
    if (outcome == Book::Outcome::Read)
        book.each([&](uint32_t, uint32_t, const Slot &s) { cost += 10 + (s.kind == Text ? book.text(s.value).size() : 0); });
    if (outcome == Book::Outcome::TooMuchText || cost > kMaxSheetTextBytes) {
        putU32(out, 0xFFFFFFFFu);
        return write(out);
    }
    putU32(out, uint32_t(book.sheetName().size()));
    out.append(book.sheetName());
    bool ok = true;
    book.each([&](uint32_t row, uint32_t column, const Slot &s) {
        out.append(char(s.kind));
        putU32(out, row);
        putU32(out, column);
        if (s.kind == Text) {
            const QByteArrayView text = book.text(s.value);
            putU32(out, uint32_t(text.size()));
            out.append(text.data(), text.size());
        } else if (s.kind != Error) {
            putU64(out, s.value);
        }
        if (out.size() >= 1 << 16) {
            ok = ok && write(out);
            out.clear();
        }
    });
    out.append(char(End));
    return ok && write(out);
}

} // namespace xlscells
