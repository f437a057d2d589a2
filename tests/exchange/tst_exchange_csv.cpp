// The comma-separated dialect and the text forms of the exchange row.

#include "tests/exchange/locale_pin.h"

#include "exchange/csv_dialect.h"
#include "exchange/exchange_row.h"
#include "platform/db/dao_types.h"
#include "tests/support/test_support.h"

#include <QBuffer>
#include <QLocale>
#include <QStringEncoder>

#include <clocale>
#include <cmath>

namespace {

QStringList tenWith(const QString &value)
{
    return {value, QStringLiteral("P"), NumberForm(1), NumberForm(2), value, QStringLiteral("S1"),
            QString(), QStringLiteral("CD"), QStringLiteral("K"), QString()};
}

QStringList parsed(const QString &line)
{
    const QStringList records = SplitCsvRecords(line + QStringLiteral("\r\n"));
    if (records.size() != 1)
        return {QStringLiteral("records: %1").arg(records.size())};
    return SplitCsvFields(records.first()).fields;
}

} // namespace

class TestExchangeCsv : public QObject {
    Q_OBJECT

private slots:
    void localeIsPinned()
    {
        QCOMPARE(QLocale::system().name(), QStringLiteral("nl_NL"));
        // Under CTest the C library's locale is the Dutch one built for the run.
        if (qEnvironmentVariableIsSet("LOCPATH"))
            QCOMPARE(QString::fromLatin1(std::localeconv()->decimal_point), QStringLiteral(","));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("songsPage");
        const QList<std::pair<const char *, QString>> values{
            {"plain", QStringLiteral("Abbey Road")},
            {"comma", QStringLiteral("Money, Money, Money")},
            {"quote", QStringLiteral("12\" single")},
            {"comma and quote", QStringLiteral("Say \"yes\", then no")},
            {"leading quote", QStringLiteral("\"Heroes\" live")},
            {"only quotes", QStringLiteral("\"\"")},
            {"edge blanks", QStringLiteral("  Intro ")},
            {"trailing blank", QStringLiteral("Live ")},
            // Other white space at an edge: the reader trims what is not quoted.
            {"edge no-break space", QStringLiteral("\u00A0Intro\u00A0")},
            {"edge vertical tab", QStringLiteral("\vIntro")},
            {"non-ASCII", QStringLiteral("Édith Piaf – Non, je ne regrette rien ☺")},
            {"line break", QStringLiteral("two\r\nlines")},
            {"empty", QString()},
        };
        for (const auto &[name, value] : values) {
            QTest::addRow("%s, carriers page", name) << value << false;
            QTest::addRow("%s, songs page", name) << value << true;
        }
    }

    void roundTrip()
    {
        QFETCH(QString, value);
        QFETCH(bool, songsPage);
        const QStringList fields = parsed(CsvLine(tenWith(value), songsPage));
        QCOMPARE(fields.size(), 10);
        QCOMPARE(fields.at(0), value);
        QCOMPARE(fields.at(4), value);
        // Nothing after the value shifts.
        QCOMPARE(fields.at(1), QStringLiteral("P"));
        QCOMPARE(fields.at(2), QStringLiteral("1"));
        QCOMPARE(fields.at(3), QStringLiteral("2"));
        QCOMPARE(fields.at(5), QStringLiteral("S1"));
        QCOMPARE(fields.at(7), QStringLiteral("CD"));
        QCOMPARE(fields.at(8), QStringLiteral("K"));
    }

    void writerQuotesOnlyWhatNeedsIt()
    {
        // The first field as a line writes it.
        const auto first = [](const QString &text) { return CsvLine(tenWith(text), false).section(QStringLiteral(",P,"), 0, 0); };
        QCOMPARE(first(QStringLiteral("a b")), QStringLiteral("a b"));
        QCOMPARE(first(QStringLiteral("a,b")), QStringLiteral("\"a,b\""));
        QCOMPARE(first(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
        QCOMPARE(first(QStringLiteral(" a")), QStringLiteral("\" a\""));
        QCOMPARE(first(QStringLiteral("a ")), QStringLiteral("\"a \""));
        // Side and number keep their blanks and stay unquoted.
        QCOMPARE(CsvLine(tenWith(QStringLiteral("x")), false),
                 QStringLiteral("x,P, 1 , 2 ,x,S1,,CD,K,"));
        QCOMPARE(CsvLine(tenWith(QStringLiteral("x")), true),
                 QStringLiteral("x,P, 1 , 2 ,x,S1,,CD,K,,"));
    }

    void oldFiles_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("complete");
        QTest::newRow("old songs page, trailing comma")
            << QStringLiteral("Song,Perf, 1 , 2 ,\"Hits, vol. 1\",S1,00:03:05,CD,Kast,05-03-1998,")
            << QStringList{"Song", "Perf", "1", "2", "Hits, vol. 1", "S1", "00:03:05", "CD", "Kast", "05-03-1998"}
            << true;
        QTest::newRow("unquoted fields with blanks")
            << QStringLiteral("  Song  ,Perf,1,2,T,S1,,CD,Kast,")
            << QStringList{"Song", "Perf", "1", "2", "T", "S1", "", "CD", "Kast", ""} << true;
        QTest::newRow("inner quote unquoted")
            << QStringLiteral("12\" single,Perf,1,2,T,S1,,CD,Kast,")
            << QStringList{"12\" single", "Perf", "1", "2", "T", "S1", "", "CD", "Kast", ""} << true;
        QTest::newRow("quoted part then text")
            << QStringLiteral("\"Heroes\" live,Bowie,1,2,T,S1,,CD,Kast")
            << QStringList{"\"Heroes\" live", "Bowie", "1", "2", "T", "S1", "", "CD", "Kast", ""} << true;
        QTest::newRow("fewer fields") << QStringLiteral("a,b,c")
                                      << QStringList{"a", "b", "c", "", "", "", "", "", "", ""} << true;
        QTest::newRow("more fields") << QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12")
                                     << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"} << true;
        QTest::newRow("empty line") << QString() << QStringList(10, QString()) << true;
        QTest::newRow("quote never closed") << QStringLiteral("\"open,b,c") << QStringList{} << false;
    }

    void oldFiles()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, fields);
        QFETCH(bool, complete);
        const CsvFields got = SplitCsvFields(line);
        QCOMPARE(got.complete, complete);
        if (complete)
            QCOMPARE(got.fields, fields);
    }

    // A quoted field spans lines only where the record it makes is an
    // exchange row; otherwise its opening line stands alone and the next
    // lines are read on their own.
    void records_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("records");
        // A CR alone ends a line only where no line ends otherwise.
        QTest::newRow("LF and CR LF, last without one; a CR alone inside a line")
            << QStringLiteral("a,1\nb,2\r\nc,3\rd,4") << QStringList{"a,1", "b,2", "c,3\rd,4"};
        QTest::newRow("CR alone throughout") << QStringLiteral("a,1\rb,2\r\rc,3") << QStringList{"a,1", "b,2", "", "c,3"};
        QTest::newRow("a CR alone in the first line, LF later")
            << QStringLiteral("a\rb,1\nc,2\n") << QStringList{"a\rb,1", "c,2"};
        QTest::newRow("empty text") << QString() << QStringList();
        QTest::newRow("empty lines") << QStringLiteral("\r\n\r\n") << QStringList{"", ""};
        QTest::newRow("a line break in a quoted field of an exchange row")
            << QStringLiteral("\"Twee\r\nregels\",\"P\nQ\",1,2,T,S,,CD,K,\r\nnext")
            << QStringList{"\"Twee\r\nregels\",\"P\nQ\",1,2,T,S,,CD,K,", "next"};
        QTest::newRow("songs page row over two lines, trailing comma")
            << QStringLiteral("\"A\nB\",P,1,2,T,S,00:01:00,CD,K,01-02-2003,\r\n")
            << QStringList{"\"A\nB\",P,1,2,T,S,00:01:00,CD,K,01-02-2003,"};
        QTest::newRow("a quoted field over lines that makes no row")
            << QStringLiteral("a,1\n\"b\r\nc\",2\r\ne,5") << QStringList{"a,1", "\"b", "c\",2", "e,5"};
        QTest::newRow("a quote never closed")
            << QStringLiteral("\"open,3\nd,4\r\ne,5") << QStringList{"\"open,3", "d,4", "e,5"};
        // The quote of line 6 closes the one of line 3 after text: no row.
        QTest::newRow("an inner quote further on")
            << QStringLiteral("Een,P,1,1,T,S,,CD,K,\r\nTwee,P,1,2,T,S,,CD,K,\r\n\"never closed,Perf,1,3,T,S,,CD,K,\r\n"
                              "Vier,P,1,4,T,S,,CD,K,\r\nVijf,P,1,5,T,S,,CD,K,\r\n"
                              "Blue Monday (12\" mix),New Order,1,6,T,S,,CD,K,\r\n")
            << QStringList{"Een,P,1,1,T,S,,CD,K,",
                           "Twee,P,1,2,T,S,,CD,K,",
                           "\"never closed,Perf,1,3,T,S,,CD,K,",
                           "Vier,P,1,4,T,S,,CD,K,",
                           "Vijf,P,1,5,T,S,,CD,K,",
                           "Blue Monday (12\" mix),New Order,1,6,T,S,,CD,K,"};
        QTest::newRow("a row over lines lacking its serial number")
            << QStringLiteral("\"A\nB\",P,1,2,T,,,CD,K,\r\nx") << QStringList{"\"A", "B\",P,1,2,T,,,CD,K,", "x"};
        // A sheet's extra column, saved as CSV: the first ten fields count.
        QTest::newRow("eleven fields over lines")
            << QStringLiteral("\"A\nB\",P,1,2,T,S,,CD,K,,x\r\n") << QStringList{"\"A\nB\",P,1,2,T,S,,CD,K,,x"};
    }

    void records()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, records);
        QCOMPARE(SplitCsvRecords(text), records);
    }

    // Read a block at a time, a file gives the records it gives read whole,
    // also where a record, a CR LF or a quote pair crosses a block's end.
    void recordReader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray fill(70000, 'x'); // beyond one block
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a UTF-8 mark only") << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("small, every kind of line end")
            << QByteArray("\xEF\xBB\xBF" "a,1\n\"b\r\nc\",2\r\n\"open,3\nd,4\re\r\n\r\nf,5");
        QTest::newRow("old and new encodings by line") << QByteArray("\xC3\xA9,1\r\n\xE9,2\r\n") + fill + "\r\n\xE9\r\n";
        QTest::newRow("a quoted field over many blocks, no row")
            << QByteArray("a,1\r\n\"") + fill + "\r\n" + fill + "\r\n\"\"" + fill + "\",2\r\nz,3\r\n";
        QTest::newRow("a quoted field over many blocks in a row")
            << QByteArray("a,1\r\n\"") + fill + "\r\n" + fill + "\r\n\"\"" + fill + "\",P,1,2,T,S,,CD,K,\r\nz,3\r\n";
        QTest::newRow("a quote never closed, long file after it")
            << QByteArray("\"open,1\r\n") + (fill + "\r\n").repeated(3) + "\"\"\r\nend";
        QTest::newRow("CR alone over a block's end") << (fill + "\r").repeated(4) + "\n";
        // Lines ended by CR alone are decoded each on its own, as any line.
        QTest::newRow("CR alone, old and new encodings by line") << QByteArray("\xC3\xA9,1\r\xE9,2\r\xC3\xA9,3");
        QTest::newRow("CR alone throughout, over blocks") << (fill + "\r").repeated(4) + "a,1\r";
        QTest::newRow("a CR alone in the first line, the first LF a block later")
            << QByteArray("a\rb,1\r") + fill + "\n" + "c,2\r\n";
        QTest::newRow("a refused record over lines")
            << QByteArray("\"A\r\nB\r\nC\",P,1,2,T,,,CD,K,\r\nz,3\r\n");
        // U+010A holds the byte of a line feed; a surrogate pair, a CR LF and
        // a quoted line break fall across a block's end.
        const QString wide = QStringLiteral("\u010A\u0A0D,1\r\n") + QString(32765, QLatin1Char('x'))
                             + QStringLiteral("\U0001F3B8\r\n\"a\nb\",P,1,2,T,S,,CD,K,\r\nlone\rCR\r\nend");
        // A file put after another: its byte-order mark begins a line, and
        // is dropped there as any line's decoding drops it.
        QTest::newRow("UTF-16, a mark beginning a later line")
            << QByteArray("\xFF\xFE") + QStringEncoder(QStringEncoder::Utf16LE).encode(QStringLiteral("a,1\r\n\uFEFFb,2\r\nc\uFEFF,3\rd"));
        QTest::newRow("UTF-16, CR alone, a mark beginning a later line")
            << QByteArray("\xFE\xFF") + QStringEncoder(QStringEncoder::Utf16BE).encode(QStringLiteral("\uFEFFa,1\r\uFEFFb,2\r"));
        QTest::newRow("a mark alone after the last line end") << QByteArray("\xEF\xBB\xBF" "a,1\r\nb,2\n\xEF\xBB\xBF");
        QTest::newRow("UTF-16, a mark alone after the last line end")
            << QByteArray("\xFF\xFE") + QStringEncoder(QStringEncoder::Utf16LE).encode(QStringLiteral("a,1\r\n\uFEFF"));
        // A surrogate without its pair, at the end an odd byte.
        QTest::newRow("UTF-16 LE, unpaired surrogates")
            << QByteArray("\xFF\xFE" "a\0\x3C\xD8,\0\xB8\xDF\r\0\n\0\x3C\xD8") + "b";
        for (int shift = 0; shift < 3; ++shift) {
            const QString text = QString(shift, QLatin1Char('s')) + wide;
            QTest::addRow("UTF-16 LE over blocks, shifted %d", shift)
                << QByteArray("\xFF\xFE") + QStringEncoder(QStringEncoder::Utf16LE).encode(text);
            QTest::addRow("UTF-16 BE over blocks, shifted %d", shift)
                << QByteArray("\xFE\xFF") + QStringEncoder(QStringEncoder::Utf16BE).encode(text);
        }
        QByteArray many;
        for (int i = 0; i < 20000; ++i)
            many += "Song " + QByteArray::number(i) + ",\"P, \"\"q\"\"\",1," + QByteArray::number(i % 300) + "\r\n";
        QTest::newRow("twenty thousand lines") << many;
    }

    void recordReader()
    {
        QFETCH(QByteArray, bytes);
        QBuffer source(&bytes);
        QVERIFY(source.open(QIODevice::ReadOnly));
        CsvRecordReader reader(source, 1024 * 1024);
        QStringList got;
        CsvRecord record;
        while (reader.next(record))
            got << record.text;
        QCOMPARE(got, SplitCsvRecords(DecodeExchangeText(bytes)));
        QVERIFY(!reader.next(record));
        // No text is a wider encoding read byte by byte.
        for (const QString &r : std::as_const(got))
            QVERIFY2(!r.contains(QChar(0)), qPrintable(r.left(40)));
    }

    // A UTF-16 surrogate without its pair is no character: every reader
    // reads it as U+FFFD, the sign of a character that cannot be read,
    // which the import refuses; a pair split over the reader's blocks
    // stays one character.
    void unpairedSurrogates_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const auto le = [](const QString &t) { return QByteArray(kUtf16LeBom) + QStringEncoder(QStringEncoder::Utf16LE).encode(t); };
        const auto be = [](const QString &t) { return QByteArray(kUtf16BeBom) + QStringEncoder(QStringEncoder::Utf16BE).encode(t); };
        const QString lone = QStringLiteral("\uFFFD");
        // One text unit at a time: QString takes a surrogate alone.
        const auto unit = [](char16_t u) { return QString(QChar(u)); };
        QTest::newRow("a high one before a comma")
            << le(QStringLiteral("a") + unit(0xD83C) + QStringLiteral(",P,1,1,T,S,,CD,K,\r\n"))
            << QStringLiteral("a") + lone + QStringLiteral(",P,1,1,T,S,,CD,K,\r\n");
        QTest::newRow("a low one first") << be(unit(0xDFB8) + QStringLiteral("b\n")) << lone + QStringLiteral("b\n");
        QTest::newRow("a high one at the end") << le(QStringLiteral("c\r\nd") + unit(0xD83C)) << QStringLiteral("c\r\nd") + lone;
        QTest::newRow("two high ones, then a pair")
            << le(unit(0xD83C) + unit(0xD83C) + QStringLiteral("\U0001F3B8\n")) << lone + lone + QStringLiteral("\U0001F3B8\n");
        // The first block holds the mark and 32767 units: the pair's high
        // unit is its last.
        const QString split = QString(32766, QLatin1Char('x')) + QStringLiteral("\U0001F3B8,P,1,1,T,S,,CD,K,\r\nz\r\n");
        QTest::newRow("a pair over the first block's end, LE") << le(split) << split;
        QTest::newRow("a pair over the first block's end, BE") << be(split) << split;
        const QString later = QString(32766 + 32768, QLatin1Char('y')) + QStringLiteral("\U0001F3B8\n");
        QTest::newRow("a pair over the second block's end") << le(later) << later;
        const QString loneAtEnd = QString(32766, QLatin1Char('x')) + unit(0xD83C);
        QTest::newRow("a high one ending the first block and the file") << le(loneAtEnd) << loneAtEnd.chopped(1) + lone;
    }

    void unpairedSurrogates()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(DecodeExchangeText(bytes), text);
        QBuffer source(&bytes);
        QVERIFY(source.open(QIODevice::ReadOnly));
        CsvRecordReader reader(source, 1024 * 1024);
        QStringList got;
        for (CsvRecord record; reader.next(record);)
            got << record.text;
        QCOMPARE(got, SplitCsvRecords(text));
    }

    // Records carry their first line's number; a line beyond the bound is
    // a record of its own, and so is the opening line of a quoted field
    // that runs past it.
    void recordKindsAndLines()
    {
        QByteArray bytes = "a,1\r\n\"A\nB\",P,1,2,T,S,,CD,K,\r\n" + QByteArray(250, 'y') + "\r\n\"open," + QByteArray(120, 'z')
                           + "\r\n" + QByteArray(60, 'w') + "\r\n\"q,1\r\n" + QByteArray(60, 'v') + "\r\n"
                           + QByteArray(60, 'v') + "\",P,1,2,T,S,,CD,K,\r\nlast";
        QBuffer source(&bytes);
        QVERIFY(source.open(QIODevice::ReadOnly));
        CsvRecordReader reader(source, 100);
        QStringList got;
        CsvRecord r;
        while (reader.next(r))
            got << QStringLiteral("%1 %2 %3").arg(r.line).arg(int(r.kind)).arg(r.text.left(8));
        QCOMPARE(got, (QStringList{"1 0 a,1", "2 0 \"A\nB\",P,", "4 1 yyyyyyyy", "5 1 \"open,zz", "6 0 wwwwwwww",
                                   "7 2 \"q,1", "8 0 vvvvvvvv", "9 0 vvvvvvvv", "10 0 last"}));
    }
    // The lines of a record refused over several lines each carry their
    // own number and the line the record began on.
    void refusedRecordLines()
    {
        QByteArray bytes = "a,1\r\n\"A\nB\r\nC\",P,1,2,T,,,CD,K,\r\nz,3\r\n";
        QBuffer source(&bytes);
        QVERIFY(source.open(QIODevice::ReadOnly));
        CsvRecordReader reader(source);
        QStringList got;
        for (CsvRecord r; reader.next(r);)
            got << QStringLiteral("%1 %2 %3 %4").arg(r.line).arg(int(r.kind)).arg(r.openedOn).arg(r.text);
        QCOMPARE(got, (QStringList{"1 0 0 a,1", "2 4 0 \"A", "3 3 2 B", "4 3 2 C\",P,1,2,T,,,CD,K,", "5 0 0 z,3"}));
    }

    // A record whose quote closes but which is no exchange row carries the
    // whole record on its first line, so its real fault can be named; a
    // quote that never closes carries none.
    void refusedRecordIsWhole()
    {
        QByteArray bytes = "\"A\nB\",P,1,2,T,,,CD,K,\r\n\"open,1\r\nz,3\r\n";
        QBuffer source(&bytes);
        QVERIFY(source.open(QIODevice::ReadOnly));
        CsvRecordReader reader(source);
        QStringList got;
        for (CsvRecord r; reader.next(r);)
            got << QStringLiteral("%1 %2 [%3]").arg(r.line).arg(int(r.kind)).arg(r.whole);
        QCOMPARE(got, (QStringList{"1 4 [\"A\nB\",P,1,2,T,,,CD,K,]", "2 3 []", "3 2 []", "4 0 []"}));
    }

    // A file whose fields another separator parts is told from its first
    // records; a comma file whose texts hold semicolons or tabs is not.
    void foreignSeparator_data()
    {
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QString>("separator");
        const QString lo = QStringLiteral("Come Together;The Beatles;1;1;Abbey Road;CD-001;00:04:19;CD;Kast A;01-09-1969");
        const QString comma = QStringLiteral("Come Together,The Beatles, 1 , 1 ,Abbey Road,CD-001,00:04:19,CD,Kast A,01-09-1969");
        QTest::newRow("semicolons") << QStringList{lo, lo} << ";";
        QTest::newRow("semicolons, a comma in quotes")
            << QStringList{QStringLiteral("\"Money, Money, Money\";Abba;1;2;Arrival;CD-002;00:03:05;CD;Kast A;24-12-2001"), lo}
            << ";";
        QTest::newRow("semicolons, a header first")
            << QStringList{QStringLiteral("Lied;Uitvoerder;Zijde;Nr.;Titel;Serienummer;Tijd;Soort;Plaats;Aankoopdatum"), lo}
            << ";";
        QTest::newRow("tabs") << QStringList{QString(lo).replace(QLatin1Char(';'), QLatin1Char('\t'))} << "\t";
        QTest::newRow("commas") << QStringList{comma, comma} << "";
        QTest::newRow("commas, semicolons in a quoted title")
            << QStringList{QStringLiteral("\"a;b;c;d;e;f;g;h;i\",P,1,1,T,S,,CD,K,")} << "";
        QTest::newRow("commas, semicolons in a bare title")
            << QStringList{QStringLiteral("a;b;c;d;e;f;g;h;i,P,1,1,T,S,,CD,K,")} << "";
        QTest::newRow("semicolons, then commas") << QStringList{lo, comma} << "";
        QTest::newRow("too few semicolons for a row") << QStringList{QStringLiteral("a;b;c")} << "";
        QTest::newRow("no records") << QStringList{} << "";
    }

    void foreignSeparator()
    {
        QFETCH(QStringList, records);
        QFETCH(QString, separator);
        const QChar got = ForeignSeparator(records);
        QCOMPARE(got.isNull() ? QString() : QString(got), separator);
    }

    void decoding()
    {
        // Windows-1252: é, the euro sign and an en dash.
        QCOMPARE(DecodeExchangeText(QByteArray("Caf\xE9 \x80 \x96\r\n")), QStringLiteral("Café € –\r\n"));
        QCOMPARE(DecodeExchangeText(QByteArray("\xEF\xBB\xBF" "Caf\xC3\xA9\n")), QStringLiteral("Café\n"));
        // One old line after a UTF-8 one: each line read in its own encoding.
        QCOMPARE(DecodeExchangeText(QByteArray("\xC3\xA9\r\n\xE9\r\n")), QStringLiteral("é\r\né\r\n"));
        // UTF-16 with its mark, either byte order: the text it holds.
        const QString text = QStringLiteral("Café \U0001F3B8,\u010A\r\nz\n");
        QCOMPARE(DecodeExchangeText("\xFF\xFE" + QStringEncoder(QStringEncoder::Utf16LE).encode(text)), text);
        QCOMPARE(DecodeExchangeText("\xFE\xFF" + QStringEncoder(QStringEncoder::Utf16BE).encode(text)), text);
    }

    void textForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("date");
        QTest::newRow("full time") << "00:03:05" << "00:03:05" << "";
        QTest::newRow("two parts are hours and minutes") << "3:45" << "03:45:00" << "";
        QTest::newRow("not a time") << "3.45" << "" << "";
        // One rule of what a song's time is: below a day, never below zero.
        QTest::newRow("hour too big") << "24:00:00" << "" << "";
        QTest::newRow("a day and an hour") << "25:00:00" << "" << "";
        QTest::newRow("below zero") << "-00:10:00" << "" << "";
        QTest::newRow("date") << "05-03-1998" << "" << "05-03-1998";
        QTest::newRow("two-digit year") << "5-3-98" << "" << "05-03-1998";
        // Day first, as every day-first setting writes it: "/" (English),
        // "-" (Dutch), "." (German).
        QTest::newRow("day first, slashes") << "05/03/1998" << "" << "05-03-1998";
        QTest::newRow("day first, dots") << "16.12.2026" << "" << "16-12-2026";
        QTest::newRow("day first, slashes, two-digit year") << "5/3/98" << "" << "05-03-1998";
        QTest::newRow("day first, separators mixed") << "05/03-1998" << "" << "";
        QTest::newRow("day first, slashes, no such day") << "31/02/2001" << "" << "";
        QTest::newRow("month first is no day-first date") << "12/31/2005" << "" << "";
        QTest::newRow("other separator") << "05:03:1998" << "" << "";
        QTest::newRow("no such day") << "31-02-2001" << "" << "";
        // A date that begins with a four-digit year reads in every setting.
        QTest::newRow("year first, slashes") << "1930/01/02" << "" << "02-01-1930";
        QTest::newRow("year first, dashes") << "1930-01-02" << "" << "02-01-1930";
        QTest::newRow("year first, one-digit parts") << "1998/3/5" << "" << "05-03-1998";
        QTest::newRow("year first with a time") << "1998/03/05 13:40:48" << "" << "05-03-1998";
        QTest::newRow("year first with hours and minutes") << "1998-03-05 13:40" << "" << "05-03-1998";
        QTest::newRow("year first, no such day") << "2001/02/31" << "" << "";
        QTest::newRow("year first, separators mixed") << "1998/03-05" << "" << "";
        QTest::newRow("year first, a time that is none") << "1998/03/05 25:00" << "" << "";
        QTest::newRow("year first, more after the date") << "1998/03/05 x" << "" << "";
        QTest::newRow("two-digit year first is no year") << "98/03/05" << "" << "";
        // Fractions of a second, after a comma (as gnumeric writes them
        // under comma settings) or a point: to the nearest second, but
        // never into the next day.
        QTest::newRow("fraction after a comma") << "02:30:00,333" << "02:30:00" << "";
        QTest::newRow("fraction after a point") << "02:30:00.333" << "02:30:00" << "";
        QTest::newRow("half a second rounds up") << "00:03:04.5" << "00:03:05" << "";
        QTest::newRow("rounds into the next minute") << "00:03:59.9" << "00:04:00" << "";
        QTest::newRow("never rounds past the day") << "23:59:59.7" << "23:59:59" << "";
        QTest::newRow("fraction without seconds") << "02:30,5" << "" << "";
        QTest::newRow("fraction without digits") << "02:30:00." << "" << "";
        QTest::newRow("fraction of letters") << "02:30:00.x" << "" << "";
        QTest::newRow("two fractions") << "02:30:00.3.3" << "" << "";
        // The 12-hour form with the Dutch settings' own texts.
        QTest::newRow("p.m.") << "1:05:00 p.m." << "13:05:00" << "";
        QTest::newRow("12 a.m. is midnight") << "12:04:09 a.m." << "00:04:09" << "";
        QTest::newRow("12 p.m. is noon") << "12:04 p.m." << "12:04:00" << "";
        QTest::newRow("13 p.m. is none") << "13:05 p.m." << "" << "";
        QTest::newRow("0 a.m. is none") << "0:05 a.m." << "" << "";
        QTest::newRow("the texts of other settings") << "1:05:00 PM" << "" << "";
    }

    void textForms()
    {
        QFETCH(QString, text);
        QFETCH(QString, time);
        QFETCH(QString, date);
        QCOMPARE(TijdForm(ParseTijd(text)), time);
        QCOMPARE(DatumForm(ParseDatum(text)), date);
    }

    // The forms of other settings, each row in a child process under them:
    // US English writes 12-hour times with its AM and PM and month-first
    // dates with a two-digit year, German dates with dots; the program's
    // own date form (day first, four-digit year) keeps its meaning there.
    void regionalForms_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("time"); // HH:mm:ss, empty when none
        QTest::addColumn<QString>("date"); // ISO, empty when none
        const QString us = QStringLiteral("en_US.UTF-8");
        const QString de = QStringLiteral("de_DE.UTF-8");
        QTest::newRow("US, AM with seconds") << us << "12:09:33 AM" << "00:09:33" << "";
        QTest::newRow("US, PM with seconds") << us << "1:05:00 PM" << "13:05:00" << "";
        QTest::newRow("US, PM without seconds") << us << "1:05 PM" << "13:05:00" << "";
        QTest::newRow("US, noon") << us << "12:00 PM" << "12:00:00" << "";
        QTest::newRow("US, small letters") << us << "11:59:59 pm" << "23:59:59" << "";
        QTest::newRow("US, no blank") << us << "1:05:00PM" << "13:05:00" << "";
        QTest::newRow("US, narrow no-break space") << us << "1:05:00\u202FPM" << "13:05:00" << "";
        QTest::newRow("US, a fraction") << us << "12:09:33.5 AM" << "00:09:34" << "";
        QTest::newRow("US, 24-hour form") << us << "13:05:00" << "13:05:00" << "";
        QTest::newRow("US, 13 PM") << us << "13:05 PM" << "" << "";
        QTest::newRow("US, 0 AM") << us << "0:30 AM" << "" << "";
        QTest::newRow("US, short date") << us << "6/15/98" << "" << "1998-06-15";
        QTest::newRow("US, short date, 2029") << us << "6/15/29" << "" << "2029-06-15";
        QTest::newRow("US, short date, 1930") << us << "6/15/30" << "" << "1930-06-15";
        QTest::newRow("US, short date, ambiguous") << us << "05/03/98" << "" << "1998-05-03";
        QTest::newRow("US, short date, no such month") << us << "15/6/98" << "" << "";
        QTest::newRow("US, own form") << us << "15/06/1998" << "" << "1998-06-15";
        QTest::newRow("US, own form keeps the day first") << us << "05/03/1998" << "" << "1998-03-05";
        QTest::newRow("US, own form, no such month") << us << "6/15/1998" << "" << "";
        QTest::newRow("US, year first") << us << "1998-06-15" << "" << "1998-06-15";
        QTest::newRow("German, short date") << de << "15.06.98" << "" << "1998-06-15";
        QTest::newRow("German, own form") << de << "15.06.1998" << "" << "1998-06-15";
        QTest::newRow("German, time") << de << "13:05" << "13:05:00" << "";
        QTest::newRow("German, fraction after a comma") << de << "02:30:00,333" << "02:30:00" << "";
    }

    void regionalForms()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QString, time);
        QFETCH(QString, date);
        EXCHANGE_UNDER_LOCALE(locale);
        // Under those settings from here on.
        const std::optional<double> tijd = ParseTijd(text);
        const std::optional<double> datum = ParseDatum(text);
        QCOMPARE(tijd ? dao::timeOf(*tijd).toString(QStringLiteral("HH:mm:ss")) : QString(), time);
        QCOMPARE(datum ? dao::dateOf(*datum).toString(Qt::ISODate) : QString(), date);
    }

    // What a slash date with a four-digit year shows of its order, and how
    // it reads in a file read month first: only on a month-first desktop,
    // only dates that are dates in the order they show.
    void dateOrderShown_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("monthFirst"); // ISO, read in a month-first file; empty when none
        const QString us = QStringLiteral("en_US.UTF-8");
        const int none = int(DateOrderShown::None), day = int(DateOrderShown::DayFirst),
                  month = int(DateOrderShown::MonthFirst), either = int(DateOrderShown::Either);
        QTest::newRow("US, month first") << us << "06/15/1998" << month << "1998-06-15";
        QTest::newRow("US, day first") << us << "15/06/1998" << day << "1998-06-15";
        QTest::newRow("US, either") << us << "06/05/1998" << either << "1998-06-05";
        QTest::newRow("US, one-digit parts") << us << "6/5/1998" << either << "1998-06-05";
        QTest::newRow("US, the same day either way") << us << "07/07/1998" << none << "1998-07-07";
        QTest::newRow("US, a day in no order") << us << "02/30/2003" << none << "";
        QTest::newRow("US, 29 February month first") << us << "02/29/2004" << month << "2004-02-29";
        QTest::newRow("US, two-digit year, the desktop's own") << us << "06/05/98" << none << "1998-06-05";
        QTest::newRow("US, year first") << us << "1998/06/05" << none << "1998-06-05";
        QTest::newRow("US, dashes") << us << "06-15-1998" << none << "";
        QTest::newRow("US, a year below 100") << us << "06/15/0098" << none << "";
        QTest::newRow("German, slashes") << QStringLiteral("de_DE.UTF-8") << "06/05/1998" << none << "1998-05-06";
    }

    void dateOrderShown()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(int, shown);
        QFETCH(QString, monthFirst);
        EXCHANGE_UNDER_LOCALE(locale);
        QCOMPARE(int(ShownDateOrder(text)), shown);
        const std::optional<double> read = ParseDatum(text, DateOrder::MonthFirst);
        QCOMPARE(read ? dao::dateOf(*read).toString(Qt::ISODate) : QString(), monthFirst);
        // Read day first, a date that shows its order reads in it all the same.
        const std::optional<double> dayFirst = ParseDatum(text, DateOrder::DayFirst);
        if (shown == int(DateOrderShown::MonthFirst) || shown == int(DateOrderShown::DayFirst))
            QCOMPARE(dayFirst, read);
    }

    // A time of day is shown and written to the nearest second, but never
    // past 23:59:59; a time read from a workbook is kept so, in whole
    // seconds.
    void timeOfDay_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("whole"); // in whole seconds
        QTest::newRow("0.57 of a day") << 0.57 << "13:40:48" << 0.57;
        QTest::newRow("1.005 days") << 1.005 << "00:07:12" << 1.0 + 432 / 86400.0;
        QTest::newRow("a third of a second") << 9000.333 / 86400 << "02:30:00" << 9000 / 86400.0;
        QTest::newRow("half a second rounds up") << 3600.5 / 86400 << "01:00:01" << 3601 / 86400.0;
        QTest::newRow("23:59:59.7") << 86399.7 / 86400 << "23:59:59" << 86399 / 86400.0;
        QTest::newRow("23:59:59.4") << 86399.4 / 86400 << "23:59:59" << 86399 / 86400.0;
        QTest::newRow("a date, then 23:59:59.6") << 36525 + 86399.6 / 86400 << "23:59:59" << 36525 + 86399 / 86400.0;
        QTest::newRow("before 1899-12-30 with a time") << -1.25 << "18:00:00" << -1.25;
    }

    void timeOfDay()
    {
        QFETCH(double, value);
        QFETCH(QString, shown);
        QFETCH(double, whole);
        QCOMPARE(TijdForm(value), shown);
        QCOMPARE(ExchangeForms().tijd(value), shown);
        // Exactly: a fuzzy comparison would take a third of a second for none.
        QVERIFY2(WholeSecondTime(value) == whole, qPrintable(QString::number(WholeSecondTime(value), 'g', 17)));
    }

    // The time after a year-first date is not part of a purchase date: the
    // day is stored whole, also when the time is no exact binary fraction.
    void yearFirstDateKeepsTheDayOnly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("0.57 of a day") << QStringLiteral("1930/01/02 13:40:48");
        QTest::newRow("1.005 in seconds") << QStringLiteral("1930-01-02 00:00:01.005");
        QTest::newRow("no time") << QStringLiteral("1930-01-02");
    }

    void yearFirstDateKeepsTheDayOnly()
    {
        QFETCH(QString, text);
        const std::optional<double> value = ParseDatum(text);
        QVERIFY(value);
        QCOMPARE(*value, dao::toDateValue(QDate(1930, 1, 2)));
    }

    // The forms a whole export shares read the separators once; they must
    // write what the one-row forms write, rounding and odd values included.
    void formsReadOnce_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("0.57 of a day") << 0.57;
        QTest::newRow("1.005 days") << 1.005;
        QTest::newRow("half a second rounds up") << (3600.0 + 0.5) / 86400.0;
        QTest::newRow("just below a whole day") << 86399.6 / 86400.0;
        QTest::newRow("zero") << 0.0;
        QTest::newRow("before 1899-12-30 with a time") << -1.25;
        QTest::newRow("a purchase date") << 36525.0;
        QTest::newRow("date and time") << 45291.999994;
        QTest::newRow("year below 1000") << -400000.0;
        QTest::newRow("beyond year 9999") << 3000000.0;
        QTest::newRow("beyond any date") << 1e300;
        QTest::newRow("not a number") << std::nan("");
    }

    void formsReadOnce()
    {
        QFETCH(double, value);
        const ExchangeForms forms;
        QCOMPARE(forms.tijd(value), TijdForm(value));
        QCOMPARE(forms.datum(value), DatumForm(value));
        QCOMPARE(forms.tijd(std::nullopt), QString());
        QCOMPARE(forms.datum(std::nullopt), QString());
        ExportRegel row{QStringLiteral("L"), QStringLiteral("U"), -2, 7, QStringLiteral("T"), QStringLiteral("S"),
                        value, QStringLiteral("CD"), QStringLiteral("K"), value};
        QCOMPARE(forms.fields(row), (QStringList{QStringLiteral("L"), QStringLiteral("U"), NumberForm(-2), NumberForm(7),
                                                 QStringLiteral("T"), QStringLiteral("S"), TijdForm(value),
                                                 QStringLiteral("CD"), QStringLiteral("K"), DatumForm(value)}));
    }

    void numbers()
    {
        QCOMPARE(NumberForm(2), QStringLiteral(" 2 "));
        QCOMPARE(NumberForm(-7), QStringLiteral("-7 "));
        QCOMPARE(NumericValue(QStringLiteral(" 1 2 x")), 12);
        QCOMPARE(NumericValue(QStringLiteral("-3")), -3);
        QCOMPARE(NumericValue(QStringLiteral("x3")), 0);
        QCOMPARE(NumericValue(QStringLiteral("99999999999")), qint64(2147483648LL));
        // A time that passes through a double keeps its second.
        QCOMPARE(TijdForm(dao::toDateValue(QTime(1, 59, 59))), QStringLiteral("01:59:59"));
        QCOMPARE(TijdForm(0.0), QStringLiteral("00:00:00"));
        QCOMPARE(TijdForm(std::nullopt), QString());
    }
};

PLATORIX_TEST_MAIN(TestExchangeCsv)
#include "tst_exchange_csv.moc"
