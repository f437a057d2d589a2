// The carriers list agrees with the catalogue: its order is the order the
// database gives the titles, under any process locale, and its song figures
// are those of the songs the catalogue ties to each carrier.

#include "main_window/frm_klanto.h"
#include "main_window/list_format.h"
#include "platform/listview/list_view.h"
#include "tests/main_window/fixture.h"
#include "tests/support/process_locale.h"
#include "tests/support/test_support.h"

#include <QLocale>

#include <clocale>

namespace {

// Checks that the main window's carriers list follows the catalogue. One test stores titles that
// differ only by case, accent, ligature or punctuation, reads their order back from the database
// sorted by title and then serial number, and compares the list's first column with it under three
// process locales. A second test checks each carrier's time, song and side figures after songs are
// stored under another case of a serial number. A third checks that a refill keeps a column sort
// chosen by clicking. Each test builds its own window and catalogue, and the cleanup slot closes
// the catalogue after every test.
QStringList columnOf(const platform::ListView *list, int column)
{
    QStringList texts;
    for (int r = 0; r < list->rowCount(); ++r)
        texts << list->text(r, column);
    return texts;
}

using testsupport::ProcessLocale;

// Builds an expected time cell as hh, mm and ss joined by TimeSeparator(), so the expectation uses
// the same separator as the formatting code; time("00", "01", "00") is one minute.
QString time(const char *hh, const char *mm, const char *ss)
{
    return QString::fromLatin1(hh) + TimeSeparator() + QString::fromLatin1(mm) + TimeSeparator() + QString::fromLatin1(ss);
}

} // namespace

// Each test keeps its window and catalogue as locals; answers_ collects the messages the window
// raised, and cleanup fails the test if any remain.
class TestMainWindowListOrder : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;

private slots:
    void initTestCase() { mwfix::openLanguageFile(); }

    // Runs after each test: it fails on any text the window asked for that the language file
    // lacks, or on any message left in answers_, listing their texts joined by " | ". It then
    // clears answers_ and closes the catalogue so the next test starts with none open.
    void cleanup()
    {
        const QString missed = mwfix::takeMissedTexts();
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        answers_.clear();
        CloseCatalogus();
    }

    // One row per process locale: the bare C locale, its UTF-8 form and a Dutch UTF-8 locale. The
    // expected order is read from the database again in each row, so the list must match it
    // whichever locale is set.
    void carriersInTheCatalogueOrder_data()
    {
        QTest::addColumn<QByteArray>("locale");
        for (const char *locale : {"C", "C.UTF-8", "nl_NL.UTF-8"})
            QTest::newRow(locale) << QByteArray(locale);
    }
    void carriersInTheCatalogueOrder()
    {
        QFETCH(QByteArray, locale);
        // The locale object lives to the end of the test; if the locale is not installed, the test
        // fails with the package hint rather than passing without checking.
        const ProcessLocale process(locale);
        QVERIFY2(process.ok(), "the locale could not be had (Debian package locales)");
        FRMKlanto window;
        mwfix::Catalogue c(QStringLiteral("Order"));
        c.type(0, QStringLiteral("CD")).place(0, QStringLiteral("?"));
        // Titles equal but for case come in serial-number order, so any
        // cursor order the fill reads them in gives the same ties.
        const QStringList titles{"Zomerhits", "Noël à Paris", "Ça ira", "Het beste van", "Édith Piaf", "abba gold",
                                 "ABBA Gold", "10 jaar hits", "Ete", "Été", "Œuvres", "IJsvogel", "Ik", "Zoë",
                                 "zoe", "Ångström", "\"Hits\"", "Straße", "Strasse"};
        // Serial numbers run from S-00 to S-18, because arg pads i to two digits with '0' (i = 5
        // gives S-05). They therefore compare as text in the order they were added, which settles
        // ties between titles.
        for (int i = 0; i < titles.size(); ++i)
            c.carrier({QStringLiteral("S-%1").arg(i, 2, 10, QLatin1Char('0')), titles.at(i), 0, 0, {}, {}, false, false, {}});
        mwfix::show(window, c);

        // The expected order comes from the database itself, sorted by title and then serial
        // number, so the check holds for whatever collation the database uses.
        dao::Recordset ordered =
            OpenCatalogusDB().openRecordset(QStringLiteral("SELECT \"Titel\" FROM \"CdInfo\" ORDER BY \"Titel\", \"SerieNR\""));
        QStringList expected;
        while (!ordered.eof()) {
            expected << ordered.value(0).toString();
            ordered.moveNext();
        }
        // All 19 titles must come back, so the query neither lost nor doubled a carrier.
        QCOMPARE(expected.size(), titles.size());
        // The list's first column must equal the database order row for row.
        QCOMPARE(columnOf(window.Titels, 0), expected);
        QCOMPARE(expected.first(), QString("\"Hits\""));
        QCOMPARE(expected.at(1), QString("10 jaar hits"));
        QCOMPARE(expected.indexOf("Ça ira") + 1, expected.indexOf("Édith Piaf"));
    }

    // Every figure of a row comes from the carrier's own songs: songs filed
    // under another spelling of its serial number count, a serial number
    // that differs by an accent is another carrier.
    void songFiguresPerCarrier()
    {
        FRMKlanto window;
        mwfix::Catalogue c(QStringLiteral("Figures"));
        c.type(0, QStringLiteral("CD")).place(0, QStringLiteral("?"));
        const QVariant none;
        // CAFE-1 has two songs on side 1, one of 1:00 and one of zero time, giving a total of
        // 00:01:00, a count of 2 and one side.
        c.carrier({QStringLiteral("CAFE-1"), QStringLiteral("Café"), 0, 0, none, none, false, false,
                   {{1, 1, QStringLiteral("Un"), QStringLiteral("A"), mwfix::tijd(0, 1, 0)},
                    {1, 2, QStringLiteral("Deux"), QStringLiteral("A"), mwfix::tijd(0, 0, 0)}}});
        // CAFÉ-1 differs from CAFE-1 only by its accent and keeps its own songs: 57 s plus 3 s
        // plus a null time makes 00:01:00, with three songs over three sides.
        c.carrier({QStringLiteral("CAFÉ-1"), QStringLiteral("Café"), 0, 0, none, none, false, false,
                   {{1, 1, QStringLiteral("Een"), QStringLiteral("B"), mwfix::tijd(0, 0, 57)},
                    {2, 1, QStringLiteral("Twee"), QStringLiteral("B"), mwfix::tijd(0, 0, 3)},
                    {3, 1, QStringLiteral("Drie"), QStringLiteral("B"), none}}});
        // The serial number holds both an apostrophe and double quotes, and its one song, of zero
        // time, must still be counted.
        c.carrier({QStringLiteral("O'BRIEN \"7\""), QStringLiteral("Quotes"), 0, 0, none, none, false, false,
                   {{1, 1, QStringLiteral("Song"), QStringLiteral("C"), mwfix::tijd(0, 0, 0)}}});
        // A carrier with no songs shows an empty time and zero counts.
        c.carrier({QStringLiteral("LEEG"), QStringLiteral("Empty"), 0, 0, none, none, false, false, {}});
        // MIX-1 starts with one song of 2:30 on side 1. The row inserted below under mix-1 adds
        // 1:00 on side 2, giving 00:03:30, two songs and two sides.
        c.carrier({QStringLiteral("MIX-1"), QStringLiteral("Mixed case"), 0, 0, none, none, false, false,
                   {{1, 1, QStringLiteral("One"), QStringLiteral("D"), mwfix::tijd(0, 2, 30)}}});
        mwfix::show(window, c);
        // Songs under another case of the serial number belong to the carrier.
        OpenCatalogusDB().execute(QStringLiteral("INSERT INTO \"Klanto\" (\"SerieNR\", \"Zijde\", \"NR\", \"Lied\","
                                                 " \"Uitvoerder\", \"Tijd\") VALUES (?, ?, ?, ?, ?, ?)"),
                                  {QStringLiteral("mix-1"), 2, 1, QStringLiteral("Two"), QStringLiteral("D"),
                                   mwfix::tijd(0, 1, 0)});
        // The insert goes straight to the database, so the list is refilled by hand before its
        // figures are read.
        window.VulTitelLijst();

        // Serial number, total time, songs, sides; then the colour of the time.
        const QList<QStringList> rows{
            {"CAFE-1", time("00", "01", "00"), "   2", " 1"},
            {"CAFÉ-1", time("00", "01", "00"), "   3", " 3"},
            {"LEEG", "", "   0", " 0"},
            {"MIX-1", time("00", "03", "30"), "   2", " 2"},
            {"O'BRIEN \"7\"", time("00", "00", "00"), "   1", " 1"},
        };
        // Expected colour of the time cell per row. CAFE-1, with one song of zero time, gets the
        // first colour, and O'BRIEN, whose only song has zero time, gets the second. CAFÉ-1, whose
        // untimed song is null rather than zero, keeps the default like the other rows.
        const QList<QColor> colours{QColor(255, 0, 255), QColor(), QColor(), QColor(), QColor(255, 0, 0)};
        QCOMPARE(window.Titels->rowCount(), int(rows.size()));
        QStringList order;
        for (int r = 0; r < window.Titels->rowCount(); ++r)
            order << window.Titels->text(r, 1);
        // Rows follow title order (Café, Café, Empty, Mixed case, Quotes), and the two Café rows
        // are split by serial number, CAFE-1 before CAFÉ-1.
        QCOMPARE(order, (QStringList{"CAFE-1", "CAFÉ-1", "LEEG", "MIX-1", "O'BRIEN \"7\""}));
        for (int r = 0; r < window.Titels->rowCount(); ++r) {
            // Column 1 is the serial number, 8 the total time, 10 the song count padded to four
            // places and 11 the side count padded to two.
            const QStringList got{window.Titels->text(r, 1), window.Titels->text(r, 8), window.Titels->text(r, 10),
                                  window.Titels->text(r, 11)};
            QCOMPARE(got, rows.at(r));
            QCOMPARE(window.Titels->textColor(r, 8), colours.at(r));
        }
    }

    // A refill keeps the order the user chose: here the purchase date (by
    // its hidden key) newest first, equal dates in the order they were read.
    void refillKeepsTheChosenOrder()
    {
        FRMKlanto window;
        mwfix::Catalogue c(QStringLiteral("Refill"));
        c.type(0, QStringLiteral("CD")).place(0, QStringLiteral("?"));
        const QVariant none;
        // Six carriers share one title. A1 and A4 share a date and A2 and A6 have none, so the
        // sort must keep their read order for ties.
        const struct {
            const char *serie;
            QVariant koop;
        } carriers[] = {{"A1", mwfix::datum(2001, 5, 1)}, {"A2", none},
                        {"A3", mwfix::datum(1999, 1, 1)}, {"A4", mwfix::datum(2001, 5, 1)},
                        {"A5", mwfix::datum(2020, 12, 31)}, {"A6", none}};
        for (const auto &k : carriers)
            c.carrier({QString::fromLatin1(k.serie), QStringLiteral("Titel"), 0, 0, none, k.koop, false, false, {}});
        mwfix::show(window, c);
        // The first click on column 7 sorts ascending; the second click on the same column turns
        // it descending.
        window.Titels_ColumnClick(7);
        window.Titels_ColumnClick(7);
        QCOMPARE(window.Titels->sortOrder(), Qt::DescendingOrder);
        // Descending by the hidden date key: A5 (2020), then A1 and A4 (both 2001, in read order),
        // then A3 (1999), and last A2 and A6, whose empty key sorts lowest.
        const QStringList newestFirst{"A5", "A1", "A4", "A3", "A2", "A6"};
        QCOMPARE(columnOf(window.Titels, 1), newestFirst);
        // After the refill the list must still be sorted on column 7 in the same direction, not
        // back in the title order a fresh window starts with.
        window.VulTitelLijst();
        QVERIFY(window.Titels->isSorted());
        QCOMPARE(window.Titels->sortKey(), 7);
        QCOMPARE(columnOf(window.Titels, 1), newestFirst);
        // A third click turns the sort back to ascending, and the refill keeps that too: the
        // undated A2 and A6 first, then 1999, the two 2001 carriers still in read order, then
        // 2020.
        window.Titels_ColumnClick(7);
        window.VulTitelLijst();
        QCOMPARE(columnOf(window.Titels, 1), (QStringList{"A2", "A6", "A3", "A1", "A4", "A5"}));
    }
};

PLATORIX_TEST_MAIN(TestMainWindowListOrder)
#include "tst_mw_list_order.moc"
