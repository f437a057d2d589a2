#pragma once
// For each selected song of the current carrier: the other carriers that
// hold the same song (same title and performer), with their titles.

#include "platform/listview/list_contents.h"
#include "platform/print/page_printer.h"

#include <QString>

namespace printing {

// Prints the list for the selected rows of plaat (the songs list, title in
// column 0 and performer in column 1), leaving out the carrier serie; then
// ends the document and shows text 35.
void WaarTeVinden(platform::print::PagePrinter &printer, const platform::ListContents &plaat, const QString &serie);

} // namespace printing
