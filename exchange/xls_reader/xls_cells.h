#pragma once
// The cells of a legacy workbook's first worksheet as the reader program
// sends them to the catalogue: "PXL1", u32 sheet count, u32 length and the
// sheet's name (UTF-8), then per cell a kind byte, u32 row, u32 column and
// its value (u64 bits of a double, or u32 length and UTF-8 text), ended by
// a zero byte. Integers are little-endian. A sheet with more text than the
// program takes is sent as its header and a name of length 2^32 - 1.

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

#include <cstdint>

namespace xlscells {

inline constexpr char kMagic[] = "PXL1";

enum Kind : uint8_t {
    End = 0,
    Number = 1,
    Text = 2,
    Date = 3,     // days since 1899-12-30, shown as a date
    DateTime = 4, // days since 1899-12-30, shown as a time
    Error = 5,    // an error value (#N/A, #DIV/0!...): no value follows
    Boolean = 6,  // TRUE or FALSE, as the number 1 or 0
};

// The most any legacy (BIFF) worksheet holds; the reader refuses a file
// claiming more.
inline constexpr uint32_t kMaxRows = 65536;
inline constexpr uint32_t kMaxColumns = 256;

// The encoded cells of the file's first worksheet (BIFF8 or BIFF5), handed
// to write piece by piece; tick is called now and then while the file is
// read. False when the file cannot be read (nothing written then: it is
// ciphered, broken or has no sheet) or writing failed. The file is read
// record by record, never whole: only the texts and cells A to J (and
// whether a row holds more) are kept. A sheet whose texts go beyond what
// the program takes is sent as a name too long to take, and nothing more.
bool WriteXlsCells(const QByteArray &fileName, const std::function<bool(QByteArrayView)> &write,
                   void (*tick)() = nullptr);

} // namespace xlscells
