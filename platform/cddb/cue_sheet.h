#pragma once
// Cue sheets as people keep them: one data file of any name, or one file per
// track (WAVE), with pregaps and postgaps. The table of contents comes from
// the sheet's layout and the lengths of the files it names; nothing of the
// files is read but their size and a WAVE file's header.

#include "platform/cddb/toc.h"
#include "platform/files/user_file.h"

#include <QList>
#include <QString>
#include <optional>

class QIODevice;

namespace cddb {

// A sheet is a few kilobytes; anything far larger is no sheet.
inline constexpr qint64 kMaxCueSheetBytes = 1024 * 1024;

// A place in the sheet's data: frames from the start of one of its files.
struct CueIndex {
    int file = 0;
    int frame = 0;
};

struct CueTrack {
    int number = 0;
    bool audio = false;
    int sectorBytes = 2352; // bytes of one frame in the file
    std::optional<CueIndex> index0;
    int index1File = 0; // INDEX 01, the track's start on the disc
    int index1 = -1;
    int pregap = 0;  // frames of silence before INDEX 01 that no file holds
    int postgap = 0; // the same after the track
    int session = 1; // as the sheet's REM SESSION names it; 0 when unreadable
};

enum class CueFileKind { Binary, Wave, Other };

struct CueFile {
    QString name; // as the sheet writes it
    CueFileKind kind = CueFileKind::Other;
};

struct CueSheet {
    QList<CueFile> files;
    QList<CueTrack> tracks; // in the sheet's order
};

// The sheet's files and tracks; nullopt when the text is no sheet whose
// layout can be followed (no track, a track without INDEX 01, indexes going
// back, more tracks than a disc holds, a command out of place).
std::optional<CueSheet> parseCueSheet(const QString &text);

// Frames on a pressed disc from the lead-out of its first session to the
// start of the second session's first track: the lead-out (90 s), the next
// lead-in (60 s) and that track's pregap (2 s). An image holds none of it
// but the pregap, at most.
inline constexpr int kSessionGap = 6750 + 4500 + 150;

// Whether the sheet tells the pressed disc's layout: one session whose data
// tracks (if any) come before its audio, or an audio session followed by a
// second one. A data track after audio in a sheet that names no second
// session may have been one; a third session or an unreadable session
// number leaves the gaps between them unknown.
bool cueLayoutKnown(const CueSheet &sheet);

// The table of contents of a parsed sheet, given the bytes of sound data of
// each of its files (a WAVE file's data chunk, a binary file's size), in the
// sheet's order; nullopt when a track would end before it starts or the
// table would not be sound. A second session starts kSessionGap after the
// first one's end when the layout is known; otherwise the tracks stand as
// the image holds them.
std::optional<Toc> cueSheetToc(const CueSheet &sheet, const QList<qint64> &dataBytes);

// The bytes of a WAVE file's sound data, counted in CD frames of 2352 bytes
// of 44.1 kHz 16-bit stereo for files of another format (the same playing
// time); nullopt when the file is no WAVE file with sound data.
std::optional<qint64> waveDataBytes(QIODevice &file);

// A file the user named, as a table read reports it.
TocProblem fileProblem(platform::UserFileState state);

// The table of contents of the sheet at path, or why there is none.
TocRead readCueSheet(const QString &path);

} // namespace cddb
