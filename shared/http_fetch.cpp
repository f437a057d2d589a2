/*
 * Performs one GET through a short-lived network manager that follows the system proxy settings.
 * It blocks in a local event loop until the reply finishes, the timer fires, the body passes
 * kMaxBody, or, for headersOnly, a final status arrives. Whatever ended the wait, the status and
 * the collected body are then read, and the reply is aborted and deleted. titleOf works on such a
 * body.
 */
#include "shared/http_fetch.h"

#include "shared/taal.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

namespace webfetch {

namespace {

// A manager uses no proxy unless told; a browser would use the system's.
class SystemProxies final : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        return systemProxyForQuery(query);
    }
};

QString agentName()
{
    // An empty AppTitel falls back to the application name for the User-Agent header.
    return AppTitel.isEmpty() ? QCoreApplication::applicationName() : AppTitel;
}

} // namespace

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

Page fetch(const QUrl &url, int waitMs, Wait wait, bool headersOnly)
{
    Page page;
    // A non-web address gets the default Page: not answered, status 0, empty body.
    if (!isWebAddress(url))
        return page;

    QNetworkAccessManager manager;
    // The manager takes ownership of the factory and deletes it.
    manager.setProxyFactory(new SystemProxies);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, agentName());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setMaximumRedirectsAllowed(10);

    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    bool overflow = false;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        // Asking for one byte more than the room left shows an overflow. For example, with 10
        // bytes of room, an 11-byte read means the body is too long, so it is cut back and the
        // wait ends.
        page.body += reply->read(kMaxBody - page.body.size() + 1);
        if (page.body.size() > kMaxBody) {
            page.body.truncate(kMaxBody);
            overflow = true;
            loop.quit();
        }
    });
    if (headersOnly) {
        // The wait ends only once a status exists and no redirect is pending, so the headers of a
        // redirect do not stop it.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
                && reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isNull())
                loop.quit();
        });
    }
    limit.start(waitMs);
    // A reply that has already finished skips the loop, which would otherwise wait for the timer.
    if (!reply->isFinished())
        loop.exec(wait == Wait::Responsive ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    page.answered = status.isValid();
    page.status = status.toInt();
    // Only a finished reply without overflow has its remaining bytes drained and can be complete;
    // a timed-out or headers-only wait leaves complete false.
    if (reply->isFinished() && !overflow) {
        page.body += reply->read(kMaxBody - page.body.size());
        page.complete = reply->error() == QNetworkReply::NoError && page.status >= 200 && page.status < 300;
    }
    // Disconnecting before abort keeps the signals raised by the abort away from the lambdas,
    // which refer to locals of this function.
    reply->disconnect(&loop);
    reply->abort();
    delete reply;
    return page;
}

QString titleOf(const QByteArray &html)
{
    // The lazy match takes the first title. The optional group admits attributes on the tag, and
    // DotMatchesEverything lets a title span lines.
    static const QRegularExpression title(QStringLiteral("<title(?:\\s[^>]*)?>(.*?)</title\\s*>"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = title.match(QString::fromUtf8(html));
    return m.hasMatch() ? m.captured(1).simplified() : QString();
}

} // namespace webfetch
