// The stand-ins of the platform's controls: date and time pickers that take
// no PageUp or PageDown and step one unit at a time, the editable drop-down
// box that reports only the user's choice, and text boxes whose every way in
// meets their key rule.

#include "platform/text/characters.h"
#include "platform/text/key_rules.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/picker_keys.h"
#include "platform/ui/text_entry.h"
#include "platform/ui/wheel_rules.h"
#include "tests/support/test_support.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSignalSpy>
#include <QTimeEdit>
#include <QVBoxLayout>

class TestUiControls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        platform::InstallPickerKeyRules();
        platform::InstallWheelRules();
        platform::InstallWheelRules(); // once is what counts
    }

    // The wheel over a picker, spin box or drop-down box the user is not in
    // scrolls the page that holds it and changes no value; in it, it
    // changes the value and the page stays.
    void wheel_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("overText"); // over its text field rather than the box
        for (const char *control : {"date", "time", "spin box", "drop-down", "editable drop-down"}) {
            QTest::addRow("%s, not in it", control) << control << false << false;
            QTest::addRow("%s, in it", control) << control << true << false;
        }
        QTest::newRow("time, over its text, not in it") << "time" << false << true;
        QTest::newRow("editable drop-down, over its text, not in it") << "editable drop-down" << false << true;
    }
    void wheel()
    {
        QFETCH(QString, control);
        QFETCH(bool, focused);
        QFETCH(bool, overText);
        QScrollArea area;
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        auto *other = new QLineEdit;
        layout->addWidget(other);
        QWidget *box = nullptr;
        std::function<QString()> value;
        if (control == "date") {
            auto *d = new QDateEdit(QDate(2001, 3, 12));
            value = [d] { return d->text(); };
            box = d;
        } else if (control == "time") {
            auto *t = new QTimeEdit(QTime(0, 2, 0));
            t->setDisplayFormat("mm:ss");
            value = [t] { return t->text(); };
            box = t;
        } else if (control == "spin box") {
            auto *n = new QSpinBox;
            n->setValue(5);
            value = [n] { return n->text(); };
            box = n;
        } else {
            auto *c = control == "drop-down" ? new QComboBox : new platform::ComboBox;
            c->addItems({"CD", "LP", "MC"});
            c->setCurrentIndex(1);
            value = [c] { return c->currentText(); };
            box = c;
        }
        layout->addWidget(box);
        for (int i = 0; i < 40; ++i)
            layout->addWidget(new QLineEdit);
        area.setWidget(page);
        area.resize(200, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowActive(&area));
        // The wheel itself puts no one in the box.
        QVERIFY((box->focusPolicy() & Qt::WheelFocus) != Qt::WheelFocus);
        QWidget *focus = focused ? box : other;
        focus->setFocus();
        QTRY_VERIFY(focus->hasFocus());
        const QString before = value();
        const int scrolled = area.verticalScrollBar()->value();
        QWidget *under = overText ? box->findChild<QLineEdit *>() : box;
        QVERIFY(under);
        testsupport::wheelOver(under, -1);
        if (focused) {
            QVERIFY(value() != before);
            QCOMPARE(area.verticalScrollBar()->value(), scrolled);
        } else {
            QCOMPARE(value(), before);
            QVERIFY(area.verticalScrollBar()->value() > scrolled);
        }
    }

    // PageUp and PageDown change nothing; Up and Down step one unit of the
    // part the caret is in, also with Ctrl held.
    void pickerKeys_data()
    {
        QTest::addColumn<bool>("date");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("shown");
        const int none = int(Qt::NoModifier);
        const int ctrl = int(Qt::ControlModifier);
        QTest::newRow("time, PageDown") << false << int(Qt::Key_PageDown) << none << "03:20";
        QTest::newRow("time, PageUp") << false << int(Qt::Key_PageUp) << none << "03:20";
        QTest::newRow("time, Up") << false << int(Qt::Key_Up) << none << "04:20";
        QTest::newRow("time, Ctrl+Up") << false << int(Qt::Key_Up) << ctrl << "04:20";
        QTest::newRow("time, Ctrl+Down") << false << int(Qt::Key_Down) << ctrl << "02:20";
        QTest::newRow("date, PageUp") << true << int(Qt::Key_PageUp) << none << "15-05-2020";
        QTest::newRow("date, PageDown") << true << int(Qt::Key_PageDown) << none << "15-05-2020";
        QTest::newRow("date, Ctrl+Down") << true << int(Qt::Key_Down) << ctrl << "14-05-2020";
    }
    void pickerKeys()
    {
        QFETCH(bool, date);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, shown);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QDateTimeEdit *picker = nullptr;
        if (date) {
            auto *d = new QDateEdit(QDate(2020, 5, 15));
            d->setDisplayFormat("dd-MM-yyyy");
            picker = d;
        } else {
            auto *t = new QTimeEdit(QTime(0, 3, 20));
            t->setDisplayFormat("mm:ss");
            t->setTimeRange(QTime(0, 0, 0), QTime(1, 59, 59));
            picker = t;
        }
        layout->addWidget(picker);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        picker->setFocus();
        picker->setCurrentSectionIndex(0);
        QTest::keyClick(picker, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(picker->text(), shown);
    }

    // Digits typed after a click into a part set it, as after reaching the
    // part by Tab; a full part goes on into the next.
    void pickerTypingAfterClick_data()
    {
        QTest::addColumn<bool>("date");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("clickedCharacter"); // where in the text the click lands
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("time, minutes") << false << "mm:ss" << 1 << "04" << "04:20";
        QTest::newRow("time, seconds") << false << "mm:ss" << 4 << "07" << "03:07";
        QTest::newRow("time, minutes on into the seconds") << false << "mm:ss" << 1 << "0415" << "04:15";
        QTest::newRow("time with hour, minutes") << false << "H:mm:ss" << 3 << "1205" << "0:12:05";
        QTest::newRow("date, whole from the day") << true << "dd-MM-yyyy" << 1 << "01021999" << "01-02-1999";
    }
    void pickerTypingAfterClick()
    {
        QFETCH(bool, date);
        QFETCH(QString, format);
        QFETCH(int, clickedCharacter);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QDateTimeEdit *picker = nullptr;
        if (date) {
            picker = new QDateEdit(QDate(2026, 12, 16));
        } else {
            auto *t = new QTimeEdit(QTime(0, 3, 20));
            t->setTimeRange(QTime(0, 0, 0), QTime(1, 59, 59));
            picker = t;
        }
        picker->setDisplayFormat(format);
        layout->addWidget(new QLineEdit);
        layout->addWidget(picker);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *edit = picker->findChild<QLineEdit *>();
        QVERIFY(edit);
        // A point that puts the caret before that character, inside its part.
        const int y = edit->height() / 2;
        int from = -1, to = -1;
        for (int x = 0; x < edit->width(); ++x)
            if (edit->cursorPositionAt(QPoint(x, y)) == clickedCharacter) {
                if (from < 0)
                    from = x;
                to = x;
            }
        QVERIFY(from >= 0);
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint((from + to) / 2, y));
        QTRY_VERIFY(picker->hasFocus());
        QTest::keyClicks(picker, typed);
        QCOMPARE(picker->text(), shown);
    }

    // Tab and Shift+Tab leave the picker for the next and previous control,
    // from whichever part the caret is in.
    void pickerTab_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<bool>("back");
        QTest::newRow("Tab from the first part") << 0 << false;
        QTest::newRow("Tab from the last part") << 1 << false;
        QTest::newRow("Shift+Tab from the last part") << 1 << true;
        QTest::newRow("Shift+Tab from the first part") << 0 << true;
    }
    void pickerTab()
    {
        QFETCH(int, section);
        QFETCH(bool, back);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QLineEdit;
        auto *picker = new QTimeEdit(QTime(0, 3, 20));
        picker->setDisplayFormat("mm:ss");
        auto *after = new QLineEdit;
        layout->addWidget(before);
        layout->addWidget(picker);
        layout->addWidget(after);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        picker->setFocus();
        QTRY_VERIFY(picker->hasFocus());
        picker->setCurrentSectionIndex(section);
        QTest::keyClick(picker, Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        QTRY_VERIFY((back ? before : after)->hasFocus());
        QCOMPARE(picker->time(), QTime(0, 3, 20));
    }

    // The drop-down box reports a choice only when the user picks one.
    void comboChoiceIsTheUsers()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *box = new platform::ComboBox;
        auto *other = new QLineEdit;
        layout->addWidget(box);
        layout->addWidget(other);
        box->addItems({"CD", "lp", "MC"});
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy chosen(box, &QComboBox::activated);

        // Set and hidden by the program while it has the focus.
        box->setCurrentIndex(1);
        box->setCurrentText("MC");
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        box->hide();
        QCOMPARE(chosen.count(), 0);
        box->show();

        // Typed and left, or confirmed with Enter: stays as typed, no entry added.
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        box->lineEdit()->selectAll();
        QTest::keyClicks(box, "LP");
        QTest::keyClick(box, Qt::Key_Return);
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QCOMPARE(box->currentText(), QString("LP"));
        QCOMPARE(box->count(), 3);
        QCOMPARE(chosen.count(), 0);

        // Typing a prefix completes nothing.
        box->setFocus();
        box->lineEdit()->clear();
        QTest::keyClicks(box, "M");
        QCOMPARE(box->currentText(), QString("M"));

        // Picked with the arrow keys: the user's choice.
        box->setCurrentIndex(0);
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(box->currentText(), QString("lp"));
    }

    // Text entered in one piece goes in through the rule character by
    // character; the first refusal ends it. Its lines are joined by a blank,
    // and control characters are left out.
    void enterText_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("whole");
        QTest::newRow("all taken, changed by the rule") << "" << "ab" << "AB" << true;
        QTest::newRow("refused from the first digit on") << "" << "ab1cd" << "AB" << false;
        QTest::newRow("limit of four") << "XY" << "abc" << "XYAB" << false;
        QTest::newRow("lines joined") << "" << "a\nb" << "A B" << true;
        QTest::newRow("CR LF one blank") << "" << "a\r\nb" << "A B" << true;
        QTest::newRow("CR alone") << "" << "a\rb" << "A B" << true;
        QTest::newRow("joined, then the limit") << "" << "ab\ncd" << "AB C" << false;
        QTest::newRow("control character left out") << "" << QString("a") + QChar(0) + "b" + QChar(0x1B) << "AB" << true;
        QTest::newRow("outside the basic plane kept") << "" << QString::fromUcs4(U"a\U0001F3B5") << QString::fromUcs4(U"A\U0001F3B5") << true;
        // The rule's capital of a letter beyond the first plane is one there too.
        QTest::newRow("beyond the first plane: Deseret") << "" << QString::fromUcs4(U"\U00010428b") << QString::fromUcs4(U"\U00010400B") << true;
        QTest::newRow("beyond the first plane: Adlam") << "" << QString::fromUcs4(U"\U0001E922") << QString::fromUcs4(U"\U0001E900") << true;
        QTest::newRow("limit of four, counted in characters")
            << QString::fromUcs4(U"\U00010400\U00010400") << QString::fromUcs4(U"\U00010428\U0001E922c")
            << QString::fromUcs4(U"\U00010400\U00010400\U00010400\U0001E900") << false;
    }
    void enterText()
    {
        QFETCH(QString, before);
        QFETCH(QString, text);
        QFETCH(QString, after);
        QFETCH(bool, whole);
        QLineEdit box;
        box.setText(before);
        // Capitals as the boxes' rules make them, four characters as the catalogue counts them.
        const platform::CharacterRule rule = [&box](int c) -> int {
            if (c >= '0' && c <= '9')
                return 0;
            if (platform::CharacterCount(box.text()) >= 4)
                return 0;
            return platform::UpperKey(c);
        };
        QCOMPARE(platform::EnterText(&box, text, rule), whole);
        QCOMPARE(box.text(), after);
    }

    // A box without a context menu gets none from the routing.
    void noContextMenuStaysNone()
    {
        QLineEdit box;
        box.setContextMenuPolicy(Qt::NoContextMenu);
        platform::RouteTextEntry(&box, [](int c) { return c; });
        box.show();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), box.mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(&box, &event);
        QVERIFY(!QApplication::activePopupWidget());
    }
};

PLATORIX_TEST_MAIN(TestUiControls)
#include "tst_ui_controls.moc"
