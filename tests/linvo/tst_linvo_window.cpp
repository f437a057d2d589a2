// The editor window: its start on a missing, damaged or incomplete language
// file, the record panel with its keys, focus rules and clipboard, the
// finding and numbering commands, the overview list, closing, the hidden
// import, and the main program reading what the editor saved.

#include "linvo/frm_linvo.h"
#include "tests/linvo/linvo_fixture.h"

#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QSignalSpy>

using namespace LinvoModule;
using namespace linvotest;
using testsupport::ScriptedAnswerer;

namespace {

// Creates the window and runs its start-up with the given command line, whose first entry is the
// program's name; a start that ends the program throws from here before any window is returned.
std::unique_ptr<FRMLinvo> startEditor(const QStringList &arguments = {QStringLiteral("linvo")})
{
    auto window = std::make_unique<FRMLinvo>();
    window->load(arguments);
    return window;
}

// Key clicks and focus checks need the window shown and active; the result tells whether it became
// active in time.
bool showActive(FRMLinvo &w)
{
    w.show();
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

// Typing a number alone changes nothing shown, as saveGoesToTheShownNumber checks; ShowRecord
// applies the box, as keys and focus changes do.
void showNumber(FRMLinvo &w, int number)
{
    w.numberBox()->setText(QString::number(number));
    w.ShowRecord();
}

// Looks up the menu action by the given name and triggers it directly; QVERIFY2 fails the test
// with that name when there is no such entry.
void trigger(FRMLinvo &w, const char *entry)
{
    QAction *action = w.menuEntry(QString::fromLatin1(entry));
    QVERIFY2(action, entry);
    action->trigger();
}

QStringList boxTexts(const FRMLinvo &w)
{
    QStringList texts;
    for (int k = 0; k < kLanguageCount; ++k)
        texts.append(w.languageBox(k)->text());
    return texts;
}

// The names a newly created file holds in record 0, in box order; firstStartCreatesTheFile
// compares them with both boxes and labels.
const QStringList kNewNames{"Nederlands", QString::fromUtf8("Français"), "English", "Duits", "", "", "", "", "", ""};

} // namespace

class TestLinvoWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { throwOnProgramEnd(); }
    void cleanup()
    {
        // The MDB and QUARN environment variables are cleared too, so a value set by one test does
        // not reach the next.
        resetEditorState();
        qunsetenv("MDB");
        qunsetenv("QUARN");
    }

    // --- Start -------------------------------------------------------------------

    void firstStartCreatesTheFile()
    {
        // The folder is new and empty, so the editor finds no Linvo.lnv and asks once; OK creates
        // the file.
        const QString dir = enterNewFolder("first-start");
        ScriptedAnswerer answers;
        answers.answer(platform::vbOK);
        auto w = startEditor();

        QCOMPARE(answers.messages().size(), 1);
        const platform::MessageRequest &question = answers.messages().first();
        QCOMPARE(question.text, QString("Linvo.lnv niet gevonden\nNieuwe aanmaken?"));
        QCOMPARE(question.title, QString("Fout"));
        QCOMPARE(question.style, unsigned(platform::vbOKCancel | platform::vbQuestion | platform::vbDefaultButton2));
        QVERIFY(QFile::exists(dir + "/Linvo.lnv"));

        QCOMPARE(w->numberBox()->text(), QString("0"));
        QCOMPARE(boxTexts(*w), kNewNames);
        for (int k = 0; k < kLanguageCount; ++k) {
            QCOMPARE(w->languageLabel(k)->text(), kNewNames[k]);
            QVERIFY(w->languageBox(k)->isEnabled()); // record 0: every name can be typed
        }
        // TaalAantal counts the four leading names; the overview holds only record 0, and nothing
        // is pending right after the start.
        QCOMPARE(int(TaalAantal), 4);
        QCOMPARE(w->overview()->count(), 1);
        QVERIFY(!RecordPending);
    }

    void refusingCreatesNothing()
    {
        const QString dir = enterNewFolder("refuse");
        ScriptedAnswerer answers;
        answers.answer(platform::vbCancel);
        // Cancel ends the program; the fixture turns the end into Ended, so reaching QFAIL means
        // the editor carried on.
        try {
            startEditor();
            QFAIL("the editor went on");
        } catch (const Ended &) {
        }
        QCOMPARE(answers.messages().size(), 1);
        // Hidden files are listed as well, so no file at all may be left in the folder.
        QVERIFY(QDir(dir).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void missingRecordZeroIsAdded()
    {
        makeLanguageFile("no-header", {{5, tenTexts({"Vijf"})}});
        // The fixture writes record 0, so it is removed here to give a file without it.
        removeRow(0);
        auto w = startEditor();
        const QStringList names{"Nederlands", QString::fromUtf8("Français"), "English", "Deutsch"};
        // The record 0 the editor adds ends in "Deutsch", unlike the "Duits" of kNewNames.
        QCOMPARE(storedRow(0), tenTexts(names));
        QCOMPARE(w->numberBox()->text(), QString("0"));
        QCOMPARE(w->languageLabel(3)->text(), QString("Deutsch"));
        QCOMPARE(int(TaalAantal), 4);
        // Two rows: record 0 and record 5.
        QCOMPARE(w->overview()->count(), 2);
    }

    void languagesInUse_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("count");
        // TaalAantal counts names up to the first empty one, so N, F, "", E gives 2, yet box 3
        // stays enabled on record 5 because its own name E is set.
        QTest::newRow("gap after two") << QStringList{"N", "F", "", "E"} << 2;
        QTest::newRow("all ten") << QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"} << 10;
        // With no names, no box is enabled on a record other than 0.
        QTest::newRow("none") << QStringList{} << 0;
    }
    void languagesInUse()
    {
        QFETCH(QStringList, names);
        QFETCH(int, count);
        makeLanguageFile("names", {{0, tenTexts(names)}, {5, tenTexts({"x"})}});
        auto w = startEditor();
        QCOMPARE(int(TaalAantal), count);
        showNumber(*w, 5);
        for (int k = 0; k < kLanguageCount; ++k)
            QCOMPARE(w->languageBox(k)->isEnabled(), k < names.size() && !names[k].isEmpty());
    }

    void importSwitch_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("shown");
        QTest::newRow("none") << QStringList{"linvo"} << false;
        // The switch matches whole, in any letter case and at any position after the first
        // argument; the first argument is never checked, and "/imp" is not enough.
        QTest::newRow("lower case") << QStringList{"linvo", "/import"} << true;
        QTest::newRow("mixed, among others") << QStringList{"linvo", "x", "/ImPoRt", "y"} << true;
        QTest::newRow("program name only counts as none") << QStringList{"/IMPORT"} << false;
        QTest::newRow("part of the word") << QStringList{"linvo", "/imp"} << false;
    }
    void importSwitch()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, shown);
        makeLanguageFile("switch");
        auto w = startEditor(arguments);
        QCOMPARE(w->menuEntry("InVoegenCSV")->isVisible(), shown);
    }

    void emptySettingsTableGetsZeros()
    {
        makeLanguageFile("settings");
        // The fixture's file is opened directly and its Data table emptied before the editor
        // starts.
        dao::Database db = openFile();
        db.execute(QStringLiteral("DELETE FROM \"Data\""));
        db.close();
        auto w = startEditor();
        db = openFile(dao::OpenMode::ReadOnly);
        dao::Recordset data = db.openTable(QStringLiteral("Data"));
        // The start adds exactly one row: the first 22 print-settings fields hold 0 while
        // LetterType and LetterGrote stay Null.
        QCOMPARE(data.recordCount(), 1);
        for (const QString &field : printSettingsFieldNames().mid(0, 22))
            QCOMPARE(data.value(field), QVariant(0));
        QVERIFY(data.value(QStringLiteral("LetterType")).isNull());
        QVERIFY(data.value(QStringLiteral("LetterGrote")).isNull());
    }

    void unusableFilesEndTheEditor_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message"); // empty: the engine's text
        QTest::newRow("not a database") << "garbage" << "Format database niet herkend!";
        QTest::newRow("no table Linvo") << "drop Linvo" << "";
    }
    void unusableFilesEndTheEditor()
    {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        makeLanguageFile("damaged");
        // "garbage" replaces the database with plain text after removing its files; the other row
        // drops the table Linvo from a valid file.
        if (damage == "garbage") {
            dao::Workspace::deleteDatabaseFiles("Linvo.lnv");
            QFile file("Linvo.lnv");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("this is no database at all");
        } else {
            dao::Database db = openFile();
            db.deleteTableDef("Linvo");
            db.close();
        }
        ScriptedAnswerer answers;
        try {
            startEditor();
            QFAIL("the editor went on");
        } catch (const Ended &ended) {
            // Either damage ends the program with code 1 after one critical message, and the file
            // is closed afterwards.
            QCOMPARE(ended.code, 1);
        }
        QCOMPARE(answers.messages().size(), 1);
        QVERIFY(answers.messages().first().style & platform::vbCritical);
        // For the missing table the text comes from the database engine, so only its presence is
        // checked.
        if (!message.isEmpty())
            QCOMPARE(answers.messages().first().text, message);
        else
            QVERIFY(!answers.messages().first().text.isEmpty());
        QVERIFY(!LinvoDB.isOpen());
    }

    // --- The record panel ----------------------------------------------------------

    // A number typed but not applied is not where the save writes.
    void saveGoesToTheShownNumber()
    {
        makeLanguageFile("target", {{5, tenTexts({"Vijf", "Cinq"})}});
        auto w = startEditor();
        showNumber(*w, 5);
        // Setting a box's text from code already marks the record pending.
        w->languageBox(0)->setText("Vijf!");
        QVERIFY(RecordPending);
        // The box now says 9 while record 5 is still shown; SaveRecord writes to 5 and 9 stays
        // absent.
        w->numberBox()->setText("9");
        w->SaveRecord();
        QCOMPARE(storedRow(5), tenTexts({"Vijf!", "Cinq"}));
        QVERIFY(storedRow(9).isEmpty());
        // The overview is rebuilt by the save; item 1 is record 5, right after record 0.
        QVERIFY(w->overview()->item(1)->text().startsWith("5 / Vijf! /Cinq"));

        // Paging saves under the shown number too, then steps from the box.
        w->languageBox(1)->setText("Cinq!");
        // Key 33 with mask 0 pages up by one, counting from the box's 9, so 10 is shown with empty
        // boxes because no 10 is stored.
        w->BrowseRecordByPageKey(33, 0);
        QCOMPARE(storedRow(5), tenTexts({"Vijf!", "Cinq!"}));
        QCOMPARE(w->numberBox()->text(), QString("10"));
        QCOMPARE(CurVolgNR, 10);
        QCOMPARE(boxTexts(*w), QStringList(10, QString()));
    }

    // Another program changes or deletes the record shown while the user
    // types; the save writes only the boxes the user changed, and asks
    // where both changed one text or the record is gone.
    void anotherProgramMeanwhile_data()
    {
        QTest::addColumn<QString>("other");      // the other program's statement on number 900001
        QTest::addColumn<QStringList>("typed");  // box k := typed[k] where not "-"
        QTest::addColumn<int>("answer");         // to the question; 0: no question asked
        QTest::addColumn<QVariantList>("stored"); // afterwards; empty: no record
        QTest::addColumn<QString>("shownNumber"); // the number box afterwards
        QTest::addColumn<QStringList>("boxes");  // the first four boxes afterwards

        // The other program sets Lang3 of 900001, whose Lang3 was Vier when the editor read it.
        const QString update = "UPDATE Linvo SET Lang3='Vijf' WHERE VolgNR=900001";
        // The user changed only box 0, so the other program's Lang3 survives, no question is
        // asked, and paging moves on to 900002.
        QTest::newRow("another text changed: kept, no question")
            << update << QStringList{"Y"} << 0 << tenTexts({"Y", "Un", "One", "Vijf"}) << "900002"
            << QStringList{"", "", "", ""};
        // Both set Lang3 to Vijf (the user with blanks, which are trimmed), so there is no
        // conflict and the stored record stays as the other program left it.
        QTest::newRow("the same text changed alike: no question")
            << update << QStringList{"-", "-", "-", " Vijf "} << 0 << tenTexts({"Een", "Un", "One", "Vijf"})
            << "900002" << QStringList{"", "", "", ""};
        // Both changed Lang3 differently: Yes stores the user's boxes over it; No drops the typing
        // and shows the stored record, staying on 900001; Cancel keeps the typing on 900001 and
        // writes nothing.
        QTest::newRow("one text changed by both, Yes: the user's")
            << update << QStringList{"Y", "-", "-", "Zes"} << int(platform::vbYes)
            << tenTexts({"Y", "Un", "One", "Zes"}) << "900002" << QStringList{"", "", "", ""};
        QTest::newRow("one text changed by both, No: the stored record shown")
            << update << QStringList{"Y", "-", "-", "Zes"} << int(platform::vbNo)
            << tenTexts({"Een", "Un", "One", "Vijf"}) << "900001" << QStringList{"Een", "Un", "One", "Vijf"};
        QTest::newRow("one text changed by both, Cancel: typing kept")
            << update << QStringList{"Y", "-", "-", "Zes"} << int(platform::vbCancel)
            << tenTexts({"Een", "Un", "One", "Vijf"}) << "900001" << QStringList{"Y", "Un", "One", "Zes"};
        const QString remove = "DELETE FROM Linvo WHERE VolgNR=900001";
        // After the deletion, Yes stores the whole shown record again, including the Vier the user
        // never touched.
        QTest::newRow("deleted, Yes: stored again as shown")
            << remove << QStringList{"Y"} << int(platform::vbYes) << tenTexts({"Y", "Un", "One", "Vier"})
            << "900002" << QStringList{"", "", "", ""};
        QTest::newRow("deleted, No: typing dropped")
            << remove << QStringList{"Y"} << int(platform::vbNo) << QVariantList() << "900002"
            << QStringList{"", "", "", ""};
        // With nothing typed, the deletion stands and no question is asked.
        QTest::newRow("deleted, nothing typed: stays deleted")
            << remove << QStringList{"-"} << 0 << QVariantList() << "900002" << QStringList{"", "", "", ""};
    }
    void anotherProgramMeanwhile()
    {
        QFETCH(QString, other);
        QFETCH(QStringList, typed);
        QFETCH(int, answer);
        QFETCH(QVariantList, stored);
        QFETCH(QString, shownNumber);
        QFETCH(QStringList, boxes);

        const QString dir = makeLanguageFile("meanwhile", {{900001, tenTexts({"Een", "Un", "One", "Vier"})}});
        auto w = startEditor();
        showNumber(*w, 900001);
        {
            // A separate process opens the same file; its first answer "ready" shows it is
            // connected, and it runs its statement before the user types.
            testsupport::SqliteProgram program(dir + "/" + QString::fromLatin1(kLanguageFileName));
            QCOMPARE(program.answer(), QString("ready"));
            QCOMPARE(program.run(other), QString("ok"));
        }
        // "-" leaves box k as the editor read it.
        for (int k = 0; k < typed.size(); ++k)
            if (typed[k] != "-")
                w->languageBox(k)->setText(typed[k]);
        // Set by hand for every row, the "-" ones included, so each row goes through the save that
        // paging starts.
        RecordPending = true; // a key went down in a box, as Enter does
        ScriptedAnswerer answers;
        if (answer != 0)
            answers.answer(answer);
        // Paging saves first, then steps to 900002 unless the answer keeps the editor on 900001.
        w->BrowseRecordByPageKey(33, 0);
        QCOMPARE(answers.messages().size(), answer != 0 ? 1 : 0);
        if (answer != 0) {
            // The question names the record by its number on the first line.
            QVERIFY(answers.messages().first().text.startsWith("Nummer 900001\n"));
            QCOMPARE(answers.messages().first().style, unsigned(platform::vbYesNoCancel | platform::vbExclamation));
        }
        QCOMPARE(storedRow(900001), stored);
        QCOMPARE(w->numberBox()->text(), shownNumber);
        QCOMPARE(boxTexts(*w).mid(0, 4), boxes);
    }

    void blankingRecordZeroKeepsTheNames()
    {
        makeLanguageFile("header");
        ScriptedAnswerer answers;
        auto w = startEditor();
        // Paging after blanking every box of record 0 gives one message instead of a deletion,
        // keeps the names and still moves on to 1.
        for (int k = 0; k < kLanguageCount; ++k)
            w->languageBox(k)->setText("  ");
        w->BrowseRecordByPageKey(33, 0);
        QCOMPARE(answers.texts(), QStringList{"Nummer 0 bevat de namen van de talen en wordt niet gewist."});
        QCOMPARE(storedRow(0), tenTexts(kNewNames));
        QCOMPARE(w->numberBox()->text(), QString("1"));
    }

    void numberBoxKeys()
    {
        makeLanguageFile("number-keys", {{7, tenTexts({"Zeven"})}});
        auto w = startEditor();
        QVERIFY(showActive(*w));
        QLineEdit *box = w->numberBox();
        box->setFocus();
        box->selectAll();
        // Ten digits are typed but the box takes nine; a letter is refused and Backspace still
        // works.
        QTest::keyClicks(box, "1234567890");
        QCOMPARE(box->text(), QString("123456789"));
        QTest::keyClick(box, Qt::Key_A);
        QCOMPARE(box->text(), QString("123456789"));
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(box->text(), QString("12345678"));

        box->selectAll();
        // Return applies the box, rewrites "007" as 7 and shows record 7.
        QTest::keyClicks(box, "007");
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(box->text(), QString("7"));
        QCOMPARE(w->languageBox(0)->text(), QString("Zeven"));

        box->selectAll();
        // Enter on "0042" applies 42 and empties the boxes, since 42 is not stored, but leaves the
        // box's text as typed.
        QTest::keyClicks(box, "0042");
        QTest::keyClick(box, Qt::Key_Enter);
        QCOMPARE(box->text(), QString("0042"));
        QCOMPARE(CurVolgNR, 42);
        QCOMPARE(boxTexts(*w), QStringList(10, QString()));
    }

    void languageBoxKeys()
    {
        makeLanguageFile("text-keys", {{5, tenTexts({QString(40, 'a')})}});
        auto w = startEditor();
        QVERIFY(showActive(*w));
        showNumber(*w, 5);
        QLineEdit *box = w->languageBox(0);
        box->setFocus();
        // The cursor sits at the end of a full box of 40 a's, with nothing pending yet.
        box->deselect();
        box->end(false);
        QVERIFY(!RecordPending);

        // A 41st character is refused, but the key still sets RecordPending.
        QTest::keyClick(box, Qt::Key_X);
        QCOMPARE(box->text(), QString(40, 'a'));
        QVERIFY(RecordPending); // a dropped key marks the record all the same

        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(box->text(), QString(39, 'a'));
        // After Backspace, b takes the 40th place; then the three selected a's are replaced by c,
        // giving c, 36 a's and b.
        QTest::keyClick(box, Qt::Key_B);
        box->setSelection(0, 3);
        QTest::keyClick(box, Qt::Key_C);
        QCOMPARE(box->text(), "c" + QString(36, 'a') + "b");

        // ShowRecord reloads the stored 40 a's and clears the mark; Return in a text box then
        // marks the record pending again without moving to another number.
        w->ShowRecord();
        QVERIFY(!RecordPending);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(box->text(), QString(40, 'a'));
        QVERIFY(RecordPending);
        QCOMPARE(w->numberBox()->text(), QString("5"));
    }

    void arrowsMoveTheFocus()
    {
        makeLanguageFile("arrows");
        auto w = startEditor();
        QVERIFY(showActive(*w));
        w->numberBox()->setFocus();
        // Down and Up step between the number box and the language boxes in order; Down from box 9
        // goes on to the overview list.
        QTest::keyClick(w->numberBox(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), w->languageBox(0));
        QTest::keyClick(w->languageBox(0), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), w->languageBox(1));
        QTest::keyClick(w->languageBox(1), Qt::Key_Up);
        QTest::keyClick(w->languageBox(0), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), w->numberBox());
        w->languageBox(9)->setFocus();
        QTest::keyClick(w->languageBox(9), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), w->overview());
    }

    // The window sees PageUp and PageDown before the focused control.
    void pageKeysFromAnyControl_data()
    {
        QTest::addColumn<int>("control"); // -1 number box, 0..9 language box, 10 list
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("shown");
        // The steps follow PagedNumber's rule whichever control has the focus: Ctrl is 100, so 5
        // gives 105; Shift+Alt is 10^5, so 5 gives 100005; plain PageDown gives 4.
        QTest::newRow("Ctrl+PageUp in a language box") << 2 << int(Qt::ControlModifier) << int(Qt::Key_PageUp) << "105";
        QTest::newRow("PageDown in the number box") << -1 << 0 << int(Qt::Key_PageDown) << "4";
        QTest::newRow("Shift+Alt+PageUp in the list") << 10 << int(Qt::ShiftModifier | Qt::AltModifier)
                                                      << int(Qt::Key_PageUp) << "100005";
    }
    void pageKeysFromAnyControl()
    {
        QFETCH(int, control);
        QFETCH(int, modifiers);
        QFETCH(int, key);
        QFETCH(QString, shown);
        makeLanguageFile("page-keys", {{5, tenTexts({"Vijf"})}});
        auto w = startEditor();
        QVERIFY(showActive(*w));
        showNumber(*w, 5);
        QWidget *target = control < 0 ? static_cast<QWidget *>(w->numberBox())
            : control < 10            ? static_cast<QWidget *>(w->languageBox(control))
                                      : static_cast<QWidget *>(w->overview());
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(w->numberBox()->text(), shown);
        QCOMPARE(CurVolgNR, shown.toInt());
    }

    // Leaving the number box applies it, but not when a menu or another
    // window (a message box) takes the focus for a while.
    void numberBoxLeftOnlyWithinTheWindow_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("applied");
        QTest::newRow("Tab") << int(Qt::TabFocusReason) << true;
        QTest::newRow("mouse") << int(Qt::MouseFocusReason) << true;
        QTest::newRow("program") << int(Qt::OtherFocusReason) << true;
        QTest::newRow("message box") << int(Qt::ActiveWindowFocusReason) << false;
        QTest::newRow("menu") << int(Qt::PopupFocusReason) << false;
        QTest::newRow("menu bar") << int(Qt::MenuBarFocusReason) << false;
    }
    void numberBoxLeftOnlyWithinTheWindow()
    {
        QFETCH(int, reason);
        QFETCH(bool, applied);
        makeLanguageFile("focus", {{7, tenTexts({"Zeven"})}});
        auto w = startEditor();
        w->numberBox()->setText("07");
        // Only the focus-out event is sent, with no real change of focus, so the reason alone
        // decides.
        QFocusEvent out(QEvent::FocusOut, Qt::FocusReason(reason));
        QApplication::sendEvent(w->numberBox(), &out);
        // When not applied, the editor stays on record 0, with "07" in the box and record 0's
        // first name in box 0.
        QCOMPARE(CurVolgNR, applied ? 7 : 0);
        QCOMPARE(w->numberBox()->text(), QString(applied ? "7" : "07"));
        QCOMPARE(w->languageBox(0)->text(), QString(applied ? "Zeven" : "Nederlands"));
    }

    void realFocusChangeAppliesTheNumber()
    {
        makeLanguageFile("tab", {{7, tenTexts({"Zeven"})}});
        auto w = startEditor();
        QVERIFY(showActive(*w));
        w->numberBox()->setFocus();
        w->numberBox()->setText("7");
        // Tab applies 7 and moves the focus to box 0, whose whole text comes selected.
        QTest::keyClick(w->numberBox(), Qt::Key_Tab);
        QCOMPARE(CurVolgNR, 7);
        QCOMPARE(QApplication::focusWidget(), w->languageBox(0));
        QCOMPARE(w->languageBox(0)->selectedText(), QString("Zeven"));
    }

    // Ctrl+V, Ctrl+C and Ctrl+X in a text box act once; the menu entries act
    // on the focused text box and do nothing while the list has the focus.
    void clipboard()
    {
        makeLanguageFile("clipboard", {{5, tenTexts({"Vijf"})}});
        auto w = startEditor();
        QVERIFY(showActive(*w));
        showNumber(*w, 5);
        QClipboard *clip = QApplication::clipboard();
        QLineEdit *box = w->languageBox(1);
        box->setFocus();

        clip->setText("ab");
        // One Ctrl+V pastes "ab" once, not twice, and marks the record pending.
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box->text(), QString("ab"));
        QVERIFY(RecordPending);

        box->setSelection(0, 1);
        // Ctrl+X cuts the selected "a" to the clipboard.
        QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(box->text(), QString("b"));
        QCOMPARE(clip->text(), QString("a"));

        w->languageBox(0)->setFocus();
        w->languageBox(0)->setSelection(1, 2);
        // Copy takes "ij", the selection from position 1 of length 2; plakken pastes it back over
        // the same selection, so the text stays Vijf.
        trigger(*w, "Copy");
        QCOMPARE(clip->text(), QString("ij"));
        trigger(*w, "plakken");
        QCOMPARE(w->languageBox(0)->text(), QString("Vijf"));
        w->languageBox(0)->setSelection(0, 1);
        // knippen cuts the selected V to the clipboard.
        trigger(*w, "knippen");
        QCOMPARE(w->languageBox(0)->text(), QString("ijf"));
        QCOMPARE(clip->text(), QString("V"));

        // Pasting passes the key rules: the save keeps the first 40.
        clip->setText(QString(45, 'p'));
        w->languageBox(0)->selectAll();
        // A paste is not held to 40 characters in the box; the save at the end does the cut.
        trigger(*w, "plakken");
        QCOMPARE(w->languageBox(0)->text(), QString(45, 'p'));

        // Copying nothing leaves nothing on the clipboard.
        w->languageBox(0)->deselect();
        QTest::keyClick(w->languageBox(0), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clip->text(), QString());

        // With the list focused, the three entries and Ctrl+V change neither the clipboard nor any
        // box.
        w->overview()->setFocus();
        clip->setText("list");
        trigger(*w, "Copy");
        trigger(*w, "knippen");
        trigger(*w, "plakken");
        QTest::keyClick(w->overview(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(clip->text(), QString("list"));
        QCOMPARE(w->languageBox(0)->text(), QString(45, 'p'));
        QCOMPARE(w->languageBox(1)->text(), QString("b"));

        // Box 0's 45 p's are stored as 40, box 1 as "b".
        w->SaveRecord();
        QCOMPARE(storedRow(5), tenTexts({QString(40, 'p'), "b"}));
    }

    // Menu shortcuts reach their entries from a text box, the clipboard keys
    // and Alt+Backspace included (a line edit would keep those).
    void shortcutsFromATextBox_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Alt+Backspace, which a line edit would otherwise handle itself, must still reach undo.
        QTest::newRow("undo") << "undo" << int(Qt::Key_Backspace) << int(Qt::AltModifier);
        QTest::newRow("delete") << "WisIngave" << int(Qt::Key_W) << int(Qt::ControlModifier);
        QTest::newRow("new number") << "Nieuw_nummer" << int(Qt::Key_T) << int(Qt::ControlModifier);
        QTest::newRow("search again") << "Zoeken0" << int(Qt::Key_F3) << 0;
        QTest::newRow("search") << "Zoeken1" << int(Qt::Key_F) << int(Qt::ControlModifier);
        QTest::newRow("untranslated") << "Nietvertaald" << int(Qt::Key_N) << int(Qt::ControlModifier);
        QTest::newRow("free") << "VolgendeVrij" << int(Qt::Key_O) << int(Qt::ControlModifier);
        QTest::newRow("info") << "Info" << int(Qt::Key_F1) << int(Qt::ShiftModifier);
        QTest::newRow("copy") << "Copy" << int(Qt::Key_C) << int(Qt::ControlModifier);
        QTest::newRow("paste") << "plakken" << int(Qt::Key_V) << int(Qt::ControlModifier);
        QTest::newRow("cut") << "knippen" << int(Qt::Key_X) << int(Qt::ControlModifier);
    }
    void shortcutsFromATextBox()
    {
        QFETCH(QString, entry);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        makeLanguageFile("shortcuts", {{5, tenTexts({"Vijf"})}});
        // Some of these commands ask a question or show a message, so the answerer is in place
        // before any key is sent.
        ScriptedAnswerer answers;
        auto w = startEditor();
        QVERIFY(showActive(*w));
        showNumber(*w, 5);
        w->languageBox(0)->setFocus();
        // The spy counts triggerings of the entry; exactly one shows the key reached the menu
        // once.
        QSignalSpy spy(w->menuEntry(entry), &QAction::triggered);
        QTest::keyClick(w->languageBox(0), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(spy.count(), 1);
    }

    void undo()
    {
        makeLanguageFile("undo", {{5, tenTexts({"Vijf"})}, {1234567, tenTexts({"Groot"})}});
        auto w = startEditor();
        showNumber(*w, 5);
        // A changed box and a typed number: undo drops both, shows stored record 5 again and
        // clears the mark, saving nothing.
        w->languageBox(0)->setText("veranderd");
        w->numberBox()->setText("9");
        trigger(*w, "undo");
        QCOMPARE(w->numberBox()->text(), QString("5"));
        QCOMPARE(w->languageBox(0)->text(), QString("Vijf"));
        QVERIFY(!RecordPending);
        QCOMPARE(storedRow(5), tenTexts({"Vijf"}));

        // Undo on a seven-digit number returns the box to that number and its stored text.
        showNumber(*w, 1234567);
        trigger(*w, "undo");
        QCOMPARE(w->numberBox()->text(), QString("1234567"));
        QCOMPARE(w->languageBox(0)->text(), QString("Groot"));
    }

    // --- Finding and numbering --------------------------------------------------------

    void deleteCommand()
    {
        makeLanguageFile("delete", {{42, tenTexts({"Tweeënveertig"})}});
        ScriptedAnswerer answers;
        auto w = startEditor();

        // Record 0 cannot be deleted; a message refuses and nothing changes.
        trigger(*w, "WisIngave"); // number 0
        QCOMPARE(answers.texts(), QStringList{"Nummer 0 bevat de namen van de talen en wordt niet gewist."});
        QCOMPARE(storedNumbers(), QList<qint32>({0, 42}));

        answers.clear();
        // 8 is not stored, so only the not-found message appears.
        showNumber(*w, 8);
        trigger(*w, "WisIngave");
        QCOMPARE(answers.texts(), QStringList{"actief nr niet gevonden"});

        answers.clear();
        showNumber(*w, 42);
        w->languageBox(0)->setText("bezig");
        // Cancel on the confirmation keeps both the record and the pending typing.
        answers.answer(platform::vbCancel);
        trigger(*w, "WisIngave");
        QCOMPARE(answers.messages().size(), 1);
        QCOMPARE(answers.messages().first().text, QString("Zeker om nr: 42 te wissen?"));
        QCOMPARE(answers.messages().first().title, QString("Linvo"));
        QCOMPARE(answers.messages().first().style, unsigned(platform::vbOKCancel));
        QVERIFY(RecordPending);
        QCOMPARE(storedNumbers(), QList<qint32>({0, 42}));

        answers.answer(platform::vbOK);
        // OK deletes 42, clears the mark and empties the boxes, while the number box still shows
        // 42.
        trigger(*w, "WisIngave");
        QCOMPARE(storedNumbers(), QList<qint32>({0}));
        QVERIFY(!RecordPending);
        QCOMPARE(boxTexts(*w), QStringList(10, QString()));
        QCOMPARE(w->numberBox()->text(), QString("42"));

        // Deleting a number typed in the box keeps the typing of the shown one.
        makeLanguageFile("delete-other", {{5, tenTexts({"Vijf"})}, {6, tenTexts({"Zes"})}});
        w = startEditor();
        showNumber(*w, 5);
        w->languageBox(0)->setText("Vijf!");
        w->numberBox()->setText("6");
        answers.clear();
        answers.answer(platform::vbOK);
        // Record 5 is shown with a pending edit while the box says 6: the edit is saved under 5
        // before 6 is deleted.
        trigger(*w, "WisIngave");
        QCOMPARE(storedNumbers(), QList<qint32>({0, 5}));
        QCOMPARE(storedRow(5), tenTexts({"Vijf!"}));

        // What is typed next into the emptied boxes belongs to the number
        // they show, not to the one shown before the deletion.
        makeLanguageFile("delete-other-then-type", {{5, tenTexts({"Vijf", "Cinq"})}, {6, tenTexts({"Zes"})}});
        w = startEditor();
        showNumber(*w, 5);
        w->numberBox()->setText("6");
        answers.clear();
        answers.answer(platform::vbOK);
        // After 6 is deleted the boxes are empty; typing Six and then asking for the next free
        // number saves under 6 and leaves 5 untouched.
        trigger(*w, "WisIngave");
        QCOMPARE(storedNumbers(), QList<qint32>({0, 5}));
        w->languageBox(2)->setText("Six");
        QVERIFY(RecordPending);
        answers.clear();
        trigger(*w, "VolgendeVrij");
        QCOMPARE(storedRow(5), tenTexts({"Vijf", "Cinq"}));
        QCOMPARE(storedRow(6), tenTexts({"", "", "Six"}));
    }

    void newNumberRefusals_data()
    {
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<QString>("message"); // empty: none
        // The answers are a used number, zero, a negative number, an empty text, Cancel (no value)
        // and one past the range.
        QTest::newRow("in use") << std::optional<QString>("13")
                                << "Dit Linvonummer is in gebruik\nprobeer opnieuw met een ander!";
        QTest::newRow("zero") << std::optional<QString>("0") << "";
        QTest::newRow("negative") << std::optional<QString>("-3") << "";
        QTest::newRow("empty") << std::optional<QString>("") << "";
        QTest::newRow("cancel") << std::optional<QString>() << "";
        QTest::newRow("beyond the range") << std::optional<QString>("99999999999") << "Dit Linvonummer is te groot!";
    }
    void newNumberRefusals()
    {
        QFETCH(std::optional<QString>, answer);
        QFETCH(QString, message);
        makeLanguageFile("renumber-refused", {{12, tenTexts({"Twaalf"})}, {13, tenTexts({"Dertien"})}});
        ScriptedAnswerer answers;
        auto w = startEditor();
        showNumber(*w, 12);
        w->languageBox(1)->setText("Douze");
        // answerInput queues the reply to the number prompt; no value stands for Cancel.
        answers.answerInput(answer);
        trigger(*w, "Nieuw_nummer");

        QCOMPARE(answers.inputs().size(), 1);
        QCOMPARE(answers.inputs().first().prompt, QString("Geef het nieuwe Linvonummer A.U.B."));
        // The prompt proposes the shown number.
        QCOMPARE(answers.inputs().first().defaultText, QString("12"));
        QCOMPARE(answers.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        // Each refusal leaves the records, the shown number and the typing as they were.
        QCOMPARE(storedNumbers(), QList<qint32>({0, 12, 13}));
        QCOMPARE(w->numberBox()->text(), QString("12"));
        QCOMPARE(w->languageBox(1)->text(), QString("Douze"));
        // Only an answer that passes the first check saves a pending edit.
        const bool saved = message == "Dit Linvonummer is in gebruik\nprobeer opnieuw met een ander!";
        QCOMPARE(storedRow(12), tenTexts({"Twaalf", saved ? "Douze" : ""}));
    }

    void newNumberMovesTheTexts()
    {
        makeLanguageFile("renumber", {{12, tenTexts({"Twaalf"})}});
        ScriptedAnswerer answers;
        auto w = startEditor();
        showNumber(*w, 12);
        // The trailing blank of "Douze " is trimmed on the move, and box 0 keeps the stored
        // Twaalf.
        w->languageBox(1)->setText("Douze ");
        answers.answerInput(QString("200"));
        trigger(*w, "Nieuw_nummer");
        // 12 is gone, and 200 is both shown and applied.
        QCOMPARE(storedNumbers(), QList<qint32>({0, 200}));
        QCOMPARE(storedRow(200), tenTexts({"Twaalf", "Douze"}));
        QCOMPARE(w->numberBox()->text(), QString("200"));
        QCOMPARE(CurVolgNR, 200);

        answers.clear();
        showNumber(*w, 0);
        // Record 0 is refused before any prompt appears.
        trigger(*w, "Nieuw_nummer");
        QCOMPARE(answers.inputs().size(), 0);
        QCOMPARE(answers.texts(), QStringList{"Nummer 0 bevat de namen van de talen en krijgt geen ander nummer."});
        QCOMPARE(storedNumbers(), QList<qint32>({0, 200}));
    }

    void nextUntranslatedAndNextFree()
    {
        // Four languages are in use from the fixture's names; record 4 has an empty Lang1, and 3
        // is free.
        makeLanguageFile("next", {{1, tenTexts({"a", "b", "c", "d"})},
                                  {2, tenTexts({"a", "b", "c", "d"})},
                                  {4, tenTexts({"a", "", "c", "d"})}});
        ScriptedAnswerer answers;
        auto w = startEditor();
        // Starting from 0, the search finds 4.
        trigger(*w, "Nietvertaald");
        QCOMPARE(w->numberBox()->text(), QString("4"));

        // A pending edit is saved before the search: 4 is then translated.
        w->languageBox(1)->setText("b");
        trigger(*w, "Nietvertaald");
        QCOMPARE(storedRow(4), tenTexts({"a", "b", "c", "d"}));
        QCOMPARE(answers.messages().size(), 1);
        // Nothing is left untranslated: one message with an empty title, and the number stays 4.
        QCOMPARE(answers.messages().first().text, QString("Alles vertaald"));
        QCOMPARE(answers.messages().first().title, QString());
        QCOMPARE(w->numberBox()->text(), QString("4"));

        showNumber(*w, 0);
        // From 0 the run 0..2 ends, so 3 is shown with empty boxes; from 4 the answer is 5.
        trigger(*w, "VolgendeVrij");
        QCOMPARE(w->numberBox()->text(), QString("3"));
        QCOMPARE(boxTexts(*w), QStringList(10, QString()));
        showNumber(*w, 4);
        trigger(*w, "VolgendeVrij");
        QCOMPARE(w->numberBox()->text(), QString("5"));
    }

    void searchAndSearchAgain()
    {
        makeLanguageFile("search", {{4, tenTexts({"xxabcxx"})},
                                    {7, tenTexts({"", "", "het ABC"})},
                                    {9, tenTexts({"", "", "", "", "", "", "", "", "", "abc laatste"})}});
        ScriptedAnswerer answers;
        auto w = startEditor();
        QVERIFY(showActive(*w));
        w->numberBox()->setFocus();

        // Searching again before any search asks like a search.
        answers.answerInput(QString("abc"));
        // Zoeken0 without an earlier search prompts as Zoeken1 would, and the answer is kept in
        // capitals.
        trigger(*w, "Zoeken0");
        QCOMPARE(answers.inputs().size(), 1);
        QCOMPARE(answers.inputs().first().prompt, QString("Geef de te zoeken tekst A.U.B."));
        QCOMPARE(answers.inputs().first().title, QString("Linvo"));
        QCOMPARE(w->searchText(), QString("ABC"));
        QCOMPARE(w->numberBox()->text(), QString("4"));
        // The match in record 4 is shown with the focus on its box and the three found characters
        // selected from position 2.
        QCOMPARE(QApplication::focusWidget(), w->languageBox(0));
        QCOMPARE(w->languageBox(0)->selectionStart(), 2);
        QCOMPARE(w->languageBox(0)->selectedText(), QString("abc"));

        // The second Zoeken0 asks nothing, reuses ABC and finds record 7's Lang2.
        trigger(*w, "Zoeken0");
        QCOMPARE(answers.inputs().size(), 1);
        QCOMPARE(w->numberBox()->text(), QString("7"));
        QCOMPARE(QApplication::focusWidget(), w->languageBox(2));
        QCOMPARE(w->languageBox(2)->selectedText(), QString("ABC"));

        // Found only in a language without a name: shown, no box focused.
        trigger(*w, "Zoeken0");
        QCOMPARE(w->numberBox()->text(), QString("9"));
        // The focus stays where the previous find put it.
        QCOMPARE(QApplication::focusWidget(), w->languageBox(2));
        QVERIFY(!w->languageBox(9)->isEnabled());

        // After 9 the search wraps round to 4.
        trigger(*w, "Zoeken0");
        QCOMPARE(w->numberBox()->text(), QString("4"));

        // A new search proposes the selection of the focused box.
        w->languageBox(0)->setSelection(0, 2);
        // The default is the selection "xx"; "xxabcxx" is only in record 4, the start record, so
        // an information message reports it not found.
        answers.answerInput(QString("xxabcxx"));
        trigger(*w, "Zoeken1");
        QCOMPARE(answers.inputs().last().defaultText, QString("xx"));
        QCOMPARE(answers.texts(), QStringList{"opgegeven tekst niet gevonden"});
        QCOMPARE(answers.messages().first().style, unsigned(platform::vbInformation));
        QCOMPARE(w->numberBox()->text(), QString("4"));

        // An empty answer ends the command.
        answers.answerInput(QString(""));
        trigger(*w, "Zoeken1");
        QCOMPARE(w->numberBox()->text(), QString("4"));
        // The empty answer shows no further message.
        QCOMPARE(answers.messages().size(), 1);
    }

    // --- Overview list, import, closing ------------------------------------------------

    void overviewShowsTheChosenNumber()
    {
        makeLanguageFile("list", {{5, tenTexts({"Vijf"})}, {6, tenTexts({"Zes"})}});
        auto w = startEditor();
        QVERIFY(showActive(*w));
        // Rows for 0, 5 and 6.
        QCOMPARE(w->overview()->count(), 3);

        w->overview()->setFocus();
        showNumber(*w, 6);
        w->languageBox(0)->setText("Zes!");
        w->overview()->setCurrentRow(1);
        // Return on row 1 (record 5) first saves the pending change to 6, then shows 5; the save
        // rebuilds the list, so nothing stays selected.
        QTest::keyClick(w->overview(), Qt::Key_Return);
        QCOMPARE(w->numberBox()->text(), QString("5"));
        QCOMPARE(storedRow(6), tenTexts({"Zes!"}));
        QVERIFY(w->overview()->selectedItems().isEmpty()); // rebuilt by the save

        // A row whose number is gone changes nothing, not even a pending edit.
        removeRow(6);
        w->languageBox(0)->setText("Vijf!");
        w->overview()->setCurrentRow(2);
        // Row 2 still names 6, now removed: Enter there keeps 5 shown, leaves the mark set and
        // saves nothing.
        QTest::keyClick(w->overview(), Qt::Key_Enter);
        QCOMPARE(w->numberBox()->text(), QString("5"));
        QVERIFY(RecordPending);
        QCOMPARE(storedRow(5), tenTexts({"Vijf"}));
    }

    void importThroughTheMenu()
    {
        makeLanguageFile("import", {{5, tenTexts({"Vijf"})}});
        ScriptedAnswerer answers;
        // The switch makes the import entry usable; without Linvo.csv the import only shows a
        // message.
        auto w = startEditor({"linvo", "/import"});
        trigger(*w, "InVoegenCSV");
        QCOMPARE(answers.texts(), QStringList{"Linvo.csv niet gevonden of niet leesbaar"});

        QFile csv("Linvo.csv");
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("5,dubbel\n6,Zes\n7,Zeven\n");
        csv.close();
        showNumber(*w, 6);
        w->languageBox(1)->setText("Six"); // typing on a number the file also brings
        answers.clear();
        trigger(*w, "InVoegenCSV");
        QCOMPARE(answers.messages().size(), 1);
        // 7 is stored; 5 and 6 are skipped as duplicates.
        QCOMPARE(answers.messages().first().text, QString("1 records ingevoerd, 2 lijnen overgeslagen"));
        QCOMPARE(answers.messages().first().title, QString("Linvo"));
        // The typing was saved before the import, so the file's line for 6 is a duplicate.
        QCOMPARE(storedRow(6), tenTexts({"", "Six"}));
        QCOMPARE(storedRow(7), tenTexts({"Zeven"}));
        QCOMPARE(w->overview()->count(), 3); // the save added 6; the import rebuilds nothing
    }

    void closingSavesThePendingEdit_data()
    {
        QTest::addColumn<bool>("throughMenu");
        QTest::newRow("close button") << false;
        QTest::newRow("Einde") << true;
    }
    void closingSavesThePendingEdit()
    {
        QFETCH(bool, throughMenu);
        makeLanguageFile("close", {{5, tenTexts({"Vijf"})}});
        auto w = startEditor();
        QVERIFY(showActive(*w));
        showNumber(*w, 5);
        // Record 5 gets pending typing, then the box says 9 without being applied.
        w->languageBox(0)->setText("Vijf, bewaard");
        // A number typed but not applied stays unapplied.
        w->numberBox()->setFocus();
        w->numberBox()->setText("9");
        if (throughMenu)
            trigger(*w, "Einde");
        else
            w->close();
        // Both ways hide the window, close the file and save under 5; no 9 is created.
        QVERIFY(!w->isVisible());
        QVERIFY(!LinvoDB.isOpen());
        QCOMPARE(storedRow(5), tenTexts({"Vijf, bewaard"}));
        QCOMPARE(storedNumbers(), QList<qint32>({0, 5}));
    }

    // Closing asks as any save does; Cancel keeps the window open with the
    // typing, Yes stores it and closes.
    void closingAsksWhereAnotherProgramChangedTheText()
    {
        const QString dir = makeLanguageFile("close-meanwhile", {{5, tenTexts({"Vijf"})}});
        auto w = startEditor();
        QVERIFY(showActive(*w));
        showNumber(*w, 5);
        w->languageBox(0)->setText("Vijf, bewaard");
        {
            testsupport::SqliteProgram program(dir + "/" + QString::fromLatin1(kLanguageFileName));
            // The other program changes Lang0, which the user also changed, and Lang1.
            QCOMPARE(program.run("UPDATE Linvo SET Lang0='Cinq', Lang1='Five' WHERE VolgNR=5"), QString("ok"));
        }
        ScriptedAnswerer answers;
        answers.answer(platform::vbCancel);
        // Cancel keeps the window and the file open with the typing, and the stored record stays
        // the other program's.
        w->close();
        QCOMPARE(answers.messages().size(), 1);
        QVERIFY(w->isVisible());
        QVERIFY(LinvoDB.isOpen());
        QCOMPARE(w->languageBox(0)->text(), QString("Vijf, bewaard"));
        QCOMPARE(storedRow(5), tenTexts({"Cinq", "Five"}));

        // Yes stores the user's Lang0 beside the other program's Lang1, then closes.
        answers.answer(platform::vbYes);
        w->close();
        QCOMPARE(answers.messages().size(), 2);
        QVERIFY(!w->isVisible());
        QVERIFY(!LinvoDB.isOpen());
        QCOMPARE(storedRow(5), tenTexts({"Vijf, bewaard", "Five"}));
    }

    // The main program keeps the file open read-only and sees a text the
    // editor has just saved.
    void mainProgramReadsWhatTheEditorSaved()
    {
        makeLanguageFile("two-programs", {{5, tenTexts({"Vijf", "Cinq"})}});
        auto w = startEditor();

        QProcess reader;
        // A helper reading the same file starts with "1", prints ready, then answers each number
        // written on a line with one line: the second text in brackets, as the checks show.
        reader.start(QCoreApplication::applicationDirPath() + "/linvo_lookup_reader", {"1"});
        QVERIFY(reader.waitForStarted());
        // Each read waits up to 10 seconds; a timeout puts the helper's error output into the
        // answer, so the comparison failure shows it.
        const auto ask = [&reader](int number) {
            reader.write(QByteArray::number(number) + "\n");
            while (!reader.canReadLine())
                if (!reader.waitForReadyRead(10000))
                    return QString("<no answer: %1>").arg(QString::fromLocal8Bit(reader.readAllStandardError()));
            return QString::fromUtf8(reader.readLine()).trimmed();
        };
        while (!reader.canReadLine())
            QVERIFY2(reader.waitForReadyRead(10000), reader.readAllStandardError().constData());
        QCOMPARE(reader.readLine().trimmed(), QByteArray("ready"));
        QCOMPARE(ask(5), QString("[Cinq]"));

        showNumber(*w, 5);
        w->languageBox(1)->setText("Cinq !");
        // PageUp saves 5 and moves to 6 with empty boxes; SaveRecord then creates 6 from box 1's
        // Six, and the helper sees both.
        w->BrowseRecordByPageKey(33, 0);
        QCOMPARE(ask(5), QString("[Cinq !]"));

        w->languageBox(1)->setText("Six");
        w->SaveRecord();
        QCOMPARE(ask(6), QString("[Six]"));

        // Closing its input ends the helper, which must exit with 0 within 10 seconds.
        reader.closeWriteChannel();
        QVERIFY(reader.waitForFinished(10000));
        QCOMPARE(reader.exitCode(), 0);
    }
};

PLATORIX_TEST_MAIN(TestLinvoWindow)
#include "tst_linvo_window.moc"
