#pragma once
// Stepping through the songs of the current carrier in side and number
// order, wrapping inside the carrier.

class FRMKlanto;

// Shows the song n steps from the current one (0: the current one again) in
// the song editor; in add mode the typed title, performer, side and number
// stay and only the time is taken over.
void BrowseLied(FRMKlanto &w, int n);
