#pragma once
// Qt's own texts (the buttons of message boxes, the file and print dialogs,
// the line edits' context menus, the calendars) in the interface language,
// as the platform's own dialogs spoke the user's language.

#include <QLocale>
#include <QString>

namespace platform {

// Loads Qt's translation "qtbase_<code>" (code "nl", "fr", "de", ...) from
// Qt's translations folder in place of the one loaded before; Qt sends every
// widget a LanguageChange. An empty code, "en", or a language without a
// translation file leaves Qt's texts in English; false then (true for "en").
bool setQtLanguage(const QString &code);
// The locale of the interface language, for what a control words from its
// locale (a calendar's month and day names): the system's own when it has
// that language, else the language's main country.
QLocale qtLanguageLocale();

} // namespace platform
