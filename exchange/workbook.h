#pragma once
// Workbooks as the exchange sees them: the cells of the first worksheet as
// the program that saved them shows them (a formula's saved result, a text
// whole), read from .xlsx and .ods (their parts read here as they unpack) or .xls
// (its records, read in the reader program), written as
// .xlsx (libxlsxwriter). Widget-free.

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <initializer_list>
#include <vector>
#include <map>
#include <optional>
#include <utility>

struct SheetCell {
    enum Kind { Empty, Text, Number, DateTime, Boolean, Error };
    Kind kind = Empty;
    QString text;       // Text
    double number = 0;  // Number, DateTime (days since 1899-12-30, whatever the file counts), Boolean
    QString numberFormat; // the cell's number format code, kept for rewriting

    static SheetCell ofText(const QString &t) { return {Text, t, 0, {}}; }
    static SheetCell ofNumber(double v) { return {Number, {}, v, {}}; }
    static SheetCell ofDateTime(double v, const QString &format) { return {DateTime, {}, v, format}; }
};

// The first worksheet: cells by 0-based row and column, empty ones left out.
struct SheetContent {
    int sheetCount = 0;
    bool hasFormula = false;
    QString sheetName;
    std::map<std::pair<int, int>, SheetCell> cells;

    const SheetCell &cell(int row, int column) const;
    void set(int row, int column, const SheetCell &cell);
    // The last row holding a cell; -1 when none.
    int lastRow() const;
};

// The cells of columns A to J of one row, by column.
using RowCells = std::array<SheetCell, 10>;

// A first worksheet as the import reads it: columns A to J of each row that
// holds a cell (a row that holds cells only beyond J holds one in column K),
// packed: a cell takes little more than its value, and no number format.
class SheetRows {
public:
    int sheetCount = 0;
    bool hasFormula = false;
    QString sheetName;

    // Rows holding cells, in ascending order (after finish()).
    qsizetype size() const { return qsizetype(rows_.size()); }
    int row(qsizetype i) const { return rows_[size_t(i)].row; }
    RowCells cells(qsizetype i) const;
    // Whether the row holds cells beyond column J.
    bool wider(qsizetype i) const;

    // Cells are best given row by row; a row given again is joined to its
    // earlier cells by finish().
    void add(int row, int column, const SheetCell &cell);
    void finish();
    // The memory the rows take.
    qint64 bytes() const;

private:
    struct Row {
        int row;
        quint32 chunk;
        quint32 from;
        quint32 to;
    };
    void each(const Row &r, const std::function<void(int column, const SheetCell &)> &take) const;
    std::vector<Row> rows_;
    std::vector<QByteArray> chunks_;
    bool sorted_ = true;
};

enum class WorkbookFormat { Unknown, Xlsx, Ods, Xls };
// What the file holds, told by its content, not its name.
WorkbookFormat DetectWorkbookFormat(const QString &path);

// The first worksheet of the file; nullopt when it cannot be read. Every
// format is read by the reader program, so a library that aborts on a
// crafted file only makes that file unreadable. progress is called whenever
// the reader program reports that it goes on; the calling thread handles its
// events (not the user's input) meanwhile.
// failure, when given, says why nothing was read.
enum class WorkbookReadFailure { None, Unreadable, TooMuchText };
std::optional<SheetContent> ReadWorkbook(const QString &path, const std::function<void()> &progress = {},
                                         WorkbookReadFailure *failure = nullptr);

// The same, held as the import reads it; failure as above.
std::optional<SheetRows> ReadWorkbookRows(const QString &path, const std::function<void()> &progress = {},
                                          WorkbookReadFailure *failure = nullptr);

// The most a sheet may bring from its reader program: its text (UTF-8
// bytes, number formats included) and a few bytes for every cell, numbers
// too. A full exchange sheet at its fields' widths (1048576 rows of 190
// characters and two number formats) sends about 320 MB; at common widths
// it stays far below. A few kilobytes of shared strings repeated in every
// cell can claim gigabytes. What the program holds of a sheet is bounded
// below this, by what holding it costs.
inline constexpr qint64 kMaxSheetTextBytes = qint64(256) << 20;
// "Workbook holds too much text (>256 MB):", followed by the file name.
inline constexpr int kTextTooMuchText = 2203;
// Tests lower the limit; 0 restores kMaxSheetTextBytes.
void SetMaxSheetTextBytes(qint64 bytes);
// Whether the sheet's text is certainly within the limit; the reader program
// sends nothing of a sheet that is not.
bool SheetTextWithinLimit(const SheetContent &content);

// ReadWorkbook's reading of .xlsx and .ods in this process (the reader
// program runs it); .xls still goes through the reader program.
std::optional<SheetContent> ReadWorkbookInProcess(const QString &path);
// The same for the reader program: the sheet in EncodeSheet's form, handed
// to write piece by piece as it is read, never held whole; a sheet beyond
// the limit is sent as EncodeSheet sends it. False when unreadable.
bool StreamWorkbookInProcess(const QString &path, const std::function<bool(QByteArrayView)> &write);
// Called now and then while ReadWorkbookInProcess reads cells (none: nothing).
void SetInProcessReadingProgress(void (*tick)());

// A sheet as the reader program sends it for .xlsx and .ods: "PXW1", u8
// formula seen, u32 sheet count, the sheet's name, then per cell a kind
// byte (SheetCell::Kind, never Empty), u32 row, u32 column, u64 bits of its
// number, its text and its number format, ended by a zero byte. Texts are
// u32 length and UTF-8; integers little-endian. A sheet beyond
// SheetTextWithinLimit is sent as its header and a name of length 2^32 - 1.
QByteArray EncodeSheet(const SheetContent &content);
// Nullopt for anything malformed, beyond the largest sheet (1048576 rows,
// 16384 columns) or with more text than kMaxSheetTextBytes.
std::optional<SheetContent> DecodeSheet(QByteArrayView bytes);

// The first worksheet of a legacy workbook from what its reader program
// wrote (exchange/xls_reader/xls_cells.h); nullopt for anything malformed.
std::optional<SheetContent> DecodeXlsCells(QByteArrayView bytes);

// Whether a number format code shows a date or a time (quoted text,
// escapes and colours left out; the built-in ids 14 to 22 and 45 to 47).
bool IsDateTimeFormat(const QString &code, int builtinId = -1);

// What a workbook may hold besides its cells, each naming its text (the
// first text of the list plus its place here). The export keeps them all
// but a protected sheet, which it refuses.
enum class WorkbookExtra {
    Notes,       // cell notes (comments)
    MergedCells,
    Hidden,      // hidden rows or columns
    Drawings,    // pictures, charts, shapes
    Links,       // hyperlinks
    Rules,       // validation rules, conditional formats
    Filter,      // an autofilter
    Names,       // named ranges and expressions, print ranges
    Tables,      // tables, pivot tables
    Protection,  // a protected sheet
};

// Whether a date or time format shows the date (a day, month or year), not
// only a time of day.
bool FormatShowsDate(const QString &code, int builtinId = -1);

// The 1900 date system of .xlsx and .xls serial numbers, as the formats
// define it and Excel and gnumeric write it: serial 1 is 1900-01-01, 59 is
// 1900-02-28, 60 the 29 February 1900 that never was, 61 1900-03-01; below
// 61 a serial is one less than the days since 1899-12-30 (0 is 1899-12-31,
// -1 1899-12-30), from 61 on the two are equal. Only dates are counted so:
// a time of day (a cell whose format shows no date) is never moved.
// 60 reads as 1900-03-01.
double DaysFromSerial1900(double serial);
double Serial1900FromDays(double days);

// The 1904 date system (a workbook's date1904, LibreOffice's "1904" option):
// serial 0 is 1904-01-01, 1462 days after 1899-12-30. A workbook's dates
// are read and written in its own system; times of day are the same in both.
inline constexpr double kDate1904Origin = 1462;
double DaysFromSerial(double serial, bool date1904);
double SerialFromDays(double days, bool date1904);

class ZipArchive;

// The lists of a workbook's side parts (its sheets, the workbook's
// relationships, the number formats of its styles) within what no writer
// comes near: more entries, a longer text in one, or more text in all make
// the workbook unreadable. What they hold is kept while the sheet is read.
// (Cell formats are counted up to the largest sheet's rows.)
inline constexpr int kMaxListEntries = 65536;
inline constexpr qsizetype kMaxListText = 1024;          // characters of an id, a target, a name, a code
inline constexpr qint64 kMaxListTexts = qint64(4) << 20; // characters of all a list keeps

// Counts a list against those bounds as it is read.
class SideListBounds {
public:
    // Whether one more entry, keeping texts of these lengths, stays within
    // the bounds.
    bool add(std::initializer_list<qsizetype> texts)
    {
        ++entries_;
        for (const qsizetype n : texts) {
            if (n > kMaxListText)
                return false;
            chars_ += n;
        }
        return entries_ <= kMaxListEntries && chars_ <= kMaxListTexts;
    }

private:
    int entries_ = 0;
    qint64 chars_ = 0;
};

// Where an .xlsx workbook keeps the sheet the exchange takes: the first
// worksheet in the workbook's order (a chart sheet before it holds no
// cells), found by the workbook's relationships, whose targets are relative
// to its folder ("worksheets/sheet1.xml", "./worksheets/...",
// "../xl/worksheets/...") or from the package's root ("/xl/..."). The
// import reads that sheet and the export adds its rows to it.
struct XlsxSheetPlace {
    int sheetCount = 0; // chart sheets not counted
    QString sheetName;  // the first worksheet's; the first sheet's when none is one
    QString sheetPart;  // empty when the workbook names no worksheet part
    QString stylesPart = QStringLiteral("xl/styles.xml");
    QString stringsPart = QStringLiteral("xl/sharedStrings.xml");
    bool date1904 = false;
};

// Nullopt when the workbook part or its relationships cannot be read whole,
// or their lists are beyond the bounds above.
std::optional<XlsxSheetPlace> FindXlsxSheet(const ZipArchive &zip);

// The cell formats of an .xlsx workbook's styles part as the import reads
// them: the one count the export numbers the formats it adds by. The number
// formats are those of the root's numFmts list, by id; the cell formats
// those of the root's first cellXfs list, its own xf children in their
// order (a cell's "s" is an index among them): a list inside an extension,
// or an xf inside an xf, is no cell format. The first kMaxCellFormats are
// kept, the rest only counted: a cell naming one reads as unformatted.
inline constexpr int kMaxCellFormats = 1048576;
struct XlsxCellFormats {
    struct Xf {
        int numFmt = 0;
        bool plain = true; // no font, fill, border, parent style or element of its own
    };
    std::map<int, QString> codes;
    std::vector<Xf> xfs;
    qint64 count = 0;
};

// Nullopt when the part is not well formed, or its number formats are
// beyond the side lists' bounds. Reads the part to its end.
class QIODevice;
std::optional<XlsxCellFormats> ReadXlsxCellFormats(QIODevice &part);

// Writes the cells as a one-sheet .xlsx file (never in constant-memory
// mode): column G as "HH:MM:SS", column J as "dd/mm/yyyy", columns A to J
// as wide as their texts. False on any failure.
bool WriteXlsx(const QString &path, const SheetContent &content);

inline constexpr const char *kTimeFormat = "HH:MM:SS";
inline constexpr const char *kDateFormat = "dd/mm/yyyy";
