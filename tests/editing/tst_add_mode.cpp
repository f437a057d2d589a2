// The add mode per page: what the command prepares, what switches it off,
// and the pending edit saved under the mode it was made in.

#include "catalogue/catalogue_state.h"
#include "editing/add_mode.h"
#include "editing/update_buttons.h"
#include "main_window/date_picker.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"
#include "tests/editing/support_song_fixture.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

using mwfix::Carrier;
using mwfix::Song;

namespace {

// The language text for these text numbers.
QString t(std::initializer_list<int> n) { return GetTaalTekst(n); }

QList<Carrier> catalogue()
{
    // FULL holds songs 1-1 to 1-12 and 2-1 to 2-7, so the next prepared song is 2-8. EMPTY holds
    // none, which gives 1-1.
    Carrier full{"FULL", "Full", 0, 0, {}, {}, false, false, {}};
    for (int n = 1; n <= 12; ++n)
        full.songs.append({1, n, QStringLiteral("One %1").arg(n), "P", mwfix::tijd(0, 3, 0)});
    for (int n = 1; n <= 7; ++n)
        full.songs.append({2, n, QStringLiteral("Two %1").arg(n), "P", mwfix::tijd(0, 3, 0)});
    Carrier empty{"EMPTY", "Empty", 0, 0, {}, {}, false, false, {}};
    return {full, empty};
}

} // namespace

class TestAddMode : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    std::unique_ptr<songfix::Window> f_;
    QStringList calls_;

    FRMKlanto &w() { return f_->w(); }
    // The checked state of the command is the add mode mark the tests read.
    bool addMode() { return w().Toevoegen->isChecked(); }

    void toPage(int p)
    {
        w().Tab->setCurrentPage(p);
        // The page tag confirms that the page change reached the window.
        QCOMPARE(w().Tab->tag(), QString::number(p));
    }

private slots:
    void initTestCase() { mwfix::openLanguageFile(); }

    // Each test gets a fresh window showing FULL on page 0, with no scripted answers or recorded
    // hook calls left over.
    void init()
    {
        answers_.clear();
        calls_.clear();
        f_ = std::make_unique<songfix::Window>(catalogue());
        f_->showCarrier(QStringLiteral("FULL"));
        toPage(0);
    }

    void cleanup()
    {
        // Texts missing from the language file and any message that was not expected both fail the
        // test. The window is destroyed only after these checks.
        const QString missed = mwfix::takeMissedTexts();
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        f_.reset();
    }

    void songsPrepared_data()
    {
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("number");
        QTest::newRow("after 1-1..1-12 and 2-1..2-7") << "FULL" << "2" << "8";
        QTest::newRow("no songs") << "EMPTY" << "1" << "1";
    }
    void songsPrepared()
    {
        QFETCH(QString, serie);
        QFETCH(QString, side);
        QFETCH(QString, number);
        f_->showCarrier(serie);
        // The left-over texts and time must not survive the command: the editors come back empty
        // with a zero time, and the side and number are taken from the data row.
        w().T1[0]->setText(QStringLiteral("left over"));
        w().T1[1]->setText(QStringLiteral("left over"));
        w().dtpTijd->setTime(QTime(0, 5, 5));
        w().ResetEditors();

        w().Toevoegen->trigger();

        QVERIFY(addMode());
        QCOMPARE(w().T1[0]->text(), QString());
        QCOMPARE(w().T1[1]->text(), QString());
        QCOMPARE(w().T1[2]->text(), side);
        QCOMPARE(w().T1[3]->text(), number);
        QCOMPARE(w().dtpTijd->time(), QTime(0, 0, 0));
        QVERIFY(!w().T1[0]->isHidden());
        QVERIFY(!w().Upgrade[0]->isHidden());
        QVERIFY(!LiedPending);
        // While adding songs, the carriers page cannot be reached.
        QCOMPARE(w().Tab->isPageEnabled(1), false);
    }

    void songsCommandAgainSwitchesOff()
    {
        w().Toevoegen->trigger();
        QVERIFY(addMode());
        w().VoegToe->trigger();
        QVERIFY(!addMode());
        QVERIFY(w().T1[0]->isHidden());
        // An empty list cannot switch it off.
        f_->showCarrier(QStringLiteral("EMPTY"));
        // With no songs, the second command keeps the mode on and the editor stays shown.
        w().Toevoegen->trigger();
        w().Toevoegen->trigger();
        QVERIFY(addMode());
        QVERIFY(!w().T1[0]->isHidden());
    }

    void pageChangeAndEscEndIt()
    {
        w().Toevoegen->trigger();
        QVERIFY(addMode());
        w().EscapeKey();
        QVERIFY(!addMode());
        QVERIFY(w().T1[0]->isHidden());

        // ResetEditors runs before the page change, so only the page change can be what ends the
        // mode.
        w().Toevoegen->trigger();
        w().ResetEditors();
        toPage(1);
        QVERIFY(!addMode());
    }

    void treePagesChangeNothing_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("before");
        QTest::newRow("4, off") << 4 << false;
        QTest::newRow("5, on") << 5 << true;
    }
    void treePagesChangeNothing()
    {
        QFETCH(int, page);
        QFETCH(bool, before);
        toPage(page);
        // On these pages neither command alters the mark, whichever state it was set to directly.
        w().Toevoegen->setChecked(before);
        w().Toevoegen->trigger();
        QCOMPARE(addMode(), before);
        w().VoegToe->trigger();
        QCOMPARE(addMode(), before);
    }

    void pendingEditSavedUnderItsOwnMode()
    {
        // An existing song changed, then the add mode switched on: a change.
        CurZijde = QStringLiteral("1");
        CurNR = QStringLiteral("3");
        BrowseLied(0);
        w().T1[0]->setText(QStringLiteral("Changed"));
        w().Toevoegen->trigger();
        QVERIFY(addMode());
        QStringList songs = songfix::songsOf(QStringLiteral("FULL"));
        // Still 19 songs (12 + 7): the edit changed 1-3 instead of adding a song. In key order 1-3
        // is the third entry.
        QCOMPARE(songs.size(), 19);
        QCOMPARE(songs.at(2), QStringLiteral("1-3 Changed / P"));

        // A new song typed, then the add mode switched off: a new song.
        w().T1[0]->setText(QStringLiteral("Brand New"));
        // The side keeps the prepared 2. There is no performer, hence the trailing " / " below.
        w().T1[3]->setText(QStringLiteral("9"));
        w().Toevoegen->trigger();
        QVERIFY(!addMode());
        songs = songfix::songsOf(QStringLiteral("FULL"));
        QCOMPARE(songs.size(), 20);
        QVERIFY(songs.contains(QStringLiteral("2-9 Brand New / ")));
    }

    void refusedSaveKeepsTheMode()
    {
        w().Toevoegen->trigger();
        w().T1[0]->setText(QStringLiteral("No Number"));
        w().T1[3]->clear();
        // Saving without a number brings up a message, answered with OK. The mode, the pending
        // flag and the typed title all survive the refused save.
        answers_.answer(platform::vbOK);
        w().Toevoegen->trigger();
        QCOMPARE(answers_.texts(), QStringList{t({144, 145})});
        answers_.clear();
        QVERIFY(addMode());
        QVERIFY(LiedPending);
        QCOMPARE(w().T1[0]->text(), QStringLiteral("No Number"));
        QVERIFY(!w().T1[0]->isHidden());
    }

    // The other pages through the save hooks of their editors.
    void carriersPage_data()
    {
        QTest::addColumn<bool>("oneTypeOnePlace");
        QTest::newRow("one type, one place: both chosen") << true;
        QTest::newRow("two places: none chosen") << false;
    }
    void carriersPage()
    {
        QFETCH(bool, oneTypeOnePlace);
        if (!oneTypeOnePlace) {
            // A second place means the new carrier gets no place preselected (-1).
            OpenCatalogusDB().execute(
                QStringLiteral("INSERT INTO \"Plaatsen\" (\"PlaatsNR\", \"PlaatsText\") VALUES (1, 'Kast')"));
            w().RefreshLists();
        }
        // The hook records the mode at save time. The pending carrier edit is saved before the
        // mode goes on (0), and the new one is saved when the mode goes off (1).
        editingHooks().saveCdInfo = [this] {
            calls_ << QStringLiteral("SaveCdInfo %1").arg(addMode());
            CdInfoPending = false;
            return true;
        };
        toPage(1);
        w().SN->setText(QStringLiteral("old"));
        w().Titel->setText(QStringLiteral("old"));
        CdInfoPending = true;
        w().Toevoegen->trigger();
        QCOMPARE(calls_, QStringList{"SaveCdInfo 0"});
        QVERIFY(addMode());
        QCOMPARE(w().SN->text(), QString());
        QCOMPARE(w().Titel->text(), QString());
        QCOMPARE(w().Soort[0]->currentIndex(), 0);
        QCOMPARE(w().Plaats->currentIndex(), oneTypeOnePlace ? 0 : -1);
        QVERIFY(CdInfoPending);
        QVERIFY(w().Upgrade[1]->isHidden());
        QVERIFY(!w().SN->isHidden());
        QVERIFY(w().SN->isEnabled());
        QCOMPARE(w().SN->toolTip(), t({329}));

        w().Toevoegen->trigger();
        QVERIFY(!addMode());
        QCOMPARE(calls_, (QStringList{"SaveCdInfo 0", "SaveCdInfo 1"}));
        QCOMPARE(w().SN->toolTip(), QString());
        QVERIFY(w().SN->isHidden());
    }

    void refusedCarrierStopsTheCommand()
    {
        // A hook that refuses every save keeps the second command from ending the mode.
        editingHooks().saveCdInfo = [] { return false; };
        toPage(1);
        w().Toevoegen->trigger();
        QVERIFY(addMode());
        w().Toevoegen->trigger();
        QVERIFY(addMode());
        QVERIFY(!w().SN->isHidden());
        QVERIFY(CdInfoPending);
    }

    void typesAndPlacesPages()
    {
        editingHooks().saveSoort = [this] {
            calls_ << "SaveSoort";
            SoortPending = false;
            return true;
        };
        editingHooks().savePlaats = [this] {
            calls_ << "SavePlaats";
            PlaatsPending = false;
            return true;
        };
        toPage(2);
        w().Toevoegen->trigger();
        QVERIFY(addMode());
        QVERIFY(!SoortPending);
        QVERIFY(!w().Soort[1]->isHidden());
        QVERIFY(w().Upgrade[2]->isHidden());
        w().Toevoegen->trigger();
        QVERIFY(!addMode());
        QVERIFY(w().Soort[1]->isHidden());

        w().ResetEditors();
        toPage(3);
        w().Toevoegen->trigger();
        QVERIFY(addMode());
        QVERIFY(!PlaatsPending);
        QVERIFY(!w().TXTPlaats->isHidden());
        // The update button with nothing pending closes the editor and
        // leaves the mark; the next command switches it off.
        Upgrade_Click(w(), 3);
        QVERIFY(addMode());
        QVERIFY(w().TXTPlaats->isHidden());
        w().Toevoegen->trigger();
        QVERIFY(!addMode());
        QVERIFY(calls_.isEmpty());
    }

    void updateButtonsOfCarriersAndTypesEndTheMode()
    {
        editingHooks().saveCdInfo = [this] {
            calls_ << "SaveCdInfo";
            CdInfoPending = false;
            return true;
        };
        editingHooks().titelsDblClick = [this] { calls_ << QStringLiteral("Titels_DblClick %1").arg(CurSerieNR); };
        editingHooks().soortenDblClick = [this] { calls_ << "Soorten_DblClick"; };
        toPage(1);
        w().Toevoegen->trigger();
        // Surrounding spaces are trimmed, and the trimmed number becomes CurSerieNR before the
        // titles double-click hook runs.
        w().SN->setText(QStringLiteral("  NEW-1 "));
        Upgrade_Click(w(), 1);
        QCOMPARE(calls_, (QStringList{"SaveCdInfo", "Titels_DblClick NEW-1"}));
        QCOMPARE(CurSerieNR, QStringLiteral("NEW-1"));
        QVERIFY(!addMode());
        QVERIFY(w().SN->isHidden());

        calls_.clear();
        w().ResetEditors();
        toPage(2);
        w().Toevoegen->trigger();
        Upgrade_Click(w(), 2);
        QCOMPARE(calls_, QStringList{"Soorten_DblClick"});
        QVERIFY(!addMode());
    }
};

PLATORIX_TEST_MAIN(TestAddMode)
#include "tst_add_mode.moc"
