#pragma once
// Carrier types: the type editor on the types page (name box Soort(1) and
// description), the carrier's type choice Soort(0) and the types list.

class FRMKlanto;

namespace editing {

// A user's change of a type box's text (element 0 or 1).
void Soort_Change(FRMKlanto &w, int index);
// An entry chosen from a type box.
void Soort_Click(FRMKlanto &w, int index);
// The name box's length rule (element 1; element 0 has none).
void Soort_KeyPress(FRMKlanto &w, int index, int &code);
// Leaving the carrier's type box with a name no type has offers to add it.
void Soort_LostFocus(FRMKlanto &w, int index);

void Soorten_Click(FRMKlanto &w);
// Saves a pending type, then loads the list's selected type.
void Soorten_DblClick(FRMKlanto &w);

void Omschrijving_Change(FRMKlanto &w);
void Omschrijving_KeyPress(FRMKlanto &w, int &code);
// PageUp and PageDown step through the types and leave the edit mode.
void Omschrijving_KeyUp(FRMKlanto &w, int key);

// Writes the type editor: true when stored or nothing to store, false when
// refused (empty name, name in use, or the store failed; each told).
bool SaveSoort(FRMKlanto &w);
// Shows the type n places on in name order, held at the ends.
void BrowseSoort(FRMKlanto &w, int n);

} // namespace editing
