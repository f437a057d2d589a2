#pragma once
// The program's version and its comparison with the version that the
// maker's version page announces as its title.

#include <QString>

class QWidget;

struct ProgramVersion {
    int major = 0;
    int minor = 0;
    int revision = 0;
};

// The version of this build; tests may set another one.
ProgramVersion programVersion();
void setProgramVersion(const ProgramVersion &version);

// "01.03.0112" for 1.3.112.
QString versionText(const ProgramVersion &version);
// Two digits, ".", two digits, ".", four digits, nothing else.
bool isVersionText(const QString &text);

struct WebVersionResult {
    int result = 0;           // -1 newer on the web, 1 five or more revisions ahead, else 0
    QString localVersion;     // this program's version text
    QString webVersion;       // the page's title when it is a version text, else localVersion
    bool failed = false;      // the page could not be loaded (no answer, error status, time limit)
    bool versionRead = false; // the page was loaded and its title is a version text
};

// Fetches the version page named by the deployment and compares its title
// with this program's version, waiting at most the deployment's wait; a page
// without a title is fetched once more, waiting at most the retry pause.
// While waiting the windows repaint and timers run; they also take user
// input unless holdUserInput (which keeps a caller from being re-entered).
// browser (may be null) is hidden when the page could not be loaded.
WebVersionResult checkWebVersion(QWidget *browser = nullptr, bool holdUserInput = false);

// The same with the result as -1, 0 or 1 and the two texts by reference.
int CheckWebVersion(QWidget *browser, QString &localVersion, QString &webVersion);
