#include "exchange/csv_dialect.h"

#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace {

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
bool isLineEnd(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

constexpr QChar kQuote = QLatin1Char('"');
constexpr QChar kComma = QLatin1Char(',');

// Index just past the line end that starts at i (CR LF counts as one).
qsizetype pastLineEnd(const QString &text, qsizetype i)
{
    if (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
        return i + 2;
    return i + 1;
}

// Whether a reader would split or trim the text written as it stands.
bool needsQuotes(const QString &text)
{
    // Any white space the reader trims from an unquoted field, not only blanks.
    if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()))
        return true;
    for (const QChar c : text)
        if (c == kComma || c == kQuote || isLineEnd(c))
            return true;
    return false;
}

// Appends text as one field: quoted, its quotes doubled, where needed.
void appendCsvField(QString &out, const QString &text)
{
    if (!needsQuotes(text)) {
        out += text;
        return;
    }
    out += kQuote;
    for (const QChar c : text) {
        if (c == kQuote)
            out += kQuote;
        out += c;
    }
    out += kQuote;
}

} // namespace

// An export writes one line for every song: made in one string, no list of
// fields between.
QString CsvLine(const QStringList &tenFields, bool trailingComma)
{
    qsizetype size = tenFields.size() + 1;
    for (const QString &field : tenFields)
        size += field.size() + 2;
    QString line;
    line.reserve(size);
    for (int i = 0; i < tenFields.size(); ++i) {
        if (i > 0)
            line += kComma;
        if (i == 2 || i == 3)
            line += tenFields.at(i);
        else
            appendCsvField(line, tenFields.at(i));
    }
    if (trailingComma)
        line += kComma;
    return line;
}

namespace {

// A line of an exchange file: its text, the line end after it (empty for
// the last line when the file ends without one) and its number from 1.
struct SourceLine {
    QString text;
    QString end;
    qint64 number = 0;
    bool tooLong = false;
    // Inside the quoted field of a record refused from this line on.
    qint64 refusedWith = 0;
};

// Whether a quoted field is open at the end of the line, given whether one
// was open at its start.
bool quoteOpenAfter(const QString &line, bool open)
{
    bool fieldStart = !open;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (open) {
            if (c == kQuote) {
                if (i + 1 < line.size() && line.at(i + 1) == kQuote)
                    ++i; // a doubled quote is one quote of the text
                else
                    open = false;
            }
            continue;
        }
        if (c == kComma)
            fieldStart = true;
        else if (c == kQuote && fieldStart)
            open = true, fieldStart = false;
        else if (!isBlank(c))
            fieldStart = false;
    }
    return open;
}

// Records from lines: a line whose quoted field stays open takes the
// following lines while the record stays within maxChars; when the quote
// closes and the record is an exchange row, that is the record, otherwise
// the lines are given back and the opening line stands alone.
class RecordAssembler {
public:
    using LineSource = std::function<bool(SourceLine &)>;
    RecordAssembler(LineSource source, qsizetype maxChars) : source_(std::move(source)), maxChars_(maxChars) {}

    bool next(CsvRecord &out)
    {
        SourceLine first;
        if (!take(first))
            return false;
        out.line = first.number;
        out.text = first.text;
        out.openedOn = 0;
        out.whole.clear();
        if (first.tooLong) {
            out.kind = CsvRecord::TooLong;
            return true;
        }
        if (first.refusedWith != 0) {
            out.kind = CsvRecord::InRefusedQuote;
            out.openedOn = first.refusedWith;
            return true;
        }
        out.kind = CsvRecord::Row;
        bool open = quoteOpenAfter(first.text, false);
        if (!open)
            return true;
        std::vector<SourceLine> taken;
        QString record = first.text;
        QString end = first.end;
        bool joined = true; // every line taken is part of record
        while (open && !end.isEmpty()) {
            SourceLine line;
            if (!take(line))
                break;
            taken.push_back(line);
            if (line.tooLong || record.size() + end.size() + line.text.size() > maxChars_) {
                joined = false;
                break;
            }
            record += end + line.text;
            end = line.end;
            open = quoteOpenAfter(line.text, true);
        }
        // A quote that closes right before a comma or the line end makes
        // its lines one record, refused as a whole for what the record
        // lacks: none of them is a row of its own. One that never closes (or
        // only beyond the bound, or at a quote with more text after it, as
        // in 12" mix) was no quote over lines: its opening line stands alone.
        bool closed = !open && joined;
        if (closed) {
            // Split once: a file of such lines is split for each of them.
            const CsvFields split = SplitCsvFields(record);
            if (IsExchangeRecord(split)) {
                out.text = record;
                return true;
            }
            closed = split.complete && !split.strayText;
        }
        for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
            if (closed)
                it->refusedWith = first.number;
            pending_.push_front(std::move(*it));
        }
        if (closed) {
            out.kind = CsvRecord::Refused;
            out.whole = record;
        } else {
            out.kind = CsvRecord::OpenQuote;
        }
        return true;
    }

private:
    bool take(SourceLine &line)
    {
        if (pending_.empty())
            return source_(line);
        line = std::move(pending_.front());
        pending_.pop_front();
        return true;
    }

    LineSource source_;
    qsizetype maxChars_;
    std::deque<SourceLine> pending_;
};

} // namespace

QStringList SplitCsvRecords(const QString &text)
{
    qsizetype at = 0;
    qint64 number = 0;
    // A CR alone ends a line only in a file whose lines all end so.
    const bool crEnds = !text.contains(QLatin1Char('\n'));
    RecordAssembler records(
        [&](SourceLine &line) {
            if (at >= text.size())
                return false;
            qsizetype i = at;
            while (i < text.size()) {
                const QChar c = text.at(i);
                if (c == QLatin1Char('\n'))
                    break;
                if (c == QLatin1Char('\r')
                    && (crEnds || (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))))
                    break;
                ++i;
            }
            line = {};
            line.text = text.mid(at, i - at);
            at = i < text.size() ? pastLineEnd(text, i) : i;
            line.end = text.mid(i, at - i);
            line.number = ++number;
            return true;
        },
        std::numeric_limits<qsizetype>::max());
    QStringList out;
    CsvRecord record;
    while (records.next(record))
        out << record.text;
    return out;
}

// The lines of a device, each decoded on its own (UTF-8, else
// Windows-1252), read a block at a time and never held beyond the bound.
// A UTF-16 file is turned into UTF-8 as it is read, so that its lines are
// found and bounded like any other.
struct CsvRecordReader::State {
    QIODevice &source;
    qsizetype maxBytes;
    QByteArray buffer;
    qsizetype pos = 0;
    qint64 number = 0;
    bool first = true;
    std::optional<QStringDecoder> wide; // a UTF-16 file
    QStringConverter::Encoding wideEncoding = QStringConverter::Utf16LE;
    RecordAssembler records;

    State(QIODevice &device, qsizetype max)
        : source(device), maxBytes(max), records([this](SourceLine &line) { return nextLine(line); }, max)
    {
    }

    // More bytes after what is still unread; false at the end.
    bool fill()
    {
        constexpr qsizetype kBlock = 64 * 1024;
        buffer.remove(0, pos);
        pos = 0;
        const QByteArray block = source.read(kBlock);
        if (block.isEmpty())
            return false;
        if (wide)
            buffer += QString(wide->decode(block)).toUtf8();
        else
            buffer += block;
        return true;
    }

    // After the first bytes are read: a UTF-16 mark turns what follows it into UTF-8.
    void takeMark()
    {
        if (buffer.startsWith(kUtf8Bom)) {
            pos = 3;
            return;
        }
        if (!buffer.startsWith(kUtf16LeBom) && !buffer.startsWith(kUtf16BeBom))
            return;
        wideEncoding = buffer.startsWith(kUtf16LeBom) ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        wide.emplace(wideEncoding);
        buffer = QString(wide->decode(QByteArrayView(buffer).sliced(2))).toUtf8();
        pos = 0;
    }

    // Whether a lone CR ends lines: only in a file without any LF, which
    // is looked for (from here on) once a lone CR is met.
    enum class CrRule { Unknown, EndsLine, InLine };
    CrRule crRule = CrRule::Unknown;

    bool crEndsLine()
    {
        if (crRule == CrRule::Unknown)
            crRule = lfAhead() ? CrRule::InLine : CrRule::EndsLine;
        return crRule == CrRule::EndsLine;
    }

    bool lfAhead()
    {
        if (buffer.indexOf('\n', pos) >= 0)
            return true;
        if (source.isSequential())
            return false;
        const qint64 at = source.pos();
        std::optional<QStringDecoder> ahead;
        if (wide)
            ahead.emplace(wideEncoding);
        QByteArray block;
        bool found = false;
        while (!found) {
            block = source.read(64 * 1024);
            if (block.isEmpty())
                break;
            found = ahead ? QString(ahead->decode(block)).contains(QLatin1Char('\n')) : block.contains('\n');
        }
        source.seek(at);
        return found;
    }

    bool nextLine(SourceLine &line)
    {
        if (first) {
            first = false;
            while (buffer.size() < 3 && fill()) {
            }
            takeMark();
        }
        if (pos >= buffer.size() && !fill())
            return false;
        QByteArray bytes;
        line = {};
        line.number = ++number;
        const auto take = [&](qsizetype to) {
            const qsizetype room = maxBytes - bytes.size();
            if (!line.tooLong) {
                bytes.append(buffer.constData() + pos, qMin(to - pos, room));
                line.tooLong = to - pos > room;
            }
            pos = to;
        };
        for (;;) {
            if (pos >= buffer.size() && !fill())
                break; // the last line, without a line end
            qsizetype i = pos;
            while (i < buffer.size() && buffer.at(i) != '\n' && buffer.at(i) != '\r')
                ++i;
            take(i);
            if (i == buffer.size())
                continue;
            if (buffer.at(pos) == '\r' && pos + 1 == buffer.size())
                fill(); // the CR stays unread: pos is on it
            if (buffer.at(pos) == '\n') {
                crRule = CrRule::InLine;
                line.end = QStringLiteral("\n");
                pos += 1;
                break;
            }
            if (pos + 1 < buffer.size() && buffer.at(pos + 1) == '\n') {
                crRule = CrRule::InLine;
                line.end = QStringLiteral("\r\n");
                pos += 2;
                break;
            }
            if (crEndsLine()) {
                line.end = QStringLiteral("\r");
                pos += 1;
                break;
            }
            take(pos + 1); // a CR within the line
        }
        // Of a line too long, only its start is shown in the log.
        if (line.tooLong)
            bytes.truncate(1024);
        AppendExchangeLine(line.text, bytes);
        return true;
    }
};

CsvRecordReader::CsvRecordReader(QIODevice &source, qsizetype maxBytes)
    : state_(std::make_unique<State>(source, maxBytes))
{
}

CsvRecordReader::~CsvRecordReader() = default;

bool CsvRecordReader::next(CsvRecord &record) { return state_->records.next(record); }

CsvFields SplitCsvFields(const QString &record)
{
    CsvFields out;
    qsizetype i = 0;
    const qsizetype n = record.size();
    const auto add = [&out](const QString &field) {
        if (out.fields.size() < 10)
            out.fields << field;
        ++out.count;
    };
    const auto addBare = [&](const QString &field) {
        if (field.contains(QLatin1Char('\r')) || field.contains(QLatin1Char('\n')))
            out.bareLineBreak = true;
        add(field);
    };
    while (i <= n) {
        qsizetype begin = i;
        while (i < n && isBlank(record.at(i)))
            ++i;
        if (i < n && record.at(i) == kQuote) {
            QString value;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (record.at(j) == kQuote) {
                    if (j + 1 < n && record.at(j + 1) == kQuote) {
                        value += kQuote;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                value += record.at(j++);
            }
            if (!closed) {
                out.complete = false;
                break;
            }
            qsizetype k = j;
            while (k < n && isBlank(record.at(k)))
                ++k;
            if (k >= n || record.at(k) == kComma) {
                add(value);
                i = k + 1;
                continue;
            }
            // A quoted part followed by more text: the field is taken as it stands.
            out.strayText = true;
            qsizetype comma = record.indexOf(kComma, k);
            if (comma < 0)
                comma = n;
            addBare(record.mid(begin, comma - begin).trimmed());
            i = comma + 1;
            continue;
        }
        qsizetype comma = record.indexOf(kComma, i);
        if (comma < 0)
            comma = n;
        addBare(record.mid(begin, comma - begin).trimmed());
        i = comma + 1;
    }
    while (out.fields.size() < 10)
        out.fields << QString();
    return out;
}

bool IsExchangeRecord(const QString &record) { return IsExchangeRecord(SplitCsvFields(record)); }

bool IsExchangeRecord(const CsvFields &split)
{
    if (!split.complete || split.strayText || split.bareLineBreak)
        return false;
    for (int i : {0, 1, 2, 3, 4, 5, 7, 8})
        if (split.fields.at(i).trimmed().isEmpty())
            return false;
    return true;
}

namespace {

// How many of separator a record holds outside quoted fields, a quoted field
// opening at the start of a field as the reader opens one.
qsizetype separatorsOutsideQuotes(const QString &record, QChar separator)
{
    qsizetype count = 0;
    bool open = false;
    bool fieldStart = true;
    for (qsizetype i = 0; i < record.size(); ++i) {
        const QChar c = record.at(i);
        if (open) {
            if (c == kQuote) {
                if (i + 1 < record.size() && record.at(i + 1) == kQuote)
                    ++i;
                else
                    open = false;
            }
            continue;
        }
        if (c == separator) {
            ++count;
            fieldStart = true;
        } else if (c == kQuote && fieldStart) {
            open = true;
            fieldStart = false;
        } else if (!isBlank(c)) {
            fieldStart = false;
        }
    }
    return count;
}

} // namespace

QChar ForeignSeparator(const QStringList &firstRecords)
{
    // Up to the ninth field, the place, every field must be there: eight
    // separators at least.
    constexpr qsizetype kRowSeparators = 8;
    if (firstRecords.isEmpty())
        return {};
    for (const QChar other : {QLatin1Char(';'), QLatin1Char('\t')}) {
        const bool all = std::all_of(firstRecords.begin(), firstRecords.end(), [&](const QString &record) {
            return separatorsOutsideQuotes(record, kComma) < kRowSeparators
                   && separatorsOutsideQuotes(record, other) >= kRowSeparators;
        });
        if (all)
            return other;
    }
    return {};
}

QString DecodeWindows1252(QByteArrayView bytes)
{
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out += (b >= 0x80 && b < 0xA0) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return out;
}

void AppendExchangeLine(QString &out, QByteArrayView line)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(line);
    out += utf8.hasError() ? DecodeWindows1252(line) : decoded;
}

QString DecodeExchangeText(const QByteArray &bytes)
{
    // A view, not a copy: dropping the mark from a copy would duplicate the
    // whole file.
    QByteArrayView data(bytes);
    if (data.startsWith(kUtf16LeBom) || data.startsWith(kUtf16BeBom)) {
        QStringDecoder wide(data.startsWith(kUtf16LeBom) ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return wide.decode(data.sliced(2));
    }
    if (data.startsWith(kUtf8Bom))
        data = data.sliced(3);
    QString out;
    out.reserve(data.size());
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        end = end < 0 ? data.size() : end + 1;
        AppendExchangeLine(out, data.sliced(start, end - start));
        start = end;
    }
    return out;
}
