// The carriers, songs, types and places lists, their sorting and the keys
// that step through the carriers.

#include "main_window/frm_klanto.h"
#include "main_window/list_format.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"
#include "tests/main_window/fixture.h"
#include "tests/support/test_support.h"

#include <limits>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTreeWidgetItem>

namespace {

// Checks the main window's carriers, songs, types and places lists and the helpers that format
// their cells. Each test gets a fresh window showing the sample catalogue from init, and cleanup
// closes the catalogue before dropping the window and the catalogue builder. The tests cover the
// carriers list cells and its hidden date key, the price, count, time and date formatters, and the
// songs list filled for a serial number in any spelling. They also cover types and places in name
// order, column sorting, and selection by serial number or song title. The last tests cover the F5
// and F8 keys, which step through carriers from the songs list, and choosing carriers by click.
QStringList rowOf(const platform::ListView *list, int row)
{
    QStringList cells;
    for (int c = 0; c < list->columnCount(); ++c)
        cells << list->text(row, c);
    return cells;
}

// Returns the first row whose cell in the given column equals the text exactly, or -1. The tests
// use it on column 1 to find a carrier by serial number whatever the sort order.
int rowWith(const platform::ListView *list, int column, const QString &text)
{
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->text(r, column) == text)
            return r;
    return -1;
}

QStringList columnOf(const platform::ListView *list, int column)
{
    QStringList texts;
    for (int r = 0; r < list->rowCount(); ++r)
        texts << list->text(r, column);
    return texts;
}

QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// The system locale's decimal point, so the expected prices hold under any locale the test runs
// in.
QString dp() { return QLocale::system().decimalPoint(); }

// Builds an expected date cell as dd, mm and yyyy joined by DateSeparator(); date("05", "03",
// "1998") is 5 March 1998.
QString date(const char *dd, const char *mm, const char *yyyy)
{
    return QString::fromLatin1(dd) + DateSeparator() + QString::fromLatin1(mm) + DateSeparator() + QString::fromLatin1(yyyy);
}

QString time(const char *hh, const char *mm, const char *ss)
{
    return QString::fromLatin1(hh) + TimeSeparator() + QString::fromLatin1(mm) + TimeSeparator() + QString::fromLatin1(ss);
}

} // namespace

// The window and the catalogue are held by pointer so init can build new ones before each test and
// cleanup can drop them after; w() dereferences the window and is only valid between the two.
class TestMainWindowLists : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    std::unique_ptr<FRMKlanto> w_;
    std::unique_ptr<mwfix::Catalogue> c_;

    FRMKlanto &w() { return *w_; }

private slots:
    void initTestCase() { mwfix::openLanguageFile(); }

    // cleanup does not clear answers_, so it is cleared here before each test builds its window.
    void init()
    {
        answers_.clear();
        w_ = std::make_unique<FRMKlanto>();
        c_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Sample"));
        mwfix::buildSample(*c_);
        mwfix::show(w(), *c_);
    }

    void cleanup()
    {
        // Every text the window asked for exists in the language in force.
        const QString missed = mwfix::takeMissedTexts();
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        // The catalogue is closed before the window is destroyed, and the catalogue builder is
        // dropped last.
        CloseCatalogus();
        w_.reset();
        c_.reset();
    }

    // One row per sample carrier, giving all twelve cells in column order. The columns are title,
    // serial number, type, two flags, price, place, purchase date, total time, hidden date key,
    // song count and side count. Each row also gives the expected colour of the time cell.
    void carriersListCells_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QColor>("timeColour");
        const QColor none;
        // The price 12.5 becomes " 12", the decimal point and "50": the integer part is
        // right-aligned in three places, followed by two decimals.
        QTest::newRow("price 12.5, dated")
            << QStringList{"Abbey Road", "CD-001", "CD", "", "", " 12" + dp() + "50", "Kast A",
                           date("05", "03", "1998"), time("00", "13", "19"), "19980305", "   4", " 2"}
            << none;
        QTest::newRow("price 5") << QStringList{"Arrival", "CD-002", "CD", "", "", "  5" + dp() + "00", "Kast A",
                                                date("24", "12", "2001"), time("00", "10", "58"), "20011224", "   3",
                                                " 1"}
                                 << none;
        // Without a date, the date cell is a single space while the hidden key is empty. The price
        // 1234.50 is wider than three places and is shown whole.
        QTest::newRow("price 1234.5, flags, no date, some songs without time")
            << QStringList{"Greatest Hits", "LP-010", "LP", "X", "X", "1234" + dp() + "50", "Zolder", " ",
                           time("00", "17", "59"), "", "   7", " 2"}
            << QColor(255, 0, 255);
        // No price and no songs give a price cell of one space, an empty time cell and zero
        // counts.
        QTest::newRow("no price, no songs") << QStringList{"Empty tape", "MC-7", "MC", "", "", " ", "?", " ", "", "",
                                                           "   0", " 0"}
                                            << none;
        // A price of 0 shows the same single space as no price. A total over 24 hours shows only
        // the part past the whole days.
        QTest::newRow("price 0, total over 24 hours")
            << QStringList{"Long Night", "CD-LONG", "DVD", "", "", " ", "Kast A", date("02", "01", "2010"),
                           time("01", "59", "47"), "20100102", "  13", " 1"}
            << none;
        // With songs but none timed, the total reads 00:00:00; only a carrier with no songs shows
        // an empty time cell.
        QTest::newRow("price 0.5, every song without time")
            << QStringList{"Silence", "CD-ZERO", "CD", "", "", "  0" + dp() + "50", "Zolder", date("09", "11", "1989"),
                           time("00", "00", "00"), "19891109", "   2", " 1"}
            << QColor(255, 0, 0);
    }
    // Finds the row by serial number, since the list is in title order. It then checks every cell,
    // the time colour, and that column 9, the date key, has zero width and a hidden header
    // section.
    void carriersListCells()
    {
        QFETCH(QStringList, cells);
        QFETCH(QColor, timeColour);
        QCOMPARE(w().Titels->rowCount(), 7);
        const int row = rowWith(w().Titels, 1, cells.at(1));
        QVERIFY(row >= 0);
        QCOMPARE(rowOf(w().Titels, row), cells);
        QCOMPARE(w().Titels->textColor(row, 8), timeColour);
        // The hidden sort key stays hidden.
        QCOMPARE(w().Titels->columnWidthTwips(9), 0);
        QVERIFY(w().Titels->header()->isSectionHidden(9));
    }

    // Formatter checks: each row holds the produced text and the expected one, built while the
    // data rows are made, outside any window.
    void cellForms_data()
    {
        QTest::addColumn<QString>("got");
        QTest::addColumn<QString>("expected");
        QTest::newRow("price 0.5") << PrijsCell(0.5) << "  0" + dp() + "50";
        QTest::newRow("price 123.45") << PrijsCell(123.45) << "123" + dp() + "45";
        QTest::newRow("price null") << PrijsCell(QVariant()) << " ";
        // A negative price pads its integer part with zeros after the sign, so -5 gives -005.00.
        QTest::newRow("price -5") << PrijsCell(-5) << "-005" + dp() + "00";
        // A stored price is exact to a ten-thousandth; its nearest double is not.
        QTest::newRow("price 0.57") << PrijsCell(0.57) << "  0" + dp() + "57";
        // 1.005 and 2.675 round up to 1.01 and 2.68 even though their nearest doubles lie just
        // below the half, and -1.005 rounds away from zero to -001.01.
        QTest::newRow("price 1.005") << PrijsCell(1.005) << "  1" + dp() + "01";
        QTest::newRow("price 2.675") << PrijsCell(2.675) << "  2" + dp() + "68";
        QTest::newRow("price -1.005") << PrijsCell(-1.005) << "-001" + dp() + "01";
        // RechtsUitlijnen keeps the rightmost characters when the text is longer than the width:
        // 12345 in four places gives 2345, while 1 in four places gives three spaces and 1.
        QTest::newRow("count of 10000 songs") << RechtsUitlijnen("12345", 4) << "2345";
        QTest::newRow("side 1 in 4") << RechtsUitlijnen("1", 4) << "   1";
        // The number form writes what the text form of its digits gives.
        for (const qint64 n : {qint64(0), qint64(1), qint64(-5), qint64(9999), qint64(12345), qint64(-1234),
                               std::numeric_limits<qint64>::min()})
            for (const int width : {2, 4})
                QTest::addRow("number %lld in %d", n, width)
                    << RechtsUitlijnen(n, width) << RechtsUitlijnen(QString::number(n), width);
        // A width of zero yields an empty string.
        QTest::newRow("number in 0") << RechtsUitlijnen(qint64(7), 0) << "";
        // 25/24 of a day shows as 01:00:00, because the whole day is dropped.
        QTest::newRow("25 hours") << TijdText(25.0 / 24) << time("01", "00", "00");
        // Song cells leave both zero and null times empty, unlike the carrier total, which shows
        // 00:00:00.
        QTest::newRow("song time zero") << TijdCell(0.0) << "";
        QTest::newRow("song time null") << TijdCell(QVariant()) << "";
        QTest::newRow("3 min 5 s") << TijdCell(mwfix::tijd(0, 3, 5)) << time("00", "03", "05");
        QTest::newRow("no purchase date key") << DatumSortKey(QVariant()) << "";
        // Times and dates pass through a double: 0.57 and 1.005 days are not held exactly.
        QTest::newRow("0.57 day") << TijdText(0.57) << time("13", "40", "48");
        // 1.005 days drops the whole day and keeps 0.005 × 86400 = 432 s, which is 7 min 12 s.
        QTest::newRow("1.005 days, the whole day dropped") << TijdText(1.005) << time("00", "07", "12");
        QTest::newRow("just before midnight") << TijdText(86399.4 / 86400) << time("23", "59", "59");
        // A time of day is never rounded into the next day: 23:59:59.6 is no midnight.
        QTest::newRow("never rounds up to midnight") << TijdText(86399.6 / 86400) << time("23", "59", "59");
        // A date with a time of day shows and keys only the date part; the key is yyyymmdd, so 29
        // February 2024 gives 20240229.
        QTest::newRow("date with a time of day") << DatumCell(mwfix::datum(2024, 2, 29).toDouble() + 0.57)
                                                 << date("29", "02", "2024");
        QTest::newRow("date key with a time of day") << DatumSortKey(mwfix::datum(2024, 2, 29).toDouble() + 0.57)
                                                     << "20240229";
        // Years below 1000 are padded to four digits in both the cell and the key: 987 gives 0987
        // and 09870605, so the key still sorts correctly as text.
        QTest::newRow("date before year 1000") << DatumCell(mwfix::datum(987, 6, 5)) << date("05", "06", "0987");
        QTest::newRow("date key before year 1000") << DatumSortKey(mwfix::datum(987, 6, 5)) << "09870605";
    }
    void cellForms()
    {
        QFETCH(QString, got);
        QFETCH(QString, expected);
        QCOMPARE(got, expected);
    }

    // VulPlaatLijst takes the serial number in any case and sets CurSerieNR to the carrier's own
    // spelling (LP-010 for lp-010), while L[99] shows that carrier's title.
    void songsList()
    {
        CurSerieNR = "CD-001";
        w().VulPlaatLijst("lp-010");
        QCOMPARE(CurSerieNR, QString("LP-010"));
        QCOMPARE(w().L[99]->text(), QString("Greatest Hits"));
        QCOMPARE(w().Plaat->rowCount(), 7);
        QCOMPARE(rowOf(w().Plaat, 0),
                 (QStringList{"Non, je ne regrette rien", "Édith Piaf", "   1", "   1", time("00", "02", "20")}));
        // A time of zero and no time both leave the cell empty.
        QCOMPARE(rowOf(w().Plaat, 1), (QStringList{"La Vie en rose", "Édith Piaf", "   1", "   2", ""}));
        QCOMPARE(rowOf(w().Plaat, 3), (QStringList{"Eleanor Rigby", "The Beatles", "   2", "   1", ""}));
        // Column 3, the song number padded to four places, runs 1 to 3 on side 1 and then 1 to 4
        // on side 2, so rows come in side order and then number order.
        QCOMPARE(columnOf(w().Plaat, 3), (QStringList{"   1", "   2", "   3", "   1", "   2", "   3", "   4"}));

        w().VulPlaatLijst("CD-001");
        // The side-2 song numbered 12 is the fourth row of CD-001, with its number padded to "
        // 12".
        QCOMPARE(rowOf(w().Plaat, 3), (QStringList{"Here Comes the Sun", "The Beatles", "   2", "  12", time("00", "03", "05")}));
    }

    void carrierWithoutSongsBecomesCurrent()
    {
        // Songs added next must land on the carrier shown, not on the one before.
        CurSerieNR = "CD-001";
        w().VulPlaatLijst("mc-7");
        QCOMPARE(CurSerieNR, QString("MC-7"));
        QCOMPARE(w().L[99]->text(), QString("Empty tape"));
        QCOMPARE(w().Plaat->rowCount(), 0);

        // A serial number no carrier has changes nothing but the list.
        w().VulPlaatLijst("CD-001");
        w().VulPlaatLijst("NONE");
        QCOMPARE(CurSerieNR, QString("CD-001"));
        QCOMPARE(w().L[99]->text(), QString("Abbey Road"));
        QCOMPARE(w().Plaat->rowCount(), 0);
    }

    void songsUnderAnotherSpellingOfTheSerialNumber()
    {
        // The catalogue ties songs to their carrier without regard to case.
        dao::Database &db = OpenCatalogusDB();
        db.execute("INSERT INTO \"Klanto\" (\"SerieNR\", \"Zijde\", \"NR\", \"Lied\") VALUES (?, 3, 1, 'Bonus')",
                   {QStringLiteral("cd-001")});
        // The song stored under cd-001 on side 3 comes after the carrier's four own songs, since
        // the songs run in side order.
        w().VulPlaatLijst("CD-001");
        QCOMPARE(columnOf(w().Plaat, 0),
                 (QStringList{"Come Together", "Something", "Octopus's Garden", "Here Comes the Sun", "Bonus"}));
    }

    void songsInKeyOrderWithStoredValues()
    {
        // Stored out of order, under three spellings of the serial number; the
        // first in key order gives the spelling that becomes current.
        dao::Database &db = OpenCatalogusDB();
        const QString insert = "INSERT INTO \"Klanto\" (\"SerieNR\", \"Zijde\", \"NR\", \"Lied\", \"Uitvoerder\","
                               " \"Tijd\") VALUES (?, ?, ?, ?, ?, ?)";
        // Rows are inserted out of order with each kind of time: 1.005 and 0.57 as day fractions,
        // a null and a zero. One row has the number 12345, which is wider than its column.
        db.execute(insert, {"MC-7", 2, 1, "B1", QVariant(), 1.005});
        db.execute(insert, {"MC-7", 1, 10, "A10", "Ten", QVariant()});
        db.execute(insert, {"Mc-7", 12, 12345, "Long", "", 0.0});
        db.execute(insert, {"mc-7", 1, 2, "A2", "Two", 0.57});
        db.execute(insert, {"mc-7", 1, 1, "A1", "One", mwfix::tijd(0, 3, 5)});
        CurSerieNR = "CD-001";
        w().VulPlaatLijst("MC-7");
        // The first song in key order, side 1 number 1, is stored as mc-7, so that spelling
        // becomes CurSerieNR even though the carrier is MC-7.
        QCOMPARE(CurSerieNR, QString("mc-7"));
        QCOMPARE(w().L[99]->text(), QString("Empty tape"));
        QCOMPARE(w().Plaat->rowCount(), 5);
        QCOMPARE(rowOf(w().Plaat, 0), (QStringList{"A1", "One", "   1", "   1", time("00", "03", "05")}));
        QCOMPARE(rowOf(w().Plaat, 1), (QStringList{"A2", "Two", "   1", "   2", time("13", "40", "48")}));
        // Number 10 follows 2, so the order is numeric, not textual.
        QCOMPARE(rowOf(w().Plaat, 2), (QStringList{"A10", "Ten", "   1", "  10", ""}));
        QCOMPARE(rowOf(w().Plaat, 3), (QStringList{"B1", "", "   2", "   1", time("00", "07", "12")}));
        // Side 12 sorts after side 2, and the number 12345 shows as its last four digits, 2345.
        // Long's empty performer and its zero time both give empty cells.
        QCOMPARE(rowOf(w().Plaat, 4), (QStringList{"Long", "", "  12", "2345", ""}));

        // Each row keeps side and number as a cursor on the songs reads them.
        dao::Recordset songs = db.openTable("Klanto");
        songs.setIndex("Serie_Zijde_NR");
        // The cursor seeks MC-7 on the side-and-number index and must reach all five rows,
        // lower-case spellings included, in the list's order.
        songs.seek(u"=", {"MC-7"});
        for (int row = 0; row < w().Plaat->rowCount(); ++row, songs.moveNext()) {
            QVERIFY(!songs.eof());
            const QTreeWidgetItem *item = w().Plaat->rowItem(row);
            for (const auto &[role, field] : {std::pair{kPlaatZijdeRole, "Zijde"}, std::pair{kPlaatNrRole, "NR"}}) {
                const QVariant stored = songs.value(field);
                QCOMPARE(item->data(0, role), stored);
                // The value and its type must both match what the cursor reads, so the roles carry
                // side and number in the form the table stores them.
                QCOMPARE(item->data(0, role).typeId(), stored.typeId());
            }
        }
    }

    // A carrier's figures after one song and after the next, the songs stored
    // under a spelling of the serial number that only the catalogue's
    // comparison takes for the carrier's own.
    void carrierFiguresFromTheFirstSong_data()
    {
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QString>("songsUnder");
        QTest::newRow("as the carrier spells it") << "CD-ONE" << "CD-ONE";
        QTest::newRow("another case") << "CD-ONE" << "cd-one";
        QTest::newRow("full-width letters") << "CD-W1" << "ｃｄ-ｗ1";
    }
    void carrierFiguresFromTheFirstSong()
    {
        QFETCH(QString, serie);
        QFETCH(QString, songsUnder);
        dao::Database &db = OpenCatalogusDB();
        db.execute("INSERT INTO \"CdInfo\" (\"SerieNR\", \"Titel\", \"TypeNR\", \"PlaatsNR\") VALUES (?, 'Single', 0, 0)",
                   {serie});
        const QString insert = "INSERT INTO \"Klanto\" (\"SerieNR\", \"Zijde\", \"NR\", \"Lied\", \"Tijd\") VALUES (?, ?, 1, ?, ?)";
        db.execute(insert, {songsUnder, 1, "Only", mwfix::tijd(0, 3, 5)});
        // A full refill counts the first song: 00:03:05, no date key in column 9, and one song on
        // one side.
        w().VulTitelLijst();
        const int row = rowWith(w().Titels, 1, serie);
        QVERIFY(row >= 0);
        QCOMPARE(rowOf(w().Titels, row).mid(8), (QStringList{time("00", "03", "05"), "", "   1", " 1"}));

        // A song saved on the carrier shown under the songs' spelling.
        db.execute(insert, {songsUnder, 2, "Next", 0.0});
        // UpdateCarrierFigures gets the songs' spelling, not the carrier's, and must still find
        // the row; the zero-time song adds a song and a side but no time.
        w().UpdateCarrierFigures(songsUnder);
        QCOMPARE(rowOf(w().Titels, row).mid(8), (QStringList{time("00", "03", "05"), "", "   2", " 2"}));
        // With one song now of zero time, the time cell takes the same colour as a carrier with
        // some untimed songs.
        QCOMPARE(w().Titels->textColor(row, 8), QColor(255, 0, 255));
    }

    void typesAndPlacesInNameOrder()
    {
        // The second pass checks that VulSoorten and VulPlaatsen refill the two lists, both type
        // combo boxes and the place box to the same contents, without doubling any rows.
        for (int pass = 0; pass < 2; ++pass) {
            QCOMPARE(columnOf(w().Soorten, 0), (QStringList{"CD", "DVD", "LP", "MC"}));
            QCOMPARE(columnOf(w().Soorten, 1), (QStringList{"Compact disc", "", "Langspeelplaat", ""}));
            QCOMPARE(itemsOf(w().Soort[0]), (QStringList{"CD", "DVD", "LP", "MC"}));
            QCOMPARE(itemsOf(w().Soort[1]), (QStringList{"CD", "DVD", "LP", "MC"}));
            QCOMPARE(columnOf(w().Plaatsen, 0), (QStringList{"?", "Kast A", "Zolder"}));
            QCOMPARE(columnOf(w().Plaatsen, 1), (QStringList{"", "Woonkamer", ""}));
            QCOMPARE(itemsOf(w().Plaats), (QStringList{"?", "Kast A", "Zolder"}));
            w().VulSoorten();
            w().VulPlaatsen();
        }
        // A type added last whose name sorts first comes first.
        OpenCatalogusDB().execute("INSERT INTO \"Types\" (\"TypeNR\", \"TypeText\") VALUES (9, 'Blu-ray')");
        // Blu-ray has the highest TypeNR yet comes first by name, so the combo follows name order
        // rather than number order.
        w().VulSoorten();
        QCOMPARE(itemsOf(w().Soort[0]).first(), QString("Blu-ray"));
    }

    void firstDisplayAndInitialSorts()
    {
        // The first carrier in title order with its songs, on page 0.
        QCOMPARE(CurSerieNR, QString("CD-001"));
        QCOMPARE(w().Tab->currentPage(), 0);
        QCOMPARE(w().Tab->tag(), QString("0"));
        // All three lists start sorted on column 0 ascending, and each header's sort indicator
        // matches.
        for (platform::ListView *list : {w().Titels, w().ListLiedjes, w().ListPerformers}) {
            QVERIFY(list->isSorted());
            QCOMPARE(list->sortKey(), 0);
            QCOMPARE(list->sortOrder(), Qt::AscendingOrder);
            QCOMPARE(list->header()->sortIndicatorSection(), 0);
        }
        QCOMPARE(columnOf(w().Titels, 0), (QStringList{"Abbey Road", "Arrival", "Empty tape", "Greatest Hits",
                                                        "Long Night", "Love Songs", "Silence"}));
    }

    void sortingByColumns()
    {
        // The purchase date sorts by its hidden key: undated first, then oldest.
        w().Titels_ColumnClick(7);
        // Ascending on the date key: MC-7 and LP-010 have no date and an empty key, so they lead.
        // They are followed by CD-ZERO (1989), CD-001 (1998), CD-002 (2001), CD-003 and CD-LONG
        // (2010).
        QCOMPARE(columnOf(w().Titels, 1),
                 (QStringList{"MC-7", "LP-010", "CD-ZERO", "CD-001", "CD-002", "CD-003", "CD-LONG"}));
        QCOMPARE(w().Titels->header()->sortIndicatorSection(), 7);
        QCOMPARE(w().Titels->header()->sortIndicatorOrder(), Qt::AscendingOrder);
        w().Titels_ColumnClick(7);
        QCOMPARE(columnOf(w().Titels, 1).first(), QString("CD-LONG"));
        QCOMPARE(w().Titels->header()->sortIndicatorOrder(), Qt::DescendingOrder);
        // Another column starts ascending; padded counts sort as numbers.
        w().Titels_ColumnClick(10);
        // Counts are right-aligned with spaces, and a space sorts before every digit, so text
        // order here equals numeric order.
        QCOMPARE(columnOf(w().Titels, 10), (QStringList{"   0", "   2", "   3", "   3", "   4", "   7", "  13"}));
        QCOMPARE(w().Titels->sortOrder(), Qt::AscendingOrder);
    }

    void selectCurrentTitel()
    {
        w().Titels->setRowSelected(0, true);
        w().Titels->setRowSelected(1, true);
        // A lower-case serial number still selects the carrier's row. That row replaces the two
        // rows selected before, while multi-select stays on.
        CurSerieNR = "cd-zero";
        w().SelectCurrentTitel();
        QCOMPARE(w().Titels->selectedRows(), QList<int>{rowWith(w().Titels, 1, "CD-ZERO")});
        QVERIFY(w().Titels->multiSelect());
        // A serial number that is no carrier's leaves the selection.
        CurSerieNR = "X";
        w().SelectCurrentTitel();
        QCOMPARE(w().Titels->selectedRows(), QList<int>{rowWith(w().Titels, 1, "CD-ZERO")});
    }

    void selectLiedInPlaat_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QList<int>>("selected");
        // Matching ignores case and prefers a title equal to the text over one that only starts
        // with it; a prefix that ends inside a word matches nothing.
        QTest::newRow("the song itself before a longer title") << "love" << QList<int>{1};
        QTest::newRow("a whole first word") << "Love Me" << QList<int>{0};
        QTest::newRow("part of a word") << "Lov" << QList<int>{};
        QTest::newRow("no such song") << "Yesterday" << QList<int>{};
    }
    void selectLiedInPlaat()
    {
        QFETCH(QString, title);
        QFETCH(QList<int>, selected);
        w().VulPlaatLijst("CD-003");
        // Row 2 is selected first, so the empty expectations also show that a miss clears the
        // earlier selection.
        w().Plaat->setRowSelected(2, true);
        w().SelectLiedInPlaat(title);
        QCOMPARE(w().Plaat->selectedRows(), selected);
    }

    void stepThroughCarriersFromTheSongsList()
    {
        const int last = w().Titels->rowCount() - 1;
        w().Titels->setRowSelected(0, true);
        w().Titels->setCurrentRow(0);
        // F5 with the first carrier current selects the last one, CD-ZERO, and loads its two songs
        // and its title.
        w().Plaat_KeyDown(Qt::Key_F5);
        QCOMPARE(w().Titels->selectedRows(), QList<int>{last});
        QCOMPARE(CurSerieNR, QString("CD-ZERO"));
        QCOMPARE(w().L[99]->text(), QString("Silence"));
        QCOMPARE(w().Plaat->rowCount(), 2);
        // F8 from the last carrier goes round to the first, CD-001, with its four songs.
        w().Plaat_KeyDown(Qt::Key_F8);
        QCOMPARE(w().Titels->selectedRows(), QList<int>{0});
        QCOMPARE(CurSerieNR, QString("CD-001"));
        QCOMPARE(w().Plaat->rowCount(), 4);
    }

    void choosingCarriers()
    {
        w().Titels->setRowSelected(rowWith(w().Titels, 1, "CD-002"), true);
        // A click with CD-002's row selected enables page 0 and makes CD-002 current.
        w().Titels_ItemClick();
        QVERIFY(w().Tab->isPageEnabled(0));
        QCOMPARE(CurSerieNR, QString("CD-002"));
        w().Titels->setRowSelected(rowWith(w().Titels, 1, "MC-7"), true);
        // Once MC-7's row is also set selected, the click turns page 0 off and CurSerieNR stays
        // CD-002.
        w().Titels_ItemClick();
        QVERIFY(!w().Tab->isPageEnabled(0));
        QCOMPARE(CurSerieNR, QString("CD-002"));
        // Entering page 0 shows the current carrier's songs.
        w().Tab->setCurrentPage(1);
        w().Tab->setCurrentPage(0);
        QCOMPARE(w().L[99]->text(), QString("Arrival"));
        QCOMPARE(w().Plaat->rowCount(), 3);
    }
};

PLATORIX_TEST_MAIN(TestMainWindowLists)
#include "tst_mw_lists.moc"
