// The type editor and the carrier's type choice: saving, names in use,
// numbering, cutting to the field sizes, stepping, and adding a typed type.

#include "catalogue/catalogue_state.h"
#include "editing/add_mode.h"
#include "editing/carrier_editor.h"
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
#include <QPushButton>

namespace {
QStringList entries(const QComboBox *box)
{
    QStringList e;
    for (int i = 0; i < box->count(); ++i)
        e << box->itemText(i);
    return e;
}
} // namespace

class TestTypeEditor : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    std::unique_ptr<mwfix::Catalogue> c_;
    std::unique_ptr<FRMKlanto> w_;

    FRMKlanto &w() { return *w_; }

    void openOn(const std::function<void(mwfix::Catalogue &)> &fill)
    {
        c_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Types"));
        fill(*c_);
        w_ = recfix::open(*c_);
        w().Tab->setCurrentPage(2);
        answers_.clear();
    }

    static void twoTypes(mwfix::Catalogue &c)
    {
        c.type(0, "CD", "Compact disc").type(5, "LP", "Langspeelplaat").place(0, "?");
        c.carrier(recfix::carrier("A-1", "Eerste", 5, 0, QVariant(), QVariant()));
    }

    void load(const QString &name)
    {
        recfix::selectRow(w().Soorten, recfix::rowOf(w().Soorten, name));
        emit w().Soorten->dblClick();
    }

    // Every stored type, each value quoted or NULL.
    static QStringList typeRows()
    {
        return recfix::rows("SELECT \"TypeNR\", \"TypeText\", \"Omschrijving\" FROM \"Types\" ORDER BY \"TypeNR\"");
    }

    QVariant typeField(const QString &field, int nr)
    {
        return recfix::value(QStringLiteral("SELECT \"%1\" FROM \"Types\" WHERE \"TypeNR\" = ?").arg(field), {nr});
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

    // The double-click shows the type, pending without the update button.
    void loadShowsTheType()
    {
        openOn(twoTypes);
        load("LP");
        QCOMPARE(w().Soort[1]->currentText(), QString("LP"));
        QCOMPARE(w().Omschrijving->text(), QString("Langspeelplaat"));
        QCOMPARE(CurTypeNR, QString("5"));
        QVERIFY(SoortPending);
        QVERIFY(w().Upgrade[2]->isHidden());
        QVERIFY(!w().Soorten->isEnabled());
    }

    void rename_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("storedName");
        QTest::newRow("case only") << "lp" << true << "lp";
        QTest::newRow("another type's name in another case") << "cd" << false << "LP";
        QTest::newRow("new name") << "Vinyl" << true << "Vinyl";
        QTest::newRow("cut to 15 before the name test") << "Langspeelplaten!!" << true << "Langspeelplaten";
        // Counted in characters: an emoji is one, and never cut in half.
        const QString fifteen = "Gitaar " + QString::fromUtf8("\xF0\x9F\x8E\xB8").repeated(8);
        QTest::newRow("15 with emoji") << fifteen << true << fifteen;
        QTest::newRow("16 with emoji, cut") << fifteen + "!" << true << fifteen;
        QTest::newRow("blanks only is a name") << "   " << true << "   ";
    }
    // Renaming: the type's own row does not count in the name test; the
    // list, both boxes and the carriers list follow the stored name.
    void rename()
    {
        QFETCH(QString, name);
        QFETCH(bool, stored);
        QFETCH(QString, storedName);
        openOn(twoTypes);
        load("LP");
        w().Soort[1]->setCurrentText(name);
        QCOMPARE(editing::SaveSoort(w()), stored);
        QCOMPARE(typeField("TypeText", 5).toString(), storedName);
        QVERIFY(!SoortPending);
        QVERIFY(!w().Toevoegen->isChecked());
        if (!stored) {
            QCOMPARE(answers_.texts(), QStringList{"Deze naam bestaat al."});
            QCOMPARE(answers_.messages().first().style, unsigned(platform::vbOKOnly | platform::vbCritical));
            QCOMPARE(entries(w().Soort[0]), (QStringList{"CD", "LP"}));
            return;
        }
        QCOMPARE(answers_.messages().size(), 0);
        QVERIFY(recfix::rowOf(w().Soorten, storedName) >= 0);
        QCOMPARE(recfix::rowOf(w().Soorten, "LP"), storedName == "LP" ? 0 : -1);
        QCOMPARE(w().Soorten->rowCount(), 2);
        QCOMPARE(entries(w().Soort[0]).indexOf(storedName), 1);
        QCOMPARE(entries(w().Soort[1]).indexOf(storedName), 1);
        QCOMPARE(w().Titels->text(recfix::rowOf(w().Titels, "A-1", 1), 2), storedName);
    }

    void numbering_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::addColumn<int>("number");
        QTest::newRow("types 0 and 5") << false << 6;
        QTest::newRow("no types") << true << 1;
    }
    // A new type is numbered one above the highest; in add mode every type
    // counts in the name test, also the one shown last.
    void numbering()
    {
        QFETCH(bool, empty);
        QFETCH(int, number);
        openOn(twoTypes);
        if (empty) {
            OpenCatalogusDB().execute("DELETE FROM \"CdInfo\"");
            OpenCatalogusDB().execute("DELETE FROM \"Types\"");
            w().VulSoorten();
        } else {
            load("LP");
            SoortPending = false;
        }
        w().Toevoegen->setChecked(true);
        w().BeginEditSoort(false);
        w().Soort[1]->setCurrentText("LP");
        const bool refusedLP = !empty;
        QCOMPARE(editing::SaveSoort(w()), !refusedLP);
        if (refusedLP) {
            QCOMPARE(answers_.texts(), QStringList{"Deze naam bestaat al."});
            answers_.clear();
            w().Toevoegen->setChecked(true);
            w().Soort[1]->setCurrentText("Band");
            QVERIFY(editing::SaveSoort(w()));
        }
        const QString name = empty ? "LP" : "Band";
        QCOMPARE(recfix::value("SELECT \"TypeNR\" FROM \"Types\" WHERE \"TypeText\" = ?", {name}).toInt(), number);
        QCOMPARE(entries(w().Soort[0]).last(), name);
        QCOMPARE(entries(w().Soort[1]).last(), name);
        if (!empty)
            QCOMPARE(entries(w().Soort[0]), (QStringList{"CD", "LP", "Band"}));
        QCOMPARE(answers_.messages().size(), 0);
    }

    // Two types of one shown name (stored so before names lost their outer
    // blanks, or brought in from another catalogue): the one with the
    // blanks keeps its name when only its description is edited, and is
    // renamed to anything but the other's name.
    void sharedShownNameKeptOnEdit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("stored");
        QTest::newRow("description only") << " LP " << "Vinyl" << true;
        QTest::newRow("renamed elsewhere") << "EP" << "blanks" << true;
        QTest::newRow("renamed to the other") << "lp" << "blanks" << false;
    }
    void sharedShownNameKeptOnEdit()
    {
        QFETCH(QString, typed);
        QFETCH(QString, description);
        QFETCH(bool, stored);
        openOn([](mwfix::Catalogue &c) {
            twoTypes(c);
            c.type(8, " LP ", "blanks");
        });
        const QStringList before = typeRows();
        load(" LP ");
        QCOMPARE(w().Soort[1]->currentText(), QString(" LP "));
        w().Soort[1]->setCurrentText(typed);
        w().Omschrijving->setText(description);
        QCOMPARE(editing::SaveSoort(w()), stored);
        QCOMPARE(answers_.texts(), stored ? QStringList{} : QStringList{"Deze naam bestaat al."});
        QStringList expected = before;
        if (stored)
            expected.replace(expected.indexOf("'8'|' LP '|'blanks'"),
                             QStringLiteral("'8'|'%1'|'%2'").arg(typed, description));
        QCOMPARE(typeRows(), expected);
    }

    void nameInUseAsTheIndexJudges_data() { mwfix::namesInUseData(); }
    // A new type's name is in use where the catalogue's unique index would
    // refuse it or the name shown is another type's: told as a name in use,
    // never as a failed write, and any other name is stored.
    void nameInUseAsTheIndexJudges()
    {
        QFETCH(QString, existing);
        QFETCH(QString, typed);
        QFETCH(bool, inUse);
        openOn([&](mwfix::Catalogue &c) {
            twoTypes(c);
            c.type(7, existing);
        });
        w().Toevoegen->setChecked(true);
        w().BeginEditSoort(false);
        w().Soort[1]->setCurrentText(typed);
        QCOMPARE(editing::SaveSoort(w()), !inUse);
        QCOMPARE(answers_.texts(), inUse ? QStringList{"Deze naam bestaat al."} : QStringList{});
        QCOMPARE(recfix::count("SELECT count(*) FROM \"Types\""), inUse ? 3 : 4);
    }

    // The description is cut to 50; an empty name is refused and stays pending.
    void descriptionAndEmptyName()
    {
        openOn(twoTypes);
        load("CD");
        w().Omschrijving->setText(QString(60, 'o'));
        QVERIFY(editing::SaveSoort(w()));
        QCOMPARE(typeField("Omschrijving", 0).toString(), QString(50, 'o'));

        load("CD");
        w().Soort[1]->setCurrentText(QString());
        QVERIFY(!editing::SaveSoort(w()));
        QCOMPARE(answers_.texts(), QStringList{"Soort leeg?"});
        QVERIFY(SoortPending);
    }

    // A type number that names no type, or no number at all, saves nothing
    // and reports nothing.
    void curTypeNrNamingNothing_data()
    {
        QTest::addColumn<QString>("cur");
        QTest::newRow("question mark") << "?";
        QTest::newRow("empty") << "";
        QTest::newRow("gone") << "77";
    }
    void curTypeNrNamingNothing()
    {
        QFETCH(QString, cur);
        openOn(twoTypes);
        load("CD");
        CurTypeNR = cur;
        w().Soort[1]->setCurrentText("Ander");
        QVERIFY(editing::SaveSoort(w()));
        QCOMPARE(answers_.messages().size(), 0);
        QCOMPARE(recfix::count("SELECT count(*) FROM \"Types\" WHERE \"TypeText\" = 'Ander'"), 0);
        editing::BrowseSoort(w(), 1);
    }

    void stepping_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("to");
        QTest::newRow("next") << "CD" << 1 << "DVD";
        QTest::newRow("last stays") << "MC" << 1 << "MC";
        QTest::newRow("first stays") << "CD" << -1 << "CD";
        QTest::newRow("two back") << "MC" << -2 << "DVD";
    }
    void stepping()
    {
        QFETCH(QString, from);
        QFETCH(int, n);
        QFETCH(QString, to);
        openOn([](mwfix::Catalogue &c) {
            c.type(3, "MC").type(0, "CD", "Compact disc").type(1, "DVD", " Video ").type(2, "LP").place(0, "?");
        });
        load(from);
        editing::BrowseSoort(w(), n);
        QCOMPARE(w().Soort[1]->currentText(), to);
        QCOMPARE(recfix::value("SELECT \"TypeText\" FROM \"Types\" WHERE \"TypeNR\" = ?", {CurTypeNR.toInt()}).toString(),
                 to);
        if (to == "DVD")
            QCOMPARE(w().Omschrijving->text(), QString("Video"));
        QVERIFY(!SoortPending);
    }

    // PageUp in the description saves, steps and leaves the edit mode.
    void pageUpInTheDescription()
    {
        openOn(twoTypes);
        w().show();
        load("CD");
        w().Omschrijving->setText("Schijf");
        QTest::keyClick(w().Omschrijving, Qt::Key_PageUp);
        QCOMPARE(typeField("Omschrijving", 0).toString(), QString("Schijf"));
        QCOMPARE(CurTypeNR, QString("5"));
        QVERIFY(w().Soort[1]->isHidden());
        QVERIFY(!SoortPending);
    }

    // A type opened and left as it was shown is stored as it was, whichever
    // save writes it: a description without a value keeps none, one with
    // blanks around it keeps them.
    void openedAndLeftStaysAsStored_data()
    {
        QTest::addColumn<QString>("way");
        for (const char *way : {"PageUp", "PageDown", "double-click elsewhere", "add mode", "save"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }
    void openedAndLeftStaysAsStored()
    {
        QFETCH(QString, way);
        openOn([](mwfix::Catalogue &c) {
            c.type(3, "MC").type(0, "CD", "Compact disc").type(1, "DVD", " Video ").type(2, "LP").place(0, "?");
            c.carrier(recfix::carrier("A-1", "Eerste", 2, 0));
        });
        w().show();
        const QStringList before = typeRows();
        QVERIFY(before.contains("'3'|'MC'|NULL"));
        const QStringList names{"CD", "DVD", "LP", "MC"};
        for (int i = 0; i < names.size(); ++i) {
            load(names.at(i));
            QVERIFY(SoortPending);
            w().Omschrijving->setFocus();
            if (way == "PageUp" || way == "PageDown") {
                QTest::keyClick(w().Omschrijving, way == "PageUp" ? Qt::Key_PageUp : Qt::Key_PageDown);
            } else if (way == "double-click elsewhere") {
                load(names.at((i + 1) % names.size()));
            } else if (way == "add mode") {
                Toevoegen_Click(w());
                QVERIFY(w().Toevoegen->isChecked());
                Toevoegen_Click(w());
                QVERIFY(!w().Toevoegen->isChecked());
            } else {
                QVERIFY(editing::SaveSoort(w()));
            }
            QVERIFY2(typeRows() == before, qPrintable(names.at(i) + ": " + typeRows().join(" ; ")));
            w().ResetEditors();
        }
        QCOMPARE(answers_.texts(), QStringList{});
    }

    // A new type takes what the user sees: the add mode shows both boxes,
    // and the description the type opened last left there is stored as shown.
    void newTypeTakesWhatIsShown()
    {
        openOn(twoTypes);
        load("LP");
        w().ResetEditors();
        Toevoegen_Click(w());
        QVERIFY(w().Toevoegen->isChecked());
        QVERIFY(!w().Omschrijving->isHidden());
        QCOMPARE(w().Omschrijving->text(), QString("Langspeelplaat"));
        w().Soort[1]->setCurrentText("Single");
        QVERIFY(editing::SaveSoort(w()));
        QCOMPARE(recfix::value("SELECT \"Omschrijving\" FROM \"Types\" WHERE \"TypeText\" = 'Single'").toString(),
                 QString("Langspeelplaat"));
        QCOMPARE(typeField("Omschrijving", 5).toString(), QString("Langspeelplaat"));
        QCOMPARE(answers_.texts(), QStringList{});
    }

    void addFromTheCarrierBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("number");
        QTest::newRow("known in another case") << "cd" << 0 << "" << "cd" << -1;
        QTest::newRow("no") << "Band" << int(platform::vbNo) << "Soort bestaat niet. Toevoegen?" << "" << -1;
        QTest::newRow("yes") << "Band" << int(platform::vbYes) << "Soort bestaat niet. Toevoegen?" << "Band" << 6;
        QTest::newRow("yes, cut to 15") << "Bandrecorderspoel" << int(platform::vbYes)
                                        << "Soort bestaat niet. Toevoegen?" << "Bandrecorderspo" << 6;
        const QString fifteen = "Band " + QString::fromUtf8("\xF0\x9F\x8E\xB8").repeated(10);
        QTest::newRow("yes, 15 with emoji") << fifteen << int(platform::vbYes) << "Soort bestaat niet. Toevoegen?"
                                            << fifteen << 6;
        QTest::newRow("yes, 16 with emoji, cut") << fifteen + "!" << int(platform::vbYes)
                                                 << "Soort bestaat niet. Toevoegen?" << fifteen << 6;
    }
    // Leaving the carrier's type box with a name no type has.
    void addFromTheCarrierBox()
    {
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(QString, after);
        QFETCH(int, number);
        openOn(twoTypes);
        w().Tab->setCurrentPage(1);
        w().Soort[0]->setCurrentText(typed);
        if (answer)
            answers_.answer(answer);
        editing::Soort_LostFocus(w(), 0);
        QCOMPARE(answers_.texts(), question.isEmpty() ? QStringList{} : QStringList{question});
        if (!question.isEmpty())
            QCOMPARE(answers_.messages().first().style, unsigned(platform::vbYesNo));
        QCOMPARE(w().Soort[0]->currentText(), after);
        if (number > 0) {
            QCOMPARE(recfix::value("SELECT \"TypeNR\" FROM \"Types\" WHERE \"TypeText\" = ?", {after}).toInt(), number);
            QVERIFY(recfix::rowOf(w().Soorten, after) >= 0);
            QVERIFY(entries(w().Soort[1]).contains(after));
        } else {
            QCOMPARE(recfix::count("SELECT count(*) FROM \"Types\""), 2);
        }
    }

    // A type added from the carrier's box to a table without types is
    // numbered 1; nothing fails on the empty table.
    void addFromTheCarrierBoxToNoTypes()
    {
        openOn([](mwfix::Catalogue &c) { c.type(4, "CD").place(0, "?"); });
        OpenCatalogusDB().execute("DELETE FROM \"Types\"");
        w().VulSoorten();
        w().Tab->setCurrentPage(1);
        w().Soort[0]->setCurrentText("Band");
        answers_.answer(platform::vbYes);
        editing::Soort_LostFocus(w(), 0);
        QCOMPARE(answers_.texts(), QStringList{"Soort bestaat niet. Toevoegen?"});
        QCOMPARE(recfix::value("SELECT \"TypeNR\" FROM \"Types\" WHERE \"TypeText\" = 'Band'").toInt(), 1);
        QCOMPARE(entries(w().Soort[0]), QStringList{"Band"});
        QCOMPARE(w().Soort[0]->currentText(), QString("Band"));
    }

    // In add mode every type counts in the name test, the type numbered 0
    // as much as any other.
    void addModeNameOfTypeZero()
    {
        openOn(twoTypes);
        CurTypeNR.clear();
        w().Toevoegen->setChecked(true);
        w().BeginEditSoort(false);
        w().Soort[1]->setCurrentText("cd");
        QVERIFY(!editing::SaveSoort(w()));
        QCOMPARE(answers_.texts(), QStringList{"Deze naam bestaat al."});
        QCOMPARE(recfix::count("SELECT count(*) FROM \"Types\""), 2);
    }

    // A name changed only in letter case is stored as typed: leaving the box
    // does not put the old spelling back.
    void caseOnlyRenameTyped()
    {
        openOn(twoTypes);
        w().show();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        load("LP");
        w().Soort[1]->setFocus();
        QTRY_VERIFY(w().Soort[1]->hasFocus());
        w().Soort[1]->lineEdit()->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), "lp");
        w().Omschrijving->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w().Omschrijving->hasFocus());
        QCOMPARE(w().Soort[1]->currentText(), QString("lp"));
        QVERIFY(editing::SaveSoort(w()));
        QCOMPARE(typeField("TypeText", 5).toString(), QString("lp"));
        QCOMPARE(entries(w().Soort[0]), (QStringList{"CD", "lp"}));
        QCOMPARE(answers_.messages().size(), 0);
    }

    // A row whose type another program deleted or renamed after the list was filled,
    // double-clicked while another type is open or after Esc: the
    // double-click tells the type is gone and opens nothing, and what the
    // boxes hold then is no type's: saved, nothing is written.
    void goneRowOpensNothing_data()
    {
        QTest::addColumn<bool>("escaped");
        QTest::addColumn<bool>("renamed"); // else deleted
        QTest::newRow("another type open") << false << false;
        QTest::newRow("after Esc") << true << false;
        QTest::newRow("renamed, another type open") << false << true;
    }
    void goneRowOpensNothing()
    {
        QFETCH(bool, escaped);
        QFETCH(bool, renamed);
        openOn([](mwfix::Catalogue &c) {
            twoTypes(c);
            c.type(7, "MC", "Musicassette");
        });
        load("CD");
        if (escaped)
            w().EscapeKey();
        dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(CatalogusPath);
        other.execute(renamed ? QStringLiteral("UPDATE \"Types\" SET \"TypeText\" = 'Tape' WHERE \"TypeNR\" = 7")
                              : QStringLiteral("DELETE FROM \"Types\" WHERE \"TypeNR\" = 7"));
        other.close();
        const QStringList before = typeRows();
        load("MC");
        const QStringList told = answers_.texts();
        const bool opened = !w().Omschrijving->isHidden();
        w().Soort[1]->setCurrentText("Tape");
        w().Omschrijving->setText("Typed for MC");
        editing::SaveSoort(w());
        QCOMPARE(typeRows(), before);
        QVERIFY(!opened);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith("MC\n") && told.first().contains(GetTaalTekst({2540})), qPrintable(told.first()));
    }

    // A type another program changed or deleted since it was loaded is not
    // written over unseen.
    void changedByAnotherProgram_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("storedName");  // the type's name afterwards ("" when none)
        QTest::addColumn<QString>("shownName");
        QTest::newRow("changed, yes: mine") << false << int(platform::vbYes) << true << "Tape" << "Tape";
        QTest::newRow("changed, no: the stored one") << false << int(platform::vbNo) << false << "Cassette"
                                                     << "Cassette";
        QTest::newRow("changed, cancel") << false << int(platform::vbCancel) << false << "Cassette" << "Tape";
        QTest::newRow("deleted, yes: stored again") << true << int(platform::vbYes) << true << "Tape" << "Tape";
        QTest::newRow("deleted, no: dropped") << true << int(platform::vbNo) << true << "" << "";
        QTest::newRow("deleted, cancel") << true << int(platform::vbCancel) << false << "" << "Tape";
    }
    void changedByAnotherProgram()
    {
        QFETCH(bool, deleted);
        QFETCH(int, answer);
        QFETCH(bool, saved);
        QFETCH(QString, storedName);
        QFETCH(QString, shownName);
        openOn([](mwfix::Catalogue &c) {
            twoTypes(c);
            c.type(7, "MC", "Musicassette");
        });
        load("MC");
        w().Soort[1]->setCurrentText("Tape");
        dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(CatalogusPath);
        other.execute(deleted ? QStringLiteral("DELETE FROM \"Types\" WHERE \"TypeNR\" = 7")
                              : QStringLiteral("UPDATE \"Types\" SET \"TypeText\" = 'Cassette' WHERE \"TypeNR\" = 7"));
        other.close();
        answers_.answer(answer);
        QCOMPARE(editing::SaveSoort(w()), saved);
        QCOMPARE(answers_.messages().size(), 1);
        QCOMPARE(answers_.messages().first().style, unsigned(platform::vbYesNoCancel | platform::vbExclamation));
        QVERIFY(answers_.messages().first().text.contains(GetTaalTekst({deleted ? 2126 : 2125})));
        const QString now =
            recfix::value("SELECT \"TypeText\" FROM \"Types\" WHERE \"TypeNR\" NOT IN (0, 5)").toString();
        QCOMPARE(now, storedName);
        QCOMPARE(w().Soort[1]->currentText(), shownName);
        if (deleted && answer == platform::vbYes) {
            // A new number, one above the highest stored; the views show the new name where the old stood.
            QCOMPARE(recfix::value("SELECT \"TypeNR\" FROM \"Types\" WHERE \"TypeText\" = 'Tape'").toInt(), 6);
            QCOMPARE(CurTypeNR, QString("6"));
            QCOMPARE(entries(w().Soort[0]), (QStringList{"CD", "LP", "Tape"}));
            QCOMPARE(recfix::column(w().Soorten, 0), (QStringList{"CD", "LP", "Tape"}));
        }
        QCOMPARE(SoortPending, answer == platform::vbCancel || (!deleted && answer == platform::vbNo));
    }

    // Stored again after another program deleted it, a type keeps the
    // description the user left alone as it was loaded: none stays none.
    void deletedStoredAgainKeepsWhatTheUserLeft()
    {
        openOn([](mwfix::Catalogue &c) {
            twoTypes(c);
            c.type(7, "MC", QVariant());
        });
        load("MC");
        w().Soort[1]->setCurrentText("Tape");
        dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(CatalogusPath);
        other.execute(QStringLiteral("DELETE FROM \"Types\" WHERE \"TypeNR\" = 7"));
        other.close();
        answers_.answer(platform::vbYes);
        QVERIFY(editing::SaveSoort(w()));
        QCOMPARE(answers_.messages().size(), 1);
        QCOMPARE(typeRows().last(), QString("'6'|'Tape'|NULL"));
    }

    // Another program's change to a field the user left alone stays; the
    // user is asked only where both changed the same field differently.
    void othersChangesKept_data()
    {
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("stored"); // name|description afterwards
        QTest::newRow("renamed, description mine") << "\"TypeText\" = 'MK'" << false << "MK|Cassettebandje";
        QTest::newRow("description to mine") << "\"Omschrijving\" = 'Cassettebandje'" << false
                                             << "MC|Cassettebandje";
        QTest::newRow("description to another, yes") << "\"TypeText\" = 'MK', \"Omschrijving\" = 'Band'" << true
                                                      << "MK|Cassettebandje";
    }
    void othersChangesKept()
    {
        QFETCH(QString, theirs);
        QFETCH(bool, asked);
        QFETCH(QString, stored);
        openOn([](mwfix::Catalogue &c) {
            twoTypes(c);
            c.type(7, "MC", "Musicassette");
        });
        load("MC");
        w().Omschrijving->setText("Cassettebandje");
        dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(CatalogusPath);
        other.execute("UPDATE \"Types\" SET " + theirs + " WHERE \"TypeNR\" = 7");
        other.close();
        answers_.answer(platform::vbYes);
        QVERIFY(editing::SaveSoort(w()));
        QCOMPARE(answers_.messages().size(), asked ? 1 : 0);
        QCOMPARE(recfix::value("SELECT \"TypeText\" || '|' || \"Omschrijving\" FROM \"Types\" WHERE \"TypeNR\" = 7")
                     .toString(),
                 stored);
        QVERIFY(!SoortPending);
        // The lists show the type once, by the name it is stored under.
        const QStringList names{"CD", "LP", stored.section('|', 0, 0)};
        QCOMPARE(recfix::column(w().Soorten, 0), names);
        QCOMPARE(entries(w().Soort[0]), names);
    }

    // The type editor's name box: 15 characters less the selection.
    void nameBoxLength()
    {
        openOn(twoTypes);
        w().show();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        load("CD");
        QLineEdit *e = w().Soort[1]->lineEdit();
        w().Soort[1]->setFocus();
        // Keys go where the user's keys go: the widget with the focus.
        QWidget *target = QApplication::focusWidget();
        QVERIFY(target == w().Soort[1] || target == e);
        e->setText(QString(15, 'n'));
        e->setCursorPosition(15);
        QTest::keyClick(target, Qt::Key_A);
        QCOMPARE(e->text(), QString(15, 'n'));
        QTest::keyClick(target, Qt::Key_Backspace);
        QCOMPARE(e->text(), QString(14, 'n'));
        e->setText(QString(15, 'n'));
        e->setSelection(0, 3);
        QTest::keyClick(target, Qt::Key_A);
        QCOMPARE(e->text(), "a" + QString(12, 'n'));
    }
};

PLATORIX_TEST_MAIN(TestTypeEditor)
#include "tst_type_editor.moc"
