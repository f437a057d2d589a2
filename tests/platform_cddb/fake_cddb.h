#pragma once
// Test doubles of the disc-lookup network: a CDDB server over HTTP and an
// HTTP proxy that wants a user name and password, both on 127.0.0.1; and
// cue-sheet disc images whose data files are sparse.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

namespace fakecddb {

struct Request {
    QByteArray method;
    QByteArray target; // as sent: a path, or a full address through a proxy
    QByteArray version;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    // The cmd= words of a lookup command, blanks for '+', decoded.
    QString command() const;
};

struct Response {
    int status = 200;
    QByteArray body;
    bool drop = false;  // close the connection without a reply
    int delayMs = 0;
    QByteArray extraHeaders; // "Name: value\r\n" lines
};

class Server : public QObject {
public:
    Server();
    quint16 port() const { return server_.serverPort(); }
    // Stops listening; new connections are refused.
    void stop() { server_.close(); }

    // Answers every request; the default answers 500.
    std::function<Response(const Request &)> handler;
    // A proxy: asks for credentials (407) until Proxy-Authorization comes.
    bool proxy = false;
    QList<Request> requests;

private:
    void readFrom(QTcpSocket *s);
    QHash<QTcpSocket *, QByteArray> buffers_; // before server_: its sockets go first
    QTcpServer server_;
};

// A lookup reply body: lines joined with CRLF and a final CRLF.
QByteArray lines(const QList<QByteArray> &l);

// Writes name.cue and name.bin into folder: one track per start (frames from
// the start of the image), the image totalFrames long (a sparse file), each
// track AUDIO unless dataTracks names it (1-based). Returns the cue's path.
QString writeCue(const QString &folder, const QString &name, const QList<int> &starts, qint64 totalFrames,
                 const QList<int> &dataTracks = {});

// Writes text as the file at path (replacing it); returns the path.
QString writeText(const QString &path, const QByteArray &text);

// How a WAVE file departs from the plainest layout.
enum class WaveQuirk {
    None,
    OddChunk,   // a chunk of odd length, with its pad byte, before the data
    ClaimsMore, // the data chunk's length claims twice what the file holds
};

// Writes a WAVE file at path holding frames CD frames of sound (44.1 kHz,
// 16 bits, stereo unless bytesPerSecond says otherwise: the data holds the
// same playing time), sparse; returns the path.
QString writeWave(const QString &path, qint64 frames, qint64 bytesPerSecond = 176400,
                  WaveQuirk quirk = WaveQuirk::None);

// Makes the files of an image's folder, each spec "name=bin:BYTES" (sparse),
// "name=wav:FRAMES", "name=wav48:FRAMES" (48 kHz, the same playing time),
// "name=wavodd:FRAMES", "name=wavlong:FRAMES" (the quirks above),
// "name=text:CONTENT", "name=fifo", "name=dir" or "name=link:TARGET".
// False when one cannot be made.
bool makeFiles(const QString &folder, const QStringList &specs);

} // namespace fakecddb
