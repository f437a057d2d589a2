/*
 * Builds and checks tables of contents: start offsets in frames of each track, then the lead-out.
 * A table comes from libcdio in this process or from the separate reader program, whose text
 * output must reparse to the same text and pass soundToc. Every libcdio entry point first calls
 * quietLibrary, which swaps the library's global log handler. The rest derives the disc id, the
 * query command and track lengths in seconds from a table.
 */
#include "platform/cddb/toc.h"

#include "platform/process/reader_program.h"

#include <QFileInfo>
#include <QStringList>

#include <cdio/cdio.h>
#include <cdio/logging.h>

namespace cddb {

namespace {

// Sum of decimal digits, e.g. 234 gives 9; zero and negative numbers give 0.
int digitSum(int n)
{
    int sum = 0;
    for (; n > 0; n /= 10)
        sum += n % 10;
    return sum;
}

// Owns the libcdio handle so that each early return of readTocInProcess frees it.
struct CdioHandle {
    CdIo_t *p = nullptr;
    ~CdioHandle()
    {
        if (p)
            cdio_destroy(p);
    }
};

void ignoreLog(cdio_log_level_t, const char *) {}

void quietLibrary()
{
    // The library's own handler ends the process on its errors (a cue sheet
    // it cannot read is one); here they are an empty table.
    cdio_log_set_handler(ignoreLog);
}

} // namespace

// An empty table counts as sound (no disc read). Otherwise it needs at least one track plus the
// lead-out, and strictly rising offsets within 0..kMaxDiscFrames.
bool soundToc(const Toc &toc)
{
    if (toc.isEmpty())
        return true;
    if (toc.size() < 2 || trackCount(toc) > kMaxTracks)
        return false;
    // The disc id holds the disc's seconds in 16 bits; offsets beyond them
    // would only overflow the length sums.
    if (toc.first() < 0 || toc.last() > kMaxDiscFrames)
        return false;
    for (qsizetype i = 1; i < toc.size(); ++i)
        if (toc.at(i) <= toc.at(i - 1))
            return false;
    return true;
}

Toc readTocInChild(const QString &path, int limitMs)
{
    platform::ReaderLimits limits;
    limits.quietMs = limitMs;
    const auto out = platform::runReaderProgram(QStringLiteral("platorix-toc-reader"),
                                                {QFileInfo(path).absoluteFilePath()}, limits);
    return out ? tocFromReaderOutput(*out) : Toc{};
}

// The round trip rejects any text that tocText would not write exactly: extra blanks, a trailing
// newline or a non-number all give an empty table.
Toc tocFromReaderOutput(const QByteArray &output)
{
    const QString text = QString::fromLatin1(output);
    const Toc toc = parseTocText(text);
    if (tocText(toc) != text || !soundToc(toc))
        return {};
    return toc;
}

Toc readTocInProcess(const QString &source)
{
    quietLibrary();
    CdioHandle h;
    const QByteArray path = QFileInfo(source).absoluteFilePath().toLocal8Bit();
    // Empty source opens the default drive; a .cue name goes to libcdio's cue reader.
    if (source.endsWith(QLatin1String(".cue"), Qt::CaseInsensitive))
        h.p = cdio_open_cue(path.constData());
    else
        // A named source may be a drive or another image kind libcdio knows.
        h.p = source.isEmpty() ? cdio_open(nullptr, DRIVER_DEVICE) : cdio_open(path.constData(), DRIVER_UNKNOWN);
    if (!h.p)
        return {};

    // Track numbers need not start at 1; the loop walks first through first + count - 1.
    const track_t first = cdio_get_first_track_num(h.p);
    const track_t count = cdio_get_num_tracks(h.p);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0 || count > kMaxTracks)
        return {};

    Toc toc;
    bool audio = false;
    for (int t = first; t < first + count; ++t) {
        const lba_t lba = cdio_get_track_lba(h.p, track_t(t));
        if (lba == CDIO_INVALID_LBA)
            return {};
        toc.append(int(lba));
        if (cdio_get_track_format(h.p, track_t(t)) == TRACK_FORMAT_AUDIO)
            audio = true;
    }
    const lba_t leadOut = cdio_get_track_lba(h.p, CDIO_CDROM_LEADOUT_TRACK);
    // A table without any audio track, or whose lead-out is not past the last track, is empty.
    if (!audio || leadOut == CDIO_INVALID_LBA || leadOut <= toc.last())
        return {};
    toc.append(int(leadOut));
    return toc;
}

QStringList cdDrives()
{
    quietLibrary();
    QStringList drives;
    if (char **list = cdio_get_devices(DRIVER_DEVICE)) {
        for (char **d = list; *d; ++d)
            drives << QString::fromLocal8Bit(*d);
        cdio_free_device_list(list);
    }
    return drives;
}

QString tocText(const Toc &toc)
{
    QStringList parts;
    for (int offset : toc)
        parts << QString::number(offset);
    return parts.join(QLatin1Char(' '));
}

Toc parseTocText(const QString &text)
{
    Toc toc;
    for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = part.toInt(&ok);
        // Parsing stops at the first word that is not a number and keeps what came before it.
        if (!ok)
            break;
        toc.append(n);
    }
    return toc;
}

int trackCount(const Toc &toc) { return toc.isEmpty() ? 0 : int(toc.size()) - 1; }

quint32 discId(const Toc &toc)
{
    const int tracks = trackCount(toc);
    if (tracks <= 0)
        return 0;
    int n = 0;
    for (int i = 0; i < tracks; ++i)
        n += digitSum(toc.at(i) / kFramesPerSecond);
    // Example: offsets {150, 15000, 30000} give digit sums 2 + 2 = 4 from seconds 2 and 200, t =
    // 400 - 2 = 398, two tracks, so the id is (4 << 24) | (398 << 8) | 2.
    const int t = toc.last() / kFramesPerSecond - toc.first() / kFramesPerSecond;
    return (quint32(n % 0xff) << 24) | (quint32(t) << 8) | quint32(tracks);
}

QString discIdText(const Toc &toc) { return QStringLiteral("%1").arg(discId(toc), 8, 16, QLatin1Char('0')); }

QString queryCommand(const Toc &toc)
{
    const int tracks = trackCount(toc);
    QStringList parts{QStringLiteral("cddb"), QStringLiteral("query"), discIdText(toc), QString::number(tracks)};
    for (int i = 0; i < tracks; ++i)
        parts << QString::number(toc.at(i));
    // The last word is the lead-out in whole seconds, which is the disc's length.
    parts << QString::number(tracks > 0 ? toc.last() / kFramesPerSecond : 0);
    return parts.join(QLatin1Char(' '));
}

// Rounds half a second up: 37 frames give 0 seconds, 38 frames give 1.
int framesToSeconds(int frames) { return (2 * frames + kFramesPerSecond) / (2 * kFramesPerSecond); }

QList<int> trackSeconds(const Toc &toc)
{
    QList<int> seconds;
    for (int i = 0; i + 1 < toc.size(); ++i)
        seconds << framesToSeconds(toc.at(i + 1) - toc.at(i));
    return seconds;
}

} // namespace cddb
