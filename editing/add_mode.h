#pragma once
// The add mode: the check mark of Toevoegen, switched per page by the
// command, which prepares the page's editor for a new record.

#include <QString>

class FRMKlanto;

// Toevoegen and VoegToe: saves the page's pending edit, then inverts the
// add mode and prepares or closes the editor. A refused save stops it there.
void Toevoegen_Click(FRMKlanto &w);

// The side and number proposed for a new song of the carrier: after the
// last song in side and number order, side 1 number 1 when none.
struct SongPosition {
    int zijde = 1;
    int nr = 1;
};
SongPosition NextSongPosition(const QString &serie);
