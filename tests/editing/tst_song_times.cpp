// Filling in missing song times from other recordings of the same song.

#include "catalogue/catalogue_state.h"
#include "editing/song_save.h"
#include "editing/song_stepping.h"
#include "editing/song_times.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "main_window/list_format.h"
#include "platform/listview/list_view.h"
#include "tests/editing/support_song_fixture.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QLineEdit>
#include <QTimeEdit>

using mwfix::Carrier;
using mwfix::Song;
using mwfix::tijd;

namespace {

// Looks up the language texts with the given numbers; the fill command's report is a count
// followed by text 112.
QString t(std::initializer_list<int> n) { return GetTaalTekst(n); }

// Returns the seconds of the first stored row with this series and number. -2 marks that no row
// matches, so it stays apart from the -1 expected for a song kept without a time (M 5 in filled).
int secondsOf(const QString &serie, int nr)
{
    for (const songfix::Row &r : songfix::songs())
        if (r.serie == serie && r.nr == nr)
            return songfix::seconds(r.tijd);
    return -2;
}

} // namespace

// Each test builds its own songfix::Window; cleanup checks only for missed language texts, so
// message boxes are checked inside each test.
class TestSongTimes : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;

private slots:
    void initTestCase() { mwfix::openLanguageFile(); }
    void init() { answers_.clear(); }

    void cleanup()
    {
        const QString missed = mwfix::takeMissedTexts();
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
    }

    void filled()
    {
        // Missing: 1 to 6. Sources with times: 10 onwards.
        Carrier m{"M", "Missing", 0, 0, {}, {}, false, true,
                  {{1, 1, "Song A", "P", tijd(0, 0, 0)},
                   {1, 2, "Song B", QVariant(), QVariant()},
                   {1, 3, "Song C", "Q", QVariant()},
                   {1, 4, "Song D", "R", tijd(0, 0, 0)},
                   {1, 5, "Song E", "", QVariant()},
                   {1, 6, "Song F", "S", tijd(0, 0, 0)}}};
        Carrier s{"S", "Sources", 0, 0, {}, {}, false, true,
                  {{1, 10, "song a", "p", tijd(0, 3, 0)},
                   {1, 11, "Song B", "", tijd(0, 2, 0)},
                   {1, 12, "Song C", "Q", tijd(0, 5, 0)},
                   {1, 13, "Song C", "Q", tijd(0, 4, 0)},
                   {1, 14, "Song D", "Other", tijd(0, 1, 0)},
                   {1, 15, "Song E", QVariant(), tijd(0, 1, 0)},
                   {1, 16, "Song F", "S", tijd(0, 0, 0)}}};
        songfix::Window f({m, s});
        // Loading gave the empty performers "??"; these stay empty.
        OpenCatalogusDB().execute(
            QStringLiteral("UPDATE \"Klanto\" SET \"Uitvoerder\" = '' WHERE \"Lied\" IN ('Song B', 'Song E')"
                           " AND \"Uitvoerder\" IS NOT NULL"));
        // The scripted answer closes the single OK box that reports how many songs were filled.
        answers_.answer(platform::vbOK);

        f.w().VulTijdenIn->trigger();

        QCOMPARE(answers_.messages().size(), 1);
        // Three songs are filled: M 1, M 2 and M 3.
        QCOMPARE(answers_.messages().first().text, QStringLiteral("3 ") + t({112}));
        QCOMPARE(answers_.messages().first().style, unsigned(platform::vbOKOnly));
        QCOMPARE(answers_.messages().first().title, QString());
        QCOMPARE(secondsOf("M", 1), 180); // case ignored
        QCOMPARE(secondsOf("M", 2), 120); // no performer matches the empty one
        // Two sources match Song C by Q, 5 and 4 minutes; the 5 of row 12, stored first, is taken.
        QCOMPARE(secondsOf("M", 3), 300); // the first in table order
        QCOMPARE(secondsOf("M", 4), 0);   // another performer: not filled
        QCOMPARE(secondsOf("M", 5), -1);  // an empty performer is no missing one
        QCOMPARE(secondsOf("M", 6), 0);   // a source without time gives none
        QCOMPARE(secondsOf("S", 16), 0);

        // The carriers list shows M's new total time.
        const int row = f.w().Titels->findRow(QStringLiteral("M"), 1, platform::ListView::Match::Whole);
        QVERIFY(row >= 0);
        // M's total is now 3 + 2 + 5 = 10 minutes. TijdText takes a fraction of a day, so 10
        // minutes is 10/1440. The cell is trimmed because the list pads it.
        QCOMPARE(f.w().Titels->text(row, 8).trimmed(), TijdText(10.0 / 1440.0));
    }

    // A song open in the editor while the times are filled in: the editor
    // follows what the command wrote (a pending edit is saved first), so
    // its next save asks nothing and undoes nothing.
    void openSongFollowsTheFill_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("shown") << false;
        QTest::newRow("typed in") << true;
    }
    // M 1 has no time and is open in the editor, showing 0:00. Its one source, S 1-1, holds 5:31,
    // which is 331 seconds.
    void openSongFollowsTheFill()
    {
        QFETCH(bool, typed);
        Carrier m{"M", "Missing", 0, 0, {}, {}, false, true,
                  {{1, 1, "Song A", "P", QVariant()}, {1, 2, "Song B", "P", tijd(0, 1, 0)}}};
        Carrier s{"S", "Sources", 0, 0, {}, {}, false, true, {{1, 1, "Song A", "P", tijd(0, 5, 31)}}};
        songfix::Window f({m, s});
        f.showCarrier(QStringLiteral("M"));
        CurZijde = QStringLiteral("1");
        CurNR = QStringLiteral("1");
        BrowseLied(f.w(), 0);
        QVERIFY(!LiedPending);
        QCOMPARE(f.w().dtpTijd->time(), QTime(0, 0, 0));
        // The typed title differs only in case, and the fill still matches it; the stored song
        // keeps "SONG A" with the filled time.
        if (typed)
            f.w().T1[0]->setText(QStringLiteral("SONG A"));
        answers_.answer(platform::vbOK);
        f.w().VulTijdenIn->trigger();
        QCOMPARE(answers_.texts(), QStringList{QStringLiteral("1 ") + t({112})});
        answers_.clear();
        QCOMPARE(secondsOf("M", 1), 331);
        // When nothing was typed, the editor takes over the filled time without becoming pending.
        // A later rename then saves without a question and keeps the 331 seconds.
        if (!typed) {
            QCOMPARE(f.w().dtpTijd->time(), QTime(0, 5, 31));
            QVERIFY(!LiedPending);
            f.w().T1[0]->setText(QStringLiteral("Song A Two"));
            QVERIFY(SaveLied(f.w()));
        }
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        QCOMPARE(secondsOf("M", 1), 331);
        QCOMPARE(songfix::songsOf(QStringLiteral("M")).first(),
                 typed ? QStringLiteral("1-1 SONG A / P") : QStringLiteral("1-1 Song A Two / P"));
    }

    // Neither song has another recording to copy from: "Lonely" has a zero time but no source.
    void countReportedWhenNothingFilled()
    {
        Carrier c{"T", "Timed", 0, 0, {}, {}, false, false,
                  {{1, 1, "Only", "P", tijd(0, 1, 0)}, {1, 2, "Lonely", "P", tijd(0, 0, 0)}}};
        songfix::Window f({c});
        answers_.answer(platform::vbOK);
        f.w().VulTijdenIn->trigger();
        // The count is reported even when it is zero.
        QCOMPARE(answers_.texts(), QStringList{QStringLiteral("0 ") + t({112})});
    }

    void sameResultOnEveryRun()
    {
        // The later row has the smaller time; the earlier one wins each time.
        Carrier c{"R", "Runs", 0, 0, {}, {}, false, false,
                  {{1, 1, "Twice", "P", tijd(0, 7, 0)}, {1, 2, "Twice", "P", tijd(0, 6, 0)},
                   {1, 3, "Twice", "P", QVariant()}}};
        songfix::Window f({c});
        // FillMissingSongTimes returns the number of songs it filled. Row 1's 7 minutes, stored
        // before row 2's 6, gives 420 seconds.
        QCOMPARE(FillMissingSongTimes(), 1);
        QCOMPARE(secondsOf("R", 3), 420);
        // Zeroing NR 3's time makes it missing again, so the second run must fill it from the same
        // source.
        OpenCatalogusDB().execute(QStringLiteral("UPDATE \"Klanto\" SET \"Tijd\" = 0 WHERE \"NR\" = 3"));
        QCOMPARE(FillMissingSongTimes(), 1);
        QCOMPARE(secondsOf("R", 3), 420);
    }
};

// Defines the test program's entry point for TestSongTimes.
PLATORIX_TEST_MAIN(TestSongTimes)
#include "tst_song_times.moc"
