#pragma once
// The comma-separated dialect of exchange files, as pure functions.
//
// Writing: a field that holds a comma, a quote, a line break or white space at
// either end is put between quotes, inner quotes doubled. Reading accepts
// that and the files of older writers: quoted fields with commas, unquoted
// fields (quotes inside them taken as they are), a trailing comma, a quoted
// part followed by more text. Files are UTF-8 with a byte-order mark out;
// in, each line is UTF-8 when it is valid UTF-8 and Windows-1252 otherwise.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// The field as written: quoted when it must be.
QString CsvField(const QString &text);

// The line without its line end: text fields quoted where needed, the side
// and number (fields 3 and 4, in the number form) as they are; a comma
// after the tenth field when trailingComma (the songs page's lines).
QString CsvLine(const QStringList &tenFields, bool trailingComma);

// The records of a text: lines, except that a line break inside a quoted
// field belongs to the field. A record whose quote is not closed before the
// end of the text ends at its own line end, and reading goes on after it.
// Line ends: CR LF, LF or CR alone.
QStringList SplitCsvRecords(const QString &text);

// The records of a file, read a block at a time: the same records that
// SplitCsvRecords gives for the file's DecodeExchangeText, without holding
// the file. A record whose quote is never closed holds the rest of the file
// in memory until the end is reached, as it must to know that.
class QIODevice;
class CsvRecordReader {
public:
    explicit CsvRecordReader(QIODevice &source);
    // False at the end of the source.
    bool next(QString &record);

private:
    bool fill();
    QIODevice &source_;
    QString buffer_;
    qsizetype pos_ = 0;
    bool first_ = true;
    bool sourceDone_ = false;
};

struct CsvFields {
    QStringList fields; // always ten; missing ones empty
    bool complete = true; // false when a quoted field has no closing quote
};
// The ten fields of a record. Unquoted fields are trimmed of blanks; a
// quoted field keeps its text as it stands. Text after the tenth field is
// ignored.
CsvFields SplitCsvFields(const QString &record);

// The whole file's text: a leading byte-order mark dropped, each line
// decoded on its own (UTF-8, else Windows-1252).
QString DecodeExchangeText(const QByteArray &bytes);
QString DecodeWindows1252(QByteArrayView bytes);
// Appends one line of bytes, decoded as DecodeExchangeText decodes a line.
void AppendExchangeLine(QString &out, QByteArrayView line);

inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
