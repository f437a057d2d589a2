#pragma once
// Plugs import and export into the main window's menus.

class FRMKlanto;

// Import, Export(0), Export(1) and the lists' popup entry Export2.
void InstallExchange(FRMKlanto &window);
