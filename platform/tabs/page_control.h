#pragma once
// A tabbed page control: pages by 0-based number, per-page enabling that
// never moves the current page by itself, a click signal that carries the
// previous page, a tag text, and mouse moves over the tabs.

#include <QPoint>
#include <QString>
#include <QTabWidget>

namespace platform {

class PageControl : public QTabWidget {
    Q_OBJECT

public:
    explicit PageControl(QWidget *parent = nullptr);

    // -1 while the control has no pages.
    int currentPage() const;
    // Code may choose any page, also a disabled one (the user cannot).
    // pageClick is emitted before this returns when the page changes.
    void setCurrentPage(int page);

    bool isPageEnabled(int page) const;
    // Greys the page's tab so the user cannot choose it; the page's
    // contents and the current page are left alone.
    void setPageEnabled(int page, bool enabled);

    QString tag() const { return tag_; }
    void setTag(const QString &tag) { tag_ = tag; }

signals:
    // The current page changed (by the user or by code); the new page is
    // currentPage().
    void pageClick(int previousPage);
    // The mouse moved over the page tabs; position in the control's pixels.
    void mouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint position);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onCurrentChanged(int index);

    int current_ = -1;
    bool holding_ = false;
    QString tag_;
};

} // namespace platform
