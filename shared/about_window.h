#pragma once
// The About window: the About page above, the outcome of the web version
// check below. Create one for each showing and destroy it to unload it.

#include <QDialog>

class QTextBrowser;

class frmAbout : public QDialog {
    Q_OBJECT

public:
    // Builds the About page and writes it to Platorix.htm in $TMP (or the
    // system's temporary folder), created anew so no existing file or link
    // is followed; when that name is taken a unique name is used, and when
    // no file can be written the page is shown without one.
    explicit frmAbout(QWidget *parent = nullptr);
    // Deletes the page file.
    ~frmAbout() override;

    // Empty when no file could be written.
    QString pagePath() const { return pagePath_; }

    QTextBrowser *Web = nullptr;           // the About page
    QTextBrowser *WebNewVersion = nullptr; // the outcome of the check

    // The About page's markup (the body between the document's tags).
    static QString aboutBody();

signals:
    // The outcome page is in WebNewVersion.
    void versionCheckDone();

protected:
    // The check starts once the window is on screen, so it is not blank
    // while the version page is awaited.
    void showEvent(QShowEvent *event) override;

private:
    void checkVersion();
    void showOutcome(const QString &message);

    QString pagePath_;
    bool checkStarted_ = false;
};
