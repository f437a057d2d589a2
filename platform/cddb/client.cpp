/*
 * Looks discs up and submits them over the CDDB HTTP protocol. query and read each build a command
 * URL carrying the command, a hello line and protocol level 6. Both requests go out through get;
 * submit sends an xmcd body through post. get and post create a fresh network manager and block in
 * wait's local event loop, under a time limit and a size cap, until the reply ends. The reply text
 * then goes to parseQueryReply, parseReadReply or parseSubmitReply. reply_ holds the request in
 * flight, so busy() and abort() work while a call is waiting.
 */
#include "platform/cddb/client.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace cddb {

namespace {

// "210 rock 1234abcd Artist / Title" -> code 210, rest after the code.
int replyCode(const QString &line, QString *rest = nullptr)
{
    // The code is the first three characters and must be followed by a space or by nothing; "2100"
    // and "21" both give 0, while "200" alone gives 200 with an empty rest.
    bool ok = false;
    const int code = line.left(3).toInt(&ok);
    if (!ok || line.size() < 3 || (line.size() > 3 && line.at(3) != QLatin1Char(' ')))
        return 0;
    if (rest)
        *rest = line.mid(4).trimmed();
    return code;
}

QStringList replyLines(const QString &text)
{
    // Splits the text at LF and drops a trailing CR, so CRLF and LF replies parse alike.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}

// The lines after the first up to the "." line; false when it is missing.
bool listBody(const QStringList &lines, QStringList &body)
{
    // Starts at 1 to skip the status line; only a line that is exactly "." ends the body.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines.at(i) == QLatin1String("."))
            return true;
        body << lines.at(i);
    }
    return false;
}

bool parseMatch(const QString &line, Match &m)
{
    // Splits at single spaces: the first word is the category, the second must be eight hex digits
    // and the rest, possibly empty, is the title. "rock 1234abcd Artist / Title" gives rock,
    // 1234abcd and "Artist / Title".
    const QStringList parts = line.trimmed().split(QLatin1Char(' '));
    if (parts.size() < 2)
        return false;
    m.category = parts.at(0);
    m.discId = parts.at(1);
    m.dtitle = parts.mid(2).join(QLatin1Char(' '));
    static const QRegularExpression id(QStringLiteral("^[0-9a-fA-F]{8}$"));
    return !m.category.isEmpty() && id.match(m.discId).hasMatch();
}

QString refusal(int code, const QString &line)
{
    // For example, code 500 with rest "Command syntax error" gives "500 Command syntax error"; an
    // empty rest gives just "500".
    return QStringLiteral("%1 %2").arg(code).arg(line).trimmed();
}

} // namespace

// The status code decides the case. 200 carries its one match on the status line; 210 and 211
// carry a list of matches ended by "." and 202 means no match. Any other code becomes an error
// text.
QueryResult parseQueryReply(const QString &text)
{
    QueryResult r;
    const QStringList lines = replyLines(text);
    QString rest;
    r.code = replyCode(lines.value(0), &rest);
    switch (r.code) {
    case 200: {
        Match m;
        if (!parseMatch(rest, m)) {
            r.error = QStringLiteral("malformed reply: ") + lines.value(0);
            return r;
        }
        r.status = QueryStatus::Exact;
        r.matches << m;
        return r;
    }
    case 210:
    case 211: {
        QStringList body;
        if (!listBody(lines, body)) {
            r.error = QStringLiteral("incomplete reply (no end mark)");
            return r;
        }
        for (const QString &l : body) {
            Match m;
            // Lines that fail to parse are skipped silently, and at most 100 matches are kept.
            if (parseMatch(l, m) && r.matches.size() < 100)
                r.matches << m;
        }
        // A list whose lines all failed counts as no match, not as an error.
        if (r.matches.isEmpty()) {
            r.status = QueryStatus::NoMatch;
            return r;
        }
        r.status = r.code == 210 ? QueryStatus::Multiple : QueryStatus::Inexact;
        // A 210 list with a single match counts as exact; a 211 list stays inexact even with one.
        if (r.status == QueryStatus::Multiple && r.matches.size() == 1)
            r.status = QueryStatus::Exact;
        return r;
    }
    case 202:
        r.status = QueryStatus::NoMatch;
        return r;
    // 0 is replyCode's answer for a first line that is not a status line.
    case 0:
        r.error = QStringLiteral("not a lookup reply");
        return r;
    default:
        r.error = refusal(r.code, rest);
        return r;
    }
}

// Only 210 is accepted. The category comes from the status line's first word; the disc id comes
// from the xmcd body and falls back to the second word only when parseXmcd left it empty.
ReadResult parseReadReply(const QString &text)
{
    ReadResult r;
    const QStringList lines = replyLines(text);
    QString rest;
    r.code = replyCode(lines.value(0), &rest);
    if (r.code != 210) {
        r.error = r.code == 0 ? QStringLiteral("not a lookup reply") : refusal(r.code, rest);
        return r;
    }
    QStringList body;
    if (!listBody(lines, body)) {
        r.error = QStringLiteral("incomplete reply (no end mark)");
        return r;
    }
    r.record = parseXmcd(body.join(QLatin1Char('\n')));
    const QStringList head = rest.split(QLatin1Char(' '));
    r.record.category = head.value(0);
    if (r.record.discId.isEmpty())
        r.record.discId = head.value(1);
    r.ok = true;
    return r;
}

SubmitResult parseSubmitReply(const QString &text)
{
    SubmitResult r;
    // The whole text is trimmed first, so blank lines before the status line do not hide its code.
    const QStringList lines = replyLines(text.trimmed());
    QString rest;
    r.code = replyCode(lines.value(0), &rest);
    r.ok = r.code == 200;
    if (!r.ok)
        r.error = r.code == 0 ? QStringLiteral("not a submission reply") : refusal(r.code, rest);
    return r;
}

Client::Client(Settings settings, QObject *parent) : QObject(parent), settings_(std::move(settings)) {}

// Splits the e-mail at its first '@'; an address with no '@', or with one at its start or end,
// falls back to anonymous and localhost.
QString Client::helloWords() const
{
    QString user = QStringLiteral("anonymous");
    QString host = QStringLiteral("localhost");
    const qsizetype at = settings_.email.indexOf(QLatin1Char('@'));
    if (at > 0 && at + 1 < settings_.email.size()) {
        user = settings_.email.left(at);
        host = settings_.email.mid(at + 1);
    }
    return QStringList{user, host, settings_.clientName, settings_.clientVersion}.join(QLatin1Char(' '));
}

namespace {

// Each word is percent-encoded and the words are joined by '+', so runs of blanks collapse; "cddb
// read rock 1234abcd" becomes "cddb+read+rock+1234abcd".
QString joinedWords(const QString &words)
{
    QStringList encoded;
    for (const QString &w : words.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        encoded << QString::fromLatin1(QUrl::toPercentEncoding(w));
    return encoded.join(QLatin1Char('+'));
}

// A port of 0 or below becomes 80, and a path without a leading slash gets one.
QString baseUrl(const Settings &s, const QString &path)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(s.server);
    url.setPort(s.port > 0 ? s.port : 80);
    url.setPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

QString Client::commandUrl(const QString &command) const
{
    return baseUrl(settings_, settings_.path) + QStringLiteral("?cmd=") + joinedWords(command)
         + QStringLiteral("&hello=") + joinedWords(helloWords()) + QStringLiteral("&proto=6");
}

QueryResult Client::query(const Toc &toc)
{
    // The track count must lie between 1 and kMaxTracks; otherwise no request is sent.
    if (trackCount(toc) <= 0 || trackCount(toc) > kMaxTracks) {
        QueryResult r;
        r.error = QStringLiteral("no usable table of contents");
        return r;
    }
    const HttpOutcome o = get(commandUrl(queryCommand(toc)));
    if (!o.ok) {
        QueryResult r;
        r.error = o.error;
        return r;
    }
    return parseQueryReply(decodeText(o.body));
}

ReadResult Client::read(const Match &match)
{
    // Category and disc id go straight into the command, so only letters and digits are let
    // through.
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9]+$"));
    if (!word.match(match.category).hasMatch() || !word.match(match.discId).hasMatch()) {
        ReadResult r;
        r.error = QStringLiteral("malformed disc reference");
        return r;
    }
    const HttpOutcome o = get(commandUrl(QStringLiteral("cddb read %1 %2").arg(match.category, match.discId)));
    if (!o.ok) {
        ReadResult r;
        r.error = o.error;
        return r;
    }
    return parseReadReply(decodeText(o.body));
}

SubmitResult Client::submit(const DiscRecord &record, const Toc &toc, const QString &category)
{
    SubmitResult r;
    // Every check runs before anything is sent: the e-mail, a known category, a usable table of
    // contents and filled entries.
    if (settings_.email.isEmpty() || !settings_.email.contains(QLatin1Char('@'))) {
        r.error = QStringLiteral("an e-mail address is needed to submit");
        return r;
    }
    if (!categories().contains(category)) {
        r.error = QStringLiteral("unknown category");
        return r;
    }
    if (trackCount(toc) <= 0 || trackCount(toc) > kMaxTracks) {
        r.error = QStringLiteral("no usable table of contents");
        return r;
    }
    if (unfilledEntries(record, trackCount(toc)).any()) {
        r.error = QStringLiteral("the artist, the title and every track title are needed to submit");
        return r;
    }
    const QByteArray body =
        writeXmcd(record, toc, settings_.clientName + QLatin1Char(' ') + settings_.clientVersion);
    const QList<std::pair<QByteArray, QByteArray>> headers{
        {"Category", category.toLatin1()},
        {"Discid", discIdText(toc).toLatin1()},
        {"User-Email", settings_.email.toUtf8()},
        {"Submit-Mode", settings_.submitMode.toLatin1()},
        {"Charset", "UTF-8"},
        {"X-Cddbd-Note", "Sent by " + settings_.clientName.toUtf8()},
    };
    const HttpOutcome o = post(baseUrl(settings_, settings_.submitPath), headers, body);
    if (!o.ok) {
        r.error = o.error;
        return r;
    }
    return parseSubmitReply(decodeText(o.body));
}

bool Client::busy() const { return !reply_.isNull(); }

void Client::abort()
{
    if (reply_)
        reply_->abort();
}

namespace {

// A blank host means no proxy at all. The port defaults to 8080, and user and password are set
// only when a user is given.
QNetworkProxy proxyOf(const Settings &s)
{
    if (s.proxyHost.trimmed().isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, s.proxyHost.trimmed(), quint16(s.proxyPort > 0 ? s.proxyPort : 8080));
    if (!s.proxyUser.isEmpty()) {
        proxy.setUser(s.proxyUser);
        proxy.setPassword(s.proxyPassword);
    }
    return proxy;
}

// HTTP/2 is off, the cache is neither read nor written, and redirects are not followed, so a 3xx
// reply ends in wait as an HTTP error.
QNetworkRequest requestFor(const QString &url, const Settings &s)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::UserAgentHeader, s.clientName + QLatin1Char('/') + s.clientVersion);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

} // namespace

HttpOutcome Client::get(const QString &url)
{
    // A new manager for each request, owned by the client; it is deleted later, after wait has
    // returned.
    auto *manager = new QNetworkAccessManager(this);
    manager->setProxy(proxyOf(settings_));
    QNetworkReply *reply = manager->get(requestFor(url, settings_));
    HttpOutcome o = wait(reply);
    manager->deleteLater();
    return o;
}

HttpOutcome Client::post(const QString &url, const QList<std::pair<QByteArray, QByteArray>> &headers,
                         const QByteArray &body)
{
    auto *manager = new QNetworkAccessManager(this);
    manager->setProxy(proxyOf(settings_));
    QNetworkRequest request = requestFor(url, settings_);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain; charset=UTF-8"));
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = manager->post(request, body);
    HttpOutcome o = wait(reply);
    manager->deleteLater();
    return o;
}

// Blocks in a local event loop until the reply finishes. A timer abort or an oversize abort also
// ends it, because abort makes the reply emit finished. reply_ is set first, so busy() and abort()
// work during the wait.
HttpOutcome Client::wait(QNetworkReply *reply)
{
    HttpOutcome o;
    reply_ = reply;
    emit busyChanged(true);

    QByteArray body;
    bool tooLarge = false;
    bool timedOut = false;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        if (body.size() > kMaxReplyBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    limit.start(qMax(1, settings_.timeoutMs));
    // A reply already finished will not emit finished again, so the loop is skipped.
    if (!reply->isFinished())
        loop.exec();
    limit.stop();
    // Picks up data still buffered after the loop, unless the reply was cut off for its size.
    if (!tooLarge && reply->isOpen())
        body += reply->readAll();
    if (body.size() > kMaxReplyBytes)
        tooLarge = true;

    // The order matters: an aborted reply also reports a cancel error, so the timeout and size
    // flags are checked first. The status stays 0 when no HTTP response arrived.
    o.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (timedOut)
        o.error = QStringLiteral("no reply from the server in time");
    else if (tooLarge)
        o.error = QStringLiteral("the server's reply is too large");
    else if (reply->error() == QNetworkReply::ProxyAuthenticationRequiredError)
        o.error = QStringLiteral("the proxy refused the user name or password");
    else if (o.status != 0 && (o.status < 200 || o.status > 299))
        o.error = QStringLiteral("HTTP %1 %2")
                      .arg(o.status)
                      .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                      .trimmed();
    else if (reply->error() != QNetworkReply::NoError)
        o.error = reply->errorString();
    else {
        o.ok = true;
        o.body = body;
    }
    // reply_ is cleared before busyChanged(false), so a slot sees busy() already false.
    reply_ = nullptr;
    reply->deleteLater();
    emit busyChanged(false);
    return o;
}

} // namespace cddb
