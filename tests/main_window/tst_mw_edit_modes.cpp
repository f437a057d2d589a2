// Edit modes, the window's keys, page switching and the lists' double-clicks
// that open the song and place editors.

#include "main_window/date_picker.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"
#include "platform/treeview/tree_view.h"
#include "main_window/alphabet_trees.h"
#include "tests/main_window/fixture.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTimeEdit>

namespace {

// The editors' fields by name, and which of them a mode shows.
QMap<QString, QWidget *> fields(FRMKlanto &w)
{
    // Fifteen labels, four of each T1 and Upgrade, and the remaining fields keyed by object name,
    // so expected lists can name fields such as "L(10)" or "SN".
    QMap<QString, QWidget *> f;
    for (int i = 0; i <= 14; ++i)
        f.insert(QStringLiteral("L(%1)").arg(i), w.L[i]);
    for (int i = 0; i < 4; ++i) {
        f.insert(QStringLiteral("T1(%1)").arg(i), w.T1[i]);
        f.insert(QStringLiteral("Upgrade(%1)").arg(i), w.Upgrade[i]);
    }
    const QList<QWidget *> others{w.SN,    w.Titel,  w.Prijs,   w.Omschrijving, w.TXTPlaats,    w.TXTomschrPlaats,
                                  w.Plaats, w.Multi, w.Reeks,   w.dtpTijd,      w.DTPKoopDatum, w.Soort[0],
                                  w.Soort[1]};
    for (QWidget *o : others)
        f.insert(o->objectName(), o);
    return f;
}

QStringList shownFields(FRMKlanto &w)
{
    QStringList shown;
    const QMap<QString, QWidget *> f = fields(w);
    // isHidden is used rather than isVisible, because the window is often not shown; a field
    // counts as shown when it has not been hidden explicitly.
    for (auto it = f.begin(); it != f.end(); ++it)
        if (!it.value()->isHidden())
            shown << it.key();
    // Sorted so the result can be compared with the expected lists, which modeEntries sorts the
    // same way.
    shown.sort();
    return shown;
}

QList<int> enabledPages(FRMKlanto &w)
{
    QList<int> pages;
    // Covers all six pages: songs, carriers, types, places and the two tree pages.
    for (int p = 0; p < 6; ++p)
        if (w.Tab->isPageEnabled(p))
            pages << p;
    return pages;
}

// Always in the order song, carrier, type, place, the order of the pending column in modeEntries.
QList<bool> flags() { return {LiedPending, CdInfoPending, SoortPending, PlaatsPending}; }

} // namespace

class TestMainWindowEditModes : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    // Made fresh for each test in init; dropped in cleanup before the catalogue it shows.
    std::unique_ptr<FRMKlanto> w_;
    std::unique_ptr<mwfix::Catalogue> c_;
    // The hooks the window called, in order, so a test can tell a save from a load and see how
    // many times each ran.
    QStringList hookCalls_;

    FRMKlanto &w() { return *w_; }

    // A key pressed and released where the focus is, as the user does it.
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // Goes to the focused widget, or to the window when nothing has focus, as a real key press
        // would.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : w_.get();
        QTest::keyClick(target, k, m);
    }

private slots:
    void initTestCase() { mwfix::openLanguageFile(); }

    void init()
    {
        answers_.clear();
        hookCalls_.clear();
        EditingHooks &h = editingHooks();
        // Every save hook accepts by default, so a pending edit is stored and the window goes on
        // to the next record.
        h.saveLied = [this] {
            hookCalls_ << "SaveLied";
            return true;
        };
        h.savePlaats = [this] {
            hookCalls_ << "SavePlaats";
            return true;
        };
        h.browseLied = [this](int n) { hookCalls_ << QStringLiteral("BrowseLied %1").arg(n); };
        w_ = std::make_unique<FRMKlanto>();
        c_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Sample"));
        mwfix::buildSample(*c_);
        mwfix::show(w(), *c_);
        // Calls made while the catalogue loads are cleared, so each test sees only the hooks its
        // own steps called.
        hookCalls_.clear();
    }

    void cleanup()
    {
        // Every text the window asked for exists in the language in force.
        const QString missed = mwfix::takeMissedTexts();
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        // Hooks go back to empty before the catalogue closes, so no lambda holding this object
        // outlives the test.
        editingHooks() = {};
        // The catalogue is closed first, then the window is destroyed, then the fixture that owns
        // the file.
        CloseCatalogus();
        w_.reset();
        c_.reset();
    }

    // For each editor mode: the fields it shows, the one page left enabled, and which of the four
    // pending flags it sets.
    void modeEntries_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("page");
        QTest::addColumn<QList<bool>>("pending");
        QTest::newRow("song") << 0 << QStringList{"L(0)", "L(1)", "L(2)", "L(3)", "T1(0)", "T1(1)", "T1(2)", "T1(3)",
                                                  "Upgrade(0)", "dtpTijd"}
                              << 0 << QList<bool>{true, false, false, false};
        QTest::newRow("carrier") << 1
                                 << QStringList{"DTPKoopDatum", "L(10)", "L(11)", "L(12)", "L(5)", "L(6)", "L(7)",
                                                "L(8)", "L(9)", "Multi", "Plaats", "Prijs", "Reeks", "SN", "Soort(0)",
                                                "Titel", "Upgrade(1)"}
                                 << 1 << QList<bool>{false, true, false, false};
        QTest::newRow("type") << 2 << QStringList{"L(10)", "L(11)", "Omschrijving", "Soort(1)", "Upgrade(2)"} << 2
                              << QList<bool>{false, false, true, false};
        QTest::newRow("place") << 3 << QStringList{"TXTPlaats", "Upgrade(3)"} << 3
                               << QList<bool>{false, false, false, true};
    }
    void modeEntries()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, shown);
        QFETCH(int, page);
        QFETCH(QList<bool>, pending);
        // Straight after loading, no editor field is shown.
        QCOMPARE(shownFields(w()), QStringList{});
        w().Tab->setCurrentPage(page);
        // The lists are in page order, so index l belongs to page l.
        platform::ListView *lists[] = {w().Plaat, w().Titels, w().Soorten, w().Plaatsen};
        const auto enter = [&](bool update) {
            switch (mode) {
            case 0: w().BeginEditLied(update); break;
            case 1: w().BeginEditCdInfo(update); break;
            case 2: w().BeginEditSoort(update); break;
            default: w().BeginEditPlaats(update); break;
            }
        };
        // The mode is entered twice, so entering a mode that is already active must give the same
        // state.
        for (int twice = 0; twice < 2; ++twice)
            enter(true);
        shown.sort();
        QCOMPARE(shownFields(w()), shown);
        QCOMPARE(enabledPages(w()), QList<int>{page});
        QCOMPARE(w().Tab->currentPage(), page);
        QCOMPARE(flags(), pending);
        // Only the list of the editor's own page is disabled; the other three stay usable.
        for (int l = 0; l < 4; ++l)
            QCOMPARE(lists[l]->isEnabled(), l != page);

        // Without the update button: the song and carrier modes hide it, the
        // type and place modes leave it as it is.
        enter(false);
        // For songs and carriers, entering without the update button hides it. Types and places
        // keep the button shown from the earlier entry, so isHidden is false.
        QCOMPARE(w().Upgrade[page]->isHidden(), mode < 2);

        // Esc leaves every mode and drops the edit.
        w().Toevoegen->setChecked(true);
        // Add mode is checked and the window shown before Escape, so the key reaches a focus
        // widget and clearing add mode can be seen.
        w().show();
        key(Qt::Key_Escape);
        QCOMPARE(shownFields(w()), QStringList{});
        QCOMPARE(flags(), (QList<bool>{false, false, false, false}));
        QVERIFY(!w().Toevoegen->isChecked());
        QCOMPARE(enabledPages(w()), (QList<int>{0, 1, 2, 3, 4, 5}));
        for (platform::ListView *list : lists)
            QVERIFY(list->isEnabled());
        // Escape calls no save hook, so the edit is dropped and not stored.
        QCOMPARE(hookCalls_, QStringList{});
    }

    void resetSteersToAnEmptyTable_data()
    {
        QTest::addColumn<QStringList>("emptied");
        QTest::addColumn<int>("page");
        QTest::addColumn<QList<int>>("enabled");
        // After the tables are emptied, ResetEditors moves to the first page whose table is empty
        // and enables only that page and the ones after it. For example, with no types it goes to
        // page 2 and enables pages 2 to 5.
        QTest::newRow("no places") << QStringList{"Klanto", "CdInfo", "Plaatsen"} << 3 << QList<int>{3, 4, 5};
        QTest::newRow("no types") << QStringList{"Klanto", "CdInfo", "Types"} << 2 << QList<int>{2, 3, 4, 5};
        QTest::newRow("no carriers") << QStringList{"Klanto", "CdInfo"} << 1 << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("nothing missing") << QStringList{} << 4 << QList<int>{0, 1, 2, 3, 4, 5};
    }
    void resetSteersToAnEmptyTable()
    {
        QFETCH(QStringList, emptied);
        QFETCH(int, page);
        QFETCH(QList<int>, enabled);
        for (const QString &table : emptied)
            OpenCatalogusDB().execute(QStringLiteral("DELETE FROM \"%1\"").arg(table));
        w().Tab->setCurrentPage(4);
        w().ResetEditors();
        QCOMPARE(w().Tab->currentPage(), page);
        // The tab's tag holds the current page number as text, and it must agree with the page
        // after the reset.
        QCOMPARE(w().Tab->tag(), QString::number(page));
        QCOMPARE(enabledPages(w()), enabled);
    }

    void functionKeysStepThroughThePages()
    {
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
        w().Tab->setCurrentPage(5);
        // F7 steps forward and wraps from 5 to 0; F6 steps back and wraps from 0 to 5.
        key(Qt::Key_F7);
        QCOMPARE(w().Tab->currentPage(), 0);
        key(Qt::Key_F6);
        QCOMPARE(w().Tab->currentPage(), 5);
        key(Qt::Key_F6);
        QCOMPARE(w().Tab->currentPage(), 4);
        // An auto-repeated release does not step again.
        QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_F7, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : w_.get(), &repeat);
        QCOMPARE(w().Tab->currentPage(), 4);

        // A pending carrier edit keeps the window on its page.
        w().Tab->setCurrentPage(1);
        // While a carrier edit is pending, neither F7 nor F6 leaves the carrier page.
        w().BeginEditCdInfo(true);
        key(Qt::Key_F7);
        key(Qt::Key_F6);
        QCOMPARE(w().Tab->currentPage(), 1);
        QVERIFY(CdInfoPending);
        // Pages the steering shut are passed over too.
        w().ResetEditors();
        // With page 0 disabled, F7 from page 5 wraps past it and lands on page 1.
        w().Tab->setPageEnabled(0, false);
        w().Tab->setCurrentPage(5);
        key(Qt::Key_F7);
        QCOMPARE(w().Tab->currentPage(), 1);
    }

    void shiftShowsTheHiddenEntries()
    {
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
        QWidget *target = w().Plaat;
        // Pressing Shift over a list shows the two hidden entries, temp7 and WaarTeVinden.
        QTest::keyPress(target, Qt::Key_Shift, Qt::ShiftModifier);
        QVERIFY(w().temp7->isVisible() && w().WaarTeVinden->isVisible());
        // F6 with Shift held changes the page and keeps them shown.
        w().Tab->setCurrentPage(2);
        // (One event each: QTest would let go of Shift after the key.)
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            // Each event carries the Shift modifier itself; from page 2, F6 goes to page 1.
            QKeyEvent f6(type, Qt::Key_F6, Qt::ShiftModifier);
            QApplication::sendEvent(w().Soorten, &f6);
        }
        QCOMPARE(w().Tab->currentPage(), 1);
        QVERIFY(w().WaarTeVinden->isVisible());
        // Releasing Shift over another widget hides both entries again, so it is the key that
        // counts and not the widget that received it.
        QTest::keyRelease(w().Titels, Qt::Key_Shift, Qt::NoModifier);
        QVERIFY(!w().temp7->isVisible() && !w().WaarTeVinden->isVisible());
        // Shift with Ctrl shows them; Ctrl alone does not.
        w().Special_Menu(1 | 2);
        QVERIFY(w().WaarTeVinden->isVisible());
        w().Special_Menu(2);
        QVERIFY(!w().WaarTeVinden->isVisible());
        // Moving the mouse over the page tabs with Shift held.
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), w().Tab->tabBar()->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                         Qt::NoButton, Qt::ShiftModifier);
        // A mouse move with Shift held over the tab bar also shows the entries.
        QApplication::sendEvent(w().Tab->tabBar(), &move);
        QVERIFY(w().WaarTeVinden->isVisible());
    }

    // The export menu is shown on the songs and carriers pages only, and the print selection entry
    // on the carriers page only.
    void pageSwitching_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("exportMenu");
        QTest::addColumn<bool>("printSelection");
        QTest::newRow("songs") << 0 << true << false;
        QTest::newRow("carriers") << 1 << true << true;
        QTest::newRow("types") << 2 << false << false;
        QTest::newRow("places") << 3 << false << false;
        QTest::newRow("performer tree") << 4 << false << false;
        QTest::newRow("song tree") << 5 << false << false;
    }
    void pageSwitching()
    {
        QFETCH(int, page);
        QFETCH(bool, exportMenu);
        QFETCH(bool, printSelection);
        // The start page always differs from the target, so a real switch takes place: page 3, or
        // page 2 when the target is 3.
        const int from = page == 3 ? 2 : 3;
        w().Tab->setCurrentPage(from);
        w().Toevoegen->setChecked(true);
        w().Tab->setCurrentPage(page);
        QCOMPARE(w().Tab->tag(), QString::number(page));
        QCOMPARE(w().Temp11->menuAction()->isVisible(), exportMenu);
        QCOMPARE(w().Temp10->isVisible(), exportMenu);
        QCOMPARE(w().DrukTab[0]->isVisible(), printSelection);
        // The performer list is shown on the performer tree page only, and the song list on the
        // song tree page only.
        QCOMPARE(!w().ListPerformers->isHidden(), page == 4);
        QCOMPARE(!w().ListLiedjes->isHidden(), page == 5);
        // Switching to another page turns add mode off.
        QVERIFY(!w().Toevoegen->isChecked());
        // Choosing the page that is current changes nothing, not even add mode.
        w().Toevoegen->setChecked(true);
        w().Tab->setCurrentPage(page);
        QVERIFY(w().Toevoegen->isChecked());
    }

    void openingASong()
    {
        w().Tab->setCurrentPage(0);
        // Row 3 of the songs list is selected while a song edit is pending, so the double-click
        // must save before it loads.
        w().Plaat->setRowSelected(3, true);
        LiedPending = true;
        emit w().Plaat->dblClick();
        // The pending song first, then the chosen one without marking it changed.
        QCOMPARE(hookCalls_, (QStringList{"SaveLied", "BrowseLied 0"}));
        // The song's key as stored, not the cells' cut text.
        QCOMPARE(CurZijde, QString("2"));
        // Row 3 holds side 2, number 12, in the sample catalogue.
        QCOMPARE(CurNR, QString("12"));
        QVERIFY(!LiedPending);
        QVERIFY(w().Plaat->isEnabled());
        // Opening a song this way leaves its list enabled, unlike BeginEditLied, while every page
        // but the songs page is shut.
        QCOMPARE(enabledPages(w()), QList<int>{0});
        QVERIFY(!w().L[4]->isHidden());
        QVERIFY(w().Upgrade[0]->isHidden());
    }

    void openingAPlace()
    {
        w().Tab->setCurrentPage(3);
        w().Plaatsen->setRowSelected(1, true);
        emit w().Plaatsen->dblClick();
        // Row 1 of the places list is place 1, "Kast A", described as "Woonkamer"; the name
        // field's tag must read "2".
        QCOMPARE(CurPlaatsNR, 1.0);
        QCOMPARE(w().TXTPlaats->text(), QString("Kast A"));
        QCOMPARE(w().TXTomschrPlaats->text(), QString("Woonkamer"));
        QCOMPARE(ControlTag(w().TXTPlaats), QString("2"));
        // An opened place counts as pending.
        QVERIFY(PlaatsPending);
        QVERIFY(!w().Plaatsen->isEnabled());
        QCOMPARE(enabledPages(w()), QList<int>{3});
        QVERIFY(!w().TXTomschrPlaats->isHidden() && !w().L[13]->isHidden() && !w().L[14]->isHidden());
        // The next place saves this one first; one without a description.
        w().Plaatsen->setEnabled(true);
        w().Plaatsen->setRowSelected(2, true);
        w().Bewerken_Click();
        QCOMPARE(hookCalls_, QStringList{"SavePlaats"});
        // Row 2 has no description, so the field must be emptied and not keep the previous place's
        // text.
        QCOMPARE(w().TXTomschrPlaats->text(), QString());
    }

    // A save that refuses its editor's contents keeps the record the editor
    // holds: the double-click loads nothing else.
    // Consecutive keys in one control are each seen, though their events
    // may share one address.
    void escapeRightAfterAnotherKey()
    {
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        w().Tab->setCurrentPage(0);
        w().BeginEditLied(true);
        w().T1[0]->setFocus();
        w().Toevoegen->setChecked(true);
        // Page Up and then Escape go to the same field; the Escape is still seen and leaves the
        // mode, dropping add mode and the pending song.
        QTest::keyClick(w().T1[0], Qt::Key_PageUp);
        QTest::keyClick(w().T1[0], Qt::Key_Escape);
        QVERIFY(!w().Toevoegen->isChecked());
        QVERIFY(!LiedPending);
    }

    void refusedSaveLoadsNothing()
    {
        // Both save hooks now refuse what their editors hold.
        editingHooks().saveLied = [this] {
            hookCalls_ << "SaveLied";
            return false;
        };
        editingHooks().savePlaats = [this] {
            hookCalls_ << "SavePlaats";
            return false;
        };
        // The current song key is set beforehand, so any load of row 3 would change it from "1" to
        // "12".
        CurZijde = QStringLiteral("1");
        CurNR = QStringLiteral("1");
        w().Tab->setCurrentPage(0);
        w().Plaat->setRowSelected(3, true);
        LiedPending = true;
        emit w().Plaat->dblClick();
        QCOMPARE(hookCalls_, QStringList{"SaveLied"});
        // The refused save stops the load, so the key and the pending flag stay as they were.
        QCOMPARE(CurNR, QStringLiteral("1"));
        QVERIFY(LiedPending);

        LiedPending = false;
        hookCalls_.clear();
        w().Tab->setCurrentPage(3);
        w().Plaatsen->setRowSelected(1, true);
        w().TXTPlaats->setText(QStringLiteral("typed"));
        PlaatsPending = true;
        emit w().Plaatsen->dblClick();
        QCOMPARE(hookCalls_, QStringList{"SavePlaats"});
        // The typed place name survives, so the refused place save loaded nothing over it either.
        QCOMPARE(w().TXTPlaats->text(), QStringLiteral("typed"));
        QVERIFY(PlaatsPending);
    }

    void aTreeListKeepsAPendingEdit()
    {
        w().Tab->setCurrentPage(4);
        // Opening group T and then The Beatles fills the performer list, so that list has a row 0
        // to double-click.
        emit w().TreePerformer->nodeClick(w().TreePerformer->node(GroupKey("T")));
        emit w().TreePerformer->nodeClick(w().TreePerformer->node(NameKey("The Beatles")));
        w().ListPerformers->setRowSelected(0, true);
        // A carrier edit still pending (the editors lock the page they are on).
        CdInfoPending = true;
        emit w().ListPerformers->dblClick();
        // With a carrier edit pending, the double-click keeps the tree page. Once nothing is
        // pending, it moves to the songs page.
        QCOMPARE(w().Tab->currentPage(), 4);
        QVERIFY(CdInfoPending);
        CdInfoPending = false;
        emit w().ListPerformers->dblClick();
        QCOMPARE(w().Tab->currentPage(), 0);
    }

    void popupMenuAndDeleteKey()
    {
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
        // The right button over the four editors' lists; the tree lists have none.
        emit w().ListPerformers->mouseUp(Qt::RightButton, {}, QPoint(5, 5));
        QVERIFY(!w().Menu->isVisible());
        emit w().Soorten->mouseUp(Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!w().Menu->isVisible());
        emit w().Soorten->mouseUp(Qt::RightButton, {}, QPoint(5, 5));
        QVERIFY(w().Menu->isVisible());
        w().Menu->close();

        // Backspace in the songs list is the delete command; Edit on a tree
        // page does nothing.
        editingHooks().wissenClick = [this] { hookCalls_ << "Wissen"; };
        w().Tab->setCurrentPage(0);
        w().Plaat->setFocus();
        QTest::keyClick(w().Plaat, Qt::Key_Backspace);
        w().Tab->setCurrentPage(4);
        w().Bewerken->trigger();
        QCOMPARE(hookCalls_, QStringList{"Wissen"});
    }

    void anErrorInAHandlerIsReported()
    {
        w().Tab->setCurrentPage(3);
        w().Plaatsen->setRowSelected(1, true);
        // With the catalogue closed the handler fails, and its error is reported in a message
        // whose text starts with the handler's name.
        CloseCatalogus();
        emit w().Plaatsen->dblClick();
        QCOMPARE(answers_.messages().size(), 1);
        QVERIFY(answers_.messages().first().text.startsWith("Plaatsen_DblClick"));
        // The message is cleared, because cleanup requires that no message is left.
        answers_.clear();
        // The window goes on.
        w().Tab->setCurrentPage(4);
        // After the error the window still switches pages and keeps its tag in step.
        QCOMPARE(w().Tab->tag(), QString("4"));
    }
};

PLATORIX_TEST_MAIN(TestMainWindowEditModes)
#include "tst_mw_edit_modes.moc"
