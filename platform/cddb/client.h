#pragma once
// A client of the disc-lookup protocol over HTTP as freedb-compatible
// servers serve it: query, read and submit.
//
// Each call sends one HTTP/1.1 request through Qt Network (Host header,
// the proxy of the settings, a time limit, a bounded reply) and waits for
// it in a local event loop: windows keep painting and timers and sockets
// run meanwhile, so callers must keep their own window from being used
// again while a call is in progress (busy()).

#include "platform/cddb/toc.h"
#include "platform/cddb/xmcd.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkReply;

namespace cddb {

struct Settings {
    QString server = QStringLiteral("gnudb.gnudb.org");
    int port = 80;
    QString path = QStringLiteral("/~cddb/cddb.cgi");
    QString submitPath = QStringLiteral("/~cddb/submit.cgi");
    QString clientName = QStringLiteral("Platorix");
    QString clientVersion = QStringLiteral("1.0");
    // Public servers may refuse clients without one; a submission needs it.
    QString email;
    // "submit" or "test" (checked by the server, not stored).
    QString submitMode = QStringLiteral("submit");
    QString proxyHost;
    int proxyPort = 0;
    QString proxyUser;
    QString proxyPassword;
    int timeoutMs = 20000;
};

// One entry of a query reply.
struct Match {
    QString category;
    QString discId;
    QString dtitle;
};

enum class QueryStatus {
    Exact,    // one exact match
    Multiple, // several exact matches
    Inexact,  // close matches only
    NoMatch,
    Failed,
};

struct QueryResult {
    QueryStatus status = QueryStatus::Failed;
    QList<Match> matches;
    int code = 0;  // the protocol's reply code; 0 without one
    QString error; // why it failed, for the user
};

struct ReadResult {
    bool ok = false;
    DiscRecord record;
    int code = 0;
    QString error;
};

struct SubmitResult {
    bool ok = false;
    int code = 0;
    QString error;
};

// What a reply came to, before the protocol looks at it.
struct HttpOutcome {
    bool ok = false; // a complete 2xx reply within the bounds
    int status = 0;
    QByteArray body;
    QString error;
};

class Client : public QObject {
    Q_OBJECT

public:
    explicit Client(Settings settings, QObject *parent = nullptr);

    const Settings &settings() const { return settings_; }
    void setSettings(const Settings &settings) { settings_ = settings; }

    QueryResult query(const Toc &toc);
    ReadResult read(const Match &match);
    // Submits the record under category for the disc of toc.
    SubmitResult submit(const DiscRecord &record, const Toc &toc, const QString &category);

    // True while a call waits for its reply.
    bool busy() const;
    // Ends a waiting call; it returns as failed.
    void abort();

    // The "hello" words: user, host, client name and version.
    QString helloWords() const;
    // The address of a command (words joined by '+', each percent-encoded).
    QString commandUrl(const QString &command) const;

signals:
    void busyChanged(bool busy);

private:
    HttpOutcome get(const QString &url);
    HttpOutcome post(const QString &url, const QList<std::pair<QByteArray, QByteArray>> &headers,
                     const QByteArray &body);
    HttpOutcome wait(QNetworkReply *reply);

    Settings settings_;
    QPointer<QNetworkReply> reply_;
};

// The protocol's reading of reply bodies, apart from the network.
QueryResult parseQueryReply(const QString &text);
ReadResult parseReadReply(const QString &text);
SubmitResult parseSubmitReply(const QString &text);

} // namespace cddb
