#pragma once
// Plugs the disc entry window into the main window: its menu entry CDDB
// opens CDDBAdd modally.

class FRMKlanto;

void InstallCdLookup(FRMKlanto &window);
