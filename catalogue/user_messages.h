#pragma once
// Message boxes of the catalogue routines: language texts joined by blanks.

#include <QList>
#include <QString>

namespace catalogue_detail {

// Shows the texts with the style and a title made of titleTexts (none: no
// title). A message that cannot be shown, for want of a language file in a
// repair run, is passed over like any other failure of these routines.
// A detail, when given, follows the texts after an empty line.
void tellUser(const QList<int> &texts, unsigned style, const QList<int> &titleTexts = {},
              const QString &detail = QString());

} // namespace catalogue_detail
