#pragma once
// The start-up, the catalogue switches, the menu commands and the shutdown
// put on the main window FRMKlanto: its menus are connected to them, its
// close runs the shutdown.

#include "main_window/layout_store.h"
#include "main_window/recent_files.h"
#include "main_window/start_up.h"

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <functional>

class FRMKlanto;

class KlantoStartWindow final : public QObject,
                                public StartWindow,
                                public LayoutWindow,
                                public RecentFilesMenu {
    Q_OBJECT

public:
    // Owned by the window. commandLine: the program's arguments joined by
    // blanks; startFolder: the current folder when the program started.
    KlantoStartWindow(FRMKlanto &window, const QString &commandLine, const QString &startFolder);

    KlantoStart &start() { return start_; }
    FRMKlanto &window() { return w_; }

    // Replaces the file dialog (tests answer it); nullptr restores it.
    using FileChooser = std::function<std::optional<QString>(CatalogueDialog)>;
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

    // The window's frame as the window system tells it now: none until a
    // window manager has framed the shown window, which it does in its own
    // time. Replaceable for tests; nullptr restores it.
    using FrameReader = std::function<QMargins(const QWidget &window)>;
    void setFrameReader(FrameReader reader);

    // StartWindow
    void setLatestPurchaseDate(const QDate &date) override;
    void setSongTimeLimits() override;
    void setUpLists() override;
    void showFirstCarrier() override;
    void applyTaalTeksten() override;
    void refreshLists() override;
    void escapeKey() override;
    void resetEditors() override;
    void pageSwitch(int previousPage) override;
    void initialSorts() override;
    void setFileTypeEntryVisible(bool visible) override;
    void setPagesEnabled(bool enabled) override;
    std::optional<QString> chooseCatalogueFile(CatalogueDialog kind) override;
    void unloadOtherWindows() override;
    void loadFinished() override;
    TaalWindow &taalWindow() override;
    LayoutWindow &layoutWindow() override { return *this; }
    RecentFilesMenu &recentFilesMenu() override { return *this; }

    // LayoutWindow
    platform::ListView *layoutList(int index) override;
    int leastColumnTwips(int index, int column) override;
    QRectF outerBoundsTwips() const override;
    void setOuterLeftTwips(double left) override;
    void setOuterTopTwips(double top) override;
    void setOuterWidthTwips(double width) override;
    void setOuterHeightTwips(double height) override;
    QSizeF screenSizeTwips() const override;
    void showWindow() override;

    // RecentFilesMenu
    void removeRunTimeEntries() override;
    void showEntry(int k, const QString &caption) override;
    void hideEntry(int k) override;
    void showSeparator() override;

    // The catalogue a recent-files entry names (its caption may be escaped
    // for the menu).
    QString recentFileOf(int k) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectMenus();
    QMargins frame() const;
    // Sizes the window so that its outside is the size asked for, with the
    // frame it has now; again when the frame changes until one has come.
    void applyAskedSize();

    FRMKlanto &w_;
    KlantoStart start_;
    FileChooser chooser_;
    bool closeAsked_ = false;
    FrameReader frameReader_;
    // What a layout restore asked for: the frame's position, the outer size.
    std::optional<QPoint> askedPos_;
    std::optional<QSize> askedSize_;
    QMargins sizedFor_;
};

// Puts the start-up on the window and returns it (owned by the window).
KlantoStartWindow *InstallStartUp(FRMKlanto &window, const QString &commandLine, const QString &startFolder);
