// The song editor as a user types in it: the key rules in the boxes, leaving
// the title box, the suggestion list, and a refused song that nothing drops.

#include "catalogue/catalogue_state.h"
#include "editing/kies_uitvoerder_window.h"
#include "editing/performer_choice.h"
#include "editing/song_editor.h"
#include "editing/song_save.h"
#include "editing/song_stepping.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "main_window/klanto_start_window.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"
#include "tests/editing/support_record_fixture.h"
#include "tests/editing/support_song_fixture.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QDir>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>

using mwfix::Carrier;
using mwfix::Song;
using mwfix::tijd;

namespace {

// Drives the song editor of the main window through Qt Test as a user would: the key rules of each
// box, what leaving the title fills in, the performer suggestion list and chooser, the time
// picker, and a song whose save is refused. Every test starts in init from a fresh songfix::Window
// built over the catalogue below and showing carrier C1. Cleanup then fails the test if a language
// text was missed or if answers_ still holds a message, so tests that expect a message clear
// answers_ after checking it. The tests steer the editor through the globals CurZijde, CurNR and
// LiedPending and through the window's actions and boxes, so the order of steps inside each test
// matters.
QString t(std::initializer_list<int> n) { return GetTaalTekst(n); }

QList<Carrier> catalogue()
{
    return {
        {"C1", "First", 0, 0, {}, {}, false, true,
         {{1, 1, "Yesterday", "The Beatles", tijd(0, 2, 5)},
          {1, 2, "Help", "The Beatles", tijd(0, 0, 0)},
          {1, 3, "Help", "Other", tijd(0, 3, 0)},
          {1, 4, "Silent", "??", tijd(0, 1, 0)}}},
        {"C2", "Second", 0, 0, {}, {}, false, true, {{1, 1, "Yesterday", "The Beatles", tijd(0, 2, 6)}}},
    };
}

} // namespace

class TestSongEditor : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    // Rebuilt in every init, replaced inside songOpenedShowsAndKeepsItsOwnValues and reset in
    // cleanup; w() must not be called while it is empty.
    std::unique_ptr<songfix::Window> f_;

    FRMKlanto &w() { return f_->w(); }

    // The side and number globals are set before BrowseLied, which tests then see as that song in
    // the boxes (side 1, number 1 shows Yesterday with 2:05).
    void showSong(const QString &zijde, const QString &nr)
    {
        CurZijde = zijde;
        CurNR = nr;
        BrowseLied(w(), 0);
    }

    // Sends a focus-out with the Tab reason straight to the title box without moving focus;
    // anotherWindowIsNoLeaving shows that only such a reason counts as leaving the title.
    void leaveTitle()
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(w().T1[0], &out);
    }

private slots:
    // Opened once before any window is built, so texts looked up by number, as t does, can be
    // found; cleanup checks takeMissedTexts for any that were not.
    void initTestCase() { mwfix::openLanguageFile(); }

    void init()
    {
        // Clearing first keeps answers queued in an earlier test from being taken by this test's
        // window.
        answers_.clear();
        f_ = std::make_unique<songfix::Window>(catalogue());
        f_->showCarrier(QStringLiteral("C1"));
        w().show();
        // Without an exposed window, focus and key events would not reach the boxes; tests that
        // need the active window wait again for that.
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
    }

    void cleanup()
    {
        // The chooser hook goes back to none before the window is destroyed, so a lambda capturing
        // a test's locals, as in anotherWindowIsNoLeaving, is not left installed.
        setKiesUitvoerderAnswerer(nullptr);
        const QString missed = mwfix::takeMissedTexts();
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        // A message left here was raised without a test expecting it; the joined texts name it in
        // the failure.
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        f_.reset();
    }

    // Each row gives the index into T1 (0 title, 1 performer, 2 side, 3 number), the keys typed
    // one at a time, and the text the box must show. Words get a capital only after a space: the
    // hyphen in rock-n and the apostrophe and bracket in the performer row leave the next letter
    // small. Side keeps digits only (1a2x3 gives 12) and number stops at four characters (0012345
    // gives 0012).
    void typing_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("title words") << 0 << "the long and winding" << "The Long And Winding";
        QTest::newRow("title after hyphen") << 0 << "rock-n roll" << "Rock-n Roll";
        QTest::newRow("performer") << 1 << "o'neil (the) band" << "O'neil (the) Band";
        QTest::newRow("side digits only") << 2 << "1a2x3" << "12";
        QTest::newRow("number four digits") << 3 << "0012345" << "0012";
    }
    void typing()
    {
        QFETCH(int, box);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        // Toevoegen starts a new song so the typing counts as an edit: afterwards LiedPending must
        // be set and the first Upgrade control shown.
        w().Toevoegen->trigger();
        QLineEdit *b = w().T1[box];
        b->setFocus();
        // Cleared before typing because the new song may already fill a box, such as the number,
        // which keyboardOnly sees set to 5.
        b->clear();
        QTest::keyClicks(b, keys);
        QCOMPARE(b->text(), text);
        QVERIFY(LiedPending);
        QVERIFY(!w().Upgrade[0]->isHidden());
    }

    // Two songs added and one changed with the keyboard alone (the carrier
    // has several performers: each new song starts without one).
    void keyboardOnly()
    {
        const auto type = [](const QString &text) {
            QTest::keyClicks(QApplication::focusWidget(), text);
        };
        // Keys go to whichever widget has focus, so each step also checks that Tab and PageUp
        // moved focus where a user would expect.
        const auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
        // Focus and hasFocus only follow setFocus and Tab in the active window.
        QApplication::setActiveWindow(&w());
        w().Toevoegen->trigger();
        QVERIFY(w().T1[0]->hasFocus());
        type(QStringLiteral("let it be"));
        key(Qt::Key_Tab);
        QVERIFY(w().T1[1]->hasFocus());
        type(QStringLiteral("the beatles"));
        // Two Tabs pass the side box to the number box, which the new song has filled with 5, one
        // past C1's four songs.
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        QVERIFY(w().T1[3]->hasFocus());
        QCOMPARE(w().T1[3]->text(), QStringLiteral("5"));
        // PageUp saves Let It Be and starts the next new song at 6 with focus back in the title;
        // that song gets no performer, as the final list shows.
        key(Qt::Key_PageUp);
        QVERIFY(w().T1[0]->hasFocus());
        QCOMPARE(w().T1[3]->text(), QStringLiteral("6"));
        type(QStringLiteral("across the universe"));
        // This PageUp saves Across The Universe; Add stays checked until Escape ends it.
        key(Qt::Key_PageUp);
        QVERIFY(w().Toevoegen->isChecked());
        key(Qt::Key_Escape);
        QVERIFY(!w().Toevoegen->isChecked());

        // Change the first song: open it, type, step on.
        CurZijde = QStringLiteral("1");
        CurNR = QStringLiteral("1");
        BrowseLied(w(), 0);
        w().T1[0]->setFocus();
        type(QStringLiteral("yesterday once more"));
        // PageUp saves the changed title and steps to the next song, 1-2 Help, which the title box
        // then shows.
        key(Qt::Key_PageUp);
        QCOMPARE(w().T1[0]->text(), QStringLiteral("Help"));

        // Each entry reads side-number title / performer: the changed song keeps The Beatles and
        // the song typed without a performer ends in a bare slash.
        QCOMPARE(songfix::songsOf(QStringLiteral("C1")),
                 (QStringList{"1-1 Yesterday Once More / The Beatles", "1-2 Help / The Beatles", "1-3 Help / Other",
                              "1-4 Silent / ??", "1-5 Let It Be / The Beatles",
                              "1-6 Across The Universe / "}));
    }

    void fullBoxTakesTypingOverASelection()
    {
        w().Toevoegen->trigger();
        QLineEdit *b = w().T1[0];
        b->setFocus();
        // 40 characters fill the title box: a further key is dropped, Backspace still removes one,
        // and with everything selected a key replaces the whole text, capitalised to Q.
        b->setText(QString(40, QLatin1Char('x')));
        b->end(false);
        QTest::keyClick(b, Qt::Key_A);
        QCOMPARE(b->text().size(), 40);
        QTest::keyClick(b, Qt::Key_Backspace);
        QCOMPARE(b->text().size(), 39);
        b->selectAll();
        QTest::keyClick(b, Qt::Key_Q);
        QCOMPARE(b->text(), QStringLiteral("Q"));
    }

    void leavingTheTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("performer");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("performerAfter");
        QTest::addColumn<QTime>("timeAfter");
        QTest::newRow("performer and time of an earlier recording")
            << "yesterday" << "" << QTime(0, 0) << "The Beatles" << QTime(0, 2, 5);
        QTest::newRow("a time given is kept") << "Yesterday" << "" << QTime(0, 4, 4) << "The Beatles" << QTime(0, 4, 4);
        QTest::newRow("no performer: no time") << "Silent" << "" << QTime(0, 0) << "" << QTime(0, 0);
        QTest::newRow("typed performer: its own time") << "Help" << "Other" << QTime(0, 0) << "Other" << QTime(0, 3, 0);
        QTest::newRow("only recordings without time") << "Help" << "The Beatles" << QTime(0, 0) << "The Beatles"
                                                      << QTime(0, 0);
    }
    void leavingTheTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, performer);
        QFETCH(QTime, time);
        QFETCH(QString, performerAfter);
        QFETCH(QTime, timeAfter);
        w().Toevoegen->trigger();
        w().T1[0]->setFocus();
        w().T1[0]->setText(title);
        w().T1[1]->setText(performer);
        w().dtpTijd->setTime(time);
        // Moving focus to the side box with the Tab reason is what makes the title count as left.
        w().T1[2]->setFocus(Qt::TabFocusReason);
        QCOMPARE(w().T1[1]->text(), performerAfter);
        QCOMPARE(w().dtpTijd->time(), timeAfter);
    }

    void anotherWindowIsNoLeaving()
    {
        int asked = 0;
        // The hook stands in for the chooser window: it counts calls and picks Other, one of
        // Help's two performers.
        setKiesUitvoerderAnswerer([&](const QStringList &, const QString &) -> std::optional<QString> {
            ++asked;
            return QStringLiteral("Other");
        });
        w().Toevoegen->trigger();
        w().T1[0]->setText(QStringLiteral("Help"));
        // Focus lost to another window or to a popup must not count as leaving the title, so the
        // chooser must not be asked.
        for (Qt::FocusReason r : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
            QFocusEvent out(QEvent::FocusOut, r);
            QCoreApplication::sendEvent(w().T1[0], &out);
        }
        QCOMPARE(asked, 0);
        leaveTitle();
        QCOMPARE(asked, 1);
        QCOMPARE(w().T1[1]->text(), QStringLiteral("Other"));
        // Choosing Other also brings its 3:00 time.
        QCOMPARE(w().dtpTijd->time(), QTime(0, 3, 0));
    }

    void suggestionsWhileTyping()
    {
        w().SelectUitvoerders->setChecked(true);
        // Loading a song shows none.
        showSong(QStringLiteral("1"), QStringLiteral("1"));
        QVERIFY(w().lstKiesUitvoerder->isHidden());
        // Down without suggestions does nothing.
        w().T1[1]->setFocus();
        QTest::keyClick(w().T1[1], Qt::Key_Down);
        QVERIFY(w().T1[1]->hasFocus());

        w().T1[1]->clear();
        // Of the catalogue's performers only The Beatles is offered for the, and the box itself
        // capitalises the typing to The.
        QTest::keyClicks(w().T1[1], QStringLiteral("the"));
        QVERIFY(!w().lstKiesUitvoerder->isHidden());
        QCOMPARE(w().lstKiesUitvoerder->count(), 1);
        QCOMPARE(w().T1[1]->text(), QStringLiteral("The"));
        QTest::keyClick(w().T1[1], Qt::Key_Down);
        QVERIFY(w().lstKiesUitvoerder->hasFocus());
        // Enter with nothing selected takes nothing.
        w().lstKiesUitvoerder->setCurrentRow(-1);
        w().lstKiesUitvoerder->clearSelection();
        QTest::keyClick(w().lstKiesUitvoerder, Qt::Key_Return);
        QVERIFY(!w().lstKiesUitvoerder->isHidden());
        // Return on row 0 copies that performer into the box and hides the list.
        w().lstKiesUitvoerder->setCurrentRow(0);
        QTest::keyClick(w().lstKiesUitvoerder, Qt::Key_Return);
        QCOMPARE(w().T1[1]->text(), QStringLiteral("The Beatles"));
        QVERIFY(w().lstKiesUitvoerder->isHidden());

        // Leaving every edit mode hides the list.
        QTest::keyClicks(w().T1[1], QStringLiteral("x"));
        // ResetEditors ends every edit mode, and the list must be hidden after it, whatever the
        // typing of x showed.
        w().ResetEditors();
        QVERIFY(w().lstKiesUitvoerder->isHidden());
    }

    // Down in the performer box puts the selection on the first suggestion,
    // and Enter takes it.
    void downThenEnterTakesTheFirst()
    {
        w().SelectUitvoerders->setChecked(true);
        showSong(QStringLiteral("1"), QStringLiteral("1"));
        w().T1[1]->setFocus();
        w().T1[1]->clear();
        QTest::keyClicks(w().T1[1], QStringLiteral("the"));
        QCOMPARE(w().lstKiesUitvoerder->count(), 1);
        // No row is set by hand here, unlike suggestionsWhileTyping; Return must still take row 0.
        QTest::keyClick(w().T1[1], Qt::Key_Down);
        QVERIFY(w().lstKiesUitvoerder->hasFocus());
        QTest::keyClick(w().lstKiesUitvoerder, Qt::Key_Return);
        QCOMPARE(w().T1[1]->text(), QStringLiteral("The Beatles"));
        QVERIFY(w().lstKiesUitvoerder->isHidden());
    }

    // Text that arrives in one piece, by every way there is, meets the
    // boxes' key rules.
    void textEntersThroughTheRules_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("shown");
        QTest::newRow("title") << 0 << "two words" << "Two Words";
        QTest::newRow("performer") << 1 << "de dijk" << "De Dijk";
        QTest::newRow("side: digits") << 2 << "1a" << "1";
        QTest::newRow("number: four digits") << 3 << "12345" << "1234";
        // The line break becomes a space, then each word is capitalised.
        QTest::newRow("title of two lines: joined") << 0 << "pasted one\nSecond line" << "Pasted One Second Line";
        // Capitals beyond the first plane are put in whole, and the limit counts characters.
        QTest::newRow("title beyond the first plane")
            << 0 << QString::fromUcs4(U"\U00010428ab \U0001E922x") << QString::fromUcs4(U"\U00010400ab \U0001E900x");
        QTest::newRow("performer beyond the first plane")
            << 1 << QString::fromUcs4(U"\U0001E922dlam") << QString::fromUcs4(U"\U0001E900dlam");
        // U+10428 is a small Deseret letter and U+10400 its capital; each takes two UTF-16 units,
        // so 41 letters are 82 units, and the box must stop at 40 letters (80 units) with only the
        // first made capital.
        const QString deseret = QString::fromUcs4(U"\U00010428");
        QTest::newRow("title of such letters ends at 40 characters")
            << 0 << deseret.repeated(41) << QString::fromUcs4(U"\U00010400") + deseret.repeated(39);
    }
    void textEntersThroughTheRules()
    {
        QFETCH(int, box);
        QFETCH(QString, entered);
        QFETCH(QString, shown);
        // setFocus only takes effect in the active window; QTRY_VERIFY below then waits for each
        // focus change.
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        showSong(QStringLiteral("1"), QStringLiteral("1"));
        QLineEdit *target = w().T1[box];
        // enterTextBy returns false when a way cannot run here, and the loop skips that way unless
        // it has already failed the test.
        for (const QString &way : recfix::textEntryWays()) {
            target->clear();
            target->setFocus();
            QTRY_VERIFY(target->hasFocus());
            if (!recfix::enterTextBy(way, target, entered)) {
                if (QTest::currentTestFailed())
                    return;
                continue; // no selection to paste with the middle button here
            }
            // The way's name is appended on both sides so a failure reports which way of entering
            // broke the rule.
            QCOMPARE(target->text() + " by " + way, shown + " by " + way);
        }
        // Hides the suggestion list in case entering text into the performer box opened it.
        w().lstKiesUitvoerder->hide();
    }

    // A song opened after another shows its own values, also those it lacks,
    // and saved keeps what the user did not change as it was stored: no
    // performer, no time, a time beyond the picker's range. Esc puts every
    // field back as stored.
    void songOpenedShowsAndKeepsItsOwnValues_data()
    {
        QTest::addColumn<QString>("title"); // the song opened after "Perf Song"
        QTest::addColumn<QString>("timeShown");
        QTest::addColumn<QString>("how");   // "retitle" and PageUp, "esc" after typing
        QTest::addColumn<QString>("stored"); // the song afterwards: title|performer|seconds (-1 none)
        QTest::newRow("no performer, retitled") << "No Perf" << "0:00:00" << "retitle" << "No Perf X|NULL|-1";
        QTest::newRow("no performer, Esc") << "No Perf" << "0:00:00" << "esc" << "No Perf|NULL|-1";
        // 2:30:00 lies past the picker, which shows 1:59:59, yet after a retitle the stored 9000
        // seconds (2 × 3600 + 30 × 60) stay; 1:05:00 shows as is and stays 3900.
        QTest::newRow("2:30:00, retitled") << "Long" << "1:59:59" << "retitle" << "Long X|Perf A|9000";
        QTest::newRow("1:05:00 shows its hour") << "Hour" << "1:05:00" << "retitle" << "Hour X|Perf A|3900";
        QTest::newRow("1:05:00, Esc") << "Hour" << "1:05:00" << "esc" << "Hour|Perf A|3900";
    }
    void songOpenedShowsAndKeepsItsOwnValues()
    {
        QFETCH(QString, title);
        QFETCH(QString, timeShown);
        QFETCH(QString, how);
        QFETCH(QString, stored);
        // The old window is reset first, so it is gone before the window over carrier K1 is built.
        f_.reset();
        f_ = std::make_unique<songfix::Window>(QList<Carrier>{
            {"K1", "Kept", 0, 0, {}, {}, false, false,
             {{1, 1, "Perf Song", "Perf A", tijd(0, 3, 0)},
              {1, 2, "No Perf", QVariant(), QVariant()},
              {1, 3, "Long", "Perf A", tijd(2, 30, 0)},
              {1, 4, "Hour", "Perf A", tijd(1, 5, 0)}}}});
        f_->showCarrier(QStringLiteral("K1"));
        w().show();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        // Selects the song's row in the songs list and emits its double click; the title box must
        // then show that song.
        const auto open = [this](const QString &song) {
            recfix::selectRow(w().Plaat, recfix::rowOf(w().Plaat, song));
            emit w().Plaat->dblClick();
            QCOMPARE(w().T1[0]->text(), song);
        };
        // Perf Song, which has a performer and a time, is opened first, so the next song has to
        // show what it lacks instead of keeping these.
        open(QStringLiteral("Perf Song"));
        open(title);
        // songs() is indexed by the same row as the list; for a null performer toString gives the
        // empty string the box must show.
        const songfix::Row loaded = songfix::songs().at(recfix::rowOf(w().Plaat, title));
        QCOMPARE(w().T1[1]->text(), loaded.uitvoerder.toString());
        QCOMPARE(w().dtpTijd->text(), timeShown);
        w().T1[0]->setFocus();
        QTRY_VERIFY(w().T1[0]->hasFocus());
        w().T1[0]->end(false);
        // The title rule turns the typed space and x into " X", as in the stored values of the
        // retitle rows.
        QTest::keyClicks(w().T1[0], QStringLiteral(" x"));
        if (how == QLatin1String("retitle")) {
            QTest::keyClick(w().T1[0], Qt::Key_PageUp);
        } else {
            w().T1[1]->setFocus();
            QTRY_VERIFY(w().T1[1]->hasFocus());
            // Ctrl+A selects the whole performer so zed replaces it before Escape.
            QTest::keyClick(w().T1[1], Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(w().T1[1], QStringLiteral("zed"));
            QTest::keyClick(w().T1[1], Qt::Key_Escape);
            QCOMPARE(w().T1[0]->text(), title);
            QCOMPARE(w().T1[1]->text(), loaded.uitvoerder.toString());
            QCOMPARE(w().dtpTijd->text(), timeShown);
            // The next save stores what Esc put back.
            LiedPending = true;
            QVERIFY(SaveLied(w()));
        }
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        // The song is found by its number; its title, performer (NULL when null) and seconds (-1
        // for no time, as the data rows say) are joined with | for comparing.
        for (const songfix::Row &row : songfix::songs())
            if (row.nr == loaded.nr)
                QCOMPARE(QStringList({row.lied, row.uitvoerder.isNull() ? "NULL" : row.uitvoerder.toString(),
                                      QString::number(songfix::seconds(row.tijd))})
                             .join('|'),
                         stored);
    }

    // PageUp and PageDown in the time picker change no time.
    void timePickerTakesNoPageKeys()
    {
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        showSong(QStringLiteral("1"), QStringLiteral("1"));
        // LiedPending is cleared after setTime, so only the page keys could set it again.
        w().dtpTijd->setTime(QTime(0, 3, 20));
        LiedPending = false;
        w().dtpTijd->setFocus();
        QTRY_VERIFY(w().dtpTijd->hasFocus());
        // With the minute section current, a page key taken by the picker would change a visible
        // value.
        w().dtpTijd->setCurrentSection(QDateTimeEdit::MinuteSection);
        QTest::keyClick(w().dtpTijd, Qt::Key_PageDown);
        QTest::keyClick(w().dtpTijd, Qt::Key_PageUp);
        QCOMPARE(w().dtpTijd->time(), QTime(0, 3, 20));
        QVERIFY(!LiedPending);
    }

    // The wheel over the time picker changes the time only while the user
    // is in the picker; from the songs list the song stays as loaded.
    void wheelOverTheTime_data()
    {
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QTime>("after");
        QTest::newRow("focus in the songs list") << false << QTime(0, 2, 5);
        // Two wheel steps over the minutes move 2:05 to 4:05 when the picker has focus.
        QTest::newRow("focus in the picker") << true << QTime(0, 4, 5);
    }
    void wheelOverTheTime()
    {
        QFETCH(bool, focused);
        QFETCH(QTime, after);
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        showSong(QStringLiteral("1"), QStringLiteral("1"));
        QCOMPARE(w().dtpTijd->time(), QTime(0, 2, 5));
        QVERIFY(!LiedPending);
        // Both arms are cast to QWidget because they are different widget types.
        QWidget *focus = focused ? static_cast<QWidget *>(w().dtpTijd) : static_cast<QWidget *>(w().Plaat);
        focus->setFocus();
        QTRY_VERIFY(focus->hasFocus());
        if (focused)
            w().dtpTijd->setCurrentSection(QDateTimeEdit::MinuteSection);
        // The wheel goes over the picker whichever widget has focus, so only focus decides the
        // outcome.
        testsupport::wheelOver(w().dtpTijd, 2);
        QCOMPARE(w().dtpTijd->time(), after);
        QCOMPARE(LiedPending, focused);
        // Upgrade[0] shows only when the wheel has made a change.
        QCOMPARE(w().Upgrade[0]->isHidden(), !focused);
    }

    void optionOffUnloadsTheChooser()
    {
        w().SelectUitvoerders->setChecked(true);
        bool closed = false;
        // KiesUitvoerder runs modally, so the checks run from a zero timer inside its loop: row 0
        // is made current, then the option is switched off from the main window.
        QTimer::singleShot(0, this, [&] {
            auto *win = qobject_cast<KiesUitvoerderWindow *>(QApplication::activeModalWidget());
            QVERIFY(win);
            win->Uitvoerder->setCurrentRow(0);
            w().SelectUitvoerders->trigger(); // switched off
            // If switching off did not close the chooser, hiding it lets KiesUitvoerder return, so
            // the test fails on closed rather than waiting.
            closed = !win->isVisible();
            if (!closed)
                win->hide();
        });
        const std::optional<QString> chosen = KiesUitvoerder({"A", "B"}, {}, &w());
        QVERIFY(closed);
        // Closing by switching the option off gives no choice, even though row 0 was current.
        QCOMPARE(chosen, std::nullopt);
        QVERIFY(!w().SelectUitvoerders->isChecked());
    }

    // A song whose save is refused stays in the open editor, whatever asked.
    void refusedSongStays()
    {
        // The start window is installed so the test can see whether closing the main window
        // unloads it.
        auto *start = InstallStartUp(w(), QString(), QDir::currentPath());
        showSong(QStringLiteral("1"), QStringLiteral("2"));
        w().T1[0]->clear(); // the title is required
        QVERIFY(LiedPending);

        // One OK is queued for the refusal's message; texts must then hold exactly that one
        // language text.
        answers_.answer(platform::vbOK);
        // Closing with a pending song tries to save it; the refusal keeps this window, the start
        // window and the catalogue open.
        w().close();
        QCOMPARE(answers_.texts(), QStringList{t({144, 145})});
        QVERIFY(w().isVisible());
        QVERIFY(!start->start().unloaded());
        QVERIFY(IsCatalogusOpen());

        answers_.clear();
        answers_.answer(platform::vbOK);
        // Starting a new song first tries the save as well, is refused the same way, and Add stays
        // off.
        w().Toevoegen->trigger();
        QCOMPARE(answers_.texts(), QStringList{t({144, 145})});
        QVERIFY(!w().Toevoegen->isChecked());

        // The pages stay shut while it waits.
        w().Form_KeyUp(Qt::Key_F7, 0);
        QCOMPARE(w().Tab->currentPage(), 0);
        QVERIFY(LiedPending);
        QVERIFY(!w().T1[0]->isHidden());
        QCOMPARE(songfix::songsOf(QStringLiteral("C1")).at(1), QStringLiteral("1-2 Help / The Beatles"));

        // Esc gives up the typing; then the window closes.
        answers_.clear();
        w().T1[0]->setFocus();
        QTest::keyClick(w().T1[0], Qt::Key_Escape);
        // Escape puts back the stored title Help.
        QCOMPARE(w().T1[0]->text(), QStringLiteral("Help"));
        // With the typing given up, nothing is pending, so closing unloads the start window and
        // raises no message.
        w().EscapeKey();
        w().close();
        QVERIFY(start->start().unloaded());
        QVERIFY(answers_.messages().isEmpty());
    }
};

// The moc include below is needed because TestSongEditor, which has Q_OBJECT, is defined in this
// .cpp file.
PLATORIX_TEST_MAIN(TestSongEditor)
#include "tst_song_editor.moc"
