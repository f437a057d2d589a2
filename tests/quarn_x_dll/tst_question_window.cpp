/*
 * Checks the question window reached through vraagGegevens and through the class from newQuestion.
 * Each call shows a modal window and blocks until a button is pressed, so every test first queues
 * a poller with whenAsked; it runs inside the modal loop, reads what the window shows and clicks a
 * button, and only then is the call made. ask bundles this into an Asked record of title, text,
 * visible buttons, focus, frame, flags and modality, together with the returned code and answer.
 * Pixel measures are compared with twips at 96 dpi, 15 twips a pixel.
 */
#include "platform/listview/twips.h"
#include "quarn_x_dll/classes.h"
#include "quarn_x_dll/question_window.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <functional>

using namespace quarnx;
using platform::com::Variant;

// Registered so Variant can be a QTest data column in refusedOptions.
Q_DECLARE_METATYPE(platform::com::Variant)

namespace {

// Runs `act` on the question window once it is shown modally and active,
// as a user would meet it.
void whenAsked(std::function<void(QuestionWindow *)> act)
{
    // The poller sits in a shared pointer so the lambda can reschedule itself through its own
    // copy; tries counts attempts across reschedules.
    auto poll = std::make_shared<std::function<void()>>();
    auto tries = std::make_shared<int>(0);
    *poll = [act, poll, tries] {
        auto *w = qobject_cast<QuestionWindow *>(QApplication::activeModalWidget());
        // Waits for the window to be visible and active; after 200 polls of 5 ms it acts on a
        // visible window even if it never became active.
        if (w && w->isVisible() && (w->isActiveWindow() || ++*tries > 200))
            act(w);
        else
            QTimer::singleShot(5, *poll);
    };
    // A zero-delay timer lets the poll run once the caller has entered the blocking call.
    QTimer::singleShot(0, *poll);
}

struct Asked {
    platform::com::HRESULT hr = 0;
    int answer = -1;
    QString title, text;
    QStringList captions;   // of the visible buttons
    QList<QRect> geometry;  // of the visible buttons, pixels
    QString focused;        // objectName of the focused widget
    QSize size;
    QPoint pos;
    Qt::WindowFlags flags;
    bool modal = false;
};

// Asks, records what the window showed, presses button `press`.
Asked ask(const QStringList &options, int knop, int press, const QString &title = "Titel",
          const QString &question = "Vraag?")
{
    Asked a;
    // Queued before the call because vraagGegevens blocks until a button is pressed; press must
    // index an existing button.
    whenAsked([&a, press](QuestionWindow *w) {
        a.title = w->windowTitle();
        a.text = w->message()->text();
        for (QPushButton *b : w->buttons())
            if (b->isVisible()) {
                a.captions << b->text();
                a.geometry << b->geometry();
            }
        a.focused = w->focusWidget() ? w->focusWidget()->objectName() : QString();
        a.size = w->frameGeometry().size();
        a.pos = w->frameGeometry().topLeft();
        a.flags = w->windowFlags();
        a.modal = w->isModal();
        w->buttons().at(press)->click();
    });
    // knop picks the button that gets the focus first, and answer receives the index of the
    // pressed button.
    std::uint8_t answer = 0;
    a.hr = vraagGegevens(title, question, std::uint8_t(knop), Variant::fromStrings(options), &answer);
    a.answer = answer;
    return a;
}

// At 96 dpi a pixel is 1440 / 96 = 15 twips, so 88 pixels give 1320.
int twips(int pixels) { return int(platform::pixelsToTwips(pixels, 96.0)); }

} // namespace

class TestQuestionWindow : public QObject {
    Q_OBJECT

private slots:
    void buttonPlaces_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<double>>("lefts");
        // Buttons share the 4480 twips from 100 to 4580 with 100-twip gaps: width = (4480 − 100 ×
        // (n − 1)) / n and left = 100 + i × (width + 100); for n = 3, (4480 − 200) / 3 = 1426.67,
        // and the second left is 1626.67.
        QTest::newRow("1") << 1 << 4480.0 << QList<double>{100};
        QTest::newRow("2") << 2 << 2190.0 << QList<double>{100, 2390};
        QTest::newRow("3") << 3 << 1426.67 << QList<double>{100, 1626.67, 3153.33};
        QTest::newRow("4") << 4 << 1045.0 << QList<double>{100, 1245, 2390, 3535};
        QTest::newRow("5") << 5 << 816.0 << QList<double>{100, 1016, 1932, 2848, 3764};
        QTest::newRow("6") << 6 << 663.33 << QList<double>{100, 863.33, 1626.67, 2390, 3153.33, 3916.67};
    }
    // The computed places and the buttons on the screen (each edge within
    // half a pixel of the twips value) follow the table of widths and lefts.
    void buttonPlaces()
    {
        QFETCH(int, n);
        QFETCH(double, width);
        QFETCH(QList<double>, lefts);
        const QList<ButtonPlace> places = questionButtonPlaces(n);
        QCOMPARE(places.size(), n);
        for (int i = 0; i < n; ++i) {
            QVERIFY(qAbs(places[i].width - width) < 0.01);
            QVERIFY(qAbs(places[i].left - lefts[i]) < 0.01);
        }
        QVERIFY(qAbs(places.last().left + places.last().width - 4580) < 0.01);

        QStringList options;
        for (int i = 0; i < n; ++i)
            options << QString::number(i + 1);
        const Asked a = ask(options, 0, 0);
        QCOMPARE(a.geometry.size(), n);
        for (int i = 0; i < n; ++i) {
            const QRect r = a.geometry[i];
            // Half a pixel is 7.5 twips, the rounding allowed when twips become pixels; right() is
            // inclusive, hence the + 1.
            QVERIFY2(qAbs(r.left() * 15 - lefts[i]) <= 7.5, qPrintable(QString::number(r.left())));
            QVERIFY2(qAbs((r.right() + 1) * 15 - (lefts[i] + width)) <= 7.5, qPrintable(QString::number(r.right())));
            // Every button sits 1320 twips from the top and is 375 high.
            QCOMPARE(twips(r.top()), 1320);
            QCOMPARE(twips(r.height()), 375);
        }
    }

    // Four answers with the second as the default, as the delete command asks.
    void fourAnswers_data()
    {
        QTest::addColumn<int>("press");
        for (int i = 0; i < 4; ++i)
            QTest::newRow(qPrintable(QString::number(i))) << i;
    }
    void fourAnswers()
    {
        QFETCH(int, press);
        // knop 1 gives the second answer the focus.
        const Asked a = ask({"Ja", "Nee", "Ja, alle", "Annuleren"}, 1, press, "Wissen", "Lied wissen?");
        QCOMPARE(a.hr, platform::com::S_OK);
        QCOMPARE(a.answer, press);
        QCOMPARE(a.captions, (QStringList{"Ja", "Nee", "Ja, alle", "Annuleren"}));
        QCOMPARE(a.focused, QString("Optie(1)"));
        QCOMPARE(a.title, QString("Wissen"));
        QCOMPARE(a.text, QString("Lied wissen?"));
        // lastAnswer keeps the pressed index after the call returns.
        QCOMPARE(lastAnswer(), std::uint8_t(press));
    }

    void windowShape()
    {
        const Asked a = ask({"1", "2", "3", "4", "5", "6"}, 4, 0);
        QCOMPARE(a.answer, 0);
        QCOMPARE(a.focused, QString("Optie(4)"));
        QCOMPARE(a.size, QSize(312, 213)); // 4680 x 3195 twips, frame and all
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The frame is centred on the primary screen.
        QCOMPARE(a.pos, QPoint(screen.x() + (screen.width() - 312) / 2, screen.y() + (screen.height() - 213) / 2));
        QVERIFY(a.modal);
        // No close button, system menu or minimise and maximise buttons, so only the window's own
        // buttons end it.
        QVERIFY(a.flags & Qt::CustomizeWindowHint);
        QVERIFY(!(a.flags & Qt::WindowCloseButtonHint));
        QVERIFY(!(a.flags & Qt::WindowSystemMenuHint));
        QVERIFY(!(a.flags & Qt::WindowMinMaxButtonsHint));
    }

    void focusOutOfRangeMovesNothing_data()
    {
        QTest::addColumn<int>("knop");
        QTest::newRow("equal to the count") << 3;
        QTest::newRow("larger") << 200;
    }
    void focusOutOfRangeMovesNothing()
    {
        QFETCH(int, knop);
        // 3 equals the option count and 200 exceeds it; either way the focus stays on the first
        // button.
        const Asked a = ask({"a", "b", "c"}, knop, 2);
        QCOMPARE(a.focused, QString("Optie(0)")); // first in the tab order
        QCOMPARE(a.answer, 2);
    }

    // No options: the design button stays as designed and answers 0.
    void noOptions()
    {
        // Leaves 1 as the last answer, so the next call shows that an empty option list answers 0
        // rather than the value left behind.
        ask({"x", "y"}, 0, 1); // the last answer is now 1
        const Asked a = ask({}, 0, 0);
        QCOMPARE(a.hr, platform::com::S_OK);
        // One visible button with an empty caption.
        QCOMPARE(a.captions, QStringList{QString()});
        QCOMPARE(a.geometry.first(), QRect(8, 88, 81, 25)); // 120, 1320, 1215 x 375 twips
        QCOMPARE(a.answer, 0);
    }

    // Every call builds its own window: nothing of the previous one shows.
    void secondCallShowsOnlyItsOwn()
    {
        // The first call has six buttons; the second must show only its own two.
        ask({"1", "2", "3", "4", "5", "6"}, 0, 5, "Eerste", "Een");
        const Asked a = ask({"Ja", "Nee"}, 0, 1, "Tweede", "Twee");
        QCOMPARE(a.captions, (QStringList{"Ja", "Nee"}));
        QCOMPARE(a.title, QString("Tweede"));
        QCOMPARE(a.text, QString("Twee"));
        QCOMPARE(a.answer, 1);
    }

    // Only a button ends the question; moving the focus sticks until the
    // window comes back to the front, which returns it to the default.
    void onlyAButtonEndsIt()
    {
        bool stillOpen = false;
        QString afterTab, afterActivate;
        whenAsked([&](QuestionWindow *w) {
            // Neither Escape nor close() hides the window.
            QTest::keyClick(w, Qt::Key_Escape);
            w->close();
            stillOpen = w->isVisible();
            // A focus moved by hand sticks until the window is activated again.
            w->buttons().at(2)->setFocus();
            QCoreApplication::processEvents();
            w->repaint();
            afterTab = w->focusWidget()->objectName();
            // Deactivating and reactivating returns the focus to button knop, here 1.
            QEvent deactivate(QEvent::WindowDeactivate);
            QCoreApplication::sendEvent(w, &deactivate);
            QEvent activate(QEvent::WindowActivate);
            QCoreApplication::sendEvent(w, &activate);
            afterActivate = w->focusWidget()->objectName();
            // Enter presses the button with the focus.
            QTest::keyClick(w->focusWidget(), Qt::Key_Return);
        });
        // Starts at 9 so a written answer can be told from the starting value.
        std::uint8_t answer = 9;
        QCOMPARE(vraagGegevens("t", "q", 1, Variant::fromStrings({"a", "b", "c"}), &answer), platform::com::S_OK);
        QVERIFY(stillOpen);
        QCOMPARE(afterTab, QString("Optie(2)"));
        QCOMPARE(afterActivate, QString("Optie(1)"));
        QCOMPARE(answer, std::uint8_t(1));
    }

    // Options that give no buttons fail at once, without a window.
    void refusedOptions_data()
    {
        QTest::addColumn<Variant>("options");
        QTest::addColumn<int>("hr");
        // A plain string, an empty value, a number, an array holding a null and a nested array all
        // give a type mismatch; 46 strings are refused as an invalid argument.
        QTest::newRow("text") << Variant("Ja") << int(platform::com::DISP_E_TYPEMISMATCH);
        QTest::newRow("empty") << Variant() << int(platform::com::DISP_E_TYPEMISMATCH);
        QTest::newRow("number") << Variant::fromInt32(3) << int(platform::com::DISP_E_TYPEMISMATCH);
        QTest::newRow("null element")
            << Variant::fromArray({Variant("a"), Variant::null()}) << int(platform::com::DISP_E_TYPEMISMATCH);
        QTest::newRow("nested array")
            << Variant::fromArray({Variant::fromStrings({"a"})}) << int(platform::com::DISP_E_TYPEMISMATCH);
        QStringList many;
        for (int i = 0; i < 46; ++i)
            many << QString::number(i);
        QTest::newRow("46 options") << Variant::fromStrings(many) << int(platform::com::E_INVALIDARG);
    }
    void refusedOptions()
    {
        QFETCH(Variant, options);
        QFETCH(int, hr);
        bool shown = false;
        QTimer guard;
        // Fires on each pass of the event loop during the call; any modal window that appears is
        // recorded and hidden, so the call cannot stay blocked on it.
        connect(&guard, &QTimer::timeout, [&] {
            if (auto *w = QApplication::activeModalWidget()) {
                shown = true;
                w->hide();
            }
        });
        guard.start(0);
        std::uint8_t answer = 0;
        QCOMPARE(int(vraagGegevens("t", "q", 0, options, &answer)), hr);
        QCoreApplication::processEvents();
        QVERIFY(!shown);
    }

    void scalarsGiveTheirText()
    {
        // Scalars become their text: 12, 2.5, True for true, an empty caption for an empty value,
        // and "&Ja" kept as written.
        const Variant options = Variant::fromArray(
            {Variant::fromInt32(12), Variant::fromDouble(2.5), Variant::fromBool(true), Variant(), Variant("&Ja")});
        const Asked a = [&] {
            Asked r;
            whenAsked([&r](QuestionWindow *w) {
                // All buttons are read here, not only visible ones, and the fourth, empty one is
                // pressed.
                for (QPushButton *b : w->buttons())
                    r.captions << b->text();
                w->buttons().at(3)->click();
            });
            std::uint8_t answer = 0;
            r.hr = vraagGegevens("t", "q", 0, options, &answer);
            r.answer = answer;
            return r;
        }();
        QCOMPARE(a.captions, (QStringList{"12", "2.5", "True", "", "&Ja"}));
        QCOMPARE(a.answer, 3);
    }

    // The class itself, as callers reach it: early and late bound.
    void throughTheClass()
    {
        auto q = newQuestion();
        whenAsked([](QuestionWindow *w) { w->buttons().at(2)->click(); });
        QString t = "Hoi", v = "Klik";
        std::uint8_t knop = 0, answer = 0;
        Variant opts = Variant::fromStrings({"a", "b", "c"});
        // get_VraagGegevens takes its arguments by pointer, and the title is checked unchanged
        // afterwards.
        QCOMPARE(q->get_VraagGegevens(&t, &v, &knop, &opts, &answer), platform::com::S_OK);
        QCOMPARE(answer, std::uint8_t(2));
        QCOMPARE(t, QString("Hoi")); // by reference, unchanged

        QList<platform::com::DISPID> ids;
        // Names match regardless of case: "vraaggegevens" gives DISPID_VraagGegevens, and
        // "Knopopties" resolves to 3.
        QCOMPARE(q->GetIDsOfNames({}, {"vraaggegevens", "Knopopties"}, 0, &ids), platform::com::S_OK);
        QCOMPARE(ids, (QList<platform::com::DISPID>{DISPID_VraagGegevens, 3}));
        whenAsked([](QuestionWindow *w) { w->buttons().at(1)->click(); });
        // Late-bound arguments in order are the title, the text, knop 1 and the options; the
        // answer comes back as a byte.
        QList<Variant> args{Variant("T"), Variant("V"), Variant::fromInt32(1), Variant::fromStrings({"x", "y"})};
        Variant result;
        QCOMPARE(q->Invoke(DISPID_VraagGegevens, {}, 0, platform::com::DISPATCH_PROPERTYGET, &args, &result),
                 platform::com::S_OK);
        QCOMPARE(result, Variant::fromByte(1));
        // 256 does not fit a byte, so the call is refused with a type mismatch; no answer is
        // queued for it, so it has to return before any window shows.
        args[2] = Variant::fromInt32(256);
        QCOMPARE(q->Invoke(DISPID_VraagGegevens, {}, 0, platform::com::DISPATCH_PROPERTYGET, &args, &result),
                 platform::com::DISP_E_TYPEMISMATCH);
    }
};

PLATORIX_TEST_MAIN(TestQuestionWindow)
#include "tst_question_window.moc"
