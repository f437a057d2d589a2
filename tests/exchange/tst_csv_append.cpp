// Lines appended as the rows are read: the bytes of a file written in one
// go, and the file left as it was when writing or reading fails.

#include "tests/exchange/locale_pin.h"

#include "exchange/csv_dialect.h"
#include "exchange/csv_export.h"
#include "exchange/imports.h"
#include "platform/db/dao_types.h"
#include "tests/exchange/exchange_fixture.h"
#include "tests/support/test_support.h"

#include <QBuffer>
#include <QScopeGuard>
#include <QFile>
#include <QStringEncoder>

#include <QDir>

#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Enough rows to fill the write buffer several times over.
QList<ExportRegel> manyRows(int n)
{
    QList<ExportRegel> rows;
    for (int i = 0; i < n; ++i)
        rows << ExportRegel{QStringLiteral("Lied %1, \"deel\"").arg(i), QStringLiteral("Uitvoerder é"), 1 + i % 2,
                            i % 30, QStringLiteral("Drager"), QStringLiteral("S-%1").arg(i / 15),
                            i % 7 ? std::optional<double>((i % 3600) / 86400.0 + 0.57) : std::nullopt,
                            QStringLiteral("CD"), QStringLiteral("Kast"),
                            i % 5 ? std::optional<double>(36000.0 + i % 900) : std::nullopt};
    return rows;
}

QByteArray linesOf(const QList<ExportRegel> &rows, bool songsPage)
{
    QByteArray out;
    const ExchangeForms forms;
    for (const ExportRegel &r : rows)
        out += CsvLine(forms.fields(r), songsPage).toUtf8() + "\r\n";
    return out;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The records the import reads from the bytes, each a row; empty when one
// is not.
QStringList rowsRead(QByteArray bytes, bool *allRows)
{
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    CsvRecordReader reader(source);
    QStringList out;
    *allRows = true;
    for (CsvRecord record; reader.next(record);) {
        *allRows = *allRows && record.kind == CsvRecord::Row;
        out << record.text;
    }
    return out;
}

} // namespace

class TestCsvAppend : public QObject {
    Q_OBJECT

    QString folder_;

private slots:
    void initTestCase() { mwfix::openLanguageFile(); }

    void init() { folder_ = testsupport::environment().newFolder(QStringLiteral("a-%1").arg(QTest::currentTestFunction())); }

    // What stood in the file stays; a last line without its end gets one.
    void bytesAsInOneGo_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("lead");
        QTest::addColumn<bool>("songsPage");
        QTest::newRow("new file") << QByteArray() << QByteArray(kUtf8Bom) << false;
        QTest::newRow("ends with its line end") << QByteArray("\xEF\xBB\xBFx\r\n") << QByteArray() << true;
        QTest::newRow("last line open") << QByteArray("\xEF\xBB\xBFx") << QByteArray("\r\n") << false;
    }

    void bytesAsInOneGo()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, lead);
        QFETCH(bool, songsPage);
        const QString path = folder_ + QStringLiteral("/out.csv");
        if (!before.isEmpty())
            writeFile(path, before);
        const QList<ExportRegel> rows = manyRows(40000);
        QCOMPARE(AppendCsvLines(path, rows, songsPage), ExportOutcome::Written);
        const QByteArray expected = before + lead + linesOf(rows, songsPage);
        QVERIFY(expected.size() > 3 * (1 << 20));
        QCOMPARE(exchangetest::readAll(path), expected);
    }

    // An export into a file another program saved (LibreOffice: semicolons
    // or tabs, lines ended by LF or by CR alone, Windows-1252) writes what
    // the import reads back as it reads the lines before them: the file's
    // own line end and encoding, or nothing at all. A file the import
    // refuses whole, and a row the file's form cannot hold, leave the file
    // as it was; so does an export of no rows.
    void writesInTheFilesOwnForm_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("rowKind");
        QTest::addColumn<QByteArray>("lineEnd"); // of the new lines; empty when the file is to stay as it was
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QString>("locale"); // empty: the Dutch ones pinned
        const QByteArray lo = "Come Together;The Beatles;1;1;Abbey Road;CD-001;00:04:19;CD;Kast A;01-09-1969\n";
        const QByteArray row = "Come Together,The Beatles, 1 , 1 ,Abbey Road,CD-001,00:04:19,CD,Kast A,01-09-1969";
        const QByteArray edith = "\xC9" "dith Piaf,Non,1,2,Hymne,LP-7,00:03:05,LP,Kast B,";
        const QByteArray utf8 = "UTF-8", cp1252 = "windows-1252", wide = "UTF-16LE";
        QTest::newRow("semicolons") << lo.repeated(3) << "plain" << QByteArray() << utf8 << QString();
        QTest::newRow("tabs") << QByteArray(lo).replace(';', '\t').repeated(3) << "plain" << QByteArray() << utf8 << QString();
        QTest::newRow("CR alone") << (row + "\r").repeated(12) << "plain" << QByteArray("\r") << utf8 << QString();
        QTest::newRow("CR alone, last line open") << (row + "\r" + row) << "plain" << QByteArray("\r") << utf8 << QString();
        QTest::newRow("CR alone, a title with a line feed") << (row + "\r").repeated(2) << "line feed" << QByteArray("\r") << utf8 << QString();
        QTest::newRow("CR alone, a title with a CR") << (row + "\r").repeated(2) << "carriage return" << QByteArray("\r") << utf8 << QString();
        QTest::newRow("LF") << (row + "\n").repeated(2) << "plain" << QByteArray("\n") << utf8 << QString();
        QTest::newRow("LF, last line open") << (row + "\n" + row) << "plain" << QByteArray("\n") << utf8 << QString();
        QTest::newRow("CR LF, marked") << QByteArray(kUtf8Bom) + row + "\r\n" << "plain" << QByteArray("\r\n") << utf8 << QString();
        QTest::newRow("Windows-1252") << (row + "\n" + edith + "\n") << "plain" << QByteArray("\n") << cp1252 << QString();
        QTest::newRow("Windows-1252, CR LF, last line open") << (edith + "\r\n" + row) << "plain" << QByteArray("\r\n") << cp1252 << QString();
        QTest::newRow("Windows-1252, a sign it cannot hold") << (edith + "\n") << "chinese" << QByteArray() << cp1252 << QString();
        QTest::newRow("Windows-1252, bytes the import reads as UTF-8") << (edith + "\n") << "mojibake" << QByteArray() << cp1252 << QString();
        // A file of both encodings, or marked UTF-8, is read line by line
        // either way: the program's own encoding.
        QTest::newRow("UTF-8 mark, an old Windows-1252 line")
            << QByteArray(kUtf8Bom) + edith + "\r\n" << "chinese" << QByteArray("\r\n") << utf8 << QString();
        QTest::newRow("Windows-1252 and UTF-8 lines")
            << (edith + "\n" + "Caf\xC3\xA9,P,1,1,T,S,,CD,K,\n") << "chinese" << QByteArray("\n") << utf8 << QString();
        QTest::newRow("UTF-8 without a mark") << QByteArray("Caf\xC3\xA9,P,1,1,T,S,,CD,K,\n") << "chinese" << QByteArray("\n") << utf8 << QString();
        QTest::newRow("UTF-16, LF")
            << QByteArray(kUtf16LeBom) + QStringEncoder(QStringEncoder::Utf16LE).encode(QString::fromLatin1(row + "\n"))
            << "chinese" << QByteArray("\n") << wide << QString();
        QTest::newRow("a sign the import cannot read") << QByteArray(kUtf8Bom) + row + "\r\n" << "lost" << QByteArray() << utf8 << QString();
        QTest::newRow("nothing, last line open") << (row + "\r\n" + row) << "none" << QByteArray() << utf8 << QString();
        QTest::newRow("nothing, an empty file") << QByteArray("") << "none" << QByteArray() << utf8 << QString();
        QTest::newRow("an empty file") << QByteArray("") << "plain" << QByteArray("\r\n") << utf8 << QString();
        // Times and dates in other regional forms, a decimal comma beside them.
        QTest::newRow("Windows-1252, German settings")
            << (row + "\n" + edith + "\n") << "plain" << QByteArray("\n") << cp1252 << QStringLiteral("de_DE.UTF-8");
        QTest::newRow("CR alone, US settings") << (row + "\r").repeated(2) << "plain" << QByteArray("\r") << utf8
                                               << QStringLiteral("en_US.UTF-8");
    }

    void writesInTheFilesOwnForm()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, rowKind);
        QFETCH(QByteArray, lineEnd);
        QFETCH(QByteArray, encoding);
        QFETCH(QString, locale);
        if (!locale.isEmpty())
            EXCHANGE_UNDER_LOCALE(locale);
        QList<ExportRegel> rows = manyRows(3);
        if (rowKind == QLatin1String("none"))
            rows.clear();
        else if (rowKind == QLatin1String("chinese"))
            rows[1].Lied = QStringLiteral("中文 \u00C9dith");
        else if (rowKind == QLatin1String("mojibake")) {
            // C3 A9 in Windows-1252, and nothing else beyond ASCII: UTF-8 for é.
            rows[1].Lied = QStringLiteral("\u00C3\u00A9dith");
            rows[1].Uitvoerder = QStringLiteral("Piaf");
        }
        else if (rowKind == QLatin1String("line feed"))
            rows[1].Lied = QStringLiteral("Twee\nregels");
        else if (rowKind == QLatin1String("carriage return"))
            rows[1].Lied = QStringLiteral("Twee\rregels");
        else if (rowKind == QLatin1String("lost"))
            rows[1].Lied = QStringLiteral("Verloren \uFFFD teken");
        const QString path = folder_ + QStringLiteral("/out.csv");
        writeFile(path, before);
        bool allRows = false;
        const QStringList old = rowsRead(before, &allRows);

        CsvRefusal refusal;
        const ExportOutcome outcome = AppendCsvLines(path, rows, false, &refusal);
        const QByteArray after = exchangetest::readAll(path);
        if (lineEnd.isEmpty()) {
            QCOMPARE(after, before);
            if (!rows.isEmpty()) {
                QCOMPARE(outcome, ExportOutcome::Failed);
                // The row is named: every row of another form is the second.
                QVERIFY(refusal.kind != CsvRefusal::None);
                if (refusal.kind != CsvRefusal::Separator) {
                    QCOMPARE(refusal.row, 2);
                    QCOMPARE(refusal.line, CsvLine(ExchangeForms().fields(rows.at(1)), false));
                }
            }
            return;
        }
        QCOMPARE(outcome, ExportOutcome::Written);
        QStringEncoder encoder(encoding.constData());
        QVERIFY(encoder.isValid());
        const ExchangeForms forms;
        QByteArray expected = before;
        if (before.isEmpty())
            expected += kUtf8Bom;
        else {
            // A last line without its line end gets one first.
            const QByteArray end = encoder.encode(QString::fromLatin1(lineEnd));
            if (!before.endsWith(end))
                expected += end;
        }
        QStringList lines = old;
        for (const ExportRegel &r : rows) {
            QString line = CsvLine(forms.fields(r), false);
            // Where lines end with CR alone, so does a line break in a field.
            if (lineEnd == "\r")
                line.replace(QLatin1Char('\n'), QLatin1Char('\r'));
            expected += encoder.encode(line + QString::fromLatin1(lineEnd));
            lines << line;
        }
        QCOMPARE(after, expected);
        // The import reads the old lines and the new ones alike, each a row.
        QCOMPARE(rowsRead(after, &allRows), lines);
        QVERIFY(allRows);
    }

    // On a month-first desktop the import reads a file's slash dates in the
    // order the file shows: an export into a file that shows month first
    // alone writes its dates month first, so that the file keeps showing one
    // order and the import reads every date, old and new, as it was meant.
    // Anywhere else it writes day first, the program's own form.
    void datesInTheFilesOwnOrder_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QStringList>("written"); // the date field of each new line
        QTest::addColumn<QStringList>("stored"); // serial and purchase date of each carrier, after an import
        const QString us = QStringLiteral("en_US.UTF-8");
        const auto lines = [](const QStringList &dates, const QByteArray &end) {
            QByteArray out;
            for (int i = 0; i < dates.size(); ++i)
                out += QStringLiteral("Song,Perf,1,1,Title,S-%1,00:03:05,CD,Kast A,%2").arg(i + 1).arg(dates.at(i)).toUtf8()
                       + end;
            return out;
        };
        // As LibreOffice saves a column formatted MM/DD/YYYY under US settings.
        const QStringList libreOffice{"06/05/1998", "06/15/1998", "12/01/2005"};
        const QStringList meant{"S-1 1998-06-05", "S-2 1998-06-15", "S-3 2005-12-01"};
        const QStringList monthFirst{"03/05/1998", "12/24/2001"}, dayFirst{"05/03/1998", "24/12/2001"};
        const QStringList exported{"N-1 1998-03-05", "N-2 2001-12-24"};
        QTest::newRow("US, month first") << us << lines(libreOffice, "\n") << monthFirst << exported + meant;
        QTest::newRow("US, month first, CR LF, BOM")
            << us << QByteArray(kUtf8Bom) + lines(libreOffice, "\r\n") << monthFirst << exported + meant;
        QTest::newRow("US, day first") << us << lines({"15/06/1998", "05/03/1998"}, "\n") << dayFirst
                                       << exported + QStringList{"S-1 1998-06-15", "S-2 1998-03-05"};
        QTest::newRow("US, both orders") << us << lines({"15/06/1998", "06/15/1998"}, "\n") << dayFirst
                                         << exported + QStringList{"S-1 1998-06-15", "S-2 1998-06-15"};
        QTest::newRow("US, no order shown") << us << lines({"07/07/1998", "06/15/98"}, "\n") << dayFirst
                                            << exported + QStringList{"S-1 1998-07-07", "S-2 1998-06-15"};
        QTest::newRow("no dates") << us << lines({"", ""}, "\n") << dayFirst
                                  << exported + QStringList{"S-1 -", "S-2 -"};
        QTest::newRow("empty file") << us << QByteArray("") << dayFirst << exported;
        // Day first as always; the date that fits no day-first reading is lost as it always was.
        QTest::newRow("Dutch desktop") << QStringLiteral("nl_NL.UTF-8") << lines(libreOffice, "\n")
                                       << QStringList{"05-03-1998", "24-12-2001"}
                                       << exported + QStringList{"S-1 1998-05-06", "S-2 -", "S-3 2005-01-12"};
    }

    void datesInTheFilesOwnOrder()
    {
        QFETCH(QString, locale);
        QFETCH(QByteArray, before);
        QFETCH(QStringList, written);
        QFETCH(QStringList, stored);
        EXCHANGE_UNDER_LOCALE(locale);
        const QString path = folder_ + QStringLiteral("/dates.csv");
        writeFile(path, before);
        QList<ExportRegel> rows;
        for (const QDate &bought : {QDate(1998, 3, 5), QDate(2001, 12, 24)})
            rows << ExportRegel{QStringLiteral("Lied"), QStringLiteral("Uitvoerder"), 1, 1, QStringLiteral("Drager"),
                                QStringLiteral("N-%1").arg(rows.size() + 1), 0.0, QStringLiteral("CD"),
                                QStringLiteral("Kast A"), dao::toDateValue(bought)};
        QCOMPARE(AppendCsvLines(path, rows, false), ExportOutcome::Written);
        const QByteArray after = exchangetest::readAll(path);
        QVERIFY(after.startsWith(before));

        // The import into an empty catalogue.
        testsupport::ScriptedAnswerer answers;
        SetLogShower([](const QString &, const QStringList &) {});
        const auto forget = qScopeGuard([] { SetLogShower(nullptr); });
        auto window = std::make_unique<FRMKlanto>();
        mwfix::Catalogue target(QStringLiteral("Target"));
        mwfix::show(*window, target);
        ImportCsv(path);
        QStringList got;
        for (dao::Recordset rs = OpenCatalogusDB().openRecordset(
                 QStringLiteral("SELECT \"SerieNR\", \"KoopDatum\" FROM \"CdInfo\" ORDER BY \"SerieNR\""));
             !rs.eof(); rs.moveNext())
            got << rs.value(0).toString() + QLatin1Char(' ')
                       + (rs.value(1).isNull() ? QStringLiteral("-") : dao::dateOf(rs.value(1).toDouble()).toString(Qt::ISODate));
        window.reset();
        CloseCatalogus();
        QCOMPARE(got, stored);
        // Each new line a row, its date in the form the file reads.
        bool allRows = false;
        const QStringList lines = rowsRead(after, &allRows);
        QVERIFY(allRows);
        QStringList dates;
        for (const QString &line : lines.mid(lines.size() - rows.size()))
            dates << SplitCsvFields(line).fields.at(9);
        QCOMPARE(dates, written);
    }

    // A UTF-16 file (byte-order mark first) gets its new lines in its own
    // encoding: the import reads the old lines and the new ones alike.
    void utf16FileKeepsItsEncoding_data()
    {
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<bool>("lastLineOpen");
        QTest::newRow("little-endian") << false << false;
        QTest::newRow("little-endian, last line open") << false << true;
        QTest::newRow("big-endian") << true << false;
    }

    void utf16FileKeepsItsEncoding()
    {
        QFETCH(bool, bigEndian);
        QFETCH(bool, lastLineOpen);
        QStringEncoder encoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
        const QStringList old{QStringLiteral("Oud één,P,1,1,T,O-1,,CD,K,"), QStringLiteral("Oud twee,P,1,2,T,O-1,,CD,K,")};
        QString oldText = old.join(QStringLiteral("\r\n"));
        if (!lastLineOpen)
            oldText += QStringLiteral("\r\n");
        const QString path = folder_ + QStringLiteral("/wide.csv");
        writeFile(path, QByteArray(bigEndian ? kUtf16BeBom : kUtf16LeBom) + QByteArray(encoder.encode(oldText)));
        QList<ExportRegel> rows = manyRows(3);
        rows[1].Lied = QStringLiteral("中文 \U0001F3B8");
        QCOMPARE(AppendCsvLines(path, rows, false), ExportOutcome::Written);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        CsvRecordReader reader(file);
        QStringList read;
        CsvRecord record;
        while (reader.next(record)) {
            QCOMPARE(record.kind, CsvRecord::Row);
            read << record.text;
        }
        const ExchangeForms forms;
        QStringList expected = old;
        for (const ExportRegel &r : rows)
            expected << CsvLine(forms.fields(r), false);
        QCOMPARE(read, expected);
    }

    // A UTF-16 file that ends in half a character (cut short, or damaged):
    // lines added after it would be read a byte out of step, as other
    // signs. It is refused and left as it was.
    void utf16FileOfHalfACharacterIsRefused_data()
    {
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<QByteArray>("half"); // after whole lines
        QTest::newRow("little-endian, a stray byte") << false << QByteArray("\x41");
        QTest::newRow("big-endian, a stray byte") << true << QByteArray(1, '\0');
        QTest::newRow("little-endian, half a line end") << false << QByteArray("\x0D");
    }

    void utf16FileOfHalfACharacterIsRefused()
    {
        QFETCH(bool, bigEndian);
        QFETCH(QByteArray, half);
        QStringEncoder encoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
        const QString path = folder_ + QStringLiteral("/wide.csv");
        const QByteArray before = QByteArray(bigEndian ? kUtf16BeBom : kUtf16LeBom)
                                  + QByteArray(encoder.encode(QStringLiteral("Oud één,P,1,1,T,O-1,,CD,K,\r\n"))) + half;
        QCOMPARE(before.size() % 2, 1);
        writeFile(path, before);
        QCOMPARE(AppendCsvLines(path, manyRows(3), false), ExportOutcome::Failed);
        QCOMPARE(exchangetest::readAll(path), before);
    }

    // Reading that fails after lines went to disk takes them back: an
    // existing file keeps its bytes, a new one is not left behind.
    void failedReadingLeavesTheFile_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("existing file") << QByteArray("\xEF\xBB\xBFoud,regel\r\n");
        QTest::newRow("empty file") << QByteArray("");
        QTest::newRow("no file") << QByteArray();
    }

    void failedReadingLeavesTheFile()
    {
        QFETCH(QByteArray, before);
        const QString path = folder_ + QStringLiteral("/out.csv");
        if (!before.isNull())
            writeFile(path, before);
        const QList<ExportRegel> rows = manyRows(40000);
        int taken = 0;
        bool thrown = false;
        try {
            AppendCsvLines(
                path,
                [&](const std::function<bool(const ExportRegel &)> &take) {
                    for (const ExportRegel &r : rows) {
                        take(r);
                        ++taken;
                    }
                    throw std::runtime_error("reading failed");
                },
                false);
        } catch (const std::runtime_error &) {
            thrown = true;
        }
        QVERIFY(thrown);
        QCOMPARE(taken, rows.size());
        QCOMPARE(QFile::exists(path), !before.isNull());
        if (!before.isNull())
            QCOMPARE(exchangetest::readAll(path), before);
    }

    // A file another program has open is refused before anything is
    // written: LibreOffice would save its own copy over the new lines.
    void fileOpenElsewhereIsRefused_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("LibreOffice's lock file") << QStringLiteral("lock file");
        QTest::newRow("a record lock") << QStringLiteral("fcntl");
        QTest::newRow("a whole-file lock") << QStringLiteral("flock");
    }

    void fileOpenElsewhereIsRefused()
    {
        QFETCH(QString, how);
        const QString path = folder_ + QStringLiteral("/out.csv");
        const QByteArray before("\xEF\xBB\xBFoud,regel\r\n");
        writeFile(path, before);
        QStringList files{QStringLiteral("out.csv")};
        std::optional<exchangetest::HeldElsewhere> elsewhere(std::in_place, path, how);
        QVERIFY(elsewhere->held());
        if (!elsewhere->lockFile().isEmpty())
            files << elsewhere->lockFile();
        // A whole-file lock is also how another export holds the file: that
        // one is waited for, briefly here.
        SetExportLockWaitMs(100);
        const ExportOutcome outcome = AppendCsvLines(path, manyRows(3), false);
        SetExportLockWaitMs(0);
        elsewhere.reset();
        QCOMPARE(outcome, ExportOutcome::Busy);
        QCOMPARE(exchangetest::readAll(path), before);
        QStringList left = QDir(folder_).entryList(QDir::Files | QDir::Hidden | QDir::System);
        left.sort();
        files.sort();
        QCOMPARE(left, files);
    }

    // A full disk: a failure, the reading stops at the first failed write,
    // and the file the export made is gone again.
    void failedWritingStopsTheReading()
    {
        const QString path = folder_ + QStringLiteral("/out.csv");
        const QList<ExportRegel> rows = manyRows(40000);
        int taken = 0;
        ExportOutcome outcome = ExportOutcome::Written;
        {
            const testsupport::FileSizeLimit full(1 << 20);
            outcome = AppendCsvLines(
                path,
                [&](const std::function<bool(const ExportRegel &)> &take) {
                    for (const ExportRegel &r : rows) {
                        ++taken;
                        if (!take(r))
                            return;
                    }
                },
                false);
        }
        QCOMPARE(outcome, ExportOutcome::Failed);
        QVERIFY(taken < rows.size());
        QVERIFY(!QFile::exists(path));
    }
};

PLATORIX_TEST_MAIN(TestCsvAppend)
#include "tst_csv_append.moc"
