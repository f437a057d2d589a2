/*
 * Describes the ten-column exchange layout of a sheet and moves rows between it and ExportRegel
 * values. The export builds a sheet through ExchangeRowAppender: it writes the header into an
 * empty row 0, then each added row goes one below the last. The import uses ExchangeDataRows to
 * pick rows, FailingColumn to check their cell kinds and ExchangeRowFromCells to turn them into
 * values. The helpers rely on sheet.cells being ordered by (row, column).
 */
#include "exchange/workbook_layout.h"

#include "exchange/song_time.h"

#include "shared/text_util.h"

#include <cmath>

namespace {

bool rowEmpty(const SheetContent &sheet, int row)
{
    // The first key at or after (row, 0) belongs to this row only if the row holds any cell.
    const auto it = sheet.cells.lower_bound({row, 0});
    return it == sheet.cells.end() || it->first.first != row;
}

void setText(SheetContent &sheet, int row, int col, const QString &text)
{
    // An empty text sets no cell, so a row of empty texts still counts as empty for rowEmpty.
    if (!text.isEmpty())
        sheet.set(row, col, SheetCell::ofText(text));
}

bool isText(const SheetCell &c) { return c.kind == SheetCell::Text; }
bool isNumber(const SheetCell &c) { return c.kind == SheetCell::Number; }
bool isEmptyOrDate(const SheetCell &c) { return c.kind == SheetCell::Empty || c.kind == SheetCell::DateTime; }
// A song's time is a time of day whatever format shows it: a date with its
// time (25:00:00 shown as 31/12/1899 01:00:00, or any other date) would be
// stored as that many days, which the lists show as another time.
bool isEmptyOrSongTime(const SheetCell &c)
{
    return c.kind == SheetCell::Empty || (c.kind == SheetCell::DateTime && IsSongTime(c.number));
}

// A text cell's text, or a number's digits (a serial number typed as a number).
QString serieText(const SheetCell &c)
{
    // Fifteen significant digits print a typed serial 1234567 as "1234567", with no ".0" or
    // exponent.
    if (c.kind == SheetCell::Number)
        return QString::number(c.number, 'g', 15);
    return c.text;
}

std::optional<int> whole(double v, double low, double high)
{
    // Rejects NaN, infinities, fractions and values out of range: 2.5 or 256 against 0 to 255 both
    // give nullopt.
    if (!std::isfinite(v) || v != std::floor(v) || v < low || v > high)
        return std::nullopt;
    return int(v);
}

} // namespace

bool InExchangeLayout(const SheetRows &rows)
{
    if (rows.sheetCount > 1 || rows.hasFormula)
        return false;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows.wider(i))
            return false;
    // Row 0 of the packed rows is sheet row 1 only when row(0) is 0; a sheet with nothing there
    // has no header to check.
    if (rows.size() > 0 && rows.row(0) == 0)
        for (const SheetCell &c : rows.cells(0))
            if (c.kind != SheetCell::Empty && c.kind != SheetCell::Text)
                return false;
    return true;
}

ExchangeRowAppender::ExchangeRowAppender(SheetContent &sheet, const QStringList &header, int rowLimit, int firstRow)
    : sheet(sheet), rowLimit(rowLimit), timeFormat(QString::fromLatin1(kTimeFormat)),
      dateFormat(QString::fromLatin1(kDateFormat))
{
    // The header goes in only when row 0 is empty, and only into columns A to J.
    if (rowEmpty(sheet, 0))
        for (int col = 0; col < header.size() && col < 10; ++col)
            setText(sheet, 0, col, header.at(col));
    // Example: an empty sheet with the header just written starts at row 1; with firstRow 5 it
    // starts at row 5.
    next = qMax(qMax(sheet.lastRow(), 0) + 1, firstRow);
}

bool ExchangeRowAppender::add(const ExportRegel &r)
{
    // With rowLimit 65536 the last row written is 0-based 65535, the sheet's row 65536.
    if (next >= rowLimit) {
        done.full = true;
        return false;
    }
    setText(sheet, next, 0, r.Lied);
    setText(sheet, next, 1, r.Uitvoerder);
    // Side and number are always written, even when 0; the optional time and date are written only
    // when present.
    sheet.set(next, 2, SheetCell::ofNumber(r.Zijde));
    sheet.set(next, 3, SheetCell::ofNumber(r.NR));
    setText(sheet, next, 4, r.Titel);
    setText(sheet, next, 5, r.SerieNR);
    if (r.Tijd)
        sheet.set(next, 6, SheetCell::ofDateTime(TimeOfDay(*r.Tijd), timeFormat));
    setText(sheet, next, 7, r.TypeText);
    setText(sheet, next, 8, r.PlaatsText);
    if (r.KoopDatum)
        sheet.set(next, 9, SheetCell::ofDateTime(*r.KoopDatum, dateFormat));
    ++next;
    ++done.written;
    return true;
}

AppendResult AppendExchangeRows(SheetContent &sheet, const QStringList &header, const QList<ExportRegel> &rows,
                                int rowLimit)
{
    ExchangeRowAppender appender(sheet, header, rowLimit);
    // Stops at the first refused row, so full is set once and no later row is tried.
    for (const ExportRegel &r : rows)
        if (!appender.add(r))
            break;
    return appender.result();
}

QList<int> ExchangeDataRows(const SheetContent &sheet)
{
    QList<int> rows;
    // A song where the header belongs, as a sheet made from a text export
    // has it, is read: never a header, whose side and number are texts.
    if (!rowEmpty(sheet, 0) && FailingColumn(sheet, 0) == 0)
        rows << 0;
    // Rows from 1 up are read whatever their kinds; only row 0 must pass FailingColumn.
    for (int row = 1; row <= sheet.lastRow(); ++row)
        if (!rowEmpty(sheet, row))
            rows << row;
    return rows;
}

namespace {

RowCells rowCells(const SheetContent &sheet, int row)
{
    RowCells out;
    // Cells past column J are left out.
    for (auto it = sheet.cells.lower_bound({row, 0}); it != sheet.cells.end() && it->first.first == row; ++it)
        if (it->first.second < 10)
            out[size_t(it->first.second)] = it->second;
    return out;
}

} // namespace

int FailingColumn(const SheetContent &sheet, int row) { return FailingColumn(rowCells(sheet, row)); }

QList<qsizetype> ExchangeDataRows(const SheetRows &rows)
{
    QList<qsizetype> out;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows.row(i) > 0 || FailingColumn(rows.cells(i)) == 0)
            out << i;
    return out;
}

int FailingColumn(const RowCells &cells)
{
    const auto c = [&](int col) -> const SheetCell & { return cells[size_t(col)]; };
    int failing = 0;
    // A number 0 in column A counts as empty, and empty is not a text.
    const bool checks[10] = {isText(c(0)),
                             isText(c(1)),
                             isNumber(c(2)),
                             isNumber(c(3)),
                             isText(c(4)),
                             isText(c(5)) || isNumber(c(5)),
                             isEmptyOrSongTime(c(6)),
                             isText(c(7)),
                             isText(c(8)),
                             isEmptyOrDate(c(9))};
    // The last failing column wins: if C and G both fail, the result is 7.
    for (int col = 0; col < 10; ++col)
        if (!checks[col])
            failing = col + 1;
    return failing;
}

std::optional<ExportRegel> ExchangeRowFromSheet(const SheetContent &sheet, int row)
{
    return ExchangeRowFromCells(rowCells(sheet, row));
}

std::optional<ExportRegel> ExchangeRowFromCells(const RowCells &cells)
{
    // A cell's paragraphs fill fields that show one line.
    const auto c = [&](int col) {
        // A copy, so that the cells passed in keep their line breaks.
        SheetCell cell = cells[size_t(col)];
        cell.text = OneLineText(cell.text);
        return cell;
    };
    ExportRegel r;
    r.Lied = c(0).text.trimmed();
    r.Uitvoerder = c(1).text.trimmed();
    // The side must fit 0 to 255 and the number 16 signed bits; any fraction refuses the row.
    const auto zijde = whole(c(2).number, 0, 255);
    const auto nr = whole(c(3).number, -32768, 32767);
    r.Titel = c(4).text.trimmed();
    r.SerieNR = serieText(c(5)).trimmed();
    // Whole seconds, as a time read from a text line is.
    if (c(6).kind == SheetCell::DateTime)
        r.Tijd = WholeSecondTime(c(6).number);
    r.TypeText = c(7).text;
    r.PlaatsText = c(8).text;
    if (c(9).kind == SheetCell::DateTime)
        r.KoopDatum = c(9).number;
    // Type and place are checked trimmed but kept as given; an empty song name, serial, type or
    // place refuses the row.
    if (!zijde || !nr || !TextsFit(r) || r.SerieNR.isEmpty() || r.TypeText.trimmed().isEmpty()
        || r.PlaatsText.trimmed().isEmpty() || r.Lied.isEmpty())
        return std::nullopt;
    r.Zijde = *zijde;
    r.NR = *nr;
    return r;
}
