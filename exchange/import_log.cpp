#include "exchange/import_log.h"

#include "exchange/exchange_row.h"
#include "platform/db/dao_types.h"
#include "shared/taal.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "Row", before a sheet row's number.
constexpr int kTextRow = 2243;
constexpr int kZone = 14;
// The entries kept in memory beside the file: about as many as the viewer shows.
constexpr qsizetype kKeptChars = 1024 * 1024;
// Entries go to the file in blocks of about this size: a write a line made
// a log of millions of lines cost more than the import itself.
constexpr qsizetype kWriteBlock = 64 * 1024;
} // namespace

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

QString OtherTitleEntry(int row, const QString &serie, const QString &stored, const QString &rowTitle)
{
    return GetTaalTekst({167, 168}) + QLatin1Char(' ') + GetTaalTekst({kTextRow}) + NumberForm(row) + serie
           + QStringLiteral(": \"") + stored + QStringLiteral("\" \u2260 \"") + rowTitle + QLatin1Char('"');
}

QString LineEntry(int text, qint64 line, const QString &found)
{
    return GetTaalTekst({text}) + NumberForm(line) + found;
}

QString UnreadableEntry(qint64 line, int caption, const QString &found, const QString &stored)
{
    return GetTaalTekst({2154}) + NumberForm(line) + GetTaalTekst({caption}) + QStringLiteral(": ") + found
           + QStringLiteral(" \u2192 ") + (stored.isEmpty() ? GetTaalTekst({2155}) : stored);
}

QString DateOrderEntry(int text, qint64 line, const QString &found, double stored)
{
    // Year first: the stored date cannot be read in either order.
    return GetTaalTekst({text, kTextReadDayFirst}) + NumberForm(line) + GetTaalTekst({50}) + QStringLiteral(": ") + found
           + QStringLiteral(" \u2192 ") + dao::dateOf(stored).toString(Qt::ISODate);
}

QString ShownEntry(const QString &entry)
{
    QString shown;
    shown.reserve(qMin(entry.size(), kMaxLogLine + 1));
    for (qsizetype i = 0; i < entry.size() && shown.size() <= kMaxLogLine; ++i) {
        const QChar c = entry.at(i);
        if (c == QLatin1Char('\r') && i + 1 < entry.size() && entry.at(i + 1) == QLatin1Char('\n'))
            continue; // CR LF is one line break
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            shown += QChar(0x21B5); // ↵
        else if (c == QLatin1Char('\t'))
            shown += c;
        else if (c.unicode() < 0x20)
            shown += QChar(0x2400 + c.unicode()); // the control pictures: ␀ and the rest
        else if (c.unicode() == 0x7F)
            shown += QChar(0x2421);
        else if (c.unicode() >= 0x80 && c.unicode() < 0xA0) // the other control characters, C1
            shown += QChar(0xFFFD);
        else
            shown += c;
    }
    if (shown.size() > kMaxLogLine) {
        shown.truncate(kMaxLogLine - 1);
        shown += QChar(0x2026); // …
    }
    return shown;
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

void ImportLog::add(const QString &added)
{
    const QString entry = ShownEntry(added);
    ++count_;
    if (keptChars_ < kKeptChars) {
        entries_ << entry;
        keptChars_ += entry.size() + 1;
    }
    if (!writing_)
        return;
    // One buffer for every block: freed and taken again for each, it
    // handed its memory back to the system a block at a time, which cost
    // a log of millions of lines more than the rest of its writing.
    if (pending_.capacity() < kWriteBlock + kMaxLogLine * 3 + 2)
        pending_.reserve(kWriteBlock + kMaxLogLine * 3 + 2);
    pending_ += entry.toUtf8();
    pending_ += "\r\n";
    if (pending_.size() >= kWriteBlock)
        flush();
}

void ImportLog::flush()
{
    if (writing_ && !pending_.isEmpty() && !platform::writeAll(file_.descriptor(), pending_)) {
        // The entries stay in memory; the file is given up.
        writing_ = false;
        ::unlink(QFile::encodeName(path_).constData());
    }
    pending_.resize(0); // its memory kept for the next block
}

void ImportLog::close()
{
    flush();
    if (writing_)
        closedWritten_ = true;
    writing_ = false;
}

void ImportLog::release()
{
    close();
    file_.close();
}
