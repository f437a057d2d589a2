#pragma once
// The help page of the current language, kept for this run only.

#include <QString>

// The help page the Help command and the What's-This help open; empty until
// a language with a page of its own was applied.
extern QString AppHelpFile;

// "Klanto_" + the language number + ".html" in the program's folder.
QString HelpFileFor(int taal);
