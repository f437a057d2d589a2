/*
 * A local HTTP server for tests, plus helpers that write cue sheets, disc images, wave files and
 * other file kinds into a folder. The Server starts listening on the loopback address when it is
 * constructed. It buffers each connection's bytes, cuts off whole requests (head, then a body of
 * Content-Length bytes) and records each one in requests. It answers each request through handler,
 * or with 407 when proxy is set and no Proxy-Authorization header came, after the response's
 * delay; a response may also drop the connection. The file helpers return the path they wrote, or
 * an empty text or false when a step fails.
 */
#include "tests/platform_cddb/fake_cddb.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <sys/stat.h>

namespace fakecddb {

QString Request::command() const
{
    // With no '?', indexOf gives -1, so the whole target is searched.
    const QByteArray query = target.mid(target.indexOf('?') + 1);
    for (const QByteArray &pair : query.split('&')) {
        if (pair.startsWith("cmd=")) {
            QByteArray value = pair.mid(4);
            // '+' becomes a space before percent-decoding, so an encoded "%2B" still decodes to a
            // plus: "cmd=read+rock" gives "read rock". Without a cmd pair, the result is empty.
            value.replace('+', ' ');
            return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
        }
    }
    return {};
}

Server::Server()
{
    // Until a test sets its own handler, every request gets status 500.
    handler = [](const Request &) { return Response{500, "", false, 0, {}}; };
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = server_.nextPendingConnection()) {
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            // The buffer entry is dropped when the socket is destroyed, so a deleted socket's
            // pointer never keys leftover bytes.
            connect(s, &QTcpSocket::destroyed, this, [this, s] { buffers_.remove(s); });
            connect(s, &QTcpSocket::readyRead, this, [this, s] { readFrom(s); });
        }
    });
    // With no port given, the server takes any free port on the loopback address.
    server_.listen(QHostAddress::LocalHost);
}

void Server::readFrom(QTcpSocket *s)
{
    QByteArray &buffer = buffers_[s];
    buffer += s->readAll();
    // Loops because one read may carry several requests. It stops and keeps the bytes when the
    // head or the body is not yet complete.
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request r;
        const QList<QByteArray> head = buffer.left(end).split('\n');
        const QList<QByteArray> first = head.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        r.version = first.value(2);
        for (qsizetype i = 1; i < head.size(); ++i) {
            const QByteArray line = head.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                r.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        const qsizetype length = r.header("Content-Length").toLongLong();
        // The body must be complete before the request is taken: with the head ending at 40 and a
        // Content-Length of 10, 54 bytes are needed.
        if (buffer.size() < end + 4 + length)
            return;
        r.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        requests << r;

        Response answer;
        if (proxy && r.header("Proxy-Authorization").isEmpty())
            answer = Response{407, "", false, 0, "Proxy-Authenticate: Basic realm=\"lookup\"\r\n"};
        else
            answer = handler(r);
        // The guard lets the delayed reply skip a socket that was deleted in the meantime.
        QPointer<QTcpSocket> socket(s);
        QTimer::singleShot(answer.delayMs, this, [socket, answer] {
            if (!socket)
                return;
            if (answer.drop) {
                socket->abort();
                return;
            }
            const QByteArray reason = answer.status == 200 ? "OK" : answer.status == 407 ? "Proxy Authentication Required" : "Error";
            socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason
                          + "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Length: "
                          + QByteArray::number(answer.body.size()) + "\r\n" + answer.extraHeaders + "\r\n" + answer.body);
            socket->flush();
        });
    }
}

// Ends every line, the last included, with CRLF.
QByteArray lines(const QList<QByteArray> &l)
{
    QByteArray out;
    for (const QByteArray &line : l)
        out += line + "\r\n";
    return out;
}

namespace {

// Frames are 75 per second: 4575 frames give 1 minute, 61 % 60 = 1 second and 0 frames, written as
// "01:01:00". Minutes are not capped at 99.
QByteArray msf(qint64 frames)
{
    return QByteArray::number(frames / (60 * 75)).rightJustified(2, '0') + ':'
         + QByteArray::number(frames / 75 % 60).rightJustified(2, '0') + ':'
         + QByteArray::number(frames % 75).rightJustified(2, '0');
}

} // namespace

// Sizes the image at 2352 bytes per frame. It then lists one track per start frame, numbered from
// 1; dataTracks holds those 1-based numbers.
QString writeCue(const QString &folder, const QString &name, const QList<int> &starts, qint64 totalFrames,
                 const QList<int> &dataTracks)
{
    QFile bin(folder + QLatin1Char('/') + name + QLatin1String(".bin"));
    if (!bin.open(QIODevice::WriteOnly) || !bin.resize(totalFrames * 2352))
        return {};
    bin.close();
    QByteArray cue = "FILE \"" + name.toUtf8() + ".bin\" BINARY\n";
    for (int i = 0; i < starts.size(); ++i) {
        cue += "  TRACK " + QByteArray::number(i + 1).rightJustified(2, '0')
             + (dataTracks.contains(i + 1) ? " MODE1/2352\n" : " AUDIO\n");
        cue += "    INDEX 01 " + msf(starts.at(i)) + '\n';
    }
    const QString path = folder + QLatin1Char('/') + name + QLatin1String(".cue");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(cue);
    return path;
}

QString writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        return {};
    return path;
}

QString writeWave(const QString &path, qint64 frames, qint64 bytesPerSecond, WaveQuirk quirk)
{
    // 75 frames at 176400 bytes per second give 176400 data bytes.
    const qint64 data = frames * bytesPerSecond / 75;
    auto le = [](qint64 v, int bytes) {
        QByteArray b;
        for (int i = 0; i < bytes; ++i)
            b += char((v >> (8 * i)) & 0xff);
        return b;
    };
    // A chunk before the format, as some writers put one.
    QByteArray head = "LIST" + le(4, 4) + "INFO";
    // PCM, two channels, a sample rate of a quarter of the byte rate, 4-byte blocks and 16 bits
    // per sample.
    head += "fmt " + le(16, 4) + le(1, 2) + le(2, 2) + le(bytesPerSecond / 4, 4) + le(bytesPerSecond, 4) + le(4, 2)
          + le(16, 2);
    // Three bytes and the pad byte that keeps the next chunk on an even place.
    if (quirk == WaveQuirk::OddChunk)
        head += "note" + le(3, 4) + "abc" + '\0';
    // With ClaimsMore, the data header states twice the bytes the file actually holds.
    head += "data" + le(quirk == WaveQuirk::ClaimsMore ? 2 * data : data, 4);
    // The RIFF size counts "WAVE", every chunk and the data bytes.
    head = "RIFF" + le(4 + head.size() + data, 4) + "WAVE" + head;
    QFile f(path);
    // The data bytes are not written; resize only extends the file to its full length.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(head) != head.size()
        || !f.resize(head.size() + data))
        return {};
    return path;
}

// Each spec reads "name=kind:value". Everything after the first ':' is the value, so a link target
// may contain ':'. Any failure, including an unknown kind, returns false at once, and files made
// before it stay.
bool makeFiles(const QString &folder, const QStringList &specs)
{
    for (const QString &spec : specs) {
        const QString name = spec.section(QLatin1Char('='), 0, 0);
        const QString kind = spec.section(QLatin1Char('='), 1).section(QLatin1Char(':'), 0, 0);
        const QString value = spec.section(QLatin1Char('='), 1).section(QLatin1Char(':'), 1);
        const QString path = folder + QLatin1Char('/') + name;
        bool made = false;
        if (kind == QLatin1String("bin")) {
            QFile f(path);
            made = f.open(QIODevice::WriteOnly) && f.resize(value.toLongLong());
        } else if (kind == QLatin1String("wav") || kind == QLatin1String("wav48")) {
            made = !writeWave(path, value.toLongLong(), kind == QLatin1String("wav") ? 176400 : 192000).isEmpty();
        } else if (kind == QLatin1String("wavodd") || kind == QLatin1String("wavlong")) {
            made = !writeWave(path, value.toLongLong(), 176400,
                              kind == QLatin1String("wavodd") ? WaveQuirk::OddChunk : WaveQuirk::ClaimsMore)
                        .isEmpty();
        } else if (kind == QLatin1String("text")) {
            made = !writeText(path, value.toUtf8()).isEmpty();
        } else if (kind == QLatin1String("fifo")) {
            made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        } else if (kind == QLatin1String("dir")) {
            made = QDir().mkpath(path);
        } else if (kind == QLatin1String("link")) {
            made = QFile::link(value, path);
        }
        if (!made)
            return false;
    }
    return true;
}

} // namespace fakecddb
