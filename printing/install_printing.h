#pragma once
// Plugs the print menu's commands into the main window.

class FRMKlanto;

// Connects DrukTab(0), DrukTab(1), DrukCassette, DrukCD, DrukKies and
// WaarTeVinden to their handlers.
void InstallPrinting(FRMKlanto &window);

// The handlers, on the program's page printer.
void DrukTab_Click(FRMKlanto &window, int index);
void DrukCassette_Click(FRMKlanto &window);
void DrukCD_Click(FRMKlanto &window);
void DrukKies_Click(FRMKlanto &window);
void WaarTeVinden_Click(FRMKlanto &window);
