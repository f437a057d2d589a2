#pragma once
// What the readings of .xlsx and .ods share inside the exchange: the cells
// they hand on, the limits they keep, and the reader of either format.
// Not for use outside exchange/workbook*.cpp.

#include "exchange/workbook.h"

#include "exchange/zip_archive.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

namespace workbook_reading {

// Called now and then while cells are read (none: nothing).
extern void (*readingTick)();

// Tells whoever waits for the reading that it goes on.
inline void tick()
{
    if (readingTick)
        readingTick();
}

// OOXML writes a character XML cannot hold as _xHHHH_ (a carriage return
// as _x000D_), and the "_" of a text that would read as such an escape as
// _x005F_. Read left to right, _x005F_x0041_ is the text "_x0041_".
bool ooxmlEscapeAt(const QString &text, qsizetype i);
QString decodeOoxmlEscapes(const QString &text);

// The largest sheets any writer makes.
constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;

constexpr int kExchangeRowsRead = 65536;
// Far beyond any title; a crafted run of blanks stops here.
constexpr qsizetype kMaxCellText = 32767;

// The cells a reading gives: those of columns A to J, the only ones the
// exchange row uses; of the cells beyond J only the first of each row, as
// column K and without its text, so that a row or a sheet still shows that
// it holds more. Whatever else a sheet holds costs nothing.
class CellFilter {
public:
    using Take = std::function<void(int row, int column, const SheetCell &cell)>;
    explicit CellFilter(Take take) : take_(std::move(take)) {}
    void cell(int row, int column, SheetCell c)
    {
        tick();
        if (c.kind == SheetCell::Empty || row < 0 || row >= kMaxRows || column < 0)
            return;
        if (column < kExchangeColumns) {
            take_(row, column, c);
        } else if (row != lastWide_) {
            lastWide_ = row;
            c.text.clear();
            c.numberFormat.clear();
            take_(row, kExchangeColumns, c);
        }
    }
    static constexpr int kExchangeColumns = 10;
    // Once the taker has seen enough (a sheet beyond the limit), the reading
    // ends: the rest of the sheet is not read.
    void stop() { stopped_ = true; }
    bool stopped() const { return stopped_; }

private:
    Take take_;
    int lastWide_ = -1;
    bool stopped_ = false;
};

struct SheetFacts {
    int sheetCount = 0;
    bool hasFormula = false;
    QString sheetName;
};

// "2005-12-31" or "2005-12-31T10:20:30.5" as days since 1899-12-30.
std::optional<double> isoDate(QStringView text);

// The first table of an OpenDocument spreadsheet (content.xml).
std::optional<SheetFacts> readOds(const ZipArchive &zip, CellFilter &out);

class XlsxBook;

// Reads the first sheet of an .xlsx or .ods file into out. The reading can be
// done again (read's second call reads the sheet anew).
class BookReader {
public:
    BookReader(const QString &path, WorkbookFormat format);
    ~BookReader();
    bool tooMuchText() const;
    std::optional<SheetFacts> read(CellFilter &out);

private:
    QString path_;
    WorkbookFormat format_;
    std::unique_ptr<XlsxBook> xlsx_;
    std::optional<ZipArchive> zip_;
    bool opened_ = false;
};

} // namespace workbook_reading
