#pragma once
// The table of contents of an audio disc as the disc-lookup protocol uses it:
// the frame offset (75 frames a second, the 2-second pregap included) of
// each track's start, then the lead-out.

#include <QByteArray>
#include <QList>
#include <QString>

namespace cddb {

using Toc = QList<int>;

inline constexpr int kFramesPerSecond = 75;
// The protocol's own limit on tracks of one disc.
inline constexpr int kMaxTracks = 99;
// The last offset a table read from an image may hold: the disc id's
// 16-bit count of seconds.
inline constexpr int kMaxDiscFrames = 0xFFFF * kFramesPerSecond;

// Why a source gave no table.
enum class TocProblem {
    None,
    NoDisc,     // no audio disc in the drive, or no such drive
    Missing,    // the image, or a file its sheet names, is not there
    NotRegular, // ... is a folder, FIFO, socket or device
    Unreadable, // ... cannot be read, or is no image this reader follows
    KindNotRead, // a file the sheet names is of a kind not read (not WAVE or raw)
    NoAudio,    // the image holds no audio track
};

struct TocRead {
    Toc toc;
    TocProblem problem = TocProblem::None;
    QString file; // the file the problem is with; empty for a drive
    // False when the image cannot tell where the pressed disc's sessions
    // lie: the table is the image's, and may not be the disc's.
    bool layoutKnown = true;
};

// Reads the disc in a CD drive (a device path; empty: the system's default
// drive), the disc image a cue sheet (a path ending in ".cue") describes, or
// another image libcdio reads (cdrdao .toc, Nero .nrg). Cue sheets are read
// here (cue_sheet.h); another image is read by platorix-toc-reader: libcdio
// writes past its buffers on crafted images, and that must not reach this
// process. Files the user names are read only when they are regular files.
TocRead readDisc(const QString &source);
// Its table alone: empty when there is no disc, no audio track or the table
// cannot be read.
Toc readToc(const QString &source);

// Far above what reading an image takes.
inline constexpr int kTocReadLimitMs = 30000;

// readToc for an image file through the reader program found beside the
// running program or in PLATORIX_BIN_DIR; empty when it is missing, fails,
// outlasts limitMs or writes anything but a sound table.
Toc readTocInChild(const QString &path, int limitMs = kTocReadLimitMs);

// A table a reader may hand on: empty, or at most kMaxTracks tracks in
// ascending order from 0, the lead-out after them and within kMaxDiscFrames.
bool soundToc(const Toc &toc);

// The table the reader program wrote; empty unless the output is exactly a
// table's text form and the table is sound.
Toc tocFromReaderOutput(const QByteArray &output);

// readToc with libcdio in this process: for drives, the reader program
// itself and fuzzing.
Toc readTocInProcess(const QString &source);

// The CD drives libcdio finds, as device paths.
QStringList cdDrives();

// Blank-separated offsets, the lead-out last.
QString tocText(const Toc &toc);
// The offsets of such a text; numbers after the first that is not one are
// dropped.
Toc parseTocText(const QString &text);

// Tracks on the disc: the offsets less the lead-out (0 for an empty table).
int trackCount(const Toc &toc);

// The disc id of the protocol, and as eight lower-case hex digits.
quint32 discId(const Toc &toc);
QString discIdText(const Toc &toc);

// "cddb query <id> <tracks> <offsets...> <disc seconds>".
QString queryCommand(const Toc &toc);

// Seconds of a track of frames length, to the nearest whole second.
int framesToSeconds(int frames);

// Track lengths in seconds, one per track of the table.
QList<int> trackSeconds(const Toc &toc);

} // namespace cddb
