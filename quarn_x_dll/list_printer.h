#pragma once
// Printing a list view as a table on the page printer: the columns side by
// side in display order with their widths, each cell cut to its column and
// aligned like it, an underlined header line.

#include "platform/listview/list_contents.h"
#include "platform/print/page_printer.h"

#include <cstdint>
#include <stdexcept>

namespace quarnx {

// The list cannot be printed as a table (too many columns, or display
// positions that are not 1 to n); raised before anything is printed.
class ListShapeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kMaxColumnsDruk = 255;
inline constexpr int kMaxColumnsDrukKop = 511;

// The header line at the current vertical position, then one empty line.
// Leaves the document open and the orientation as it is.
void drukKolomKoppen(platform::print::PagePrinter &printer, const platform::ListContents &list,
                     int maxColumns = kMaxColumnsDrukKop);

// The rows (all, or the selected ones) with the header when kop is not 0
// (again on every new page when -1), on landscape paper when the columns are
// wider than a portrait page; ends the document and returns to portrait.
// Printer errors propagate (PrintError) and leave the document open.
void drukListView(platform::print::PagePrinter &printer, const platform::ListContents &list, bool all,
                  std::int16_t kop);

// The longest beginning of the text whose printed width is at most `width`
// (whole characters are cut from the end; an empty text stays empty).
QString cutToWidth(const platform::print::PagePrinter &printer, const QString &text, double width);

} // namespace quarnx
