#pragma once
// Filling in missing song times from other recordings of the same song.

class FRMKlanto;

// Gives every song without a time (none, or not above zero) the time of the
// first other song, in table order, with the same title and performer (case
// ignored; no performer counts as the empty one) that has a time. Returns
// how many songs it filled.
int FillMissingSongTimes();

// The menu entry: fills, reports the count, refills the carriers list.
void VulTijdenIn_Click(FRMKlanto &w);
