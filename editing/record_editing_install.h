#pragma once
// Connects the carrier, type and place editors and the delete command to
// the main window: its field events, its lists and the editing hooks.

class FRMKlanto;

void InstallRecordEditing(FRMKlanto &window);
