// Stepping through a carrier's songs (wrapping inside it), PageUp and
// PageDown in the song fields, the update button and Esc.

#include "catalogue/catalogue_state.h"
#include "editing/song_editor.h"
#include "editing/song_save.h"
#include "editing/song_stepping.h"
#include "editing/update_buttons.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "tests/editing/support_song_fixture.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

using mwfix::Carrier;
using mwfix::Song;

namespace {

// Looks up the language texts with the given numbers; refusedSaveStopsTheStep compares the refusal
// message against text 340.
QString t(std::initializer_list<int> n) { return GetTaalTekst(n); }

// Each song's title is the series followed by its side and number, and its performer is "P" plus
// the series, so carrier("A", {{1, 2}}) gives "A12" by "PA". Times count up one minute per song in
// list order.
Carrier carrier(const char *serie, QList<QPair<int, int>> keys)
{
    Carrier c{QString::fromLatin1(serie), QStringLiteral("Title ") + QString::fromLatin1(serie), 0, 0, {}, {}, false,
              false, {}};
    // The n-th song listed gets n minutes, so A 1-2 has 2 minutes; addModeKeepsTheTyping checks
    // that time after it steps onto that song.
    int minutes = 1;
    for (const auto &[z, n] : keys)
        c.songs.append({z, n, QStringLiteral("%1%2%3").arg(QString::fromLatin1(serie)).arg(z).arg(n),
                        QStringLiteral("P") + QString::fromLatin1(serie), mwfix::tijd(0, minutes++, 0)});
    return c;
}

// A and Z sit at the two ends of the list and O holds a single song. B, in the middle, shows that
// stepping stays inside one carrier instead of running into its neighbours.
QList<Carrier> catalogue()
{
    QList<Carrier> list{carrier("A", {{1, 1}, {1, 2}, {2, 1}}), carrier("B", {{1, 1}, {1, 2}, {2, 1}}),
                        carrier("O", {{1, 1}}), carrier("Z", {{1, 1}, {1, 2}, {2, 1}})};
    // A song without a performer value.
    list[1].songs.append({3, 1, QStringLiteral("B31"), QVariant(), QVariant()});
    // B now ends on 3-1, so stepping forward from B 2-1 lands on the song without values, and
    // stepping back from B 1-1 wraps to it.
    return list;
}

} // namespace

// init builds each test function on a fresh window made from catalogue(). cleanup fails the test
// if a language text was missed or a scripted message box is still recorded, so a test that
// expects a box must clear the answerer after checking it.
class TestSongStepping : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    // Owns the fixture window; init and openedByItsStoredNumber replace it, and cleanup resets it.
    std::unique_ptr<songfix::Window> f_;

    FRMKlanto &w() { return f_->w(); }
    SongEditor &editor() { return *songEditor(w()); }

    // Opens a song the way the editor does. The carrier is shown first, then the global keys are
    // set, and BrowseLied with zero steps loads the song those keys name (see the wrap row "Z 0").
    void showSong(const QString &serie, const QString &zijde, const QString &nr)
    {
        f_->showCarrier(serie);
        CurZijde = zijde;
        CurNR = nr;
        BrowseLied(w(), 0);
    }

    // The four song fields in box order: title, performer, side, number. For example,
    // missingValuesShowEmpty expects {"B31", "", "3", "1"}.
    QStringList boxes() { return {w().T1[0]->text(), w().T1[1]->text(), w().T1[2]->text(), w().T1[3]->text()}; }

private slots:
    void initTestCase() { mwfix::openLanguageFile(); }

    void init()
    {
        answers_.clear();
        f_ = std::make_unique<songfix::Window>(catalogue());
    }

    void cleanup()
    {
        const QString missed = mwfix::takeMissedTexts();
        // Missed language texts are collected globally and taken here, so one test's misses do not
        // leak into the next.
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        f_.reset();
    }

    // A song is opened by the number it is stored under, also where the
    // list's cell cannot show it whole; saving it keeps that number.
    void openedByItsStoredNumber_data()
    {
        QTest::addColumn<int>("nr");
        QTest::addColumn<QString>("title");
        QTest::newRow("four digits") << 2345 << "Four Digits";
        QTest::newRow("five digits, shown as its last four") << 12345 << "Five Digits";
        QTest::newRow("below zero") << -5 << "Below Zero";
    }
    // The row is found by the number stored in kPlaatNrRole rather than by the cell text, because
    // a five-digit number's cell shows only its last four digits.
    void openedByItsStoredNumber()
    {
        QFETCH(int, nr);
        QFETCH(QString, title);
        f_.reset();
        // The window from init is replaced by one whose only carrier holds the three test numbers.
        f_ = std::make_unique<songfix::Window>(
            QList<Carrier>{{"N", "Numbers", 0, 0, {}, {}, false, true,
                            {{1, 2345, "Four Digits", "P", mwfix::tijd(0, 1, 0)},
                             {1, 12345, "Five Digits", "P", mwfix::tijd(0, 2, 0)},
                             {1, -5, "Below Zero", "P", mwfix::tijd(0, 3, 0)}}}},
            QStringLiteral("Numbers"));
        f_->showCarrier(QStringLiteral("N"));
        int row = -1;
        // The loop keeps the last matching row; row stays -1 if no row carries the number.
        for (int r = 0; r < w().Plaat->rowCount(); ++r)
            if (w().Plaat->rowItem(r)->data(0, kPlaatNrRole).toInt() == nr)
                row = r;
        QVERIFY(row >= 0);
        // The row is made the only selected row and the current row before the double-click, so
        // the double-click opens that row.
        w().Plaat->clearSelection();
        w().Plaat->setRowSelected(row, true);
        w().Plaat->setCurrentRow(row);
        w().Plaat_DblClick();
        QCOMPARE(w().T1[0]->text(), title);
        QCOMPARE(w().T1[3]->text(), QString::number(nr));
        QCOMPARE(CurNR, QString::number(nr));
        QVERIFY(!LiedPending);

        w().T1[0]->setText(title + " Again");
        QVERIFY(SaveLied(w()));
        // The edited title appears under the same number and the count stays at three, so the save
        // updated the song instead of adding one.
        QVERIFY(songfix::songsOf(QStringLiteral("N")).contains(QStringLiteral("1-%1 %2 Again / P").arg(nr).arg(title)));
        QCOMPARE(songfix::songsOf(QStringLiteral("N")).size(), 3);
    }

    // Each row starts from a side-number key ("" or a key without '-' leaves the number empty),
    // takes the given number of steps, and names the title expected afterwards.
    void wrap_data()
    {
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("shown");
        for (const char *s : {"A", "Z"}) {
            const QString c = QString::fromLatin1(s);
            QTest::addRow("%s 1-2 +1", s) << c << "1-2" << 1 << c + "21";
            QTest::addRow("%s 2-1 +1 wraps", s) << c << "2-1" << 1 << c + "11";
            QTest::addRow("%s 1-1 -1 wraps", s) << c << "1-1" << -1 << c + "21";
            QTest::addRow("%s 2-1 -1", s) << c << "2-1" << -1 << c + "12";
            // A multi-step move stops at the song it wraps onto. From 1-1, five steps go 1-2, 2-1
            // and then wrap to 1-1, where the move ends instead of going on to 5 mod 3.
            QTest::addRow("%s +5 stops at the wrap", s) << c << "1-1" << 5 << c + "11";
            QTest::addRow("%s -5 stops at the wrap", s) << c << "2-1" << -5 << c + "21";
            QTest::addRow("%s 0", s) << c << "1-2" << 0 << c + "12";
        }
        QTest::newRow("B middle carrier wraps forward") << "B" << "3-1" << 1 << "B11";
        QTest::newRow("B middle carrier wraps backward") << "B" << "1-1" << -1 << "B31";
        QTest::newRow("one song +1") << "O" << "1-1" << 1 << "O11";
        QTest::newRow("one song -1") << "O" << "1-1" << -1 << "O11";
        // A key naming no song of the carrier falls back to its first song.
        QTest::newRow("unknown key: first song") << "Z" << "7-7" << 1 << "Z11";
        // A side padded with blanks, as taken from a list cell, and no number still find the first
        // song at zero steps.
        QTest::newRow("padded key from a list cell") << "Z" << "   1" << 0 << "Z11";
        QTest::newRow("-999 from the start") << "Z" << "" << -999 << "Z11";
    }
    void wrap()
    {
        QFETCH(QString, serie);
        QFETCH(QString, from);
        QFETCH(int, steps);
        QFETCH(QString, shown);
        f_->showCarrier(serie);
        // section(1) takes everything after the first '-', so "   1" gives side "   1" and an
        // empty number.
        CurZijde = from.section(QLatin1Char('-'), 0, 0);
        CurNR = from.section(QLatin1Char('-'), 1);
        BrowseLied(w(), steps);
        QCOMPARE(w().T1[0]->text(), shown);
        // The keys name the song shown, as plain digits.
        QCOMPARE(CurZijde, shown.mid(1, 1));
        QCOMPARE(CurNR, shown.mid(2));
        // After a plain step the song is loaded and not pending, its fields are visible, the
        // update button stays hidden and the song list is usable again.
        QVERIFY(!LiedPending);
        QVERIFY(!w().T1[0]->isHidden());
        QVERIFY(w().Upgrade[0]->isHidden());
        QVERIFY(w().Plaat->isEnabled());
    }

    void nothingToStepFrom()
    {
        showSong(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("2"));
        const QStringList before = boxes();
        // With no current carrier, BrowseLied has nothing to step through and leaves both the
        // fields and the keys as they were.
        CurSerieNR.clear();
        BrowseLied(w(), 1);
        QCOMPARE(boxes(), before);
        QCOMPARE(CurNR, QStringLiteral("2"));
    }

    void missingValuesShowEmpty()
    {
        showSong(QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("1"));
        // One step from B 2-1 reaches B 3-1, the song added without a performer or time.
        BrowseLied(w(), 1);
        // No performer value: an empty box, not the previous song's; no time: 0.
        QCOMPARE(boxes(), (QStringList{"B31", "", "3", "1"}));
        QCOMPARE(w().dtpTijd->time(), QTime(0, 0, 0));
    }

    void addModeKeepsTheTyping()
    {
        showSong(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("1"));
        w().Toevoegen->setChecked(true);
        w().T1[0]->setText(QStringLiteral("Typed"));
        w().T1[2]->setText(QStringLiteral("4"));
        w().T1[3]->setText(QStringLiteral("9"));
        // In add mode the step keeps the typed title, side and number, yet the time field takes
        // the reached song's value.
        BrowseLied(w(), 1);
        QCOMPARE(boxes(), (QStringList{"Typed", "PA", "4", "9"}));
        // The time of the song reached (A 1-2 has 2 minutes).
        QCOMPARE(w().dtpTijd->time(), QTime(0, 2, 0));
        // The keys follow the typed side and number, not the song the step reached.
        QCOMPARE(CurZijde, QStringLiteral("4"));
        QCOMPARE(CurNR, QStringLiteral("9"));
    }

    // PageUp, PageDown and the update button: where the editor ends up.
    void keys_data()
    {
        QTest::addColumn<bool>("addMode");
        QTest::addColumn<QString>("typedTitle"); // null: nothing typed
        QTest::addColumn<QString>("action");     // PageUp, PageDown, Upgrade
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("addAfter");
        QTest::addColumn<QStringList>("songsOfB");

        // The strings are songsOf's "side-number title / performer" form in key order; B 3-1 has
        // nothing after the slash because it has no performer.
        const QStringList b{"1-1 B11 / PB", "1-2 B12 / PB", "2-1 B21 / PB", "3-1 B31 / "};
        QStringList bChanged = b;
        bChanged[1] = "1-2 Changed / PB";
        QStringList bAdded = b;
        // Index 3 puts the added 2-2 after 2-1 and before 3-1, following key order.
        bAdded.insert(3, "2-2 New / PB");

        QTest::newRow("PageUp, nothing typed") << false << QString() << "PageUp" << "B21" << true << false << b;
        QTest::newRow("PageUp saves and steps") << false << "Changed" << "PageUp" << "B21" << true << false << bChanged;
        // PageDown from B 1-2 moves two songs back: 1-1, then a wrap to 3-1, which is shown with
        // the editor closed.
        QTest::newRow("PageDown closes two back, wrapping") << false << QString() << "PageDown" << "B31" << false << false << b;
        QTest::newRow("PageDown saves") << false << "Changed" << "PageDown" << "B31" << false << false << bChanged;
        QTest::newRow("update button saves and closes") << false << "Changed" << "Upgrade" << "B21" << false
                                                        << false << bChanged;
        QTest::newRow("add: PageUp stores, next prepared") << true << "New" << "PageUp" << "" << true << true
                                                           << bAdded;
        QTest::newRow("add: PageDown stores, add mode ends") << true << "New" << "PageDown" << "B11" << false << false
                                                             << bAdded;
        QTest::newRow("add: update button keeps adding") << true << "New" << "Upgrade" << "" << true << true
                                                         << bAdded;
    }
    void keys()
    {
        QFETCH(bool, addMode);
        QFETCH(QString, typedTitle);
        QFETCH(QString, action);
        QFETCH(QString, shownTitle);
        QFETCH(bool, open);
        QFETCH(bool, addAfter);
        QFETCH(QStringList, songsOfB);

        // Every row starts on B 1-2. The add rows also type side 2, number 2, so the new song
        // becomes 2-2.
        showSong(QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("2"));
        if (addMode) {
            w().Toevoegen->setChecked(true);
            w().T1[2]->setText(QStringLiteral("2"));
            w().T1[3]->setText(QStringLiteral("2"));
        }
        if (!typedTitle.isNull())
            w().T1[0]->setText(typedTitle);
        // A changed time is set in every row before the action runs.
        w().dtpTijd->setTime(QTime(0, 9, 9));

        if (action == QLatin1String("Upgrade"))
            Upgrade_Click(w(), 0);
        else
            QVERIFY(editor().T1_KeyUp(1, action == QLatin1String("PageUp") ? Qt::Key_PageUp : Qt::Key_PageDown, 0));

        QCOMPARE(songfix::songsOf(QStringLiteral("B")), songsOfB);
        QCOMPARE(w().T1[0]->text(), shownTitle);
        // "open" means the title box is visible, that is, the editor is still shown.
        QCOMPARE(!w().T1[0]->isHidden(), open);
        QCOMPARE(w().Toevoegen->isChecked(), addAfter);
        QVERIFY(!LiedPending);
        QVERIFY(w().Upgrade[0]->isHidden());
        // When add mode continues, the next song is prepared with its number one above the one
        // just stored (2 gives 3) and its time cleared.
        if (addAfter) {
            QCOMPARE(w().T1[3]->text(), QStringLiteral("3"));
            QCOMPARE(w().dtpTijd->time(), QTime(0, 0, 0));
        }
    }

    // A song its save refuses is not stepped away from.
    void refusedSaveStopsTheStep_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("PageUp") << "PageUp";
        QTest::newRow("PageDown") << "PageDown";
        QTest::newRow("update button") << "Upgrade";
    }
    void refusedSaveStopsTheStep()
    {
        QFETCH(QString, action);
        showSong(QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("2"));
        w().T1[0]->setText(QStringLiteral("Changed"));
        // Number 1 with side 1 makes the key B 1-1, which another song already holds, so the save
        // is refused.
        w().T1[3]->setText(QStringLiteral("1")); // B 1-1's key
        answers_.answer(platform::vbOK);
        if (action == QLatin1String("Upgrade"))
            Upgrade_Click(w(), 0);
        else
            QVERIFY(!editor().T1_KeyUp(0, action == QLatin1String("PageUp") ? Qt::Key_PageUp : Qt::Key_PageDown, 0));
        QCOMPARE(answers_.texts(), QStringList{t({340})});
        // The checked message is cleared so cleanup does not report it as unexpected.
        answers_.clear();
        QCOMPARE(boxes(), (QStringList{"Changed", "PB", "1", "1"}));
        QVERIFY(LiedPending);
        QVERIFY(!w().T1[0]->isHidden());
        // The keys still name B 1-2, and the stored song is unchanged.
        QCOMPARE(CurNR, QStringLiteral("2"));
        QCOMPARE(songfix::songsOf(QStringLiteral("B")).at(1), QStringLiteral("1-2 B12 / PB"));
    }

    void escapeRestoresTheStoredSong()
    {
        // The window is shown and exposed so the Escape key click reaches the focused field the
        // way a user's key does.
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        showSong(QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("2"));
        // The list is disabled as during an edit, and Escape must enable it again.
        w().Plaat->setEnabled(false);
        w().T1[0]->setFocus();
        w().T1[0]->setText(QStringLiteral("Changed"));
        w().T1[1]->setText(QStringLiteral("Other"));
        w().dtpTijd->setTime(QTime(0, 9, 9));
        QVERIFY(LiedPending);
        QTest::keyClick(w().T1[0], Qt::Key_Escape);
        QCOMPARE(boxes(), (QStringList{"B12", "PB", "1", "2"}));
        // The restored time is the stored one: B 1-2 has 2 minutes, not the 0:09:09 that was
        // typed.
        QCOMPARE(w().dtpTijd->time(), QTime(0, 2, 0));
        QVERIFY(w().Plaat->isEnabled());
        QVERIFY(!w().Toevoegen->isChecked());
        // Nothing was written.
        QCOMPARE(songfix::songsOf(QStringLiteral("B")).at(1), QStringLiteral("1-2 B12 / PB"));
    }

    void escapeWithoutAStoredSongChangesNoField()
    {
        showSong(QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("2"));
        w().Toevoegen->setChecked(true);
        w().T1[0]->setText(QStringLiteral("New"));
        w().T1[3]->setText(QStringLiteral("8"));
        // Key 8 names no stored song of B, so Escape has nothing to reload the fields from.
        CurNR = QStringLiteral("8");
        w().Plaat->setEnabled(false);
        // 27 is the Escape key code; T1_KeyPress returns 0 for it, and only the list is enabled
        // again.
        QCOMPARE(editor().T1_KeyPress(0, 27), 0);
        QCOMPARE(boxes(), (QStringList{"New", "PB", "1", "8"}));
        QVERIFY(w().Plaat->isEnabled());
    }
};

PLATORIX_TEST_MAIN(TestSongStepping)
#include "tst_song_stepping.moc"
