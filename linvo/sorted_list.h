#pragma once
// The printed list of all texts: the columns and sort keys chosen in the
// list-print dialog, the settings record that keeps that choice, and the
// printing in key order through the temporary sort database.

#include "linvo/linvo_module.h"
#include "platform/print/page_printer.h"

#include <QStringList>
#include <optional>

namespace LinvoModule {

inline constexpr const char *kSortFileName = "~~Linvo~.mdb";
inline constexpr int kMaxSortKeys = 6;
inline constexpr int kLinePartSize = 200; // Text1 and Text2
inline constexpr int kKeySize = 240;      // Index

// The entry texts of the dialog: "Nummer" and "Lijn 01" ... "Lijn 10".
QString NumberEntry();
QString ColumnEntry(int k);
// -1 for "Nummer", 0..9 for a language column, nullopt for any other text.
std::optional<int> ColumnOfEntry(const QString &entry);

// The four lists of the dialog as the settings record describes them.
struct PrintChoice {
    QStringList notPrinted; // alphabetical
    QStringList printed;    // print order
    QStringList notKeys;    // alphabetical
    QStringList keys;       // key order
};
PrintChoice ReadPrintChoice();
// Sets all 22 positions to 0.
void ClearPrintChoice();
// Stores the positions of the printed columns and of the keys.
void StorePrintChoice(const QStringList &printed, const QStringList &keys);
// The stored font; a missing name or size gives Arial 10.
platform::print::Font PrintFont();

// The printed line of one text: the chosen columns joined by "/", the number
// set off with " / ", at most two line fields long.
QString PrintLine(qint64 number, const Texts &texts, const QStringList &printed);
// Its sort key: the number in ten digits when the number is the main key,
// else the key columns' texts run together; empty leaves the text out.
QString SortKey(qint64 number, const Texts &texts, const QStringList &keys);

// A new "~~Linvo~.mdb" in the current folder, open in SortDB with RsTemp on
// its table Temp.
void CreateSortDatabase();
// Prints one line per text with a non-empty key, in key order (equal keys in
// number order), and ends the document. The sort file is removed afterwards,
// also when a step fails (the failure is passed on, the document discarded).
// Returns the number of lines printed.
int PrintSortedList(const QStringList &printed, const QStringList &keys, platform::print::PagePrinter &printer);

} // namespace LinvoModule
