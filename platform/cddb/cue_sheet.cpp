#include "platform/cddb/cue_sheet.h"

#include "platform/cddb/xmcd.h"
#include "platform/files/user_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QStringList>

#include <algorithm>

namespace cddb {

namespace {

// CD audio: 44.1 kHz, 16 bits, two channels.
constexpr qint64 kCdBytesPerSecond = 176400;
constexpr int kLeadIn = 150;

// The words of a line; a quoted word keeps its blanks.
QStringList words(const QString &line)
{
    QStringList out;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && line.at(i).isSpace())
            ++i;
        if (i >= line.size())
            break;
        QString word;
        if (line.at(i) == QLatin1Char('"')) {
            const qsizetype end = line.indexOf(QLatin1Char('"'), i + 1);
            word = line.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? line.size() : end + 1;
        } else {
            const qsizetype start = i;
            while (i < line.size() && !line.at(i).isSpace())
                ++i;
            word = line.mid(start, i - start);
        }
        out << word;
    }
    return out;
}

// "mm:ss:ff" as frames; -1 when it is not one.
int framesOf(const QString &msf)
{
    const QStringList parts = msf.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return -1;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = parts.at(i).toInt(&ok);
        if (!ok || v[i] < 0 || parts.at(i).size() > (i == 0 ? 3 : 2))
            return -1;
    }
    if (v[1] > 59 || v[2] > 74)
        return -1;
    return (v[0] * 60 + v[1]) * kFramesPerSecond + v[2];
}

// Bytes of one frame of a track mode in the file; 0 for a mode not known.
int sectorBytesOf(const QString &mode)
{
    static const struct {
        const char *mode;
        int bytes;
    } modes[] = {{"AUDIO", 2352},      {"MODE1/2048", 2048}, {"MODE1/2352", 2352}, {"MODE2/2048", 2048},
                 {"MODE2/2324", 2324}, {"MODE2/2336", 2336}, {"MODE2/2352", 2352}, {"CDG", 2448},
                 {"CDI/2336", 2336},   {"CDI/2352", 2352}};
    for (const auto &m : modes)
        if (mode.compare(QLatin1String(m.mode), Qt::CaseInsensitive) == 0)
            return m.bytes;
    return 0;
}

CueFileKind kindOf(const QString &type)
{
    if (type.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) == 0
        || type.compare(QLatin1String("MOTOROLA"), Qt::CaseInsensitive) == 0)
        return CueFileKind::Binary;
    if (type.compare(QLatin1String("WAVE"), Qt::CaseInsensitive) == 0)
        return CueFileKind::Wave;
    return CueFileKind::Other;
}

quint32 le32(const QByteArray &b, int at)
{
    return quint32(quint8(b.at(at))) | quint32(quint8(b.at(at + 1))) << 8 | quint32(quint8(b.at(at + 2))) << 16
         | quint32(quint8(b.at(at + 3))) << 24;
}

// The file a sheet names: beside the sheet when the name is relative; a
// sheet written on another machine names a path of that machine, and then
// the file of that name beside the sheet serves.
QString resolveName(const QString &folder, const QString &name)
{
    const QString named = QDir(folder).filePath(name);
    if (QFileInfo::exists(named))
        return named;
    const qsizetype cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0) {
        const QString beside = QDir(folder).filePath(name.mid(cut + 1));
        if (QFileInfo::exists(beside))
            return beside;
    }
    return named;
}

} // namespace

std::optional<CueSheet> parseCueSheet(const QString &text)
{
    CueSheet sheet;
    CueTrack *track = nullptr;
    int session = 1;
    int lastNumber = 0;
    int lastFrame = -1; // of the last index in the current file
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QStringList w = words(raw);
        if (w.isEmpty())
            continue;
        const QString command = w.first().toUpper();
        if (command == QLatin1String("FILE")) {
            if (w.size() < 3)
                return std::nullopt;
            // An unquoted name with blanks comes as several words.
            sheet.files.append(CueFile{w.mid(1, w.size() - 2).join(QLatin1Char(' ')), kindOf(w.last())});
            lastFrame = -1;
        } else if (command == QLatin1String("TRACK")) {
            bool ok = false;
            const int number = w.value(1).toInt(&ok);
            const int bytes = sectorBytesOf(w.value(2));
            if (sheet.files.isEmpty() || w.size() != 3 || !ok || number <= lastNumber || number > kMaxTracks
                || bytes == 0 || (track && track->index1 < 0))
                return std::nullopt;
            lastNumber = number;
            CueTrack t;
            t.number = number;
            t.audio = w.value(2).compare(QLatin1String("AUDIO"), Qt::CaseInsensitive) == 0;
            t.sectorBytes = bytes;
            t.session = session;
            sheet.tracks.append(t);
            track = &sheet.tracks.last();
        } else if (command == QLatin1String("INDEX")) {
            bool ok = false;
            const int number = w.value(1).toInt(&ok);
            const int frame = framesOf(w.value(2));
            if (!track || w.size() != 3 || !ok || number < 0 || number > 99 || frame < 0 || frame < lastFrame)
                return std::nullopt;
            lastFrame = frame;
            const CueIndex at{int(sheet.files.size()) - 1, frame};
            if (number == 0) {
                if (track->index0 || track->index1 >= 0)
                    return std::nullopt;
                track->index0 = at;
            } else if (number == 1) {
                if (track->index1 >= 0)
                    return std::nullopt;
                track->index1 = frame;
                track->index1File = at.file;
            } else if (track->index1 < 0) {
                return std::nullopt;
            }
        } else if (command == QLatin1String("PREGAP") || command == QLatin1String("POSTGAP")) {
            const int frames = framesOf(w.value(1));
            if (!track || w.size() != 2 || frames < 0)
                return std::nullopt;
            // A pregap stands before the track's sound, a postgap after it.
            if (command == QLatin1String("PREGAP") ? track->index1 >= 0 : track->index1 < 0)
                return std::nullopt;
            (command == QLatin1String("PREGAP") ? track->pregap : track->postgap) += frames;
        } else if (command == QLatin1String("REM")
                   && w.value(1).compare(QLatin1String("SESSION"), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            session = w.value(2).toInt(&ok);
            if (!ok || session < 1 || session > kMaxTracks)
                session = 0;
        }
        // Other remarks, TITLE, PERFORMER, CATALOG, FLAGS, ISRC and the like
        // say nothing about the layout.
    }
    if (sheet.tracks.isEmpty() || sheet.tracks.last().index1 < 0)
        return std::nullopt;
    return sheet;
}

bool cueLayoutKnown(const CueSheet &sheet)
{
    bool audioSeen = false;
    int session = 1;
    for (const CueTrack &t : sheet.tracks) {
        if (t.session != session) {
            // Only an audio session followed by one more.
            if (t.session != 2 || session != 1 || !audioSeen)
                return false;
            session = 2;
        } else if (session == 1 && !t.audio && audioSeen) {
            return false;
        }
        audioSeen = audioSeen || t.audio;
    }
    return true;
}

std::optional<Toc> cueSheetToc(const CueSheet &sheet, const QList<qint64> &dataBytes)
{
    if (dataBytes.size() != sheet.files.size() || sheet.tracks.isEmpty())
        return std::nullopt;
    // Where each track's data begins in its file, and the frame size from
    // there on; the data before a file's first such point belongs to the
    // track under way when the file begins.
    struct Point {
        int frame;
        int bytes;
    };
    QList<QList<Point>> points(sheet.files.size());
    QList<int> bytesAtStart(sheet.files.size(), 0);
    int under = sheet.tracks.first().sectorBytes;
    int t = 0;
    for (int f = 0; f < sheet.files.size(); ++f) {
        bytesAtStart[f] = under;
        for (; t < sheet.tracks.size(); ++t) {
            const CueTrack &track = sheet.tracks.at(t);
            const CueIndex first = track.index0 ? *track.index0 : CueIndex{track.index1File, track.index1};
            if (first.file != f)
                break;
            points[f].append(Point{first.frame, track.sectorBytes});
            under = track.sectorBytes;
        }
    }

    QList<qint64> start(sheet.files.size() + 1, 0); // frames before each file
    for (int f = 0; f < sheet.files.size(); ++f) {
        qint64 used = 0;
        qint64 frame = 0;
        qint64 bytes = bytesAtStart.at(f);
        for (const Point &p : points.at(f)) {
            used += (p.frame - frame) * bytes;
            frame = p.frame;
            bytes = p.bytes;
        }
        const qint64 rest = dataBytes.at(f) - used;
        if (dataBytes.at(f) < 0 || rest < 0)
            return std::nullopt;
        start[f + 1] = start.at(f) + frame + rest / bytes;
        if (start.at(f + 1) > kMaxDiscFrames)
            return std::nullopt;
    }

    Toc toc;
    qint64 gaps = 0;
    const bool sessionsFollowed = cueLayoutKnown(sheet);
    for (const CueTrack &track : sheet.tracks) {
        const bool secondSession = sessionsFollowed && track.session == 2 && !toc.isEmpty()
                                && sheet.tracks.at(toc.size() - 1).session == 1;
        // Where the first session ends in the image: where this track's
        // data begins, its pregap (in the file or not) included.
        const qint64 sessionEnd = track.index0 ? kLeadIn + start.at(track.index0->file) + track.index0->frame + gaps
                                               : kLeadIn + start.at(track.index1File) + track.index1 + gaps;
        gaps += track.pregap;
        qint64 offset = kLeadIn + start.at(track.index1File) + track.index1 + gaps;
        if (secondSession) {
            // The disc holds the whole gap between the sessions; the image at
            // most the pregap of it. A sheet that holds more keeps its own.
            gaps += qMax<qint64>(0, kSessionGap - (offset - sessionEnd));
            offset = kLeadIn + start.at(track.index1File) + track.index1 + gaps;
        }
        if (offset > kMaxDiscFrames)
            return std::nullopt;
        toc.append(int(offset));
        gaps += track.postgap;
    }
    const qint64 leadOut = kLeadIn + start.last() + gaps;
    if (leadOut > kMaxDiscFrames)
        return std::nullopt;
    toc.append(int(leadOut));
    if (!soundToc(toc))
        return std::nullopt;
    return toc;
}

std::optional<qint64> waveDataBytes(QIODevice &file)
{
    if (!file.seek(0))
        return std::nullopt;
    const QByteArray head = file.read(12);
    if (head.size() != 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return std::nullopt;
    const qint64 size = file.size();
    qint64 bytesPerSecond = 0;
    qint64 at = 12;
    // Every chunk is passed over by its length; a file of nothing but tiny
    // chunks must still end soon.
    for (int chunk = 0; chunk < 1000 && at + 8 <= size; ++chunk) {
        if (!file.seek(at))
            return std::nullopt;
        const QByteArray header = file.read(8);
        if (header.size() != 8)
            return std::nullopt;
        const qint64 length = le32(header, 4);
        if (header.startsWith("fmt ")) {
            const QByteArray format = file.read(16);
            if (length < 16 || format.size() != 16)
                return std::nullopt;
            bytesPerSecond = le32(format, 8);
        } else if (header.startsWith("data")) {
            if (bytesPerSecond <= 0)
                return std::nullopt;
            // Writers that stopped early leave the length of what they meant to write.
            const qint64 data = qMin(length, size - at - 8);
            return data * kCdBytesPerSecond / bytesPerSecond;
        }
        at += 8 + length + (length & 1);
    }
    return std::nullopt;
}

namespace {

// A file of another sound format, whatever kind the sheet gives it: rippers
// write WAVE for FLAC and other files they made.
bool otherSoundFormat(QIODevice &file)
{
    if (!file.seek(0))
        return false;
    const QByteArray head = file.read(4);
    for (const char *magic : {"fLaC", "OggS", "ID3", "FORM", "MAC ", "wvpk", "TTA1", "RF64", "caff"})
        if (head.startsWith(magic))
            return true;
    // An MPEG audio frame's sync bits.
    return head.size() >= 2 && quint8(head.at(0)) == 0xFF && (quint8(head.at(1)) & 0xE0) == 0xE0;
}

} // namespace

TocProblem fileProblem(platform::UserFileState state)
{
    switch (state) {
    case platform::UserFileState::Regular:
        return TocProblem::None;
    case platform::UserFileState::Missing:
        return TocProblem::Missing;
    case platform::UserFileState::NotRegular:
        return TocProblem::NotRegular;
    case platform::UserFileState::Unreadable:
        break;
    }
    return TocProblem::Unreadable;
}

TocRead readCueSheet(const QString &path)
{
    const QString sheetPath = QFileInfo(path).absoluteFilePath();
    QFile file;
    const TocProblem opened = fileProblem(platform::openUserFile(file, sheetPath));
    if (opened != TocProblem::None)
        return TocRead{{}, opened, sheetPath};
    if (file.size() > kMaxCueSheetBytes)
        return TocRead{{}, TocProblem::Unreadable, sheetPath};
    const std::optional<CueSheet> sheet = parseCueSheet(decodeText(file.read(kMaxCueSheetBytes)));
    if (!sheet)
        return TocRead{{}, TocProblem::Unreadable, sheetPath};

    const QString folder = QFileInfo(sheetPath).absolutePath();
    QList<qint64> dataBytes;
    for (const CueFile &named : sheet->files) {
        const QString dataPath = resolveName(folder, named.name);
        QFile data;
        const TocProblem state = fileProblem(platform::openUserFile(data, dataPath));
        if (state != TocProblem::None)
            return TocRead{{}, state, dataPath};
        if (named.kind == CueFileKind::Other || (named.kind == CueFileKind::Wave && otherSoundFormat(data)))
            return TocRead{{}, TocProblem::KindNotRead, dataPath};
        const std::optional<qint64> bytes = named.kind == CueFileKind::Binary ? data.size() : waveDataBytes(data);
        if (!bytes)
            return TocRead{{}, TocProblem::Unreadable, dataPath};
        dataBytes.append(*bytes);
    }
    const std::optional<Toc> toc = cueSheetToc(*sheet, dataBytes);
    if (!toc)
        return TocRead{{}, TocProblem::Unreadable, sheetPath};
    if (std::none_of(sheet->tracks.cbegin(), sheet->tracks.cend(), [](const CueTrack &t) { return t.audio; }))
        return TocRead{{}, TocProblem::NoAudio, sheetPath};
    return TocRead{*toc, TocProblem::None, {}, cueLayoutKnown(*sheet)};
}

} // namespace cddb
