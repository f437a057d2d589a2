/*
 * Links the main window to its start-up logic (start_) and carries out that logic's requests on
 * the window's controls. It connects menu commands to start_'s handlers, each run under
 * platform::guarded. As an event filter on the window, it keeps a close from going through while a
 * load runs or while a save refuses. It turns outer positions and sizes in twips into Qt's inside
 * sizes, sizing again once the window manager has added the frame. It also shows and reads the
 * recent-file entries, which keep their paths in an action property.
 */
#include "main_window/klanto_start_window.h"

#include "catalogue/performers.h"
#include "main_window/date_picker.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "main_window/menu_commands.h"
#include "platform/listview/list_view.h"
#include "platform/listview/twips.h"
#include "platform/tabs/page_control.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_service.h"
#include "shared/about_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QScreen>
#include <QTimeEdit>

namespace {

// The catalogue dialog's filter: catalogues, and databases of the older form.
const QString kFilter = QStringLiteral("Klanto (*.klt *.KLT);;Accesdatabases (*.mdb *.MDB)");

} // namespace

// Parented to the window, so it is deleted with it. Installing the filter here lets Close, Move
// and Resize events reach this object before the window handles them.
KlantoStartWindow::KlantoStartWindow(FRMKlanto &window, const QString &commandLine, const QString &startFolder)
    : QObject(&window), w_(window), start_(*this, commandLine, startFolder)
{
    setObjectName(QStringLiteral("KlantoStartWindow"));
    w_.installEventFilter(this);
    connectMenus();
}

// The caller gets a pointer it does not own: the window, as QObject parent, deletes the object.
KlantoStartWindow *InstallStartUp(FRMKlanto &window, const QString &commandLine, const QString &startFolder)
{
    return new KlantoStartWindow(window, commandLine, startFolder);
}

void KlantoStartWindow::connectMenus()
{
    // Each handler runs through platform::guarded under its handler's name, so an error is
    // reported and the menu command simply ends.
    const auto on = [this](QAction *action, const char *where, std::function<void()> body) {
        connect(action, &QAction::triggered, this,
                [where, body] { platform::guarded(body, QString::fromLatin1(where)); });
    };
    on(w_.Openen, "Openen_Click", [this] { start_.Openen_Click(); });
    on(w_.Nieuw, "Nieuw_Click", [this] { start_.Nieuw_Click(); });
    // The path is read from entry k when it is clicked, not when it is connected, so a later
    // showEntry on the same slot takes effect.
    for (int k = 0; k < kRecentFileCount; ++k)
        on(w_.LastFiles[k], "LastFiles_Click", [this, k] { start_.LastFiles_Click(recentFileOf(k)); });
    on(w_.Repair, "Repair_Click", [this] { start_.Repair_Click(); });
    on(w_.Standaardwaarden, "Standaardwaarden_Click", [this] { start_.Standaardwaarden_Click(); });
    on(w_.KLT, "KLT_Click", [this] { start_.KLT_Click(); });
    // A pending carrier's save would write its check box over what the
    // check works out: it is saved first.
    on(w_.ControlMulti, "ControlMulti_Click", [] {
        if (SavePendingEdits())
            CheckMultiFlags();
    });
    // A modal About dialog, destroyed when exec returns.
    on(w_.About, "About_Click", [this] {
        frmAbout about(&w_);
        about.exec();
    });
    on(w_.Credits, "Credits_Click", [] { Credits_Click(); });
    on(w_.Help, "Help_Click", [] { Help_Click(); });
    on(w_.ShowHelp, "ShowHelp_Click", [] { ShowHelp_Click(); });
}

// Always passes the event on through QObject::eventFilter, which returns false, except for a close
// it refuses: there the event is ignored and swallowed.
bool KlantoStartWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &w_ && askedSize_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::WindowActivate:
            // The window manager has framed the window since it was sized.
            if (frame() != sizedFor_)
                applyAskedSize();
            break;
        // Maximising or minimising drops the pending request, so a later frame change cannot size
        // the window back to the asked outer size.
        case QEvent::WindowStateChange:
            askedSize_.reset();
            askedPos_.reset();
            break;
        default:
            break;
        }
    }
    if (watched == &w_ && event->type() == QEvent::Close) {
        // Closing while the load handler runs would pull the catalogue from
        // under it: the close waits for the load's end.
        if (start_.loading()) {
            // Remembered so that loadFinished asks for the close again once the load is over.
            closeAsked_ = true;
            event->ignore();
            return true;
        }
        // An edit its save refused keeps the window open, the editor with it.
        bool mayClose = true;
        platform::guarded([&] { mayClose = start_.QueryUnload(); }, QStringLiteral("Form_QueryUnload"));
        if (!mayClose) {
            event->ignore();
            return true;
        }
        // Reached only after QueryUnload agreed; the event then goes on to the window, which
        // closes.
        platform::guarded([this] { start_.Form_Unload(); }, QStringLiteral("Form_Unload"));
    }
    return QObject::eventFilter(watched, event);
}

// ---- StartWindow -----------------------------------------------------------------

void KlantoStartWindow::setLatestPurchaseDate(const QDate &date) { w_.DTPKoopDatum->setMaximumDate(date); }

// Song times range from 0:00:00 to 1:59:59.
void KlantoStartWindow::setSongTimeLimits()
{
    w_.dtpTijd->setMaximumTime(QTime(1, 59, 59));
    w_.dtpTijd->setMinimumTime(QTime(0, 0, 0));
}

void KlantoStartWindow::setUpLists() { w_.SetUpLists(); }
void KlantoStartWindow::showFirstCarrier() { w_.ShowFirstCarrier(); }
void KlantoStartWindow::applyTaalTeksten() { w_.ApplyTaalTeksten(); }
void KlantoStartWindow::refreshLists() { w_.RefreshLists(); }
void KlantoStartWindow::escapeKey() { w_.EscapeKey(); }
void KlantoStartWindow::resetEditors() { w_.ResetEditors(); }
void KlantoStartWindow::pageSwitch(int previousPage) { w_.Tab_Click(previousPage); }
void KlantoStartWindow::initialSorts() { w_.InitialSorts(); }
void KlantoStartWindow::setFileTypeEntryVisible(bool visible) { w_.KLT->setVisible(visible); }
void KlantoStartWindow::setPagesEnabled(bool enabled) { w_.Tab->setEnabled(enabled); }
TaalWindow &KlantoStartWindow::taalWindow() { return w_; }

std::optional<QString> KlantoStartWindow::chooseCatalogueFile(CatalogueDialog kind)
{
    // A chooser set on this object takes the place of both file dialogs.
    if (chooser_)
        return chooser_(kind);
    QString name;
    if (kind == CatalogueDialog::New)
        // Replacing an existing file is asked by the command itself.
        name = platform::GetSaveFileName(&w_, QString(), QString(), kFilter, QFileDialog::DontConfirmOverwrite);
    else
        name = platform::GetOpenFileName(&w_, QString(), QString(), kFilter);
    // An empty name, as when the dialog is cancelled, gives no file.
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

void KlantoStartWindow::unloadOtherWindows()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *other : windows) {
        if (other == &w_)
            continue;
        const Qt::WindowType type = other->windowType();
        // Only ordinary windows and dialogs are closed; popups and other window types are left
        // alone.
        if (type == Qt::Window || type == Qt::Dialog)
            other->close();
    }
}

void KlantoStartWindow::loadFinished()
{
    if (closeAsked_) {
        closeAsked_ = false;
        // Queued, so the close runs from the event loop after the caller of loadFinished has
        // returned, when loading() no longer holds it back.
        QMetaObject::invokeMethod(&w_, &QWidget::close, Qt::QueuedConnection);
    }
}

// ---- LayoutWindow ----------------------------------------------------------------

platform::ListView *KlantoStartWindow::layoutList(int index)
{
    // Indexes 0 to 5 follow this order; any other index gives null, and leastColumnTwips then
    // gives 0.
    platform::ListView *lists[] = {w_.Plaat, w_.Titels, w_.Soorten, w_.Plaatsen, w_.ListPerformers, w_.ListLiedjes};
    return index >= 0 && index < kLayoutListCount ? lists[index] : nullptr;
}

int KlantoStartWindow::leastColumnTwips(int index, int column)
{
    const platform::ListView *list = layoutList(index);
    return list ? w_.LeastColumnTwips(list, column) : 0;
}

void KlantoStartWindow::setFrameReader(FrameReader reader) { frameReader_ = std::move(reader); }

// The margins are how far the frame reaches past the inside on each side. For example, a frame of
// (0,0)-(809,629) around an inside of (8,31)-(801,621) gives 8, 31, 8, 8. Before the window
// manager frames the window, both rectangles are equal and the margins are all zero.
QMargins KlantoStartWindow::frame() const
{
    if (frameReader_)
        return frameReader_(w_);
    const QRect f = w_.frameGeometry();
    const QRect g = w_.geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

QRectF KlantoStartWindow::outerBoundsTwips() const
{
    // The frame's position, the inside's size with the frame around it.
    const QPoint p = w_.pos();
    const QSize s = w_.size().grownBy(frame());
    return {platform::pixelsToTwips(p.x(), &w_), platform::pixelsToTwips(p.y(), &w_),
            platform::pixelsToTwips(s.width(), &w_), platform::pixelsToTwips(s.height(), &w_)};
}

// Positions are of the frame, and so are the sizes: Qt sizes a window by its
// inside, so the frame's share is taken off. A window manager frames a shown
// window only in its own time, so the outer size asked for is kept and the
// inside sized again once the frame is known; until then a size taken for
// the outside would grow the window by its frame at every start.
void KlantoStartWindow::setOuterLeftTwips(double left)
{
    // Starting from the pending position keeps a coordinate set just before, even when the window
    // has not moved yet.
    QPoint p = askedPos_.value_or(w_.pos());
    p.setX(platform::twipsToPixels(left, &w_));
    askedPos_ = p;
    w_.move(p);
}

void KlantoStartWindow::setOuterTopTwips(double top)
{
    QPoint p = askedPos_.value_or(w_.pos());
    p.setY(platform::twipsToPixels(top, &w_));
    askedPos_ = p;
    w_.move(p);
}

void KlantoStartWindow::setOuterWidthTwips(double width)
{
    // Starting from the pending size keeps a height asked just before; without one, the present
    // outer size is used.
    QSize s = askedSize_.value_or(w_.size().grownBy(frame()));
    s.setWidth(platform::twipsToPixels(width, &w_));
    askedSize_ = s;
    applyAskedSize();
}

void KlantoStartWindow::setOuterHeightTwips(double height)
{
    QSize s = askedSize_.value_or(w_.size().grownBy(frame()));
    s.setHeight(platform::twipsToPixels(height, &w_));
    askedSize_ = s;
    applyAskedSize();
}

void KlantoStartWindow::applyAskedSize()
{
    if (!askedSize_)
        return;
    sizedFor_ = frame();
    // For example, an asked size of 800x600 with margins of 8, 31, 8, 8 gives an inside of
    // 784x561. The qMax calls keep the size positive when the frame is larger than the asked size.
    const QSize inside = askedSize_->shrunkBy(sizedFor_);
    w_.resize(qMax(1, inside.width()), qMax(1, inside.height()));
    if (askedPos_ && w_.pos() != *askedPos_)
        w_.move(*askedPos_);
    // Framed: nothing more will change.
    if (!sizedFor_.isNull()) {
        askedSize_.reset();
        askedPos_.reset();
    }
}

QSizeF KlantoStartWindow::screenSizeTwips() const
{
    QScreen *screen = w_.screen() ? w_.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QSize s = screen->geometry().size();
    return {platform::pixelsToTwips(s.width(), &w_), platform::pixelsToTwips(s.height(), &w_)};
}

void KlantoStartWindow::showWindow()
{
    // Pending requests are dropped before showing, so the filter replays nothing after show.
    askedPos_.reset();
    askedSize_.reset();
    sizedFor_ = QMargins();
    w_.show();
}

// ---- RecentFilesMenu -------------------------------------------------------------

namespace {
// The name of the property under which each recent-file entry keeps its path, without the &&
// escaping.
const char *const kRecentFileProperty = "platorixRecentFile";
}

void KlantoStartWindow::removeRunTimeEntries()
{
    // Entry 0 is left as it is; entries 1 and up are hidden, and their texts and stored paths are
    // cleared.
    for (int k = 1; k < kRecentFileCount; ++k) {
        QAction *a = w_.LastFiles[k];
        a->setVisible(false);
        a->setText(QString());
        a->setProperty(kRecentFileProperty, QVariant());
    }
}

void KlantoStartWindow::showEntry(int k, const QString &caption)
{
    if (k < 0 || k >= kRecentFileCount)
        return;
    QAction *a = w_.LastFiles[k];
    // "&" in a path would mark a shortcut letter.
    a->setText(QString(caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
    a->setProperty(kRecentFileProperty, caption);
    a->setVisible(true);
}

void KlantoStartWindow::hideEntry(int k)
{
    if (k >= 0 && k < kRecentFileCount)
        w_.LastFiles[k]->setVisible(false);
}

void KlantoStartWindow::showSeparator() { w_.Temp01->setVisible(true); }

QString KlantoStartWindow::recentFileOf(int k) const
{
    if (k < 0 || k >= kRecentFileCount)
        return {};
    const QVariant v = w_.LastFiles[k]->property(kRecentFileProperty);
    // Without a stored path, the entry's text is returned as it stands.
    return v.isValid() ? v.toString() : w_.LastFiles[k]->text();
}
