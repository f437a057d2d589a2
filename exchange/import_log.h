#pragma once
// The import log "Log.log" in the data folder: the lines and rows an import
// rejected and the carriers and songs it found present.

#include "platform/files/locked_file.h"

#include <QString>
#include <QStringList>

// The line with the value placed in the next print zone of 14 columns: at
// least one blank always comes first, so a value that fills its zone
// pushes the next one a zone further.
QString NextZone(const QString &line, const QString &value);

// Entries of the comma-separated import.
QString CarrierPresentEntry(const QString &serie, const QString &titel);
QString CsvSongPresentEntry(const QStringList &firstSixFields);
// Entries of the workbook import; rows counted from 1 as the sheet shows them.
QString CheckEntry(int row, int column);
QString WorkbookSongPresentEntry(int row);
// A row whose carrier is stored under another title: the row, the serial
// number, the stored title and the row's.
QString OtherTitleEntry(int row, const QString &serie, const QString &stored, const QString &rowTitle);

// The import's entries for a line: the text, the line number and what the
// line holds (cut to a readable length where the log is written).
QString LineEntry(int text, qint64 line, const QString &found);
// A side, number, time or date that did not read as it stands: the line,
// the field's caption (a header text), the text found and what was stored
// (empty: nothing, the field left empty).
QString UnreadableEntry(qint64 line, int caption, const QString &found, const QString &stored);

// A purchase date read day first that fits month first too, on a
// month-first desktop: text 2580 (the file shows no order; told once) or
// 2581 (it shows both; told each time), "read day first", the line, the
// text found and the date stored, year first.
inline constexpr int kTextDatesFitBothOrders = 2580;
inline constexpr int kTextDateFitsBothOrders = 2581;
inline constexpr int kTextReadDayFirst = 2582;
QString DateOrderEntry(int text, qint64 line, const QString &found, double stored);

// No line of the log is longer: a whole line of a hostile file would be
// unreadable, and a burden to every reader of the log.
inline constexpr qsizetype kMaxLogLine = 300;
// What an entry shows: line breaks and other control characters as visible
// marks, cut to kMaxLogLine characters.
QString ShownEntry(const QString &entry);

class ImportLog {
public:
    // Creates or empties "Log.log" in the folder and holds it locked until
    // release(), so that another program's import into the same folder
    // neither writes into it nor shows or deletes it: that one finds it
    // busy(). A link planted under that name is removed, never followed.
    // When the file cannot be made the entries are still kept, so the
    // import runs on and shows them.
    explicit ImportLog(const QString &folder);
    ~ImportLog();
    ImportLog(const ImportLog &) = delete;
    ImportLog &operator=(const ImportLog &) = delete;

    // Another import holds the log; nothing was written to it.
    bool busy() const { return busy_; }
    // Writes the entry as ShownEntry shows it (gathered in blocks; close()
    // writes the rest).
    void add(const QString &entry);
    // Every entry added.
    qint64 count() const { return count_; }
    // The entries kept for showing without the file: the first ones, as
    // long as they stay within a bound; count() - entries().size() are not.
    const QStringList &entries() const { return entries_; }
    QString path() const { return path_; }
    bool written() const { return writing_ || closedWritten_; }
    // Ends the writing; the lock stays until release(), so the log can be
    // shown and deleted first.
    void close();
    void release();

private:
    // Writes what add() gathered.
    void flush();

    QString path_;
    platform::LockedFile file_;
    QByteArray pending_;
    bool writing_ = false;
    bool busy_ = false;
    bool closedWritten_ = false;
    QStringList entries_;
    qint64 count_ = 0;
    qsizetype keptChars_ = 0;
};

inline constexpr const char *kLogFileName = "Log.log";
