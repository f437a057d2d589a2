#include "platform/tabs/page_control.h"

#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QTabBar>

namespace platform {

PageControl::PageControl(QWidget *parent) : QTabWidget(parent)
{
    tabBar()->setMouseTracking(true);
    tabBar()->installEventFilter(this);
    connect(tabBar(), &QTabBar::currentChanged, this, &PageControl::onCurrentChanged);
}

int PageControl::currentPage() const { return tabBar()->currentIndex(); }

void PageControl::setCurrentPage(int page)
{
    if (page < 0 || page >= count())
        return;
    // QTabWidget::setCurrentIndex goes through the bar as well; the bar
    // itself does not refuse a disabled tab when code asks.
    tabBar()->setCurrentIndex(page);
}

bool PageControl::isPageEnabled(int page) const { return tabBar()->isTabEnabled(page); }

void PageControl::setPageEnabled(int page, bool enabled)
{
    if (page < 0 || page >= count())
        return;
    // The bar moves away from a tab it disables; put it back unseen.
    const int keep = tabBar()->currentIndex();
    {
        const QScopedValueRollback<bool> hold(holding_, true);
        tabBar()->setTabEnabled(page, enabled);
        if (keep >= 0 && tabBar()->currentIndex() != keep)
            tabBar()->setCurrentIndex(keep);
    }
    current_ = tabBar()->currentIndex();
}

void PageControl::onCurrentChanged(int index)
{
    if (holding_)
        return;
    const int previous = current_;
    current_ = index;
    if (previous != index)
        emit pageClick(previous);
}

bool PageControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tabBar() && event->type() == QEvent::MouseMove) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        emit mouseMove(mouse->buttons(), mouse->modifiers(), tabBar()->mapTo(this, mouse->position().toPoint()));
    }
    return QTabWidget::eventFilter(watched, event);
}

} // namespace platform
