// The delete command: songs one by one through the question dialog of the
// component library, carriers, types and places after two confirmations,
// and the refusals of the catalogue's relations.

#include "catalogue/catalogue_state.h"
#include "editing/deletion.h"
#include "main_window/edit_modes.h"
#include "platform/com/registration.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"
#include "tests/editing/support_record_fixture.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>

using mwfix::Carrier;
using mwfix::Song;

// Every test here builds its catalogue afresh, through open() or its own setup, so nothing one
// test deletes is seen by another; cleanup closes the catalogue before the window and the
// catalogue objects are released.
class TestDeletion : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    // Catalogue the window is opened on; songByItsStoredNumber replaces it with its own before
    // opening.
    std::unique_ptr<mwfix::Catalogue> c_;
    // Window opened on c_; it is null until open() or a test's own setup has run.
    std::unique_ptr<FRMKlanto> w_;

    // Dereferences w_ unchecked, so it may only be called once a window has been opened.
    FRMKlanto &w() { return *w_; }

    // Carrier D-1 alone has songs, so only it can be refused for them; D-2 and D-3 differ only in
    // their place in the carriers list.
    static void fill(mwfix::Catalogue &c)
    {
        // The type and place numbers chosen here are what typesAndPlaces relies on: LP (1) is used
        // by D-1, CD (0) by D-2 and D-3, place 0 by all three carriers and place 1 by none.
        c.type(0, "CD").type(1, "LP", "Langspeelplaat").place(0, "?").place(1, "Zolder");
        // The songs are {side, number, title, performer, ...}; ordered by side and then number
        // they read Een, Twee, Drie, the order songsLeft returns and the order the questions come
        // in.
        c.carrier({"D-1", "Drie Liedjes", 1, 0, QVariant(), QVariant(), false, false,
                   {{1, 1, "Een", "Anna", QVariant()}, {1, 2, "Twee", "Bert", QVariant()},
                    {2, 1, "Drie", "Cees", QVariant()}}});
        c.carrier(recfix::carrier("D-2", "Leeg", 0, 0, QVariant(), QVariant()));
        c.carrier(recfix::carrier("D-3", "Zonder", 0, 0, QVariant(), QVariant()));
    }

    void open()
    {
        // A new catalogue each time, so a carrier or song deleted by an earlier data row is back.
        c_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Deletion"));
        fill(*c_);
        w_ = recfix::open(*c_);
        // Unsorted, the carriers list keeps the order in which it was filled, D-1, D-2, D-3, which
        // carriers() compares against and selects by.
        w().Titels->setSorted(false);
        // Drops any answers or messages left over from opening, so each test counts only what the
        // delete command produced.
        answers_.clear();
    }

    // Page 0 holds the songs list, 1 the carriers, 2 the types and 3 the places; treePages uses 4
    // and 5.
    void onPage(int page) { w().Tab->setCurrentPage(page); }

    // Reads D-1's song titles straight from the database, so it reports what was really deleted,
    // whatever the list shows.
    QStringList songsLeft()
    {
        QStringList s;
        dao::Recordset r = OpenCatalogusDB().openRecordset(
            "SELECT \"Lied\" FROM \"Klanto\" WHERE \"SerieNR\" = 'D-1' ORDER BY \"Zijde\", \"NR\"");
        for (; !r.eof(); r.moveNext())
            s << r.value(0).toString();
        return s;
    }

    void selectAllSongs()
    {
        // Sets the global current carrier as well as filling the songs list, and then selects all
        // three of D-1's rows.
        CurSerieNR = "D-1";
        w().VulPlaatLijst("D-1");
        onPage(0);
        for (int r = 0; r < w().Plaat->rowCount(); ++r)
            w().Plaat->setRowSelected(r, true);
    }

private slots:
    void initTestCase() { recfix::initTestCase(); }

    // open() clears the answers again after the window is built; this clear covers tests that set
    // up their own catalogue.
    void init() { answers_.clear(); }

    void cleanup()
    {
        // Any language text looked up and not found fails the test here, before the catalogue is
        // closed.
        const QString missed = mwfix::takeMissedTexts();
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        CloseCatalogus();
        w_.reset();
        c_.reset();
    }

    // The presses are button indexes in the order the questions come. Trace of "no, yes, stop": 1
    // keeps Een, 0 deletes Twee, 3 stops at Drie, which leaves Een and Drie after three questions;
    // "yes to all" deletes all three after one question; "stop at once" deletes nothing.
    void songs_data()
    {
        QTest::addColumn<QList<int>>("presses");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("no, yes, stop") << QList<int>{1, 0, 3} << 3 << QStringList{"Een", "Drie"};
        QTest::newRow("yes to all") << QList<int>{2} << 1 << QStringList{};
        QTest::newRow("stop at once") << QList<int>{3} << 1 << QStringList{"Een", "Twee", "Drie"};
    }
    // Three selected songs asked about one by one, the second button the
    // default; the list and the trees are rebuilt whatever was answered.
    void songs()
    {
        QFETCH(QList<int>, presses);
        QFETCH(int, questions);
        QFETCH(QStringList, left);
        open();
        selectAllSongs();
        // A song edit is begun first, so the checks below show that the command ends it:
        // LiedPending is false and T1[0] is hidden afterwards.
        w().BeginEditLied(true);
        // The dialog hands out the presses in order and records every question it is asked.
        recfix::QuestionAnswers dialog(presses);
        editing::Wissen_Click(w());
        QCOMPARE(dialog.asked().size(), questions);
        // A question reads title | text | buttons | default button index, and the text names the
        // song as title, performer.
        QCOMPARE(dialog.asked().first(), QString("Lied verwijderen | Verwijderen:Een, Anna | Ja,Nee,Ja, alle,Annuleren | 1"));
        QCOMPARE(songsLeft(), left);
        // The songs list must show the same titles, in the same order, as the table.
        QCOMPARE(recfix::column(w().Plaat, 0), left);
        QVERIFY(!LiedPending);
        QVERIFY(w().T1[0]->isHidden());
        // The song questions go through the dialog, not through the message boxes answers_
        // records, so none must appear there.
        QCOMPARE(answers_.messages().size(), 0);
    }

    // The song of a selected row is the one deleted, also where the list's
    // cell cannot show its number whole; the carrier's row of the carriers
    // list then shows what is left.
    void songByItsStoredNumber_data()
    {
        QTest::addColumn<int>("nr");
        QTest::addColumn<QStringList>("left");
        // Rows are read back ordered by number, so deleting 2345 leaves -5 (Below Zero) and then
        // 12345 (Five Digits).
        QTest::newRow("four digits") << 2345 << QStringList{"Below Zero", "Five Digits"};
        QTest::newRow("five digits, shown as its last four") << 12345 << QStringList{"Below Zero", "Four Digits"};
        QTest::newRow("below zero") << -5 << QStringList{"Four Digits", "Five Digits"};
    }
    void songByItsStoredNumber()
    {
        QFETCH(int, nr);
        QFETCH(QStringList, left);
        c_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Numbers"));
        c_->type(0, "CD").place(0, "?");
        c_->carrier({"N-1", "Numbers", 0, 0, QVariant(), QVariant(), false, true,
                     {{1, 2345, "Four Digits", "P", mwfix::tijd(0, 1, 0)},
                      {1, 12345, "Five Digits", "P", mwfix::tijd(0, 2, 0)},
                      {1, -5, "Below Zero", "P", mwfix::tijd(0, 3, 0)}}});
        w_ = recfix::open(*c_);
        CurSerieNR = "N-1";
        w().VulPlaatLijst("N-1");
        onPage(0);
        const int carrierRow = recfix::rowOf(w().Titels, "N-1", 1);
        // Column 10 of the carrier's row shows its song count right-aligned in four places, "   3"
        // for three songs.
        QCOMPARE(w().Titels->text(carrierRow, 10), QString("   3"));
        for (int r = 0; r < w().Plaat->rowCount(); ++r)
            w().Plaat->setRowSelected(r, w().Plaat->rowItem(r)->data(0, kPlaatNrRole).toInt() == nr);
        // A single press of button 0 answers the only question.
        recfix::QuestionAnswers dialog({0});
        editing::Wissen_Click(w());
        QCOMPARE(dialog.asked().size(), 1);
        QStringList now;
        dao::Recordset r = OpenCatalogusDB().openRecordset(
            "SELECT \"Lied\" FROM \"Klanto\" WHERE \"SerieNR\" = 'N-1' ORDER BY \"NR\"");
        for (; !r.eof(); r.moveNext())
            now << r.value(0).toString();
        QCOMPARE(now, left);
        // The carrier's row is looked up again, as refreshing the list may have moved it; its
        // count drops from three to two.
        QCOMPARE(w().Titels->text(recfix::rowOf(w().Titels, "N-1", 1), 10), QString("   2"));
    }

    // Nothing selected: nothing asked or deleted, the views refreshed.
    void noSongSelected()
    {
        open();
        selectAllSongs();
        // The list is filled but nothing is selected, so the command has no song to ask about.
        w().Plaat->clearSelection();
        recfix::QuestionAnswers dialog({0});
        editing::Wissen_Click(w());
        QCOMPARE(dialog.asked().size(), 0);
        QCOMPARE(songsLeft().size(), 3);
        QCOMPARE(w().Plaat->rowCount(), 3);
    }

    void carriers_data()
    {
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QList<int>>("confirm");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("selected");
        // Each %1 is filled with "title, series" of the selected carrier, as the rows below show.
        const QString first = "Verwijderen:%1", second = "Zeker weten? Definitief verwijderen:%1";
        // D-1 passes both confirmations and is still refused because it has songs, so its row
        // stays and remains selected.
        QTest::newRow("with songs: refused and kept")
            << "D-1" << QList<int>{platform::vbOK, platform::vbOK}
            << QStringList{first.arg("Drie Liedjes, D-1"), second.arg("Drie Liedjes, D-1"),
                           "Verwijderen is mislukt: deze drager heeft nog liedjes."}
            << QStringList{"D-1", "D-2", "D-3"} << "D-1";
        // A cancel at the first question ends the command: one message and nothing removed.
        QTest::newRow("first cancelled") << "D-2" << QList<int>{platform::vbCancel}
                                         << QStringList{first.arg("Leeg, D-2")} << QStringList{"D-1", "D-2", "D-3"}
                                         << "D-2";
        QTest::newRow("second cancelled") << "D-2" << QList<int>{platform::vbOK, platform::vbCancel}
                                          << QStringList{first.arg("Leeg, D-2"), second.arg("Leeg, D-2")}
                                          << QStringList{"D-1", "D-2", "D-3"} << "D-2";
        // After a middle row is removed, the row that followed it becomes the selection; after the
        // last row, the new last row does, as the next data row shows.
        QTest::newRow("middle row: the next takes its place")
            << "D-2" << QList<int>{platform::vbOK, platform::vbOK}
            << QStringList{first.arg("Leeg, D-2"), second.arg("Leeg, D-2")} << QStringList{"D-1", "D-3"} << "D-3";
        QTest::newRow("last row: the new last row")
            << "D-3" << QList<int>{platform::vbOK, platform::vbOK}
            << QStringList{first.arg("Zonder, D-3"), second.arg("Zonder, D-3")} << QStringList{"D-1", "D-2"} << "D-2";
    }
    void carriers()
    {
        QFETCH(QString, serie);
        QFETCH(QList<int>, confirm);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, rows);
        QFETCH(QString, selected);
        open();
        onPage(1);
        // Column 1 of the carriers list holds the series number the row is found by.
        recfix::selectRow(w().Titels, recfix::rowOf(w().Titels, serie, 1));
        // The answers are queued in the order the message boxes are shown; a box beyond the queue
        // is not answered from it.
        for (int a : confirm)
            answers_.answer(a);
        editing::Wissen_Click(w());
        QCOMPARE(answers_.texts(), messages);
        // Only the first confirmation's buttons, icon and title are checked.
        QCOMPARE(answers_.messages().first().style, unsigned(platform::vbOKCancel | platform::vbQuestion));
        QCOMPARE(answers_.messages().first().title, QString("Platorix"));
        QCOMPARE(recfix::column(w().Titels, 1), rows);
        // The table's carrier count must equal the list's row count, so a row is never dropped
        // from the list without its record or kept after it.
        QCOMPARE(recfix::count("SELECT count(*) FROM \"CdInfo\""), rows.size());
        const QList<int> sel = w().Titels->selectedRows();
        // Exactly one row must be selected afterwards, whether or not the carrier was deleted.
        QCOMPARE(sel.size(), 1);
        QCOMPARE(w().Titels->text(sel.first(), 1), selected);
    }

    // Types and places a carrier uses are refused and stay listed; unused
    // ones go from the table, the list and the choices.
    void typesAndPlaces_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("refused");
        QTest::newRow("type in use") << 2 << "LP" << "LP, Langspeelplaat" << true;
        QTest::newRow("type in use, no description") << 2 << "CD" << "CD, " << true;
        QTest::newRow("place in use") << 3 << "?" << "?" << true;
        QTest::newRow("place unused") << 3 << "Zolder" << "Zolder" << false;
    }
    void typesAndPlaces()
    {
        QFETCH(int, page);
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(bool, refused);
        open();
        onPage(page);
        // Page 2 pairs the types list with the first type choice, and page 3 the places list with
        // the place choice.
        platform::ListView *list = page == 2 ? w().Soorten : w().Plaatsen;
        QComboBox *choice = page == 2 ? w().Soort[0] : w().Plaats;
        recfix::selectRow(list, recfix::rowOf(list, name));
        answers_.answer(platform::vbOK);
        answers_.answer(platform::vbOK);
        editing::Wissen_Click(w());
        // A type is shown as "name, description", with the comma even when there is no description
        // ("CD, "); a place is shown by its name alone.
        QStringList expected{"Verwijderen:" + shown, "Zeker weten? Definitief verwijderen:" + shown};
        if (refused)
            expected << "Verwijderen is mislukt: een drager gebruikt dit nog.";
        QCOMPARE(answers_.texts(), expected);
        // The row stays in the list exactly when the deletion was refused; the choice and the
        // table are checked the same way below.
        QCOMPARE(recfix::rowOf(list, name) >= 0, refused);
        QCOMPARE(choice->findText(name) >= 0, refused);
        const QString table = page == 2 ? "Types" : "Plaatsen";
        const QString field = page == 2 ? "TypeText" : "PlaatsText";
        QCOMPARE(recfix::count(QStringLiteral("SELECT count(*) FROM \"%1\" WHERE \"%2\" = ?").arg(table, field), {name}),
                 refused ? 1 : 0);
    }

    // Without the question dialog's class no song may go: the failure is
    // told in the interface language and the songs stay.
    void withoutTheQuestionNothingGoes()
    {
        open();
        // The library is found in the folder the PLATORIX_BIN_DIR environment variable names.
        const QString library = qEnvironmentVariable("PLATORIX_BIN_DIR") + "/libquarn_x_dll.so";
        // The registration entry is run with true before the command and with false after it; both
        // runs must return S_OK, so the library's registration is put back for the tests that
        // follow.
        QCOMPARE(platform::com::runRegistrationEntry(library, true), platform::com::S_OK);
        selectAllSongs();
        editing::Wissen_Click(w());
        QCOMPARE(platform::com::runRegistrationEntry(library, false), platform::com::S_OK);
        // Exactly one message: the failure is reported once and no song question is asked.
        QCOMPARE(answers_.messages().size(), 1);
        // In words the user reads, without the component layer's code.
        QCOMPARE(answers_.texts().first(), GetTaalTekst({332, 2173}));
        QCOMPARE(songsLeft().size(), 3);
        QCOMPARE(w().Plaat->rowCount(), 3);
    }

    // The menu entry, the popup entry and Backspace in the songs list all
    // run the command.
    void theCommandsReachIt()
    {
        open();
        // Zolder is used by no carrier, so neither command is refused before its questions, and a
        // cancel keeps it for the second command.
        onPage(3);
        recfix::selectRow(w().Plaatsen, recfix::rowOf(w().Plaatsen, "Zolder"));
        // OK then Cancel: the menu entry shows both questions and deletes nothing.
        answers_.answer(platform::vbOK);
        answers_.answer(platform::vbCancel);
        w().Wissen->trigger();
        // The place is selected again before the popup entry; one Cancel ends it at the first
        // question, which brings the total to three messages.
        recfix::selectRow(w().Plaatsen, recfix::rowOf(w().Plaatsen, "Zolder"));
        answers_.answer(platform::vbCancel);
        w().WisZwevend->trigger();
        QCOMPARE(answers_.messages().size(), 3);

        selectAllSongs();
        w().Plaat->clearSelection();
        // Only row 1, Twee, is selected, so Backspace must delete that song and no other.
        w().Plaat->setRowSelected(1, true);
        recfix::QuestionAnswers dialog({0});
        // The window is shown so that the key click reaches the songs list.
        w().show();
        QTest::keyClick(w().Plaat, Qt::Key_Backspace);
        QCOMPARE(dialog.asked().size(), 1);
        QCOMPARE(songsLeft(), (QStringList{"Een", "Drie"}));
    }

    // On the tree pages nothing is asked or changed.
    void treePages()
    {
        open();
        onPage(4);
        editing::Wissen_Click(w());
        onPage(5);
        editing::Wissen_Click(w());
        QCOMPARE(answers_.messages().size(), 0);
        // All three carriers remain after both tree pages.
        QCOMPARE(recfix::count("SELECT count(*) FROM \"CdInfo\""), 3);
    }
};

PLATORIX_TEST_MAIN(TestDeletion)
#include "tst_deletion.moc"
