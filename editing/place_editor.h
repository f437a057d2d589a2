#pragma once
// Storage places: the place editor on the places page (name and
// description) and the carrier's place choice Plaats.

class FRMKlanto;

namespace editing {

void TXTPlaats_Change(FRMKlanto &w);
void TXTomschrPlaats_Change(FRMKlanto &w);
// The name box's length rule (15).
void TXTPlaats_KeyPress(FRMKlanto &w, int &code);

// A user's change of the place choice, or an entry chosen from it.
void Plaats_Change(FRMKlanto &w);
void Plaats_Click(FRMKlanto &w);
// Leaving the place choice with a name no place has offers to add it.
void Plaats_LostFocus(FRMKlanto &w);

// Writes the place editor: true when stored or nothing to store, false when
// refused (empty name, name in use, or the store failed; each told).
bool SavePlaats(FRMKlanto &w);

} // namespace editing
