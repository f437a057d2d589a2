#pragma once
// The carrier, type and place editors' rules that need no window: key rules,
// the price's forms, the performer list of a carrier and stepping through an
// ordered list of carriers.

#include "catalogue/field_sizes.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// A typed character is dropped (false) when the box's text less its
// selection already holds `limit` characters; Backspace (8), Esc (27) and 127
// always pass (platform/text/key_rules.h).
bool LengthRuleAccepts(int textLength, int selectionLength, int code, int limit);

// The serial number box: in add mode every character arrives as its capital
// (platform::UpperKey); outside it only Esc (27) passes. 0 means dropped.
int SerieKeyFor(bool addMode, int code);

// The title box: the word-capital rule (platform::WordCapitalKey) at 50
// characters.
int TitelKeyFor(const QString &text, int selectionStart, int selectionLength, int code);

// The price as the editor shows it ("####.##"): integer digits without
// leading zeros, "." and at most two decimals without trailing zeros
// (12.5 "12.5", 12 "12.", 0 "."); empty for no price.
QString PrijsEditText(const QVariant &prijs);

// The price read from the start of the box: leading blanks skipped, digits
// with "." as the point, up to the first other character; 0 when none.
double PrijsValue(const QString &text);

// The price cell of a row the carrier save adds to the carriers list:
// "####'##0.00" with the locale's decimal separator; empty for 0.
QString PrijsPatternCell(double prijs, QChar decimalPoint);

// Runs of equal neighbours (exact, case counts) shrunk to one entry.
QStringList ShrinkPerformerRuns(QStringList performers);

// The index `step` places from `from` in a list of `count` entries, held at
// either end; -1 when the list is empty or from is outside it.
int SteppedIndex(int count, int from, int step);
