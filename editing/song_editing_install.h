#pragma once
// Puts the song editor, the add mode, the update buttons, the performer aids
// and the filling in of song times on the main window.

class FRMKlanto;

void InstallSongEditing(FRMKlanto &window);
