#pragma once
// Rows added to an .xlsx workbook in its own parts: the sheet the import
// reads (FindXlsxSheet) takes the new rows in its XML (texts inline, so the shared strings stay as they are)
// and its dimension, the styles take a time and a date format when the rows
// need them and the workbook has none, and every other part of the archive
// is copied as it was stored, byte for byte. Whatever the user made of the
// workbook (formatting, notes, merged cells, hidden rows and columns,
// filters, names, pictures) stays. Widget-free.

#include "exchange/workbook.h"
#include "exchange/zip_archive.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class XlsxAppend {
public:
    // Why a workbook is not edited.
    enum class Refusal {
        // A damaged or 64-bit archive, any part that does not unpack whole,
        // no sheet or styles part, a part beyond kMaxPartBytes or one an
        // XML part may not be (see ZipArchive::openXml), lists beyond the
        // bounds the import reads them in.
        Unreadable,
        // Read by the import, but laid out where the edit cannot add to it:
        // the sheet's data not the root's child (or no sheet part named),
        // rows out of order, row 1's cells out of order, no list of cell
        // formats, a merged block or a cell named beyond any sheet.
        Layout,
        // Its sheet or styles in UTF-16, which the edit does not write.
        Utf16,
        // The cell formats the new cells need would come past the last one
        // the import keeps (kMaxCellFormats).
        CellFormats,
    };

    // Nullopt when the archive or its sheet cannot be edited so; why, when
    // asked.
    static std::optional<XlsxAppend> open(const QByteArray &archive, Refusal *why = nullptr);

    // The most a part the export edits may unpack to: it is held whole
    // once, while it is looked through, one part at a time; the edit
    // itself streams. A sheet of 65536 exchange rows at their fields'
    // widths takes about 60 MB.
    static constexpr qint64 kMaxPartBytes = qint64(128) << 20;

    // The first row (0-based) below every merged block and every row the
    // sheet lists before limit (0-based), empty ones and ones with only
    // formatting included: new rows go there, so the sheet's rows stay in
    // order and none is hidden under a merge. Rows listed from limit on
    // (formatting far down) stay below the new ones.
    int rowsEnd(int limit) const;

    // The archive with the cells of added in rows below rowsEnd() and, when
    // withHeader, the cells of its row 0 in row 1 (kept there with the
    // formatting of the cells they take the place of). Columns G and J hold
    // times and dates as a new workbook holds them. Empty on failure.
    QByteArray withRows(const SheetContent &added, bool withHeader) const;

    // Whether the user protected the sheet against changes: rows added
    // would go past that.
    bool sheetProtected() const;

    // The name of the part that holds the sheet ("xl/worksheets/sheet1.xml").
    QString sheetPart() const { return QString::fromUtf8(sheetName_); }

private:
    XlsxAppend() = default;
    struct Plan;
    std::optional<ZipArchive> zip_;
    QByteArray sheetName_;
    QByteArray stylesName_;
    std::shared_ptr<const Plan> plan_;
    bool date1904_ = false; // the workbook counts its dates from 1904
};

// The parts of an .xlsx archive by name, unpacked; empty when it cannot be
// read. For tests and checks.
QList<std::pair<QString, QByteArray>> XlsxParts(const QByteArray &archive);

// The archive with the named parts' contents replaced, every other part
// copied as stored; empty when it cannot be read. For tests and checks.
QByteArray XlsxWithParts(const QByteArray &archive, const QList<std::pair<QString, QByteArray>> &parts);
