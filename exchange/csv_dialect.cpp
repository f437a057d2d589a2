#include "exchange/csv_dialect.h"

#include <QIODevice>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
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

namespace {

// UTF-16 read a piece at a time: a surrogate without its pair becomes
// kUnreadableCharacter, in whichever piece its pair was looked for; a pair
// split over two pieces stays one character.
class WideDecoder {
public:
    explicit WideDecoder(QStringConverter::Encoding encoding) : decoder_(encoding) {}

    QString decode(QByteArrayView bytes)
    {
        QString text = held_ + QString(decoder_.decode(bytes));
        held_.clear();
        // A high surrogate at the end waits for the next piece.
        if (!text.isEmpty() && text.back().isHighSurrogate()) {
            held_ = text.back();
            text.chop(1);
        }
        return paired(std::move(text));
    }

    // The rest at the end of the text.
    QString finish() { return paired(std::exchange(held_, QString())); }

private:
    static QString paired(QString text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
            else if (c.isSurrogate())
                text[i] = QChar(kUnreadableCharacter);
        }
        return text;
    }

    QStringDecoder decoder_;
    QString held_;
};

QStringConverter::Encoding wideEncodingOf(QByteArrayView data)
{
    return data.startsWith(kUtf16LeBom) ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
}

// UTF-16 text (after its mark) as the reader reads it: each line decoded
// as UTF-8 is, which drops a byte-order mark that begins it (one of a file
// put after another); lines end as SplitCsvRecords ends them.
QString wideText(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    WideDecoder wide(encoding);
    QString text = wide.decode(bytes);
    text += wide.finish();
    const QChar lineEnd = text.contains(QLatin1Char('\n')) ? QLatin1Char('\n') : QLatin1Char('\r');
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(lineEnd, start);
        end = end < 0 ? text.size() : end + 1;
        const qsizetype from = text.at(start) == QChar(0xFEFF) ? start + 1 : start;
        out += QStringView(text).sliced(from, end - from);
        start = end;
    }
    return out;
}

enum class LineCoding { Ascii, Utf8, Windows1252 };

// Appends a line of bytes decoded as the import decodes it: UTF-8 when it
// is valid UTF-8, Windows-1252 otherwise; says which.
LineCoding appendLine(QString &out, QByteArrayView line)
{
    if (std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        out += QLatin1String(line.data(), line.size());
        return LineCoding::Ascii;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(line);
    if (utf8.hasError()) {
        out += DecodeWindows1252(line);
        return LineCoding::Windows1252;
    }
    out += decoded;
    return LineCoding::Utf8;
}

} // namespace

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
    std::optional<WideDecoder> wide; // a UTF-16 file
    QStringConverter::Encoding wideEncoding = QStringConverter::Utf16LE;
    RecordAssembler records;
    // What the lines read show of the file's form.
    CsvFileForm form;
    bool utf8Mark = false;
    bool utf8Lines = false;
    bool windows1252Lines = false;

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
        if (block.isEmpty()) {
            // A high surrogate that ended the file had no pair.
            const QByteArray rest = wide ? wide->finish().toUtf8() : QByteArray();
            buffer += rest;
            return !rest.isEmpty();
        }
        form.empty = false;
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
            utf8Mark = true;
            pos = 3;
            return;
        }
        if (!buffer.startsWith(kUtf16LeBom) && !buffer.startsWith(kUtf16BeBom))
            return;
        wideEncoding = wideEncodingOf(buffer);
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
        // Only line feeds are looked for: pairs do not matter here.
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
        const LineCoding coding = appendLine(line.text, bytes);
        // A byte-order mark alone after the last line end (a file put after
        // another, empty) is no line: its decoding drops it, and the whole
        // text has nothing there.
        if (line.end.isEmpty() && line.text.isEmpty() && !line.tooLong)
            return false;
        if (coding == LineCoding::Utf8)
            utf8Lines = true;
        else if (coding == LineCoding::Windows1252)
            windows1252Lines = true;
        if (form.lineEnd.isEmpty())
            form.lineEnd = line.end;
        form.lastLineOpen = line.end.isEmpty();
        return true;
    }

    CsvFileForm fileForm() const
    {
        CsvFileForm out = form;
        if (wide)
            out.encoding = wideEncoding == QStringConverter::Utf16LE ? CsvFileForm::Encoding::Utf16LE
                                                                      : CsvFileForm::Encoding::Utf16BE;
        else if (!utf8Mark && windows1252Lines && !utf8Lines)
            out.encoding = CsvFileForm::Encoding::Windows1252;
        return out;
    }
};

CsvRecordReader::CsvRecordReader(QIODevice &source, qsizetype maxBytes)
    : state_(std::make_unique<State>(source, maxBytes))
{
}

CsvRecordReader::~CsvRecordReader() = default;

bool CsvRecordReader::next(CsvRecord &record) { return state_->records.next(record); }

CsvFileForm CsvRecordReader::form() const { return state_->fileForm(); }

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

QChar ForeignSeparatorAhead(CsvRecordReader &reader, QList<CsvRecord> &ahead)
{
    QStringList sample;
    for (CsvRecord record; ahead.size() < kSeparatorSample && reader.next(record);) {
        if (record.kind == CsvRecord::Row && !record.text.trimmed().isEmpty())
            sample << record.text;
        ahead << record;
    }
    return ForeignSeparator(sample);
}

namespace {

// The signs of bytes 0x80 to 0x9F in Windows-1252 as the import reads them;
// the five bytes Windows-1252 leaves free stand for the control of their number.
constexpr char16_t kWindows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The inverse of DecodeWindows1252; nothing for a sign it has no byte for.
std::optional<QByteArray> encodeWindows1252(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out += char(u);
            continue;
        }
        const char16_t *at = std::find(std::begin(kWindows1252High), std::end(kWindows1252High), u);
        if (at == std::end(kWindows1252High))
            return std::nullopt;
        out += char(0x80 + (at - std::begin(kWindows1252High)));
    }
    return out;
}

// The text the import reads from bytes of a file of the form given: a
// UTF-16 file's as a whole, any other's line by line (every CR and LF taken
// as a line's end, which is the strictest of the import's ways).
QString readBack(QByteArrayView bytes, const CsvFileForm &form)
{
    if (form.encoding == CsvFileForm::Encoding::Utf16LE || form.encoding == CsvFileForm::Encoding::Utf16BE) {
        return wideText(bytes, form.encoding == CsvFileForm::Encoding::Utf16LE ? QStringConverter::Utf16LE
                                                                                : QStringConverter::Utf16BE);
    }
    QString out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes.at(i) != '\r' && bytes.at(i) != '\n')
            continue;
        appendLine(out, bytes.sliced(start, i - start));
        if (i < bytes.size())
            out += QLatin1Char(bytes.at(i));
        start = i + 1;
    }
    return out;
}

} // namespace

std::optional<QByteArray> ExchangeLineBytes(const QString &line, const CsvFileForm &form)
{
    const QString end = form.lineEnd.isEmpty() ? QStringLiteral("\r\n") : form.lineEnd;
    if (line.contains(QChar(kUnreadableCharacter)))
        return std::nullopt;
    QString text = line;
    // A line feed would make the file's lone CRs characters of its lines:
    // a line break within a quoted field is written as the file's own. The
    // import stores every line break of a field alike.
    if (end == QLatin1String("\r")) {
        text.replace(QLatin1String("\r\n"), QLatin1String("\r"));
        text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    }
    text += end;
    std::optional<QByteArray> bytes;
    switch (form.encoding) {
    case CsvFileForm::Encoding::Utf8:
        bytes = text.toUtf8();
        break;
    case CsvFileForm::Encoding::Windows1252:
        bytes = encodeWindows1252(text);
        break;
    case CsvFileForm::Encoding::Utf16LE:
    case CsvFileForm::Encoding::Utf16BE: {
        QStringEncoder encoder(form.encoding == CsvFileForm::Encoding::Utf16LE ? QStringConverter::Utf16LE
                                                                               : QStringConverter::Utf16BE);
        bytes = encoder.encode(text);
        break;
    }
    }
    if (!bytes || readBack(*bytes, form) != text)
        return std::nullopt;
    return bytes;
}

QString DecodeWindows1252(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out += (b >= 0x80 && b < 0xA0) ? QChar(kWindows1252High[b - 0x80]) : QChar(b);
    }
    return out;
}

void AppendExchangeLine(QString &out, QByteArrayView line) { appendLine(out, line); }

QString DecodeExchangeText(const QByteArray &bytes)
{
    // A view, not a copy: dropping the mark from a copy would duplicate the
    // whole file.
    QByteArrayView data(bytes);
    if (data.startsWith(kUtf16LeBom) || data.startsWith(kUtf16BeBom)) {
        return wideText(data.sliced(2), wideEncodingOf(data));
    }
    if (data.startsWith(kUtf8Bom))
        data = data.sliced(3);
    QString out;
    out.reserve(data.size());
    // Lines as the reader finds them: a CR alone ends them only in a text
    // without any LF.
    const char lineEnd = data.contains('\n') ? '\n' : '\r';
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf(lineEnd, start);
        end = end < 0 ? data.size() : end + 1;
        AppendExchangeLine(out, data.sliced(start, end - start));
        start = end;
    }
    return out;
}
