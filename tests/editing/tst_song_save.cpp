// Saving the song editor's song: new songs in add mode, changed songs, the
// key checks, the required fields and the performer question.

#include "catalogue/catalogue_state.h"
#include "catalogue/catalogue.h"
#include "editing/song_save.h"
#include "editing/song_stepping.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "tests/editing/support_record_fixture.h"
#include "tests/editing/support_song_fixture.h"
#include "tests/support/test_support.h"

#include "platform/db/dao.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

using mwfix::Carrier;
using mwfix::Song;

namespace {

// Wraps GetTaalTekst so the expected message texts are built from the same language file the code
// under test reads.
QString t(std::initializer_list<int> n) { return GetTaalTekst(n); }

// C1 has three songs, all by Perf A, on sides 1 and 2. C2 has one song by X and differs from C1 in
// the last flag before its songs. The rows treat C2 as a carrier of several performers.
QList<Carrier> catalogue()
{
    // Two carriers share a title; the one-performer carrier is inserted first.
    return {
        {"C1", "Same Title", 0, 0, {}, {}, false, false,
         {{1, 1, "Alpha", "Perf A", mwfix::tijd(0, 3, 0)},
          {1, 2, "Beta", "Perf A", mwfix::tijd(0, 4, 0)},
          {2, 1, "Gamma", "Perf A", mwfix::tijd(0, 5, 0)}}},
        {"C2", "Same Title", 0, 0, {}, {}, false, true, {{1, 1, "Delta", "X", mwfix::tijd(0, 2, 0)}}},
    };
}

// Joins a message's text, style and title with "|", so a whole message compares as one string. For
// example, k340 below is the text, style 0 and an empty title.
QString describe(const platform::MessageRequest &m) { return QStringLiteral("%1|%2|%3").arg(m.text).arg(m.style).arg(m.title); }

} // namespace

// Each test gets a fresh window over the two-carrier catalogue. The scripted answerer records
// every message shown and hands out queued answers in order.
class TestSongSave : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    std::unique_ptr<songfix::Window> f_;

    FRMKlanto &w() { return f_->w(); }

    // The four editor boxes in the order title, performer, side, number, matching the typed and
    // boxesAfter columns.
    QStringList boxes() { return {w().T1[0]->text(), w().T1[1]->text(), w().T1[2]->text(), w().T1[3]->text()}; }

private slots:
    // The language file is opened once, so every t() call below resolves against it.
    void initTestCase() { mwfix::openLanguageFile(); }

    void init()
    {
        // Answers and messages left by the previous test are cleared before the new window is
        // built.
        answers_.clear();
        f_ = std::make_unique<songfix::Window>(catalogue());
    }

    void cleanup()
    {
        // Texts the fixture reports as missed fail the test; this is checked while the window
        // still exists.
        const QString missed = mwfix::takeMissedTexts();
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        f_.reset();
    }

    void save_data()
    {
        QTest::addColumn<QString>("serie");
        // "add" switches to add mode. Otherwise the value is the side and number to browse to,
        // optionally followed by " gone" to delete the song before saving.
        QTest::addColumn<QString>("load");   // "add", or the side-number shown first
        QTest::addColumn<QStringList>("typed"); // title, performer, side, number (null: left as loaded)
        // Answers queued for message boxes, consumed one per message in order.
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QStringList>("messages");
        // The carrier's songs after the save, rendered by songsOf as "side-number title /
        // performer".
        QTest::addColumn<QStringList>("songsAfter");
        QTest::addColumn<QStringList>("boxesAfter");

        // C1's three songs as songsOf renders them, reused by the rows that leave some of them
        // unchanged.
        const QString c1a = "1-1 Alpha / Perf A", c1b = "1-2 Beta / Perf A", c1c = "2-1 Gamma / Perf A";
        const QString critical = QString::number(platform::vbCritical);
        // The same text appears two ways: plain with style 0 and no title when editing (k340), and
        // critical with t({109}) as title when adding (k340c).
        const QString k340 = t({340}) + "|0|", k340c = t({340}) + "|" + critical + "|" + t({109});
        const QString k341 = t({341}) + "|" + critical + "|" + t({109});
        const QString required = t({144, 145}) + "|0|";
        // The performer question: Yes/No with the information style, titled Klanto.
        const QString question = t({380}) + "|" + QString::number(platform::vbYesNo | platform::vbInformation) + "|Klanto";

        // After an add, the title box is cleared, side and performer stay, and the number proposed
        // is the stored one plus one, 2 → 3. On C1 the performer is kept.
        QTest::newRow("new song, one performer carrier keeps the performer")
            << "C1" << "add" << QStringList{"New", "Perf A", "2", "2"} << QList<int>{} << true << QStringList{}
            << QStringList{c1a, c1b, c1c, "2-2 New / Perf A"} << QStringList{"", "Perf A", "2", "3"};
        // C2 shares its title with C1, yet the song lands on C2, the carrier shown. C2's performer
        // box is cleared afterwards.
        QTest::newRow("new song on the carrier shown, not the first of its title")
            << "C2" << "add" << QStringList{"Echo", "Y", "1", "2"} << QList<int>{} << true << QStringList{}
            << QStringList{"1-1 Delta / X", "1-2 Echo / Y"} << QStringList{"", "", "1", "3"};
        // "0012" is stored as number 12, which sorts it between 1-2 and 2-1, and 12 + 1 = 13 is
        // proposed.
        QTest::newRow("number 0012 stores 12, proposes 13")
            << "C1" << "add" << QStringList{"Twelve", "Perf A", "1", "0012"} << QList<int>{} << true << QStringList{}
            << QStringList{c1a, c1b, "1-12 Twelve / Perf A", c1c} << QStringList{"", "Perf A", "1", "13"};
        QTest::newRow("9 proposes 10")
            << "C1" << "add" << QStringList{"Nine", "Perf A", "1", "9"} << QList<int>{} << true << QStringList{}
            << QStringList{c1a, c1b, "1-9 Nine / Perf A", c1c} << QStringList{"", "Perf A", "1", "10"};
        QTest::newRow("? stored as ??")
            << "C1" << "add" << QStringList{"?", "Perf A", "3", "1"} << QList<int>{} << true << QStringList{}
            << QStringList{c1a, c1b, c1c, "3-1 ?? / Perf A"} << QStringList{"", "Perf A", "3", "2"};
        // Side 0 is stored as side 1, yet the side box keeps "0". The number proposed is 7 + 1 =
        // 8.
        QTest::newRow("side 0 stores side 1")
            << "C1" << "add" << QStringList{"Zero", "Perf A", "0", "7"} << QList<int>{} << true << QStringList{}
            << QStringList{c1a, c1b, "1-7 Zero / Perf A", c1c} << QStringList{"", "Perf A", "0", "8"};
        // 1-2 is Beta's key, so the add is refused and every box keeps the typing.
        QTest::newRow("add: key used")
            << "C1" << "add" << QStringList{"Clash", "Perf A", "1", "2"} << QList<int>{} << false
            << QStringList{k340c} << QStringList{c1a, c1b, c1c} << QStringList{"Clash", "Perf A", "1", "2"};
        // Side 0 becomes side 1 before the key check, so 0-2 collides with Beta at 1-2.
        QTest::newRow("add: side 0 onto a used key")
            << "C1" << "add" << QStringList{"Clash", "Perf A", "0", "2"} << QList<int>{} << false
            << QStringList{k340c} << QStringList{c1a, c1b, c1c} << QStringList{"Clash", "Perf A", "0", "2"};
        // Any one empty field among number, title and side gives the same required-fields message
        // and stores nothing.
        QTest::newRow("add: number empty")
            << "C1" << "add" << QStringList{"Clash", "Perf A", "1", ""} << QList<int>{} << false
            << QStringList{required} << QStringList{c1a, c1b, c1c} << QStringList{"Clash", "Perf A", "1", ""};
        QTest::newRow("add: title empty")
            << "C1" << "add" << QStringList{"", "Perf A", "4", "1"} << QList<int>{} << false << QStringList{required}
            << QStringList{c1a, c1b, c1c} << QStringList{"", "Perf A", "4", "1"};
        QTest::newRow("add: side empty")
            << "C1" << "add" << QStringList{"T", "Perf A", "", "1"} << QList<int>{} << false << QStringList{required}
            << QStringList{c1a, c1b, c1c} << QStringList{"T", "Perf A", "", "1"};
        // A new performer on a one-performer carrier is stored for this song alone without asking.
        QTest::newRow("add never asks the performer question")
            << "C1" << "add" << QStringList{"Other", "Someone Else", "4", "1"} << QList<int>{} << true
            << QStringList{} << QStringList{c1a, c1b, c1c, "4-1 Other / Someone Else"}
            << QStringList{"", "Someone Else", "4", "2"};
        // Edit rows: after storing, the boxes show the saved song's values rather than being
        // cleared.
        QTest::newRow("changed title")
            << "C1" << "1-2" << QStringList{"Beta Two", {}, {}, {}} << QList<int>{} << true << QStringList{}
            << QStringList{c1a, "1-2 Beta Two / Perf A", c1c} << QStringList{"Beta Two", "Perf A", "1", "2"};
        // Beta leaves 1-2 and is listed last as 3-1, so its old key is freed.
        QTest::newRow("moved to a free key")
            << "C1" << "1-2" << QStringList{{}, {}, "3", "1"} << QList<int>{} << true << QStringList{}
            << QStringList{c1a, c1c, "3-1 Beta / Perf A"} << QStringList{"Beta", "Perf A", "3", "1"};
        // 1-1 is Alpha's key. Unlike add mode, the refusal message here has style 0 and no title.
        QTest::newRow("onto another song's key")
            << "C1" << "1-2" << QStringList{"Beta Two", {}, {}, "1"} << QList<int>{} << false << QStringList{k340}
            << QStringList{c1a, c1b, c1c} << QStringList{"Beta Two", "Perf A", "1", "1"};
        QTest::newRow("edit: side 0 onto another song's key")
            << "C1" << "2-1" << QStringList{{}, {}, "0", "1"} << QList<int>{} << false << QStringList{k340}
            << QStringList{c1a, c1b, c1c} << QStringList{"Gamma", "Perf A", "0", "1"};
        // "02" means the same key 1-2 as the song's own, so it is no clash. The number box keeps
        // "02" as typed.
        QTest::newRow("same key written with a leading zero")
            << "C1" << "1-2" << QStringList{"Beta Two", {}, {}, "02"} << QList<int>{} << true << QStringList{}
            << QStringList{c1a, "1-2 Beta Two / Perf A", c1c} << QStringList{"Beta Two", "Perf A", "1", "02"};
        QTest::newRow("edit: number empty")
            << "C1" << "1-2" << QStringList{{}, {}, {}, ""} << QList<int>{} << false << QStringList{required}
            << QStringList{c1a, c1b, c1c} << QStringList{"Beta", "Perf A", "1", ""};
        // With Yes, Perf B is written to all three C1 songs, not only the edited one.
        QTest::newRow("performer question, yes: every song of the carrier")
            << "C1" << "1-2" << QStringList{{}, "Perf B", {}, {}} << QList<int>{platform::vbYes} << true
            << QStringList{question} << QStringList{"1-1 Alpha / Perf B", "1-2 Beta / Perf B", "2-1 Gamma / Perf B"}
            << QStringList{"Beta", "Perf B", "1", "2"};
        QTest::newRow("performer question, no: only this song")
            << "C1" << "1-2" << QStringList{{}, "Perf B", {}, {}} << QList<int>{platform::vbNo} << true
            << QStringList{question} << QStringList{c1a, "1-2 Beta / Perf B", c1c}
            << QStringList{"Beta", "Perf B", "1", "2"};
        // A change in letter case alone stores the new spelling without the question.
        QTest::newRow("performer's case only: no question")
            << "C1" << "1-2" << QStringList{{}, "PERF a", {}, {}} << QList<int>{} << true << QStringList{}
            << QStringList{c1a, "1-2 Beta / PERF a", c1c} << QStringList{"Beta", "PERF a", "1", "2"};
        QTest::newRow("several performers carrier: no question")
            << "C2" << "1-1" << QStringList{{}, "Z", {}, {}} << QList<int>{} << true << QStringList{}
            << QStringList{"1-1 Delta / Z"} << QStringList{"Delta", "Z", "1", "1"};
        // Beta is deleted after the typing, so the save finds its key gone: a critical message,
        // and the list without Beta.
        QTest::newRow("song deleted meanwhile")
            << "C1" << "1-2 gone" << QStringList{"Beta Two", {}, {}, {}} << QList<int>{} << false
            << QStringList{k341} << QStringList{c1a, c1c} << QStringList{"Beta Two", "Perf A", "1", "2"};
    }
    void save()
    {
        QFETCH(QString, serie);
        QFETCH(QString, load);
        QFETCH(QStringList, typed);
        QFETCH(QList<int>, answers);
        QFETCH(bool, stored);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, songsAfter);
        QFETCH(QStringList, boxesAfter);

        f_->showCarrier(serie);
        // Checking Toevoegen puts the editor in add mode.
        if (load == QLatin1String("add")) {
            w().Toevoegen->setChecked(true);
        } else {
            // For "1-2 gone", the part before "-" gives side "1", and the part after it up to the
            // first blank gives number "2".
            CurZijde = load.section(QLatin1Char('-'), 0, 0);
            CurNR = load.section(QLatin1Char('-'), 1).section(QLatin1Char(' '), 0, 0);
            BrowseLied(w(), 0);
            // Browsing to a song alone must leave nothing pending.
            QCOMPARE(LiedPending, false);
        }
        for (int i = 0; i < 4; ++i)
            if (!typed.at(i).isNull())
                w().T1[i]->setText(typed.at(i));
        // Setting a box's text is what marks the song as pending; SaveLied is only tested with
        // something pending.
        QVERIFY(LiedPending);
        // C1's only song with NR 2 is Beta (1-2), so this removes exactly the song being edited.
        if (load.endsWith(QLatin1String("gone")))
            OpenCatalogusDB().execute(QStringLiteral("DELETE FROM \"Klanto\" WHERE \"SerieNR\" = 'C1' AND \"NR\" = 2"));
        // Answers are queued before SaveLied, which may show a message box while it runs.
        for (int a : answers)
            answers_.answer(a);

        const bool result = SaveLied(w());

        QCOMPARE(result, stored);
        QStringList got;
        for (const auto &m : answers_.messages())
            got << describe(m);
        QCOMPARE(got, messages);
        QCOMPARE(songfix::songsOf(serie), songsAfter);
        QCOMPARE(boxes(), boxesAfter);
        // The songs list shows the carrier's songs again (not after the
        // vanished song, which leaves the list as it was).
        if (!load.endsWith(QLatin1String("gone")))
            QCOMPARE(w().Plaat->rowCount(), int(songsAfter.size()));
        // A stored song closes the editor: the boxes hide and the songs list is usable again.
        // After an add, the time box is reset to zero.
        if (stored) {
            QVERIFY(!LiedPending);
            QVERIFY(w().T1[0]->isHidden());
            QVERIFY(w().Plaat->isEnabled());
            if (load == QLatin1String("add"))
                QCOMPARE(w().dtpTijd->time(), QTime(0, 0, 0));
        } else {
            // Refused: the typing waits in the open editor.
            QVERIFY(LiedPending);
            QVERIFY(!w().T1[0]->isHidden());
            // A refused save leaves the editor visible with its controls and keeps add mode as it
            // was.
            QVERIFY(!w().Upgrade[0]->isHidden());
            QCOMPARE(w().Toevoegen->isChecked(), load == QLatin1String("add"));
        }
        // Nothing else changed on the other carrier.
        if (serie == QLatin1String("C1"))
            QCOMPARE(songfix::songsOf(QStringLiteral("C2")), QStringList{"1-1 Delta / X"});
    }

    void nothingPendingDoesNothing()
    {
        f_->showCarrier(QStringLiteral("C1"));
        w().T1[0]->setText(QStringLiteral("Typed"));
        // The typing is left in the box, but the pending flag is cleared by hand.
        LiedPending = false;
        // With nothing pending, SaveLied reports success without any message and without storing
        // the typed title.
        QVERIFY(SaveLied(w()));
        QVERIFY(answers_.messages().isEmpty());
        QCOMPARE(songfix::songsOf(QStringLiteral("C1")).size(), 3);
    }

    void timeStored_data()
    {
        // True browses to Beta after clearing its stored time; false adds a new song at 5-1.
        QTest::addColumn<bool>("edited"); // a stored song without a time, else a new one
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("seconds"); // -1: no time stored
        QTest::newRow("none") << false << QTime(0, 0, 0) << 0;
        // Seconds are minutes × 60 + seconds. For example, 3:07 gives 3 × 60 + 7 = 187, and
        // 1:59:59 gives 3600 + 59 × 60 + 59 = 7199.
        QTest::newRow("3:07") << false << QTime(0, 3, 7) << 187;
        QTest::newRow("59:59") << false << QTime(0, 59, 59) << 3599;
        QTest::newRow("1:59:59") << false << QTime(1, 59, 59) << 7199;
        // An edited song whose time was NULL gets the typed time, 5 × 60 + 31 = 331.
        QTest::newRow("no time before, 5:31 typed") << true << QTime(0, 5, 31) << 331;
        // An edited song with no time that is left at 0:00:00 stays NULL (-1). A new song at
        // 0:00:00 is stored as 0 (the first row).
        QTest::newRow("no time before, none typed") << true << QTime(0, 0, 0) << -1;
    }
    void timeStored()
    {
        QFETCH(bool, edited);
        QFETCH(QTime, time);
        QFETCH(int, seconds);
        f_->showCarrier(QStringLiteral("C1"));
        if (edited) {
            // Beta's time is cleared before browsing, so the time box must come up at 0:00:00.
            OpenCatalogusDB().execute(QStringLiteral("UPDATE \"Klanto\" SET \"Tijd\" = NULL WHERE \"Lied\" = 'Beta'"));
            CurZijde = QStringLiteral("1");
            CurNR = QStringLiteral("2");
            BrowseLied(w(), 0);
            QCOMPARE(w().dtpTijd->time(), QTime(0, 0, 0));
            w().T1[0]->setText(QStringLiteral("Timed"));
        } else {
            w().Toevoegen->setChecked(true);
            w().T1[0]->setText(QStringLiteral("Timed"));
            w().T1[2]->setText(QStringLiteral("5"));
            w().T1[3]->setText(QStringLiteral("1"));
        }
        w().dtpTijd->setTime(time);
        QVERIFY(SaveLied(w()));
        QVERIFY(answers_.messages().isEmpty());
        const QList<songfix::Row> rows = songfix::songs();
        // Starts at -2 so that a song titled Timed not being found cannot match any expected
        // value, -1 included.
        int stored = -2;
        for (const auto &r : rows)
            if (r.lied == QLatin1String("Timed"))
                stored = songfix::seconds(r.tijd);
        QCOMPARE(stored, seconds);
    }

    void carrierGoneIsRefused()
    {
        f_->showCarrier(QStringLiteral("C1"));
        w().Toevoegen->setChecked(true);
        // The serial is changed after add mode is entered, so the save targets a carrier that does
        // not exist.
        CurSerieNR = QStringLiteral("GONE");
        w().T1[0]->setText(QStringLiteral("Orphan"));
        w().T1[2]->setText(QStringLiteral("5"));
        w().T1[3]->setText(QStringLiteral("1"));
        QVERIFY(!SaveLied(w()));
        QCOMPARE(answers_.texts(), QStringList{t({379})});
        QCOMPARE(answers_.messages().first().title, t({109}));
        // Three C1 songs plus one on C2 make 4; no orphan row was added.
        QCOMPARE(songfix::songs().size(), 4);
        QVERIFY(LiedPending);
        // The refused typing stays in the title box.
        QCOMPARE(w().T1[0]->text(), QStringLiteral("Orphan"));
    }

    // The message of the required fields tells what is missing and asks nothing.
    void requiredFieldsMessageAsksNothing()
    {
        // The language number is restored afterwards, so later tests read the same language.
        // Languages 0 to 3 are each checked.
        const int before = TaalNr;
        for (int taal = 0; taal < 4; ++taal) {
            TaalNr = taal;
            const QString message = t({144, 145});
            QVERIFY2(!message.contains(QLatin1Char('?')), qPrintable(message));
        }
        TaalNr = before;
    }

    // A song saved shows in its carrier's row of the carriers list at once:
    // that one row, the others left as they are.
    void carriersRowFollowsTheSongs()
    {
        f_->showCarrier(QStringLiteral("C1"));
        // Finds a carrier's row by its serial, matched whole in column 1.
        const auto rowOf = [this](const QString &serie) {
            return w().Titels->findRow(serie, 1, platform::ListView::Match::Whole);
        };
        // The C2 row's item is kept so that it can be compared after the save; the same object
        // shows that row was not rebuilt.
        const QTreeWidgetItem *other = w().Titels->rowItem(rowOf(QStringLiteral("C2")));
        // Before the save, C1 holds 3 songs, and column 11 shows 2, matching its sides 1 and 2.
        QCOMPARE(w().Titels->text(rowOf(QStringLiteral("C1")), 10), QStringLiteral("   3"));
        QCOMPARE(w().Titels->text(rowOf(QStringLiteral("C1")), 11), QStringLiteral(" 2"));
        w().Toevoegen->setChecked(true);
        w().T1[0]->setText(QStringLiteral("New"));
        w().T1[2]->setText(QStringLiteral("3"));
        w().T1[3]->setText(QStringLiteral("1"));
        w().dtpTijd->setTime(QTime(0, 1, 30));
        QVERIFY(SaveLied(w()));
        const int row = rowOf(QStringLiteral("C1"));
        QCOMPARE(w().Titels->text(row, 10), QStringLiteral("   4"));
        // Adding 3-1 raises column 11 from 2 to 3, matching the new side 3, and the song count to
        // 4.
        QCOMPARE(w().Titels->text(row, 11), QStringLiteral(" 3"));
        // Column 8 is the carrier's total time: 3:00 + 4:00 + 5:00 + 1:30 = 13:30.
        QCOMPARE(w().Titels->text(row, 8), QStringLiteral("00:13:30"));
        QCOMPARE(w().Titels->rowItem(rowOf(QStringLiteral("C2"))), other);
    }

    // A write refused after the performer question was answered Yes leaves
    // no transaction open: what is saved next is committed.
    void refusedWriteAfterAllSongsLeavesNothingOpen()
    {
        f_->showCarrier(QStringLiteral("C1"));
        CurZijde = QStringLiteral("1");
        CurNR = QStringLiteral("2");
        BrowseLied(w(), 0);
        // A new performer on this one-performer carrier raises the question, and number 5 moves
        // Beta to the free key 1-5.
        w().T1[1]->setText(QStringLiteral("Perf B"));
        w().T1[3]->setText(QStringLiteral("5"));
        // While the question waits, another program stores a song at 1-5.
        struct OtherProgramMeanwhile : platform::MessageHandler {
            QStringList asked;
            // The first message (the question) is where the other connection inserts a song at 1-5
            // and answers Yes. Later messages just get OK.
            int message(const platform::MessageRequest &r) override
            {
                asked << r.text;
                if (asked.size() == 1) {
                    dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(CatalogusPath);
                    other.execute(QStringLiteral("INSERT INTO \"Klanto\" (\"SerieNR\", \"Zijde\", \"NR\", \"Lied\","
                                                 " \"Uitvoerder\") VALUES ('C1', 1, 5, 'Theirs', 'Them')"));
                    other.close();
                    return platform::vbYes;
                }
                return platform::vbOK;
            }
            // No text is ever entered into an input request here.
            std::optional<QString> input(const platform::InputRequest &) override { return std::nullopt; }
        } meanwhile;
        // The handler is swapped only around this one save. The scripted answerer is put back
        // before the checks, so cleanup and the next tests use it.
        platform::setMessageHandler(&meanwhile);
        const bool saved = SaveLied(w());
        platform::setMessageHandler(&answers_);
        QVERIFY(!saved);
        // The question came first, then the key-used message for 1-5.
        QCOMPARE(meanwhile.asked, (QStringList{t({380}), t({340})}));
        QCOMPARE(OpenCatalogusDB().transactionDepth(), 0);
        // Perf A is still on every C1 song: the Yes answer's change to all songs was not kept once
        // the write was refused.
        QCOMPARE(songfix::songsOf(QStringLiteral("C1")),
                 (QStringList{"1-1 Alpha / Perf A", "1-2 Beta / Perf A", "1-5 Theirs / Them", "2-1 Gamma / Perf A"}));

        // The next save is committed: another program sees it.
        w().EscapeKey();
        CurZijde = QStringLiteral("1");
        CurNR = QStringLiteral("1");
        BrowseLied(w(), 0);
        w().T1[0]->setText(QStringLiteral("Alpha Two"));
        QVERIFY(SaveLied(w()));
        // A separate connection reads the title, so the test only passes if the save was
        // committed.
        dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(CatalogusPath);
        dao::Recordset r = other.openRecordset(
            QStringLiteral("SELECT \"Lied\" FROM \"Klanto\" WHERE \"SerieNR\" = 'C1' AND \"Zijde\" = 1 AND \"NR\" = 1"));
        QCOMPARE(r.value(0).toString(), QStringLiteral("Alpha Two"));
        r.close();
        other.close();
    }

    // A song another program changed since it was shown is not written over
    // unseen: the user stores his own, sees the stored one, or goes on.
    void changedByAnotherProgram_data()
    {
        // The answer given to the message, whether the save reports success, the stored 1-2 song
        // and the boxes afterwards.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("boxesAfter");
        // The other program changed the title too, and the performer: the
        // user's title goes over the other's, the performer stays the other's.
        QTest::newRow("yes: mine") << int(platform::vbYes) << true << "1-2 Beta Two / Perf Z"
                                   << QStringList{"Beta Two", "Perf A", "1", "2"};
        // No loads the stored song into the boxes, including the other program's title and
        // performer.
        QTest::newRow("no: the stored one") << int(platform::vbNo) << false << "1-2 Beta Prime / Perf Z"
                                            << QStringList{"Beta Prime", "Perf Z", "1", "2"};
        // Cancel stores nothing and keeps the user's typing in the boxes.
        QTest::newRow("cancel: go on editing") << int(platform::vbCancel) << false << "1-2 Beta Prime / Perf Z"
                                               << QStringList{"Beta Two", "Perf A", "1", "2"};
        // The songs name their carrier in other letters than the carrier does.
        QTest::newRow("serial number in other case, yes") << int(platform::vbYes) << true << "1-2 Beta Two / Perf Z"
                                                          << QStringList{"Beta Two", "Perf A", "1", "2"};
    }
    void changedByAnotherProgram()
    {
        QFETCH(int, answer);
        QFETCH(bool, saved);
        QFETCH(QString, stored);
        QFETCH(QStringList, boxesAfter);
        // For the other-case row, the songs' serial is lowered to 'c1' with foreign key checks off
        // around the update. The binary-collated count confirms all 3 rows changed.
        if (QByteArray(QTest::currentDataTag()).contains("other case")) {
            OpenCatalogusDB().execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
            OpenCatalogusDB().execute(QStringLiteral("UPDATE \"Klanto\" SET \"SerieNR\" = 'c1' WHERE \"SerieNR\" = 'C1'"));
            OpenCatalogusDB().execute(QStringLiteral("PRAGMA foreign_keys = ON"));
            QCOMPARE(recfix::count("SELECT count(*) FROM \"Klanto\" WHERE \"SerieNR\" = 'c1' COLLATE BINARY"), 3);
        }
        f_->showCarrier(QStringLiteral("C1"));
        // The current carrier as the carriers list names it.
        CurSerieNR = QStringLiteral("C1");
        CurZijde = QStringLiteral("1");
        CurNR = QStringLiteral("2");
        BrowseLied(w(), 0);
        w().T1[0]->setText(QStringLiteral("Beta Two"));
        // The other connection writes after the song was browsed, so what the editor loaded is out
        // of date.
        dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(CatalogusPath);
        other.execute(QStringLiteral("UPDATE \"Klanto\" SET \"Uitvoerder\" = 'Perf Z', \"Lied\" = 'Beta Prime'"
                                     " WHERE \"SerieNR\" = 'C1' AND \"Zijde\" = 1 AND \"NR\" = 2"));
        other.close();
        answers_.answer(answer);
        QCOMPARE(SaveLied(w()), saved);
        QCOMPARE(answers_.messages().size(), 1);
        // One Yes/No/Cancel message with the exclamation style, containing t({2125}).
        QCOMPARE(answers_.messages().first().style,
                 unsigned(platform::vbYesNoCancel | platform::vbExclamation));
        QVERIFY(answers_.messages().first().text.contains(t({2125})));
        // Index 1 is the 1-2 song in C1's sorted list.
        QCOMPARE(songfix::songsOf(QStringLiteral("C1")).at(1), stored);
        QCOMPARE(boxes(), boxesAfter);
        if (!saved) {
            // The editor stays open; after "no" it holds the stored song, unchanged.
            QVERIFY(!w().T1[0]->isHidden());
            // Only Cancel leaves the song pending. After No the editor holds the stored song, and
            // nothing is pending.
            QCOMPARE(LiedPending, answer == platform::vbCancel);
        }
        // Seen once, the change is no news to the next save.
        if (answer == platform::vbNo) {
            w().T1[0]->setText(QStringLiteral("Beta Three"));
            answers_.clear();
            QVERIFY(SaveLied(w()));
            QCOMPARE(answers_.messages().size(), 0);
            QCOMPARE(songfix::songsOf(QStringLiteral("C1")).at(1), QStringLiteral("1-2 Beta Three / Perf Z"));
        }
    }

    // Another program's change to a field the user left alone stays; the
    // user is asked only where both changed the same field differently.
    void othersChangesKept_data()
    {
        // A fragment of an SQL SET clause for the other program's change; a time of 0.25 is added
        // to it in every row.
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("stored");
        // They changed only the performer and the user only the title, so both changes are kept
        // without asking.
        QTest::newRow("performer, title mine") << "\"Uitvoerder\" = 'Perf Z'" << false << "1-2 Beta Two / Perf Z";
        // Both set the title to the same value, so there is nothing to ask about.
        QTest::newRow("title to mine") << "\"Lied\" = 'Beta Two'" << false << "1-2 Beta Two / Perf A";
        // Both changed the title differently, so the user is asked. With Yes, the title is the
        // user's and the performer theirs.
        QTest::newRow("title to another, yes") << "\"Lied\" = 'Beta Prime', \"Uitvoerder\" = 'Perf Z'" << true
                                               << "1-2 Beta Two / Perf Z";
    }
    void othersChangesKept()
    {
        QFETCH(QString, theirs);
        QFETCH(bool, asked);
        QFETCH(QString, stored);
        f_->showCarrier(QStringLiteral("C1"));
        CurSerieNR = QStringLiteral("C1");
        CurZijde = QStringLiteral("1");
        CurNR = QStringLiteral("2");
        BrowseLied(w(), 0);
        w().T1[0]->setText(QStringLiteral("Beta Two"));
        dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(CatalogusPath);
        // The row's fragment is spliced into the UPDATE, followed by the time; the 1-2 song of C1
        // is the only one matched.
        other.execute("UPDATE \"Klanto\" SET " + theirs + ", \"Tijd\" = 0.25"
                      " WHERE \"SerieNR\" = 'C1' AND \"Zijde\" = 1 AND \"NR\" = 2");
        other.close();
        // A Yes is queued even where no question is expected; the message count decides whether it
        // was used.
        answers_.answer(platform::vbYes);
        QVERIFY(SaveLied(w()));
        QCOMPARE(answers_.messages().size(), asked ? 1 : 0);
        QCOMPARE(songfix::songsOf(QStringLiteral("C1")).at(1), stored);
        // The time the other program stored stays too.
        QCOMPARE(recfix::value("SELECT \"Tijd\" FROM \"Klanto\" WHERE \"SerieNR\" = 'C1' AND \"NR\" = 2").toDouble(),
                 0.25);
    }

    // A song saved without a time given keeps having none; a time set to
    // zero by the user is zero.
    void noTimeIsKept()
    {
        // Beta's time is cleared before the carrier is shown, so the editor loads Beta with no
        // time.
        OpenCatalogusDB().execute(QStringLiteral("UPDATE \"Klanto\" SET \"Tijd\" = NULL WHERE \"Lied\" = 'Beta'"));
        f_->showCarrier(QStringLiteral("C1"));
        CurZijde = QStringLiteral("1");
        CurNR = QStringLiteral("2");
        BrowseLied(w(), 0);
        w().T1[0]->setText(QStringLiteral("Beta Two"));
        QVERIFY(SaveLied(w()));
        // Only the title was changed, so the time stays NULL rather than becoming 0.
        QVERIFY(recfix::value("SELECT \"Tijd\" FROM \"Klanto\" WHERE \"Lied\" = 'Beta Two'").isNull());

        CurZijde = QStringLiteral("1");
        CurNR = QStringLiteral("1");
        BrowseLied(w(), 0);
        // Alpha had 3:00. Setting the box to 0:00:00 is a change, and it is stored as 0, not NULL.
        w().dtpTijd->setTime(QTime(0, 0, 0));
        QVERIFY(SaveLied(w()));
        QCOMPARE(recfix::value("SELECT \"Tijd\" FROM \"Klanto\" WHERE \"Lied\" = 'Alpha'").toDouble(), 0.0);
    }

    // Another program writing the catalogue holds it locked: the user is told
    // so in the interface's language, not in the storage layer's words.
    void catalogueLockedByAnotherProgram()
    {
        f_->showCarrier(QStringLiteral("C1"));
        dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(CatalogusPath);
        // The other connection opens a transaction and writes, holding the catalogue locked for
        // the whole save below.
        other.beginTrans();
        other.execute(QStringLiteral("UPDATE \"CdInfo\" SET \"Titel\" = 'Held' WHERE \"SerieNR\" = 'C2'"));
        w().Toevoegen->setChecked(true);
        w().T1[0]->setText(QStringLiteral("Blocked"));
        w().T1[2]->setText(QStringLiteral("5"));
        w().T1[3]->setText(QStringLiteral("1"));
        const bool saved = SaveLied(w());
        // The rollback comes only after SaveLied, so the lock spans the call.
        other.rollback();
        other.close();
        QVERIFY(!saved);
        // The user sees t({2136}) with title t({109}), and the new song is not stored.
        QCOMPARE(answers_.texts(), QStringList{t({2136})});
        QCOMPARE(answers_.messages().first().title, t({109}));
        QVERIFY(LiedPending);
        QCOMPARE(songfix::songsOf(QStringLiteral("C1")).size(), 3);
    }

    void pastedTextTooLongIsRefused()
    {
        f_->showCarrier(QStringLiteral("C1"));
        w().Toevoegen->setChecked(true);
        // 41 characters, one over SongBoxLimit(0), are put straight into the title box.
        w().T1[0]->setText(QString(41, QLatin1Char('x')));
        w().T1[2]->setText(QStringLiteral("5"));
        w().T1[3]->setText(QStringLiteral("1"));
        QVERIFY(!SaveLied(w()));
        QCOMPARE(answers_.messages().size(), 1);
        QCOMPARE(answers_.messages().first().title, t({109}));
        QCOMPARE(songfix::songsOf(QStringLiteral("C1")).size(), 3);
        QVERIFY(LiedPending);
        // The refused text stays in full in the box.
        QCOMPARE(w().T1[0]->text().size(), 41);
    }
};

PLATORIX_TEST_MAIN(TestSongSave)
#include "tst_song_save.moc"
