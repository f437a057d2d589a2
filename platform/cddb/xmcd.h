#pragma once
// The disc record of the lookup protocol (xmcd format): reading a record the
// server sends, and writing one for submission.

#include "platform/cddb/toc.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace cddb {

// Replies larger than this are refused: no honest record comes near it.
inline constexpr qsizetype kMaxReplyBytes = 256 * 1024;
// Lines the protocol allows, content included; longer values are continued
// on further lines of the same key.
inline constexpr int kMaxLineBytes = 256;

// The eleven categories of the protocol.
QStringList categories();

struct DiscRecord {
    QString category;
    QString discId;
    QString artist; // from DTITLE "artist / title"
    QString title;
    QString year;
    QString genre;
    // One entry per track, same length; an artist only where the title was
    // "artist / title" on a disc of various artists.
    QStringList trackTitles;
    QStringList trackArtists;
    QString extd;
    QStringList extt;
    int revision = -1; // -1: none given
};

// UTF-8 when the bytes are valid UTF-8, Latin-1 otherwise.
QString decodeText(const QByteArray &bytes);

// "\n", "\t" and "\\" undone; any other backslash stays as it is.
QString unescapeValue(const QString &value);
QString escapeValue(const QString &value);

// Reads the record's lines. Values of a key given on several lines are
// joined; track numbers at or above kMaxTracks are passed over.
DiscRecord parseXmcd(const QString &text);

// DTITLE split at the first " / "; without one, artist and title are alike.
void splitDiscTitle(const QString &dtitle, QString &artist, QString &title);

// Whether two records hold the same entry: every value a submission writes.
bool sameEntry(const DiscRecord &a, const DiscRecord &b);

// The revision to submit record with: one above that of the entry it was
// read as (read) when the user changed it, else its own.
int submissionRevision(const DiscRecord *read, const DiscRecord &record);

// Gives record an empty entry for each track of a disc of tracks tracks that
// it holds none for, so that all of them can be filled in.
void padTracks(DiscRecord &record, int tracks);

// What a record for a disc of tracks tracks still lacks for a submission:
// the protocol asks clients not to send entries left unfilled.
struct Unfilled {
    bool artist = false;
    bool title = false;
    QList<int> tracks; // numbers from 1 of the tracks without a title

    bool any() const { return artist || title || !tracks.isEmpty(); }
};
Unfilled unfilledEntries(const DiscRecord &record, int tracks);

// The record as a submission in UTF-8: the comment header with the track
// offsets and disc length, then the keys. submittedVia names the client.
QByteArray writeXmcd(const DiscRecord &record, const Toc &toc, const QString &submittedVia);

} // namespace cddb
