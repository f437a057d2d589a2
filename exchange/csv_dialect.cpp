#include "exchange/csv_dialect.h"

#include <QIODevice>
#include <QStringDecoder>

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

} // namespace

QString CsvField(const QString &text)
{
    // Any white space the reader trims from an unquoted field, not only blanks.
    const bool edgeBlank = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
    bool special = edgeBlank;
    for (const QChar c : text)
        if (c == kComma || c == kQuote || isLineEnd(c))
            special = true;
    if (!special)
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return kQuote + quoted + kQuote;
}

QString CsvLine(const QStringList &tenFields, bool trailingComma)
{
    QStringList written;
    for (int i = 0; i < tenFields.size(); ++i)
        written << ((i == 2 || i == 3) ? tenFields.at(i) : CsvField(tenFields.at(i)));
    QString line = written.join(kComma);
    if (trailingComma)
        line += kComma;
    return line;
}

namespace {

struct RecordScan {
    bool found = false;  // false: the text ends before the record is known
    qsizetype end = -1;  // end of the record's text
    qsizetype next = -1; // where the next record begins
};

// The record that starts at start. When the text may go on (atEnd false), a
// record is only known once its line end is seen outside quotes; a CR as the
// last character could still be the first half of CR LF.
RecordScan scanRecord(const QString &text, qsizetype start, bool atEnd)
{
    qsizetype i = start;
    bool fieldStart = true;
    bool inQuotes = false;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == kQuote) {
                if (i + 1 < text.size() && text.at(i + 1) == kQuote)
                    ++i;
                else if (i + 1 == text.size() && !atEnd)
                    return {};
                else
                    inQuotes = false;
            }
            ++i;
            continue;
        }
        if (isLineEnd(c)) {
            if (!atEnd && c == QLatin1Char('\r') && i + 1 == text.size())
                return {};
            return {true, i, pastLineEnd(text, i)};
        }
        if (c == kComma)
            fieldStart = true;
        else if (c == kQuote && fieldStart)
            inQuotes = true, fieldStart = false;
        else if (!isBlank(c))
            fieldStart = false;
        ++i;
    }
    if (!atEnd)
        return {};
    if (inQuotes) {
        // Never closed: the record is its own first line only.
        qsizetype j = start;
        while (j < text.size() && !isLineEnd(text.at(j)))
            ++j;
        return {true, j, j < text.size() ? pastLineEnd(text, j) : j};
    }
    return {true, text.size(), text.size()};
}

} // namespace

QStringList SplitCsvRecords(const QString &text)
{
    QStringList records;
    qsizetype start = 0;
    while (start < text.size()) {
        const RecordScan scan = scanRecord(text, start, true);
        records << text.mid(start, scan.end - start);
        start = scan.next;
    }
    return records;
}

CsvRecordReader::CsvRecordReader(QIODevice &source) : source_(source) {}

bool CsvRecordReader::fill()
{
    if (sourceDone_)
        return false;
    if (pos_ > 0) {
        buffer_.remove(0, pos_);
        pos_ = 0;
    }
    if (first_) {
        first_ = false;
        if (source_.peek(3) == QByteArray(kUtf8Bom))
            source_.skip(3);
    }
    // Whole byte lines, so each is decoded on its own as the whole-text
    // decoding does, and a CR LF never falls apart between two fills.
    // Growing by what is held keeps a long record's rescans linear.
    constexpr qsizetype kBlock = 64 * 1024;
    const qsizetype target = buffer_.size() + qMax(kBlock, buffer_.size());
    while (buffer_.size() < target) {
        const QByteArray line = source_.readLine();
        if (line.isEmpty()) {
            sourceDone_ = true;
            break;
        }
        AppendExchangeLine(buffer_, line);
    }
    return true;
}

bool CsvRecordReader::next(QString &record)
{
    for (;;) {
        if (pos_ >= buffer_.size() && !fill())
            return false;
        if (pos_ >= buffer_.size() && sourceDone_)
            return false;
        const RecordScan scan = scanRecord(buffer_, pos_, sourceDone_);
        if (scan.found) {
            record = buffer_.mid(pos_, scan.end - pos_);
            pos_ = scan.next;
            return true;
        }
        fill();
    }
}

CsvFields SplitCsvFields(const QString &record)
{
    CsvFields out;
    qsizetype i = 0;
    const qsizetype n = record.size();
    while (out.fields.size() < 10 && i <= n) {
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
                out.fields << value;
                i = k + 1;
                continue;
            }
            // A quoted part followed by more text: the field is taken as it stands.
            qsizetype comma = record.indexOf(kComma, k);
            if (comma < 0)
                comma = n;
            out.fields << record.mid(begin, comma - begin).trimmed();
            i = comma + 1;
            continue;
        }
        qsizetype comma = record.indexOf(kComma, i);
        if (comma < 0)
            comma = n;
        out.fields << record.mid(begin, comma - begin).trimmed();
        i = comma + 1;
    }
    while (out.fields.size() < 10)
        out.fields << QString();
    return out;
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
