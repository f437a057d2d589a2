/*
 * Measures and cuts texts in code points rather than UTF-16 units; a lone surrogate counts as one
 * character.
 */
#include "platform/text/characters.h"

namespace platform {

qsizetype CharacterCount(QStringView text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++n;
    return n;
}

QString LeftCharacters(const QString &text, qsizetype most)
{
    qsizetype units = 0;
    for (qsizetype n = 0; units < text.size() && n < most; ++n)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate()) ? 2 : 1;
    return text.left(units);
}

} // namespace platform
