#pragma once
// The rules of the disc entry window that need no window: key rules of its
// boxes, split and swap, moves between rows, scrolling, and the track rows
// a disc gives.

#include "catalogue/field_sizes.h"
#include "platform/cddb/toc.h"
#include "platform/cddb/xmcd.h"
#include "platform/text/key_rules.h"

#include <QList>
#include <QString>

namespace cdlookup {

inline constexpr int kRowStep = 330;        // twips between rows
inline constexpr int kFrameHeight = 5895;   // twips: the paging step
inline constexpr int kScrollHeight = 5775;  // twips
inline constexpr int kZijdeLength = 2;
inline constexpr int kTocFirstLimit = 500000;
// Lengths kept per row; rows beyond get none.
inline constexpr int kMaxLengths = 256;

// The character to insert for a typed code in a box holding text with the
// selection (start, length in UTF-16 units): the code, its capital, or 0
// (dropped). Title and performer boxes: the word-capital rule the editors use.
using platform::WordCapitalKey;
// Serial number: at most 30 characters outside the selection, always capitals.
int SerieKey(const QString &text, int selStart, int selLength, int key);
// Side: digits only, at most 2.
int ZijdeKey(const QString &text, int selLength, int key);

// Split at the first separator: the performer before it, the title after,
// both trimmed. False (nothing changes) when the separator is missing.
bool SplitTitle(const QString &text, QChar separator, QString &performer, QString &title);

// The row reached from row k of n by Down (or Up), wrapping.
int NextRow(int k, int n, bool down);

// The scroll value that centres a control whose unscrolled top is tag
// (nullopt: a control without row tag), within [0, maximum].
int CentredScroll(std::optional<int> tag, int maximum);
// The scroll value after a key in a control whose top in the frame is top:
// a frame up when above, a frame down when below, clamped.
int PagedScroll(int top, int value, int maximum);
// The scroll bar's maximum for n rows: the last row can always be reached.
int ScrollMaximumFor(int rows);

// True when the first number of a table of contents is above the limit.
bool FirstOffsetTooLarge(const QString &tocText);

// The longest length a row's time picker admits: with a disc record, and
// without one.
inline constexpr int kLatestWithRecord = 59 * 60 + 59;
inline constexpr int kLatestWithoutRecord = 9 * 3600 + 59 * 60 + 59;

struct TrackRow {
    QString title;
    QString performer;
    bool setTexts = false; // false: the boxes keep what they hold
    // The track's length; 0 beyond the table, and where it is above latest.
    int seconds = 0;
    int latest = kLatestWithoutRecord; // the picker's range
};

// The rows for a disc: one per track of the table without a record; one
// per track of the record with one (the performer: the track's artist,
// else the disc's, else left as it is). A length the row's picker does not
// admit is not set.
QList<TrackRow> RowsFor(const cddb::Toc &toc, const cddb::DiscRecord *record);

// The record as a server's record is taken: every control character the
// catalogue refuses dropped from its texts (tabs stay), and the line breaks
// of the texts for one-line boxes (titles, performers, year, genre) blanks.
cddb::DiscRecord WithoutControlCharacters(cddb::DiscRecord record);

// A price as the price box shows it: "." as separator, no grouping, no
// trailing zeros (12.5, 20).
QString PriceText(double price);
// The number at the start of a price box's text; 0 when none.
double PriceOf(const QString &text);

} // namespace cdlookup
