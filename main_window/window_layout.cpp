#include "main_window/frm_klanto.h"

#include "main_window/date_picker.h"
#include "main_window/window_layout.h"
#include "platform/listview/list_view.h"
#include "platform/listview/twips.h"
#include "platform/tabs/page_control.h"
#include "platform/treeview/tree_view.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QTimeEdit>
#include <QWindow>

namespace {

// The page control's own tabs take the top of its area; controls stand on
// the page below them, so their design tops are counted from this line.
constexpr double kTabBandTwips = 300;
constexpr double kMarginTwips = 50;

// The page control fills the central area, W - 200 by H - 750.
constexpr double kTabWidthLess = 200;
constexpr double kTabHeightLess = 750;

} // namespace

ResizeStep WindowResizeStep(bool minimised, double W, double H)
{
    if (minimised)
        return ResizeStep::Nothing;
    if (H < kMinimumHeightTwips)
        return ResizeStep::SetHeight;
    if (W < kMinimumWidthTwips)
        return ResizeStep::SetWidth;
    return ResizeStep::LayOut;
}

QRectF FRMKlanto::twipsRect(const QWidget *control) const { return twips_.value(control); }

void FRMKlanto::setTwipsRect(QWidget *control, const QRectF &rect)
{
    twips_.insert(control, rect);
    applyPixels(control);
}

void FRMKlanto::applyPixels(QWidget *control)
{
    const QRectF r = twips_.value(control);
    if (control == Tab) {
        Tab->setGeometry(0, 0, platform::twipsToPixels(r.width(), this), platform::twipsToPixels(r.height(), this));
        return;
    }
    QWidget *pageWidget = control->parentWidget();
    const int x = platform::twipsToPixels(r.left(), this);
    const int y = platform::twipsToPixels(r.top() - kTabBandTwips, this);
    int w = platform::twipsToPixels(r.width(), this);
    int h = platform::twipsToPixels(r.height(), this);
    // Small fields get at least the height their text needs.
    if (!qobject_cast<QAbstractItemView *>(control) && !qobject_cast<QLabel *>(control))
        h = qMax(h, control->sizeHint().height());
    else if (auto *label = qobject_cast<QLabel *>(control))
        h = qMax(h, label->fontMetrics().height());
    // The tabs here are taller than the design's: what would reach below the
    // page ends a margin above its bottom (the lists are designed to).
    if (pageWidget && pageWidget->height() > 0) {
        const int bottom = pageWidget->height() - platform::twipsToPixels(kMarginTwips, this);
        if (y + h > bottom && bottom - y > 0)
            h = bottom - y;
    }
    control->setGeometry(x, qMax(0, y), qMax(0, w), qMax(0, h));
}

double FRMKlanto::outerWidthTwips() const
{
    return platform::pixelsToTwips(centralWidget()->width(), this) + kTabWidthLess;
}

double FRMKlanto::outerHeightTwips() const
{
    return platform::pixelsToTwips(centralWidget()->height(), this) + kTabHeightLess;
}

void FRMKlanto::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Form_Resize();
}

void FRMKlanto::Form_Resize()
{
    if (laying_ || !centralWidget())
        return;
    const QScopedValueRollback<bool> guard(laying_, true);
    // The window never gets smaller than the minimum; the window system
    // keeps to it while the user drags.
    const QSize minimum(platform::twipsToPixels(kMinimumWidthTwips - kTabWidthLess, this) + 1,
                        platform::twipsToPixels(kMinimumHeightTwips - kTabHeightLess, this) + 1);
    if (centralWidget()->minimumSize() != minimum)
        centralWidget()->setMinimumSize(minimum);
    // A resize before the menu bar and central widget have their geometry
    // gives no usable size yet.
    const double W = outerWidthTwips();
    const double H = outerHeightTwips();
    switch (WindowResizeStep(isMinimized(), W, H)) {
    case ResizeStep::Nothing:
        return;
    case ResizeStep::SetHeight:
        resize(width(), height() + platform::twipsToPixels(kMinimumHeightTwips - H, this) + 1);
        return;
    case ResizeStep::SetWidth:
        resize(width() + platform::twipsToPixels(kMinimumWidthTwips - W, this) + 1, height());
        return;
    case ResizeStep::LayOut:
        LayOut(W, H);
        return;
    }
}

void FRMKlanto::LayOut(double W, double H)
{
    const auto rect = [this](QWidget *c) { return twips_.value(c); };
    const auto set = [this](QWidget *c, double left, double top, double width, double height) {
        setTwipsRect(c, QRectF(left, top, width, height));
    };
    const auto setLeft = [&](QWidget *c, double left) {
        const QRectF r = rect(c);
        set(c, left, r.top(), r.width(), r.height());
    };
    const auto setWidth = [&](QWidget *c, double width) {
        const QRectF r = rect(c);
        set(c, r.left(), r.top(), width, r.height());
    };
    const auto setHeight = [&](QWidget *c, double height) {
        const QRectF r = rect(c);
        set(c, r.left(), r.top(), r.width(), height);
    };

    // 1 update buttons
    for (QPushButton *b : Upgrade) {
        setWidth(b, 1800);
        setLeft(b, W - 250 - rect(b).width());
    }
    // 2 the page control
    set(Tab, 0, 0, W - kTabWidthLess, H - kTabHeightLess);
    // 3-6 the song editor
    setWidth(L[99], W - 400);
    setWidth(T1[0], W / 2 - 400);
    setWidth(T1[1], W / 2 - 400);
    setLeft(T1[1], W / 2);
    setLeft(L[0], rect(T1[0]).left());
    setLeft(L[1], rect(T1[1]).left());
    // 7-9 the lists of pages 0 to 3
    setHeight(lstKiesUitvoerder, H - rect(lstKiesUitvoerder).top() - 800);
    setWidth(lstKiesUitvoerder, W - 450);
    setHeight(Plaat, H - rect(Plaat).top() - 800);
    setWidth(Plaat, W - 450);
    for (platform::ListView *list : {Titels, Soorten, Plaatsen}) {
        setHeight(list, H - rect(list).top() - 800);
        setWidth(list, rect(Plaat).width());
    }
    // 10-12 the carrier editor: first row in thirds, second in sixths
    setLeft(Titel, 0);
    setWidth(Titel, W / 3 - 250);
    setLeft(SN, W / 3);
    setLeft(L[5], W / 3);
    const QList<QList<QWidget *>> grid = {{Soort[0]},           {Reeks},  {Multi}, {Prijs, L[8]},
                                          {DTPKoopDatum, L[12]}, {Plaats, L[9]}};
    int k = 0;
    for (const auto &cell : grid) {
        for (QWidget *c : cell)
            setLeft(c, (W / 6) * k);
        ++k;
    }
    // 13-14 the description boxes fill up to the update button
    setLeft(Omschrijving, rect(Soort[1]).width() + 250);
    setWidth(Omschrijving, W - 500 - rect(Omschrijving).left() - rect(Upgrade[2]).width());
    setLeft(TXTomschrPlaats, rect(TXTPlaats).width() + 250);
    setWidth(TXTomschrPlaats, W - 500 - rect(TXTomschrPlaats).left() - rect(Upgrade[3]).width());
    // 15-18 the trees: a quarter, their lists the rest
    setWidth(TreePerformer, W / 4 - 200);
    setHeight(TreePerformer, H - 1400);
    set(ListPerformers, W / 4, rect(ListPerformers).top(), (W / 4) * 3 - 250, rect(TreePerformer).height());
    setWidth(TreeSongs, rect(TreePerformer).width());
    setHeight(TreeSongs, rect(TreePerformer).height());
    set(ListLiedjes, W / 4, rect(ListLiedjes).top(), rect(ListPerformers).width(), rect(TreePerformer).height());
}
