#pragma once
// The carrier editor on the carriers page: its fields' rules, loading a
// carrier from the list, saving it and stepping through the carriers by title.

#include <QString>

class FRMKlanto;
class QWidget;

namespace editing {

// VB key codes of the page keys as the stepping routines take them.
inline constexpr int kPageUp = 33;
inline constexpr int kPageDown = 34;

// The add mode: the check mark of the menu entry Toevoegen.
bool AddMode(const FRMKlanto &w);

// The row a double-click or the delete command acts on: the current row
// when selected, else the first selected row; -1 when none.
int SelectedRow(const QWidget *list);

void SN_Change(FRMKlanto &w);
// The serial number's key rule; code becomes 0 when the key is dropped.
void SN_KeyPress(FRMKlanto &w, int &code);
void SN_LostFocus(FRMKlanto &w);
void Titel_Change(FRMKlanto &w);
void Titel_KeyPress(FRMKlanto &w, int &code);
void Titel_LostFocus(FRMKlanto &w);
// A click on Multi or Reeks, a change of the price or of the date.
void CarrierFieldChanged(FRMKlanto &w);

// Saves a pending carrier (a refusal stops here), then loads the list's
// selected carrier into the editor.
void Titels_DblClick(FRMKlanto &w);

// Writes the editor: true when written or when there was nothing to write,
// false when refused (its message shown, the editor keeps its contents).
bool SaveCdInfo(FRMKlanto &w);

// The carrier editor is ready for a new carrier: what it shows now is the
// add mode's own, nothing the user typed.
void NoteNewCarrierPrepared(const FRMKlanto &w);
// Whether the editor holds a new carrier into which the user typed nothing
// since it was prepared: there is nothing to lose in leaving it.
bool NewCarrierUntyped(const FRMKlanto &w);

// PageUp and PageDown released in a carrier field.
void BrowseCdInfoByPageKey(FRMKlanto &w, int key);
// Moves step carriers on in title order (serial number between equal
// titles) from the carrier the carriers cursor stands on, held at the ends,
// and puts it into the editor.
void BrowseCdInfo(FRMKlanto &w, int step);

} // namespace editing
