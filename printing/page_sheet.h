#pragma once
// The sheet of the main window's current page and the printer choice.

#include "platform/listview/list_contents.h"
#include "platform/print/page_printer.h"

#include <QString>

class FRMKlanto;

namespace printing {

class PrintJob;

// The songs page as a sheet: the carrier's title as heading, then one line
// per row of the list, every row whether selected or not. The document is
// left open for the caller's EndDoc.
void DrukLiedjesBlad(PrintJob &job, const QString &heading, const platform::ListContents &plaat);

// DrukTab(index) on the window's current page: the songs sheet, or the
// page's list through the list printer (index 0: the selected carriers
// only); then text 35 and the end of the document. Nothing happens without
// a printer.
void DrukTab(FRMKlanto &window, int index, platform::print::PagePrinter &printer);

// Every row of a list through a new list printer, as DrukTab prints a list
// page but without its closing message (the search window's print). Nothing
// happens without a printer; a failure asks whether to go on printing.
void DrukLijstAf(const platform::ListContents &list, platform::print::PagePrinter &printer);

// Qt's print dialog; the printer chosen stays the program's printer.
void DrukKies(FRMKlanto &window);

} // namespace printing
