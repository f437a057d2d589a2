#pragma once
// The start-up, the catalogue switches, the menu commands and the shutdown
// put on the main window FRMKlanto: its menus are connected to them, its
// close runs the shutdown.

#include "main_window/layout_store.h"
#include "main_window/recent_files.h"
#include "main_window/start_up.h"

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

    FRMKlanto &w_;
    KlantoStart start_;
    FileChooser chooser_;
    bool closeAsked_ = false;
    std::optional<QPoint> askedPos_;
    std::optional<QSize> askedSize_;
};

// Puts the start-up on the window and returns it (owned by the window).
KlantoStartWindow *InstallStartUp(FRMKlanto &window, const QString &commandLine, const QString &startFolder);
