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
// Help: the current language's page from the program's folder, in the
// desktop's browser; nothing when there is no page.
void Help_Click();
// What's-This help of the control that has the focus.
void ShowHelp_Click();
