#pragma once
// Export of the selection into a workbook (.xlsx), added below its rows.

#include "exchange/export_target.h"
#include "exchange/workbook_layout.h"

#include <QString>
#include <QStringList>

#include <functional>

// The last sheet row that may hold data (65536); tests lower it.
void SetWorkbookRowLimit(int rows);

// "Not written; the workbook holds", what it holds (kTextWorkbookExtra +
// the extra), "which the export cannot keep." (kTextWorkbookExtrasEnd) and
// the file: only a protected sheet now, which rows added would go past.
inline constexpr int kTextWorkbookExtras = 2244;
inline constexpr int kTextWorkbookExtra = 2245; // + int(WorkbookExtra)
inline constexpr int kTextWorkbookExtrasEnd = 2255;

// "Workbook has more than one sheet:", followed by the file: the export
// adds only to a workbook of one sheet (chart sheets aside).
inline constexpr int kTextWorkbookSheets = 2440;
// A workbook the import reads that the export cannot add to, followed by the
// file's name: laid out where the export cannot add rows, stored in UTF-16,
// the new cells' formats past the last one the import reads.
inline constexpr int kTextWorkbookLayout = 2620;
inline constexpr int kTextWorkbookUtf16 = 2621;
inline constexpr int kTextWorkbookCellFormats = 2622;

struct WorkbookAppend {
    ExportOutcome outcome = ExportOutcome::Failed;
    int refusal = 0; // with Failed: 830 not a workbook of the exchange layout, kTextWorkbookSheets one of more
                     // sheets, 832 unreadable, 833 not written,
                     // kTextWorkbookExtras: it holds what cannot be kept (extras)
    QList<WorkbookExtra> extras;
    AppendResult rows;
};

// The workbook at fileName (the file a link leads to) with rows added below
// its own by fill, or a new one: read, added to and put in place of the old
// file in one step, under a lock on its folder held from before the read to
// after the rename, so another program's export into it waits its turn. The
// new file keeps the old one's mode (and owner and group where allowed); a
// new workbook gets the mode new files get. An existing workbook takes the
// rows in its own parts and keeps everything else as it was (see
// XlsxAppend); one in another layout is refused before anything is written.
// Widget-free; reports nothing.
WorkbookAppend AppendToWorkbook(const QString &fileName, const QStringList &header, int rowLimit,
                                const std::function<void(ExchangeRowAppender &)> &fill);

// Reads an existing workbook, refuses one not in the exchange layout, adds
// the selection's rows and puts the new file in place of the old one in one
// step; a new name gets a new workbook. Failures are reported; false then.
bool ExportXls(const QString &fileName);
