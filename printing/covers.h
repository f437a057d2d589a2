#pragma once
// The sleeves of the current carrier: a cassette cover or a CD inlay, one
// document for every side from 1 to 99 that holds songs.

#include "platform/print/page_printer.h"

#include <QString>

namespace printing {

struct Sleeve {
    double height;     // twips
    double width;      // twips
    double timeColumn; // twips from the left edge of the printable area
    double fontScale;  // of the font found, for the whole command
    bool titleTwice;   // cassette: the title on the spine as well
};

inline constexpr double kSleeveOffset = 200;
inline constexpr double kMarkLength = 200;

// 6000 x 5800, times at 0.95 of the width, in 0.7 of the font found.
Sleeve CassetteSleeve();
// 6800 x 7700, times at 0.94 of the width.
Sleeve CdSleeve();

// The four L-shaped cutting marks at the corners of the rectangle from
// (offset, offset) to (offset + width, offset + height): eight lines.
void TekenKader(platform::print::PagePrinter &printer, double height, double width, double offset, double markLength);

// Prints the sleeve of the carrier serie on the printer, then shows text 67.
// Failures ask whether to go on; No stops with the printer left clean.
void DrukHoes(platform::print::PagePrinter &printer, const QString &serie, const Sleeve &sleeve);

} // namespace printing
