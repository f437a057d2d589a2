#pragma once
// The main window's small menu commands that stand apart from catalogues.

#include <QString>

// "Thanks to:" and one line per contributor ("name, role"), lines joined by
// a carriage return and a line feed. The names are deployment settings
// ([Credits] Translator, Tester1, Tester2 in Platorix.ini).
QString CreditsText();

// The help page to open for a language: "Klanto_<taal>.html" in the folder,
// else the first page of any one-character language there, else empty.
QString HelpPageFor(const QString &folder, int taal);

// Credits: the message box.
void Credits_Click();
// Opens a help page in the desktop's browser; when no browser can be
// started, or the desktop's opener ends with a failure (it finds no
// browser), says where the page is: at once, or when the opener ends.
// Nothing for an empty name (no page).
void OpenHelpPage(const QString &page);
// Help: the current language's page from the program's folder.
void Help_Click();
// What's-This help of the control that has the focus.
void ShowHelp_Click();
