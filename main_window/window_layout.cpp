#include "main_window/frm_klanto.h"

#include "main_window/date_picker.h"
#include "main_window/window_layout.h"
#include "platform/listview/list_view.h"
#include "platform/listview/twips.h"
#include "platform/tabs/page_control.h"
#include "platform/treeview/tree_view.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimeEdit>
#include <QWindow>
#include <algorithm>

namespace {

// The page control's own tabs take the top of its area; controls stand on
// the page below them, so their design tops are counted from this line.
constexpr double kTabBandTwips = 300;
constexpr double kMarginTwips = 50;
// Between neighbours in a row of fields.
constexpr double kGapTwips = 120;

// The page control fills the central area, W - 200 by H - 750.
constexpr double kTabWidthLess = 200;
constexpr double kTabHeightLess = 750;

// The least width that shows a control's own text, or its widest typical
// value, whole in the control's font; 0 where the designed width rules.
int leastWidthPixels(const FRMKlanto &w, const QWidget *control)
{
    if (qobject_cast<const QAbstractButton *>(control) || qobject_cast<const QAbstractSpinBox *>(control))
        return control->sizeHint().width();
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return label == w.L[99] ? 0 : label->sizeHint().width();
    if (control == w.Prijs) {
        // A price of four whole digits and two decimals, as the box takes it.
        const QLineEdit *edit = w.Prijs;
        const QMargins text = edit->textMargins();
        const QMargins around = edit->contentsMargins();
        // The box keeps two pixels clear on either side of its text, and one for the caret.
        const int inner = edit->fontMetrics().horizontalAdvance(QStringLiteral("9999.99")) + 2 * 2 + 1 + text.left()
                          + text.right() + around.left() + around.right();
        QStyleOptionFrame opt;
        opt.initFrom(edit);
        opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
        return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(inner, edit->height()), edit).width();
    }
    return 0;
}

// The carrier editor's second row, each field with its caption.
QList<QList<QWidget *>> carrierGrid(const FRMKlanto &w)
{
    return {{w.Soort[0]}, {w.Reeks}, {w.Multi}, {w.Prijs, w.L[8]}, {w.DTPKoopDatum, w.L[12]}, {w.Plaats, w.L[9]}};
}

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
    // Only the shown page follows the page control's size; the others take
    // it when they are shown, and share it.
    const QSize page = Tab->currentWidget() ? Tab->currentWidget()->size() : pageWidget->size();
    int x = platform::twipsToPixels(r.left(), this);
    const int y = platform::twipsToPixels(r.top() - kTabBandTwips, this);
    int w = platform::twipsToPixels(r.width(), this);
    int h = platform::twipsToPixels(r.height(), this);
    // Small fields get at least the height their text needs.
    if (!qobject_cast<QAbstractItemView *>(control) && !qobject_cast<QLabel *>(control))
        h = qMax(h, control->sizeHint().height());
    else if (auto *label = qobject_cast<QLabel *>(control))
        h = qMax(h, label->fontMetrics().height());
    // The designed widths were made for a smaller font than the desktop's.
    // A caption takes the width of its text, which is all it shows.
    if (qobject_cast<QLabel *>(control) && control != L[99])
        w = leastWidthPixels(*this, control);
    else
        w = qMax(w, leastWidthPixels(*this, control));
    // In the carrier editor's second row each field keeps its place while
    // the one before leaves room; one that needs more for its text (the
    // several-performers box) pushes the next along.
    const QList<QList<QWidget *>> grid = carrierGrid(*this);
    int end = -1;
    for (const QList<QWidget *> &cell : grid) {
        QWidget *field = cell.first();
        const QRectF f = twips_.value(field);
        const int designLeft = platform::twipsToPixels(f.left(), this);
        const int left = end < 0 ? designLeft : qMax(designLeft, end + platform::twipsToPixels(kGapTwips, this));
        if (cell.contains(control)) {
            x += left - designLeft;
            break;
        }
        end = left + std::max({platform::twipsToPixels(f.width(), this), leastWidthPixels(*this, field),
                           field->minimumWidth()});
    }
    // The tabs here are taller than the design's: what would reach below the
    // page ends a margin above its bottom (the lists are designed to).
    if (page.height() > 0) {
        const int bottom = page.height() - platform::twipsToPixels(kMarginTwips, this);
        if (y + h > bottom && bottom - y > 0)
            h = bottom - y;
    }
    // The page is narrower than the page control by its frame: what would
    // reach past its right edge moves left to end a margin inside it.
    if (page.width() > 0) {
        const int right = page.width() - platform::twipsToPixels(kMarginTwips, this);
        if (x + w > right)
            x = qMax(0, right - w);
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
    const QList<QList<QWidget *>> grid = carrierGrid(*this);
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

    // The rules leave most controls alone, but their texts may have changed
    // since (another language): each takes the room its text needs now.
    for (QWidget *page : pages_)
        for (QWidget *c : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (twips_.contains(c))
                applyPixels(c);
}
