#pragma once
// The length of a text as the catalogue counts it: in characters (code
// points), a surrogate pair being one, as the engine's length() counts.
// Every check of a field's length uses these: the editors, the imports, the
// disc store and the engine itself.

#include <QString>
#include <QStringView>

namespace platform {

qsizetype CharacterCount(QStringView text);
inline bool FitsCharacters(QStringView text, qsizetype most) { return CharacterCount(text) <= most; }
// The first most characters, never half a surrogate pair.
QString LeftCharacters(const QString &text, qsizetype most);

} // namespace platform
