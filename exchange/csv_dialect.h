#pragma once
// The comma-separated dialect of exchange files, as pure functions.
//
// Writing: a field that holds a comma, a quote, a line break or white space at
// either end is put between quotes, inner quotes doubled. Reading accepts
// that and the files of older writers: quoted fields with commas, unquoted
// fields (quotes inside them taken as they are), a trailing comma, a quoted
// part followed by more text. In, a file that begins with a UTF-16
// byte-order mark is UTF-16 in that byte order, otherwise each line is
// UTF-8 when it is valid UTF-8 and Windows-1252 otherwise. A UTF-16
// surrogate without its pair is no character: every reader reads it as
// U+FFFD, which the import refuses. Out, a new file is UTF-8 with a
// byte-order mark and CR LF; lines added to a file take the form its
// reader found (CsvFileForm).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The line without its line end: text fields quoted where needed, the side
// and number (fields 3 and 4, in the number form) as they are; a comma
// after the tenth field when trailingComma (the songs page's lines).
QString CsvLine(const QStringList &tenFields, bool trailingComma);

// Records longer than any exchange row are refused: a line is read no
// further than this, and a quoted field spans lines only within it.
inline constexpr qsizetype kMaxCsvRecordBytes = 64 * 1024;

// One record of an exchange file, with the line it begins on (from 1).
struct CsvRecord {
    enum Kind {
        Row,       // text: the record
        TooLong,   // text: the start of a line longer than the bound
        OpenQuote, // text: a line whose quoted field does not close as a field ends
        InRefusedQuote, // text: a line inside the quoted field of the Refused line openedOn
        Refused, // text: the first line of a record over lines that is no exchange row; whole: the record
    };
    Kind kind = Row;
    qint64 line = 0;
    QString text;
    qint64 openedOn = 0;
    QString whole;
};

// The records of a text: lines, except that a quoted field holding line
// breaks spans lines when the record it makes is an exchange row
// (IsExchangeRecord). Otherwise, when its quote closes within the bound
// right before a comma or the line's end, its opening line is a Refused
// record and each further line up to the closing quote an InRefusedQuote
// record: never a row of its own. A quote that does not close so makes its
// opening line an OpenQuote record, refused alone. Line ends: CR LF and LF; a CR alone ends lines only in a text
// without any LF, elsewhere it is a character of the line.
QStringList SplitCsvRecords(const QString &text);

// A file's form as the import reads it, known once its reader has read it
// to the end: what an export into the file writes so that the import reads
// the new lines as it reads the old ones.
struct CsvFileForm {
    enum class Encoding { Utf8, Windows1252, Utf16LE, Utf16BE };
    // UTF-16 after its mark, UTF-8 after its mark; else Windows-1252 when
    // some line was read so and none as UTF-8 beyond ASCII, else UTF-8.
    Encoding encoding = Encoding::Utf8;
    bool empty = true; // not one byte
    QString lineEnd; // the first line end read ("\r\n", "\n", "\r"); empty when none
    bool lastLineOpen = false; // text after the last line end
};

// The records of a file, the same as SplitCsvRecords gives for its
// DecodeExchangeText, read a block at a time: no line is held beyond
// maxBytes (a longer one is a TooLong record, the rest of it passed over
// unread into memory), and no record beyond maxBytes characters.
class QIODevice;
class CsvRecordReader {
public:
    explicit CsvRecordReader(QIODevice &source, qsizetype maxBytes = kMaxCsvRecordBytes);
    ~CsvRecordReader();
    CsvRecordReader(const CsvRecordReader &) = delete;
    CsvRecordReader &operator=(const CsvRecordReader &) = delete;
    // False at the end of the source.
    bool next(CsvRecord &record);
    // What the lines read so far show of the file's form.
    CsvFileForm form() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

struct CsvFields {
    QStringList fields; // always ten; missing ones empty
    bool complete = true; // false when a quoted field has no closing quote
    bool strayText = false; // a quoted part followed by more text
    bool bareLineBreak = false; // a CR or LF outside quotes
    int count = 0; // the fields the record holds, also beyond the tenth
};
// The ten fields of a record. Unquoted fields are trimmed of blanks; a
// quoted field keeps its text as it stands. Text after the tenth field is
// ignored.
CsvFields SplitCsvFields(const QString &record);

// Whether a record reads as an exchange row: every quoted field closed right
// before its comma, no line break outside quotes, no required field (1 to 6,
// 8 and 9) empty. Fields after the tenth (a sheet's extra columns) are
// ignored, as the reader ignores them.
bool IsExchangeRecord(const QString &record);
bool IsExchangeRecord(const CsvFields &split);

// The separator of a file written with another than the comma (a
// spreadsheet program's CSV under settings whose list separator is a
// semicolon, or text with tabs), told from its first records: none of them
// holds the commas an exchange row needs outside quotes, and every one
// holds as many semicolons, or tabs, outside quotes. A null character when
// the records do not show one (or there are none).
QChar ForeignSeparator(const QStringList &firstRecords);
// The records looked at for it.
inline constexpr int kSeparatorSample = 10;
// The refusal of such a file, by the import and by an export into it, names
// the separator by text "semicolons," or "tabs,", then says "not by commas:".
inline int ForeignSeparatorText(QChar separator) { return separator == QLatin1Char(';') ? 2421 : 2422; }
inline constexpr int kTextNotByCommas = 2423;
// The separator of the file a reader reads, told from its first records as
// the import tells it; the records read for it are added to ahead.
QChar ForeignSeparatorAhead(CsvRecordReader &reader, QList<CsvRecord> &ahead);

// The bytes of a line and the line end after it as an export appends them
// to a file of the form given: its line end (CR LF when it has none yet;
// in a file whose lines end with CR alone, also for a line break within a
// quoted field) and its encoding. Nothing when the import would read them
// otherwise than the line: a character the encoding cannot hold, bytes
// the import takes for another encoding, or U+FFFD, which the import
// refuses.
std::optional<QByteArray> ExchangeLineBytes(const QString &line, const CsvFileForm &form);

// The whole file's text: a leading byte-order mark dropped; UTF-16 after
// a UTF-16 mark, else each line decoded on its own (UTF-8, else
// Windows-1252), lines ending as SplitCsvRecords ends them.
QString DecodeExchangeText(const QByteArray &bytes);
QString DecodeWindows1252(QByteArrayView bytes);
// Appends one line of bytes, decoded as DecodeExchangeText decodes a line.
void AppendExchangeLine(QString &out, QByteArrayView line);

// What a decoder makes of a character that cannot be read (a surrogate
// without its pair): a mark that no character of the user's is lost unsaid.
inline constexpr char16_t kUnreadableCharacter = 0xFFFD;

inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
inline constexpr char kUtf16LeBom[] = "\xFF\xFE";
inline constexpr char kUtf16BeBom[] = "\xFE\xFF";
