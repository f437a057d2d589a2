/*
 * Helpers for the record editing tests: one-time setup, building carriers, opening a window with
 * record editing installed, reading list views and the open catalogue, putting text into entry
 * boxes without typing, and answering modal questions. Most helpers are stateless and act on the
 * widget or query they are given. QuestionAnswers is the exception: it shares its recorded
 * questions, the remaining presses and an active flag with a callback that a timer reschedules
 * every 10 ms. That callback keeps running until the destructor clears the flag.
 */
#include "tests/editing/support_record_fixture.h"

#include "catalogue/catalogue_state.h"
#include "editing/record_editing_install.h"
#include "platform/listview/list_view.h"
#include "platform/ui/text_entry.h"
#include "quarn_x_dll/quarn_x_dll.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace recfix {

// The language file is opened before registering. A failed registration stops the whole process
// with qFatal and the error text the call filled in.
void initTestCase()
{
    mwfix::openLanguageFile();
    QString error;
    if (platform::com::FAILED(quarnx::ensureRegistered(qEnvironmentVariable("PLATORIX_BIN_DIR"), &error)))
        qFatal("the component library did not register: %s", qPrintable(error));
}

// Fields not set here keep the defaults of mwfix::Carrier. prijs and koopDatum default to an
// invalid QVariant.
mwfix::Carrier carrier(const QString &serie, const QString &titel, int typeNr, int plaatsNr, const QVariant &prijs,
                       const QVariant &koopDatum)
{
    mwfix::Carrier c;
    c.serie = serie;
    c.titel = titel;
    c.typeNr = typeNr;
    c.plaatsNr = plaatsNr;
    c.prijs = prijs;
    c.koopDatum = koopDatum;
    return c;
}

// The caller owns the returned window, and destroying it closes it.
std::unique_ptr<FRMKlanto> open(mwfix::Catalogue &c)
{
    auto w = std::make_unique<FRMKlanto>();
    InstallRecordEditing(*w);
    mwfix::show(*w, c);
    return w;
}

void selectRow(platform::ListView *list, int row)
{
    // Clearing first leaves the given row as the only selected one, even when other rows were
    // selected before.
    list->clearSelection();
    list->setRowSelected(row, true);
    list->setCurrentRow(row);
}

int rowOf(const platform::ListView *list, const QString &text, int column)
{
    // A top-down scan with an exact, case-sensitive comparison, so the first match wins. An empty
    // list gives -1.
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->text(r, column) == text)
            return r;
    return -1;
}

QStringList column(const platform::ListView *list, int column)
{
    QStringList texts;
    // One entry per row in row order, and an empty list when there are no rows.
    for (int r = 0; r < list->rowCount(); ++r)
        texts << list->text(r, column);
    return texts;
}

QStringList cells(const platform::ListView *list, int row)
{
    QStringList texts;
    // One entry per column of that row, left to right.
    for (int c = 0; c < list->columnCount(); ++c)
        texts << list->text(row, c);
    return texts;
}

QStringList textEntryWays()
{
    return {"Ctrl+V", "Shift+Insert", "context menu", "drop", "input method", "middle button"};
}

bool enterTextBy(const QString &way, QWidget *widget, const QString &text)
{
    auto *combo = qobject_cast<QComboBox *>(widget);
    // For a combo box the events that go to the box reach its line edit, while the key shortcuts
    // below still go to the widget itself, as a user's keys would.
    QLineEdit *box = combo ? combo->lineEdit() : qobject_cast<QLineEdit *>(widget);
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (way == "Ctrl+V" || way == "Shift+Insert") {
        // Both shortcut ways replace the system clipboard text, and it stays replaced after the
        // call.
        clipboard->setText(text);
        if (way == "Ctrl+V")
            QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
        else
            QTest::keyClick(widget, Qt::Key_Insert, Qt::ShiftModifier);
    } else if (way == "context menu") {
        clipboard->setText(text);
        // Paste is chosen from the menu once it shows, whether the menu runs
        // a loop of its own or not; on a loaded machine that can take a while.
        const auto choosePaste = [] {
            // Returns false while no popup is up yet, so the timer keeps polling. Every enabled
            // paste entry is triggered, and then the menu is closed.
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return false;
            for (QAction *a : menu->actions())
                if (platform::IsPasteEntry(a) && a->isEnabled())
                    a->trigger();
            menu->close();
            return true;
        };
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (choosePaste())
                poll.stop();
        });
        // The timer starts before the event is sent. A menu that runs its own loop does not return
        // from sendEvent until it closes, so only a timer firing inside that loop can choose
        // Paste.
        poll.start(20);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), box->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(box, &event);
        // Waits up to 10 s for the poll to stop itself. The stop below also covers the timeout, so
        // the timer never fires after this function returns and its captured locals are gone.
        const bool chosen = QTest::qWaitFor([&] { return !poll.isActive(); }, 10000);
        poll.stop();
        if (!chosen) {
            // The failure is recorded on the running test, and false lets the caller stop at once.
            QTest::qFail("the context menu never showed", __FILE__, __LINE__);
            return false;
        }
        // A popup closed before the window system saw it open can leave no
        // window active; the user's next click would make it so again.
        box->window()->activateWindow();
        if (!QTest::qWaitForWindowActive(box->window())) {
            QTest::qFail("the window did not become active again", __FILE__, __LINE__);
            return false;
        }
    } else if (way == "drop") {
        // A drop reaches the box that took the drag when it entered.
        QMimeData data;
        // The same mime data backs all three events, so it must outlive the drop, which it does as
        // a local here.
        data.setText(text);
        const QPoint at(box->width() - 2, 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &drop);
    } else if (way == "input method") {
        QInputMethodEvent event;
        // A commit string arrives as one finished composition, inserted whole at the cursor.
        event.setCommitString(text);
        QApplication::sendEvent(box, &event);
    } else if (way == "middle button") {
        // Without a selection clipboard this way does not exist, and the box is left untouched.
        if (!clipboard->supportsSelection())
            return false;
        clipboard->setText(text, QClipboard::Selection);
        // A middle click pastes the selection at the click point.
        QTest::mouseClick(box, Qt::MiddleButton, Qt::NoModifier, QPoint(box->width() - 2, 2));
    }
    // An unrecognised way name also returns true, having done nothing.
    return true;
}

QStringList rows(const QString &sql)
{
    QStringList out;
    dao::Recordset r = OpenCatalogusDB().openRecordset(sql);
    const int columns = r.fieldCount();
    for (; !r.eof(); r.moveNext()) {
        QStringList cells;
        for (int i = 0; i < columns; ++i)
            cells << (r.value(i).isNull() ? QStringLiteral("NULL") : "'" + r.value(i).toString() + "'");
        out << cells.join('|');
    }
    return out;
}

QVariant value(const QString &sql, const QVariantList &params)
{
    dao::Recordset r = OpenCatalogusDB().openRecordset(sql, params);
    // Only the first column of the first row is read. No rows gives an invalid QVariant.
    if (r.eof())
        return {};
    return r.value(0);
}

// An invalid or non-numeric value converts to 0, so a query returning no rows counts 0.
int count(const QString &sql, const QVariantList &params) { return value(sql, params).toInt(); }

QuestionAnswers::QuestionAnswers(QList<int> presses)
    : asked_(std::make_shared<QStringList>()), presses_(std::make_shared<QList<int>>(std::move(presses))),
      active_(std::make_shared<bool>(true))
{
    // The callback captures copies of the shared pointers, so it can still run after this object
    // is gone. Its rescheduled calls reach it through a weak pointer.
    auto poll = std::make_shared<std::function<void()>>();
    auto asked = asked_;
    auto presses_left = presses_;
    auto active = active_;
    std::weak_ptr<std::function<void()>> self = poll;
    auto tries = std::make_shared<int>(0);
    *poll = [asked, presses_left, active, self, poll, tries]() mutable {
        // Once the destructor clears the flag, the poll returns without scheduling itself again,
        // which ends the chain.
        if (!*active)
            return;
        QWidget *modal = QApplication::activeModalWidget();
        // As a user meets it: shown, active, its default button focused.
        if (modal && modal->isVisible() && (modal->isActiveWindow() || ++*tries > 100)) {
            *tries = 0;
            QList<QPushButton *> buttons;
            for (QPushButton *b : modal->findChildren<QPushButton *>())
                if (b->isVisible())
                    buttons << b;
            // Sorting left to right makes a press index count from the leftmost visible button.
            std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
            QStringList captions;
            // Stays -1 when no button holds the focus.
            int focused = -1;
            for (int i = 0; i < buttons.size(); ++i) {
                captions << buttons[i]->text();
                if (modal->focusWidget() == buttons[i])
                    focused = i;
            }
            QString text;
            // All label texts are joined with no separator, in the order findChildren returns
            // them.
            for (QLabel *l : modal->findChildren<QLabel *>())
                text += l->text();
            *asked << QStringLiteral("%1 | %2 | %3 | %4")
                          .arg(modal->windowTitle(), text, captions.join(QLatin1Char(',')))
                          .arg(focused);
            // Once the presses run out, 3 is used. A dialog with fewer than four buttons, or a
            // negative press, gets no click and stays open.
            const int press = presses_left->isEmpty() ? 3 : presses_left->takeFirst();
            if (press >= 0 && press < buttons.size())
                buttons[press]->click();
        }
        // Rescheduled every 10 ms whether or not a modal was found.
        QTimer::singleShot(10, [self] {
            if (auto p = self.lock())
                (*p)();
        });
    };
    // The poll keeps itself alive until the answers end.
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

// Only clears the shared flag; the already scheduled poll sees it and stops.
QuestionAnswers::~QuestionAnswers() { *active_ = false; }

} // namespace recfix
