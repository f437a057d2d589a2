#include "exchange/import_log.h"

#include "exchange/exchange_row.h"
#include "shared/taal.h"

#include <QDir>
#include <QFile>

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
    switch (file_.open(path_, O_WRONLY | O_CREAT | O_NOFOLLOW)) {
    case platform::LockedFile::Result::Locked:
        // Emptied only once it is ours: another import may be writing it until then.
        writing_ = ::ftruncate(file_.descriptor(), 0) == 0;
        break;
    case platform::LockedFile::Result::Busy:
        busy_ = true;
        break;
    default:
        break;
    }
}

ImportLog::~ImportLog() { release(); }

void ImportLog::add(const QString &entry)
{
    entries_ << entry;
    if (!writing_)
        return;
    if (!platform::writeAll(file_.descriptor(), entry.toUtf8() + "\r\n")) {
        // The entries stay in memory; the file is given up.
        writing_ = false;
        ::unlink(QFile::encodeName(path_).constData());
    }
}

void ImportLog::close()
{
    if (writing_)
        closedWritten_ = true;
    writing_ = false;
}

void ImportLog::release()
{
    close();
    file_.close();
}
