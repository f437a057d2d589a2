#include "exchange/csv_dialect.h"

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

QStringList SplitCsvRecords(const QString &text)
{
    QStringList records;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype i = start;
        bool fieldStart = true;
        bool inQuotes = false;
        qsizetype end = -1;  // end of the record's text
        qsizetype next = -1; // where the next record begins
        while (i < text.size()) {
            const QChar c = text.at(i);
            if (inQuotes) {
                if (c == kQuote) {
                    if (i + 1 < text.size() && text.at(i + 1) == kQuote)
                        ++i;
                    else
                        inQuotes = false;
                }
                ++i;
                continue;
            }
            if (isLineEnd(c)) {
                end = i;
                next = pastLineEnd(text, i);
                break;
            }
            if (c == kComma)
                fieldStart = true;
            else if (c == kQuote && fieldStart)
                inQuotes = true, fieldStart = false;
            else if (!isBlank(c))
                fieldStart = false;
            ++i;
        }
        if (end < 0 && inQuotes) {
            // Never closed: the record is its own first line only.
            qsizetype j = start;
            while (j < text.size() && !isLineEnd(text.at(j)))
                ++j;
            end = j;
            next = j < text.size() ? pastLineEnd(text, j) : j;
        } else if (end < 0) {
            end = text.size();
            next = text.size();
        }
        records << text.mid(start, end - start);
        start = next;
    }
    return records;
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

QString DecodeWindows1252(const QByteArray &bytes)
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

QString DecodeExchangeText(const QByteArray &bytes)
{
    QByteArray data = bytes;
    if (data.startsWith(kUtf8Bom))
        data.remove(0, 3);
    QString out;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        end = end < 0 ? data.size() : end + 1;
        const QByteArray line = data.mid(start, end - start);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8.decode(line);
        out += utf8.hasError() ? DecodeWindows1252(line) : decoded;
        start = end;
    }
    return out;
}
