#pragma once
// One HTTP GET with a time limit, waited for in a local event loop: the
// routines of the connection probe and the version check share it.

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace webfetch {

struct Page {
    bool answered = false; // a response arrived, whatever its status
    bool complete = false; // finished in time, no error, status 2xx
    int status = 0;        // HTTP status; 0 without a response
    QByteArray body;       // at most kMaxBody bytes
};

inline constexpr qsizetype kMaxBody = 1 << 20;

enum class Wait {
    Responsive,    // the windows keep handling input while waiting
    HoldUserInput, // network and timers run, user input waits
};

// Only http and https addresses are fetched; anything else is not answered.
bool isWebAddress(const QUrl &url);

// headersOnly ends the wait as soon as the response headers are in.
// The request bypasses caches and goes through the system's proxy settings.
Page fetch(const QUrl &url, int waitMs, Wait wait, bool headersOnly = false);

// The text of the page's first <title> element with its white space
// collapsed as a browser reports a document title; empty when there is none.
QString titleOf(const QByteArray &html);

} // namespace webfetch
