/*
 * Tests the key filters that keep time boxes in mm:ss form and price boxes in 9999.99 form, and
 * the helper that selects a box's whole text when it gains focus. The filters are installed on a
 * plain QLineEdit and on an editable QComboBox. Keys are typed as real key events or input-method
 * commits. A refused key must leave the text unchanged and show exactly one critical, OK-only
 * message, with its wording taken from the text source. The key routines underneath are also
 * called directly with plain key codes.
 */
#include "shared/input_routines.h"
#include "shared/taal.h"
#include "tests/support/test_support.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Supplies only the two refusal messages: 174 for time boxes and 129 for price boxes.
class MapSource : public TextSource {
public:
    std::optional<QString> text(int number, int) override
    {
        if (number == 174)
            return QStringLiteral("Type a time as mm:ss");
        if (number == 129)
            return QStringLiteral("Type a price as 9999.99");
        return std::nullopt;
    }
};

// Types one character the way a keyboard does; "BS", "DEL", "ENTER",
// "ESC" and "CTRL+A" name keys.
void type(QWidget *w, const QString &key)
{
    // Named keys go out as real key clicks. Any other string is sent as the event's text with
    // Key_unknown, so the filter sees only the characters, such as an accented letter or a digit
    // from another script.
    if (key == QLatin1String("BS"))
        QTest::keyClick(w, Qt::Key_Backspace);
    else if (key == QLatin1String("DEL"))
        QTest::keyClick(w, Qt::Key_Delete);
    else if (key == QLatin1String("ENTER"))
        QTest::keyClick(w, Qt::Key_Return);
    else if (key == QLatin1String("ESC"))
        QTest::keyClick(w, Qt::Key_Escape);
    else if (key == QLatin1String("CTRL+A"))
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    else
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, key, Qt::NoModifier);
}

} // namespace

class TestInputRoutines : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { setTextSource(std::make_shared<MapSource>()); }

    // An empty after means the key must be refused. The rows pin the limits: at most two minute
    // digits and two seconds digits around one colon, and at most four integer digits, one point
    // and two decimals for prices. A selection counts as replaced, so in "12:34" with 12 selected,
    // typing 5 gives "5:34".
    void keys_data()
    {
        QTest::addColumn<bool>("price");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("selection");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("after"); // the text afterwards; empty: unchanged and refused

        // Time boxes.
        QTest::newRow("t: . becomes :") << false << "12" << 2 << 0 << "." << "12:";
        QTest::newRow("t: , becomes :") << false << "12" << 2 << 0 << "," << "12:";
        QTest::newRow("t: two seconds digits") << false << "12:34" << 5 << 0 << "5" << "";
        QTest::newRow("t: second seconds digit") << false << "12:3" << 4 << 0 << "4" << "12:34";
        QTest::newRow("t: two minutes digits") << false << "12:34" << 0 << 0 << "5" << "";
        QTest::newRow("t: minutes selected") << false << "12:34" << 0 << 2 << "5" << "5:34";
        QTest::newRow("t: seconds selected") << false << "12:34" << 3 << 2 << "5" << "12:5";
        QTest::newRow("t: all selected") << false << "12:34" << 0 << 5 << "5" << "5";
        QTest::newRow("t: colon must come") << false << "12" << 2 << 0 << "3" << "";
        QTest::newRow("t: digit at start") << false << "12" << 0 << 0 << "3" << "312";
        QTest::newRow("t: before the colon") << false << "1:2" << 1 << 0 << "5" << "15:2";
        QTest::newRow("t: second colon") << false << "12:3" << 4 << 0 << ":" << "";
        QTest::newRow("t: colon with five after") << false << "12345" << 0 << 0 << ":" << "";
        QTest::newRow("t: colon with two after") << false << "123" << 1 << 0 << ":" << "1:23";
        QTest::newRow("t: letter") << false << "12" << 0 << 0 << "a" << "";
        QTest::newRow("t: accented letter") << false << "" << 0 << 0 << "é" << "";
        QTest::newRow("t: other script digit") << false << "" << 0 << 0 << QString(QChar(0x0663)) << "";
        QTest::newRow("t: blank") << false << "1" << 1 << 0 << " " << "";
        QTest::newRow("t: backspace") << false << "12:34" << 5 << 0 << "BS" << "12:3";
        QTest::newRow("t: delete") << false << "12:34" << 0 << 0 << "DEL" << "2:34";

        // Price boxes.
        QTest::newRow("p: , becomes .") << true << "12" << 2 << 0 << "," << "12.";
        QTest::newRow("p: fourth integer digit") << true << "123" << 3 << 0 << "4" << "1234";
        QTest::newRow("p: fifth integer digit") << true << "1234" << 4 << 0 << "5" << "";
        QTest::newRow("p: point after four") << true << "1234" << 4 << 0 << "." << "1234.";
        QTest::newRow("p: second decimal") << true << "12.5" << 4 << 0 << "0" << "12.50";
        QTest::newRow("p: third decimal") << true << "12.50" << 5 << 0 << "1" << "";
        QTest::newRow("p: second point") << true << "12.50" << 5 << 0 << "." << "";
        QTest::newRow("p: four integers before point") << true << "1234.5" << 0 << 0 << "9" << "";
        QTest::newRow("p: integer selected") << true << "1234.5" << 0 << 1 << "9" << "9234.5";
        QTest::newRow("p: point with three after") << true << "123" << 0 << 0 << "." << "";
        QTest::newRow("p: colon") << true << "12" << 2 << 0 << ":" << "";
        QTest::newRow("p: backspace") << true << "12.50" << 5 << 0 << "BS" << "12.5";
    }
    // Every row runs twice, once on the line edit and once on the combo's own line edit. The
    // window is shown and exposed so that focus and key events reach both widgets.
    void keys()
    {
        QFETCH(bool, price);
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(int, selection);
        QFETCH(QString, key);
        QFETCH(QString, after);

        QWidget window;
        auto *edit = new QLineEdit(&window);
        auto *combo = new QComboBox(&window);
        combo->setEditable(true);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(combo);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        for (QWidget *box : {static_cast<QWidget *>(edit), static_cast<QWidget *>(combo)}) {
            QLineEdit *line = box == edit ? edit : combo->lineEdit();
            price ? installPrijsFilter(box) : installTijdFilter(box);
            box->setFocus();
            line->setText(text);
            // With no selection, only the caret is placed; otherwise selection is the length
            // selected from caret.
            if (selection)
                line->setSelection(caret, selection);
            else
                line->setCursorPosition(caret);

            // Created inside the loop, so messages are counted separately for each box.
            testsupport::ScriptedAnswerer answers;
            type(box, key);
            const bool refused = after.isEmpty();
            QCOMPARE(line->text(), refused ? text : after);
            // An accepted key shows no message, and a refused key shows exactly one.
            QCOMPARE(answers.messages().size(), refused ? 1 : 0);
            if (refused) {
                QCOMPARE(answers.messages().first().text,
                         price ? QStringLiteral("Type a price as 9999.99") : QStringLiteral("Type a time as mm:ss"));
                QCOMPARE(answers.messages().first().style, unsigned(platform::vbOKOnly | platform::vbCritical));
                QVERIFY(answers.messages().first().title.isEmpty());
            }
        }
    }

    // Keys that insert nothing reach the box and the window unfiltered.
    void controlKeysPass_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("enter") << "ENTER";
        QTest::newRow("escape") << "ESC";
        QTest::newRow("shortcut") << "CTRL+A";
    }
    // Enter must still fire returnPressed exactly once, and Ctrl+A must still select the whole
    // text. Neither key may show a message.
    void controlKeysPass()
    {
        QFETCH(QString, key);
        QLineEdit edit("12:34");
        installTijdFilter(&edit);
        int returns = 0;
        connect(&edit, &QLineEdit::returnPressed, [&returns] { ++returns; });
        testsupport::ScriptedAnswerer answers;
        type(&edit, key);
        QCOMPARE(answers.messages().size(), 0);
        QCOMPARE(returns, key == "ENTER" ? 1 : 0);
        if (key == "CTRL+A")
            QCOMPARE(edit.selectedText(), QStringLiteral("12:34"));
    }

    // Input-method commits pass through the same time filter as typed keys. A comma is turned into
    // a colon, giving "12:". The accented letter is refused, so the text stays "12:" and exactly
    // one message is shown over the two commits.
    void inputMethodCommits()
    {
        QLineEdit edit("12");
        installTijdFilter(&edit);
        edit.setCursorPosition(2);
        testsupport::ScriptedAnswerer answers;
        QInputMethodEvent comma;
        comma.setCommitString(",");
        QApplication::sendEvent(&edit, &comma);
        QCOMPARE(edit.text(), QStringLiteral("12:"));
        QInputMethodEvent accented;
        accented.setCommitString(QStringLiteral("é"));
        QApplication::sendEvent(&edit, &accented);
        QCOMPARE(edit.text(), QStringLiteral("12:"));
        QCOMPARE(answers.messages().size(), 1);
    }

    // The routines run on key codes with no installed filter. FilterTijdKey leaves an accepted key
    // as it is, while FilterPrijsKey sets a refused key to 0 and shows the price message.
    // TijdKeyFor and PrijsKeyFor take the text, caret position, 0 and a key, and return the key to
    // use: "." becomes ":" in a time box, "," becomes "." in a price box, and delete comes back
    // unchanged.
    void partRoutinesOnTheirOwn()
    {
        QLineEdit edit("12:3");
        edit.setCursorPosition(4);
        testsupport::ScriptedAnswerer answers;
        int key = '4';
        FilterTijdKey(&edit, key);
        QCOMPARE(key, int('4'));
        key = 'x';
        FilterPrijsKey(&edit, key);
        QCOMPARE(key, 0);
        QCOMPARE(answers.texts(), QStringList{"Type a price as 9999.99"});
        QCOMPARE(TijdKeyFor("12", 2, 0, '.'), int(':'));
        QCOMPARE(PrijsKeyFor("12", 2, 0, ','), int('.'));
        QCOMPARE(PrijsKeyFor("12", 2, 0, kKeyDelete), kKeyDelete);
    }

    // The window must be active so that setFocus really moves focus. Focusing another box first
    // makes each later setFocus a fresh focus gain.
    void selectAllOnFocus()
    {
        QWidget window;
        auto *other = new QLineEdit("x", &window);
        auto *edit = new QLineEdit("abc", &window);
        auto *combo = new QComboBox(&window);
        combo->setEditable(true);
        combo->setEditText("def");
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(other);
        layout->addWidget(edit);
        layout->addWidget(combo);
        installSelectAllOnFocus(edit);
        installSelectAllOnFocus(combo);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        other->setFocus();
        edit->setFocus(Qt::OtherFocusReason);
        // Focus given in code selects the whole text and leaves the caret at position 0.
        QCOMPARE(edit->selectedText(), QStringLiteral("abc"));
        QCOMPARE(edit->selectionStart(), 0);
        QCOMPARE(edit->cursorPosition(), 0);

        other->setFocus();
        edit->setCursorPosition(1);
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 4, edit->height() / 2));
        // Clicking near the right end would normally drop the selection and place the caret there.
        // QTRY_COMPARE retries for a while, so the whole selection need not be present the moment
        // the click returns.
        QTRY_COMPARE(edit->selectedText(), QStringLiteral("abc"));

        other->setFocus();
        combo->setFocus(Qt::TabFocusReason);
        // The combo's line edit behaves the same when focus arrives by Tab.
        QCOMPARE(combo->lineEdit()->selectedText(), QStringLiteral("def"));
        QCOMPARE(combo->lineEdit()->selectionStart(), 0);
    }
};

PLATORIX_TEST_MAIN(TestInputRoutines)
#include "tst_input_routines.moc"
