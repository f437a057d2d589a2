#pragma once
// Export of the selection into a workbook (.xlsx), added below its rows.

#include <QString>

// The last sheet row that may hold data (65536); tests lower it.
void SetWorkbookRowLimit(int rows);
int WorkbookRowLimit();

// Reads an existing workbook, refuses one not in the exchange layout, adds
// the selection's rows and puts the new file in place of the old one in one
// step; a new name gets a new workbook. Failures are reported; false then.
bool ExportXls(const QString &fileName);
