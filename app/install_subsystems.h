#pragma once
// Every subsystem's commands plugged into the main window, in the order the
// program needs them; the program and the tests that drive the whole window
// call this one function.

class FRMKlanto;

void InstallSubsystems(FRMKlanto &window);
