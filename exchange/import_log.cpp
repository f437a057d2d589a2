#include "exchange/import_log.h"

#include "exchange/exchange_row.h"
#include "shared/taal.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kZone = 14;
}

QString NextZone(const QString &line, const QString &value)
{
    const qsizetype next = (line.size() / kZone + 1) * kZone;
    return line + QString(next - line.size(), QLatin1Char(' ')) + value;
}

QString CarrierPresentEntry(const QString &serie, const QString &titel)
{
    return NextZone(NextZone(QStringLiteral("SerieNR 2X :  "), serie), titel);
}

QString CsvSongPresentEntry(const QStringList &firstSixFields)
{
    QString line = QStringLiteral("2X : ");
    for (const QString &field : firstSixFields)
        line = NextZone(line, field);
    return line;
}

QString CheckEntry(int row, int column) { return GetTaalTekst({156}) + NumberForm(row) + NumberForm(column); }

QString WorkbookSongPresentEntry(int row)
{
    return GetTaalTekst({158}) + NumberForm(row) + QLatin1Char(' ') + GetTaalTekst({160});
}

ImportLog::ImportLog(const QString &folder) : path_(QDir(folder).absoluteFilePath(QString::fromLatin1(kLogFileName)))
{
    const QByteArray name = QFile::encodeName(path_);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        ::unlink(name.constData());
    fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
}

ImportLog::~ImportLog() { close(); }

void ImportLog::add(const QString &entry)
{
    entries_ << entry;
    if (fd_ < 0)
        return;
    const QByteArray bytes = entry.toUtf8() + "\r\n";
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The entries stay in memory; the file is given up.
            ::close(fd_);
            fd_ = -1;
            ::unlink(QFile::encodeName(path_).constData());
            return;
        }
        done += n;
    }
}

void ImportLog::close()
{
    if (fd_ >= 0) {
        closedWritten_ = ::close(fd_) == 0;
        fd_ = -1;
    }
}
