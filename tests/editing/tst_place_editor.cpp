// The place editor and the carrier's place choice: saving, names in use,
// numbering, cutting to the field sizes, and adding a typed place once per
// leave of the choice.

#include "catalogue/catalogue_state.h"
#include "editing/add_mode.h"
#include "editing/carrier_editor.h"
#include "editing/place_editor.h"
#include "editing/type_editor.h"
#include "main_window/edit_modes.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"
#include "tests/editing/support_record_fixture.h"
#include "tests/support/test_support.h"

#include "platform/db/dao.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>

namespace {
// Texts of the combo box's entries in their order, which is also the order the choice offers.
QStringList entries(const QComboBox *box)
{
    QStringList e;
    for (int i = 0; i < box->count(); ++i)
        e << box->itemText(i);
    return e;
}
} // namespace

class TestPlaceEditor : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    std::unique_ptr<mwfix::Catalogue> c_;
    std::unique_ptr<FRMKlanto> w_;

    FRMKlanto &w() { return *w_; }

    // The fill function shapes each test's catalogue; the window is then left on page 3, the
    // places page.
    void openOn(const std::function<void(mwfix::Catalogue &)> &fill)
    {
        c_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Places"));
        fill(*c_);
        w_ = recfix::open(*c_);
        w().Tab->setCurrentPage(3);
        answers_.clear();
    }

    // Place numbers 0, 1 and 5 leave a gap, so a new place gets 6, one above the highest, and not
    // 4; carrier A-1 uses place 5, Zolder.
    static void threePlaces(mwfix::Catalogue &c)
    {
        c.type(0, "CD").place(0, "?").place(1, "Kast A", "Woonkamer").place(5, "Zolder");
        c.carrier(recfix::carrier("A-1", "Eerste", 0, 5, QVariant(), QVariant()));
    }

    // Selects the named row and double-clicks it, which opens that place in the editor.
    void load(const QString &name)
    {
        recfix::selectRow(w().Plaatsen, recfix::rowOf(w().Plaatsen, name));
        w().Plaatsen_DblClick();
    }

    // One field of the place with the given number, read straight from the table.
    QVariant placeField(const QString &field, int nr)
    {
        return recfix::value(QStringLiteral("SELECT \"%1\" FROM \"Plaatsen\" WHERE \"PlaatsNR\" = ?").arg(field), {nr});
    }

    // Every stored place, each value quoted or NULL.
    static QStringList placeRows()
    {
        return recfix::rows("SELECT \"PlaatsNR\", \"PlaatsText\", \"PlaatsOmschrijving\" FROM \"Plaatsen\" ORDER BY \"PlaatsNR\"");
    }

private slots:
    void initTestCase() { recfix::initTestCase(); }

    void init() { answers_.clear(); }

    void cleanup()
    {
        const QString missed = mwfix::takeMissedTexts();
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        CloseCatalogus();
        w_.reset();
        c_.reset();
    }

    void rename_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QString>("storedDescription");
        QTest::newRow("own name, new description") << "Zolder" << "Boven" << true << "Zolder" << "Boven";
        // Only the case changes: the place's own row is left out of the name test, so ZOLDER is
        // stored.
        QTest::newRow("case only") << "ZOLDER" << "" << true << "ZOLDER" << "";
        // "kast a" is Kast A's name without regard to case, so the save is refused and Zolder
        // stays.
        QTest::newRow("another place's name in another case") << "kast a" << "" << false << "Zolder" << "";
        // 17 characters are cut to 15 ("Zoldertrapkaste") and 60 to 50.
        QTest::newRow("cut to 15 and 50") << "Zoldertrapkasten!" << QString(60, 'd') << true << "Zoldertrapkaste"
                                          << QString(50, 'd');
        // Counted in characters: an emoji is one, and never cut in half.
        const QString guitar = QString::fromUtf8("\xF0\x9F\x8E\xB8");
        // "Kast " and ten emoji are 15 characters but 25 UTF-16 units, so a cut that counted units
        // would shorten the name or split an emoji.
        QTest::newRow("15 with emoji") << "Kast " + guitar.repeated(10) << guitar.repeated(50) << true
                                       << "Kast " + guitar.repeated(10) << guitar.repeated(50);
        QTest::newRow("16 with emoji, cut") << "Kast " + guitar.repeated(11) << "" << true
                                            << "Kast " + guitar.repeated(10) << "";
    }
    // Saving an opened place: its own row is left out of the name test; the
    // list and the choice follow the stored name.
    void rename()
    {
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(bool, stored);
        QFETCH(QString, storedName);
        QFETCH(QString, storedDescription);
        openOn(threePlaces);
        load("Zolder");
        // Opening Zolder makes place 5 current; CurPlaatsNR is held as a double.
        QCOMPARE(CurPlaatsNR, 5.0);
        w().TXTPlaats->setText(name);
        w().TXTomschrPlaats->setText(description);
        QCOMPARE(editing::SavePlaats(w()), stored);
        QCOMPARE(placeField("PlaatsText", 5).toString(), storedName);
        QVERIFY(!PlaatsPending);
        QVERIFY(w().Plaatsen->isEnabled());
        // On refusal the list and the choice keep the three places as they were.
        if (!stored) {
            QCOMPARE(answers_.texts(), QStringList{"Deze naam bestaat al."});
            QCOMPARE(entries(w().Plaats), (QStringList{"?", "Kast A", "Zolder"}));
            return;
        }
        QCOMPARE(placeField("PlaatsOmschrijving", 5).toString(), storedDescription);
        QCOMPARE(answers_.messages().size(), 0);
        QCOMPARE(w().Plaatsen->rowCount(), 3);
        const int row = recfix::rowOf(w().Plaatsen, storedName);
        QVERIFY(row >= 0);
        QCOMPARE(w().Plaatsen->text(row, 1), storedDescription);
        // The choice holds the stored name once and still has three entries, so the name was
        // replaced, not added.
        QCOMPARE(entries(w().Plaats).count(storedName), 1);
        QCOMPARE(entries(w().Plaats).size(), 3);
        if (storedName != "Zolder")
            QVERIFY(!entries(w().Plaats).contains("Zolder"));
    }

    void numbering_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::addColumn<int>("number");
        // The highest number is 5, so Kelder gets 6; in an empty table the first place gets 1.
        QTest::newRow("places 0, 1 and 5") << false << 6;
        QTest::newRow("no places") << true << 1;
    }
    // In add mode every place counts in the name test, also the one opened
    // last; a new place is numbered one above the highest.
    void numbering()
    {
        QFETCH(bool, empty);
        QFETCH(int, number);
        openOn(threePlaces);
        if (empty) {
            // Carrier A-1 uses place 5, so the carriers are removed before the places.
            OpenCatalogusDB().execute("DELETE FROM \"CdInfo\"");
            OpenCatalogusDB().execute("DELETE FROM \"Plaatsen\"");
            // The list is refilled, since the rows were deleted directly in the database.
            w().VulPlaatsen();
        } else {
            load("Zolder");
            // Zolder's pending edit is dropped, so the save below is judged in add mode, where the
            // place opened last also counts.
            PlaatsPending = false;
            w().Toevoegen->setChecked(true);
            w().TXTPlaats->setText("zolder");
            QVERIFY(!editing::SavePlaats(w()));
            QCOMPARE(answers_.texts(), QStringList{"Deze naam bestaat al."});
            // A refused save in add mode leaves add mode, so it is switched on again before
            // Kelder.
            QVERIFY(!w().Toevoegen->isChecked());
            answers_.clear();
        }
        w().Toevoegen->setChecked(true);
        w().TXTPlaats->setText("Kelder");
        w().TXTomschrPlaats->setText(QString());
        QVERIFY(editing::SavePlaats(w()));
        QCOMPARE(recfix::value("SELECT \"PlaatsNR\" FROM \"Plaatsen\" WHERE \"PlaatsText\" = 'Kelder'").toInt(), number);
        QCOMPARE(entries(w().Plaats).last(), QString("Kelder"));
        QVERIFY(!w().Toevoegen->isChecked());
        QCOMPARE(answers_.messages().size(), 0);
    }

    // A place or type stored with outer blanks (the place editor stores a
    // name as typed) is the name the boxes show without them: a carrier of
    // it is saved, and the name typed as shown is known.
    void namesWithOuterBlanks()
    {
        openOn([](mwfix::Catalogue &c) {
            // The type and the place are stored with blanks around their names; carrier A-1 uses
            // both.
            c.type(0, "CD").type(3, " LP ").place(0, "?").place(5, " Zolder ");
            c.carrier(recfix::carrier("A-1", "Eerste", 3, 5, QVariant(), QVariant()));
            c.carrier(recfix::carrier("A-2", "Tweede", 0, 0, QVariant(), QVariant()));
        });
        const QString carriers = "SELECT \"SerieNR\", \"Titel\", \"TypeNR\", \"PlaatsNR\" FROM \"CdInfo\" ORDER BY 1";
        w().Tab->setCurrentPage(1);
        recfix::selectRow(w().Titels, recfix::rowOf(w().Titels, "Eerste"));
        editing::Titels_DblClick(w());
        // The choice shows the place without its outer blanks.
        QCOMPARE(w().Plaats->currentText(), QString("Zolder"));
        w().Titel->setText("Eerste!");
        QVERIFY(editing::SaveCdInfo(w()));
        QCOMPARE(answers_.texts(), QStringList{});
        // Rows come back as quoted values joined by "|"; A-1 keeps type 3 and place 5 after its
        // title is saved.
        QCOMPARE(recfix::rows(carriers), (QStringList{"'A-1'|'Eerste!'|'3'|'5'", "'A-2'|'Tweede'|'0'|'0'"}));

        // Another carrier given them by their names as shown.
        recfix::selectRow(w().Titels, recfix::rowOf(w().Titels, "Tweede"));
        editing::Titels_DblClick(w());
        // Typed in another case and without the blanks, the names are still known, so leaving the
        // choices asks nothing.
        w().Plaats->setCurrentText("zolder");
        editing::Plaats_LostFocus(w());
        w().Soort[0]->setCurrentText("lp");
        editing::Soort_LostFocus(w(), 0);
        QCOMPARE(answers_.texts(), QStringList{});
        QVERIFY(editing::SaveCdInfo(w()));
        QCOMPARE(answers_.texts(), QStringList{});
        QCOMPARE(recfix::rows(carriers), (QStringList{"'A-1'|'Eerste!'|'3'|'5'", "'A-2'|'Tweede'|'3'|'5'"}));
        // The stored names keep their blanks; only the shown names drop them.
        QCOMPARE(recfix::rows("SELECT \"PlaatsText\" FROM \"Plaatsen\" ORDER BY \"PlaatsNR\""),
                 (QStringList{"'?'", "' Zolder '"}));
        QCOMPARE(recfix::rows("SELECT \"TypeText\" FROM \"Types\" ORDER BY \"TypeNR\""),
                 (QStringList{"'CD'", "' LP '"}));
    }

    // Two places of one shown name (stored so before names lost their
    // outer blanks, or brought in from another catalogue): the one with
    // the blanks keeps its name when only its description is edited, and
    // is renamed to anything but the other's name.
    void sharedShownNameKeptOnEdit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("stored");
        // Typed exactly as stored, " Zolder " may stay although Zolder shows the same name.
        QTest::newRow("description only") << " Zolder " << "Boven" << true;
        QTest::newRow("renamed elsewhere") << "Vliering" << "met blanks" << true;
        // "zolder" is Zolder's name without regard to case, so the rename is refused and the rows
        // stay as before.
        QTest::newRow("renamed to the other") << "zolder" << "met blanks" << false;
    }
    void sharedShownNameKeptOnEdit()
    {
        QFETCH(QString, typed);
        QFETCH(QString, description);
        QFETCH(bool, stored);
        openOn([](mwfix::Catalogue &c) {
            threePlaces(c);
            // Place 9 shows as Zolder, the same as place 5.
            c.place(9, " Zolder ", "met blanks");
        });
        const QStringList before = placeRows();
        load(" Zolder ");
        QCOMPARE(w().TXTPlaats->text(), QString(" Zolder "));
        w().TXTPlaats->setText(typed);
        w().TXTomschrPlaats->setText(description);
        QCOMPARE(editing::SavePlaats(w()), stored);
        QCOMPARE(answers_.texts(), stored ? QStringList{} : QStringList{"Deze naam bestaat al."});
        QStringList expected = before;
        // Only place 9's row changes, to the typed name and description.
        if (stored)
            expected.replace(expected.indexOf("'9'|' Zolder '|'met blanks'"),
                             QStringLiteral("'9'|'%1'|'%2'").arg(typed, description));
        QCOMPARE(placeRows(), expected);
    }

    // The rows give an existing name, a typed name and whether the typed one counts as in use.
    void nameInUseAsTheIndexJudges_data() { mwfix::namesInUseData(); }
    // A new place's name is in use where the catalogue's unique index would
    // refuse it or the name shown is another place's: told as a name in use,
    // never as a failed write, and any other name is stored.
    void nameInUseAsTheIndexJudges()
    {
        QFETCH(QString, existing);
        QFETCH(QString, typed);
        QFETCH(bool, inUse);
        openOn([&](mwfix::Catalogue &c) {
            threePlaces(c);
            // Place 7 is added to the three, so the table holds four places before the save and
            // five after a stored one.
            c.place(7, existing);
        });
        w().Toevoegen->setChecked(true);
        w().TXTPlaats->setText(typed);
        QCOMPARE(editing::SavePlaats(w()), !inUse);
        QCOMPARE(answers_.texts(), inUse ? QStringList{"Deze naam bestaat al."} : QStringList{});
        QCOMPARE(recfix::count("SELECT count(*) FROM \"Plaatsen\""), inUse ? 4 : 5);
    }

    // A place opened and left as it was shown is stored as it was, whichever
    // save writes it: a description without a value keeps none.
    void openedAndLeftStaysAsStored_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("save") << "save";
        QTest::newRow("double-click elsewhere") << "double-click elsewhere";
        QTest::newRow("add mode") << "add mode";
    }
    void openedAndLeftStaysAsStored()
    {
        QFETCH(QString, way);
        openOn(threePlaces);
        const QStringList before = placeRows();
        // Place 0 has no description value; the loop checks that a save writes no empty text in
        // its place.
        QVERIFY(before.contains("'0'|'?'|NULL"));
        const QStringList names{"?", "Kast A", "Zolder"};
        // Each place is opened and left by the chosen way, and the table must match its first
        // state after each.
        for (int i = 0; i < names.size(); ++i) {
            load(names.at(i));
            QVERIFY(PlaatsPending);
            w().TXTomschrPlaats->setFocus();
            if (way == "save") {
                QVERIFY(editing::SavePlaats(w()));
            } else if (way == "double-click elsewhere") {
                // The next name in the list, with the last one wrapping round to the first.
                load(names.at((i + 1) % names.size()));
            } else {
                // Add mode is switched on and off again without anything typed.
                Toevoegen_Click(w());
                QVERIFY(w().Toevoegen->isChecked());
                Toevoegen_Click(w());
                QVERIFY(!w().Toevoegen->isChecked());
            }
            QCOMPARE(placeRows(), before);
            // The editors are reset so that the next place opens on its own.
            w().ResetEditors();
        }
        QCOMPARE(answers_.texts(), QStringList{});
    }

    // A new place takes what the user sees: the name box keeps its text;
    // a description box left hidden (the place opened last put its text
    // there) gives the new place none.
    void newPlaceTakesWhatIsShown_data()
    {
        QTest::addColumn<bool>("escaped");
        QTest::addColumn<QVariant>("description");
        // After Esc the description box is hidden, so the new place is stored without a
        // description although the box still holds the text of Auto.
        QTest::newRow("description hidden") << true << QVariant();
        QTest::newRow("description shown") << false << QVariant("Plek 5");
    }
    void newPlaceTakesWhatIsShown()
    {
        QFETCH(bool, escaped);
        QFETCH(QVariant, description);
        openOn([](mwfix::Catalogue &c) {
            threePlaces(c);
            c.place(7, "Auto", "Plek 5");
        });
        load("Auto");
        // Resetting the editors hides the description box but leaves its text in place.
        if (escaped)
            w().ResetEditors();
        Toevoegen_Click(w());
        QVERIFY(w().Toevoegen->isChecked());
        QVERIFY(!w().TXTPlaats->isHidden());
        QCOMPARE(w().TXTPlaats->text(), QString("Auto"));
        QCOMPARE(w().TXTomschrPlaats->isHidden(), escaped);
        // The box holds "Plek 5" in both cases; only whether it is shown decides what is stored.
        QCOMPARE(w().TXTomschrPlaats->text(), QString("Plek 5"));
        w().TXTPlaats->setText("Autokist");
        QVERIFY(editing::SavePlaats(w()));
        const QVariant stored = recfix::value("SELECT \"PlaatsOmschrijving\" FROM \"Plaatsen\" WHERE \"PlaatsText\" = 'Autokist'");
        QCOMPARE(stored.isNull(), description.isNull());
        QCOMPARE(stored.toString(), description.toString());
        // Auto, the place opened last, keeps its own description.
        QCOMPARE(placeField("PlaatsOmschrijving", 7).toString(), QString("Plek 5"));
        QCOMPARE(answers_.texts(), QStringList{});
    }

    void emptyName()
    {
        openOn(threePlaces);
        load("Zolder");
        w().TXTPlaats->clear();
        QVERIFY(!editing::SavePlaats(w()));
        QCOMPARE(answers_.texts(), QStringList{"Plaatsnaam is leeg."});
        // The refused save keeps the edit pending, so the typing is not lost.
        QVERIFY(PlaatsPending);
    }

    void addFromTheChoice_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("number");
        // An answer of 0 queues nothing: a known name asks nothing and the text is kept as typed.
        QTest::newRow("known in another case") << "ZOLDER" << 0 << "" << "ZOLDER" << -1;
        // No empties the choice and adds nothing, so three places remain.
        QTest::newRow("no empties the box") << "Kelder" << int(platform::vbNo) << "Kelder bestaat niet. Toevoegen?"
                                            << "" << -1;
        // Yes adds the place as number 6, one above the highest (5).
        QTest::newRow("yes") << "Kelder" << int(platform::vbYes) << "Kelder bestaat niet. Toevoegen?" << "Kelder" << 6;
        // The question already shows the name cut to 15 ("Kelderverdiepin" from 16 characters).
        QTest::newRow("yes, cut to 15") << "Kelderverdieping" << int(platform::vbYes)
                                        << "Kelderverdiepin bestaat niet. Toevoegen?" << "Kelderverdiepin" << 6;
        // "Kelder " and eight emoji are 15 characters, so the added "!" is the sixteenth and is
        // the part cut.
        const QString fifteen = "Kelder " + QString::fromUtf8("\xF0\x9F\x8E\xB8").repeated(8);
        QTest::newRow("yes, 15 with emoji") << fifteen << int(platform::vbYes) << fifteen + " bestaat niet. Toevoegen?"
                                            << fifteen << 6;
        QTest::newRow("yes, 16 with emoji, cut") << fifteen + "!" << int(platform::vbYes)
                                                 << fifteen + " bestaat niet. Toevoegen?" << fifteen << 6;
    }
    void addFromTheChoice()
    {
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(QString, after);
        QFETCH(int, number);
        openOn(threePlaces);
        w().Tab->setCurrentPage(1);
        w().Plaats->setCurrentText(typed);
        if (answer)
            answers_.answer(answer);
        editing::Plaats_LostFocus(w());
        QCOMPARE(answers_.texts(), question.isEmpty() ? QStringList{} : QStringList{question});
        QCOMPARE(w().Plaats->currentText(), after);
        // A number above 0 marks a place that was added; otherwise the table must still hold three
        // places.
        if (number > 0) {
            QCOMPARE(recfix::value("SELECT \"PlaatsNR\" FROM \"Plaatsen\" WHERE \"PlaatsText\" = ?", {after}).toInt(),
                     number);
            QVERIFY(recfix::rowOf(w().Plaatsen, after) >= 0);
        } else {
            QCOMPARE(recfix::count("SELECT count(*) FROM \"Plaatsen\""), 3);
        }
    }

    // A real leave of the choice asks once; the focus the question box takes
    // away and gives back asks nothing more.
    void askedOncePerLeave()
    {
        openOn(threePlaces);
        w().show();
        // Focus changes need an active window, so the test waits for one.
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        w().Tab->setCurrentPage(1);
        w().BeginEditCdInfo(false);
        w().Plaats->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(w().Plaats->hasFocus());
        w().Plaats->setCurrentText("Kelder");
        answers_.answer(platform::vbNo);
        // A tab to another box is a real leave: the one question is answered No, which empties the
        // choice.
        w().Prijs->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w().Prijs->hasFocus());
        QCOMPARE(answers_.messages().size(), 1);
        QCOMPARE(w().Plaats->currentText(), QString());
        // A window switch is no leave.
        w().Plaats->setFocus(Qt::OtherFocusReason);
        w().Plaats->setCurrentText("Kelder");
        // A focus loss caused by a window switch is sent directly and must ask nothing.
        QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(w().Plaats, &away);
        QCOMPARE(answers_.messages().size(), 1);
    }

    void nameBoxLength()
    {
        openOn(threePlaces);
        w().show();
        load("Zolder");
        QLineEdit *e = w().TXTPlaats;
        // The name box takes 15 characters: a key at the end of 15 is ignored, while one left by
        // Backspace can be typed.
        e->setText(QString(15, 'n'));
        e->setCursorPosition(15);
        QTest::keyClick(e, Qt::Key_B);
        QCOMPARE(e->text(), QString(15, 'n'));
        QTest::keyClick(e, Qt::Key_Backspace);
        QCOMPARE(e->text(), QString(14, 'n'));
        e->setText(QString(15, 'n'));
        // Three selected characters replaced by one key give 15 - 3 + 1 = 13, within the limit, so
        // the key is taken: "nnb" followed by ten n.
        e->setSelection(2, 3);
        QTest::keyClick(e, Qt::Key_B);
        QCOMPARE(e->text(), "nnb" + QString(10, 'n'));
    }

    // A row whose place another program deleted or renamed after the list was filled,
    // double-clicked while another place is open or after Esc: the
    // double-click tells the place is gone and opens nothing, and what the
    // boxes hold then is no place's: saved, nothing is written.
    void goneRowOpensNothing_data()
    {
        QTest::addColumn<bool>("escaped");
        // Place 7 is renamed in the database in one row and deleted in the others.
        QTest::addColumn<bool>("renamed"); // else deleted
        QTest::newRow("another place open") << false << false;
        QTest::newRow("after Esc") << true << false;
        QTest::newRow("renamed, another place open") << false << true;
    }
    void goneRowOpensNothing()
    {
        QFETCH(bool, escaped);
        QFETCH(bool, renamed);
        openOn([](mwfix::Catalogue &c) {
            threePlaces(c);
            c.place(7, "Kelder", "Onder");
        });
        load("Kast A");
        if (escaped)
            w().EscapeKey();
        // A second connection changes the table behind the window's back; it is closed before the
        // row is double-clicked.
        dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(CatalogusPath);
        other.execute(renamed ? QStringLiteral("UPDATE \"Plaatsen\" SET \"PlaatsText\" = 'Kelder Oud' WHERE \"PlaatsNR\" = 7")
                              : QStringLiteral("DELETE FROM \"Plaatsen\" WHERE \"PlaatsNR\" = 7"));
        other.close();
        const QStringList before = placeRows();
        // The list still has Kelder's row, which no longer matches any stored place.
        load("Kelder");
        const QStringList told = answers_.texts();
        // Recorded before the boxes are filled in, since the test then types into them whether or
        // not they were shown.
        const bool opened = !w().TXTPlaats->isHidden();
        w().TXTPlaats->setText("Kelder Twee");
        w().TXTomschrPlaats->setText("Typed for Kelder");
        // The result is not checked; only that the table stays unchanged counts.
        editing::SavePlaats(w());
        QCOMPARE(placeRows(), before);
        QVERIFY(!opened);
        QCOMPARE(told.size(), 1);
        // The message begins with the row's name and a line break and holds the language text for
        // a missing place.
        QVERIFY2(told.first().startsWith("Kelder\n") && told.first().contains(GetTaalTekst({2540})),
                 qPrintable(told.first()));
    }

    // A place another program changed or deleted since it was opened is not
    // written over unseen.
    void changedByAnotherProgram_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("storedName"); // the place's name afterwards ("" when none)
        QTest::addColumn<QString>("shownName");
        // Changed and Yes writes the user's name over Kast B.
        QTest::newRow("changed, yes: mine") << false << int(platform::vbYes) << true << "Kelder" << "Kelder";
        // No keeps Kast B in the table and puts it in the box, ending the edit.
        QTest::newRow("changed, no: the stored one") << false << int(platform::vbNo) << false << "Kast B" << "Kast B";
        // Cancel writes nothing and leaves the typing in the box, with the edit still pending.
        QTest::newRow("changed, cancel") << false << int(platform::vbCancel) << false << "Kast B" << "Kelder";
        // Deleted and Yes stores the place again under a new number, 6, one above the highest left
        // (5).
        QTest::newRow("deleted, yes: stored again") << true << int(platform::vbYes) << true << "Kelder" << "Kelder";
        // No counts as a finished save but leaves the place deleted.
        QTest::newRow("deleted, no: dropped") << true << int(platform::vbNo) << true << "" << "Kelder";
        QTest::newRow("deleted, cancel") << true << int(platform::vbCancel) << false << "" << "Kelder";
    }
    void changedByAnotherProgram()
    {
        QFETCH(bool, deleted);
        QFETCH(int, answer);
        QFETCH(bool, saved);
        QFETCH(QString, storedName);
        QFETCH(QString, shownName);
        openOn(threePlaces);
        load("Kast A");
        w().TXTPlaats->setText("Kelder");
        dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(CatalogusPath);
        other.execute(deleted ? QStringLiteral("DELETE FROM \"Plaatsen\" WHERE \"PlaatsNR\" = 1")
                              : QStringLiteral("UPDATE \"Plaatsen\" SET \"PlaatsText\" = 'Kast B' WHERE \"PlaatsNR\" = 1"));
        other.close();
        answers_.answer(answer);
        QCOMPARE(editing::SavePlaats(w()), saved);
        QCOMPARE(answers_.messages().size(), 1);
        QCOMPARE(answers_.messages().first().style, unsigned(platform::vbYesNoCancel | platform::vbExclamation));
        QVERIFY(answers_.messages().first().text.contains(GetTaalTekst({deleted ? 2126 : 2125})));
        // Selects the one place other than 0 and 5, whatever its number now is; with none the text
        // is empty.
        const QString now =
            recfix::value("SELECT \"PlaatsText\" FROM \"Plaatsen\" WHERE \"PlaatsNR\" NOT IN (0, 5)").toString();
        QCOMPARE(now, storedName);
        QCOMPARE(w().TXTPlaats->text(), shownName);
        if (deleted && answer == platform::vbYes) {
            // Place 1 is gone, so the place stored again is number 6, becomes current and is added
            // at the end of the choice.
            QCOMPARE(recfix::value("SELECT \"PlaatsNR\" FROM \"Plaatsen\" WHERE \"PlaatsText\" = 'Kelder'").toInt(), 6);
            QCOMPARE(CurPlaatsNR, 6.0);
            QCOMPARE(entries(w().Plaats), (QStringList{"?", "Zolder", "Kelder"}));
        }
        // The edit stays pending only on Cancel, or when No keeps another program's change.
        QCOMPARE(PlaatsPending, answer == platform::vbCancel || (!deleted && answer == platform::vbNo));
    }

    // Another program's change to a field the user left alone stays; the
    // user is asked only where both changed the same field differently.
    void othersChangesKept_data()
    {
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("stored"); // name|description afterwards
        // Only the name was changed by the other program, so its Kast C is kept next to the user's
        // description and nothing is asked.
        QTest::newRow("renamed, description mine") << "\"PlaatsText\" = 'Kast C'" << false << "Kast C|Gang";
        // Both changed the description differently, so the user is asked; Yes stores the user's
        // Gang.
        QTest::newRow("description to another, yes") << "\"PlaatsOmschrijving\" = 'Hal'" << true << "Kast A|Gang";
    }
    void othersChangesKept()
    {
        QFETCH(QString, theirs);
        QFETCH(bool, asked);
        QFETCH(QString, stored);
        openOn(threePlaces);
        load("Kast A");
        w().TXTomschrPlaats->setText("Gang");
        dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(CatalogusPath);
        // theirs is put directly into the SET clause of the update on place 1.
        other.execute("UPDATE \"Plaatsen\" SET " + theirs + " WHERE \"PlaatsNR\" = 1");
        other.close();
        answers_.answer(platform::vbYes);
        QVERIFY(editing::SavePlaats(w()));
        QCOMPARE(answers_.messages().size(), asked ? 1 : 0);
        QCOMPARE(recfix::value("SELECT \"PlaatsText\" || '|' || \"PlaatsOmschrijving\" FROM \"Plaatsen\""
                               " WHERE \"PlaatsNR\" = 1")
                     .toString(),
                 stored);
        QVERIFY(!PlaatsPending);
        // The lists show the place once, by the name it is stored under.
        const QStringList names{"?", "Zolder", stored.section('|', 0, 0)};
        QCOMPARE(recfix::column(w().Plaatsen, 0), names);
        QCOMPARE(entries(w().Plaats), names);
    }
};

PLATORIX_TEST_MAIN(TestPlaceEditor)
#include "tst_place_editor.moc"
