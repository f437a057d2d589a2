// The CSV import's reading of an exchange file of any bytes: decoding,
// records, fields and the forms of side, number, time and date; and a record
// written again must read back as the same fields (one holding a line break
// as one record only when it is an exchange row); the reader of a file a
// block at a time gives the same records; a line an export writes in the
// form the reader found reads back as that line.

#include "exchange/csv_dialect.h"
#include "exchange/exchange_row.h"
#include "fuzz/fuzz_support.h"

#include <QBuffer>
#include <QByteArray>

#include <limits>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "exchange_csv: %s\n", what);
    std::abort();
}

// The records of bytes as the file reader gives them, a block at a time;
// form, when asked for, the file's form the reader found.
QStringList streamedRecords(QByteArray bytes, CsvFileForm *form = nullptr)
{
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    CsvRecordReader reader(device, std::numeric_limits<qsizetype>::max());
    QStringList records;
    for (CsvRecord record; reader.next(record);)
        records << record.text;
    if (form)
        *form = reader.form();
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::init();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = DecodeExchangeText(bytes);
    const QStringList records = SplitCsvRecords(text);
    qsizetype recordChars = 0;
    for (const QString &record : records) {
        recordChars += record.size();
        const CsvFields split = SplitCsvFields(record);
        if (split.fields.size() != 10)
            fail("a record did not give ten fields");
        const QStringList &f = split.fields;
        if (const auto tijd = ParseTijd(f[6]); tijd && !(*tijd >= 0 && *tijd < 1))
            fail("a time outside one day");
        ParseDatum(f[9]);
        if (!split.complete)
            continue;
        // Side and number go out in their number form, as the export writes them.
        QStringList written = f;
        written[2] = NumberForm(NumericValue(f[2]));
        written[3] = NumberForm(NumericValue(f[3]));
        const QString line = CsvLine(written, false);
        const QStringList again = SplitCsvRecords(line);
        // A quoted line break holds the record together only in an exchange row.
        if (again.size() != 1 && !(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))))
            fail("a written line reads back as several records");
        if (again.size() != 1 && IsExchangeRecord(line))
            fail("a written exchange row over several lines reads back as several records");
        if (again.size() != 1)
            continue;
        const CsvFields reread = SplitCsvFields(again.first());
        written[2] = written[2].trimmed();
        written[3] = written[3].trimmed();
        if (!reread.complete || reread.fields != written)
            fail("a written record reads back otherwise");
    }
    if (recordChars > text.size())
        fail("records hold more than the text");
    CsvFileForm form;
    if (streamedRecords(bytes, &form) != records)
        fail("the file read a block at a time gives other records");
    // Each record as an export writes it into this file, read after a line
    // of the same form (not at the file's start, where a mark is looked
    // for): the line itself.
    const bool wide = form.encoding == CsvFileForm::Encoding::Utf16LE || form.encoding == CsvFileForm::Encoding::Utf16BE;
    for (const QString &record : records) {
        const QString line = CsvLine(SplitCsvFields(record).fields, false);
        if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
            continue;
        const std::optional<QByteArray> written = ExchangeLineBytes(line, form);
        if (!written)
            continue;
        QByteArray alone = wide ? QByteArray(form.encoding == CsvFileForm::Encoding::Utf16LE ? kUtf16LeBom : kUtf16BeBom)
                                : QByteArray();
        alone += ExchangeLineBytes(QStringLiteral("x"), form).value_or(QByteArray()) + *written;
        if (streamedRecords(alone) != QStringList({QStringLiteral("x"), line}))
            fail("a line written in the file's form reads back otherwise");
    }
    return 0;
}
