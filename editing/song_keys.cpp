#include "editing/song_keys.h"

#include "catalogue/field_sizes.h"
#include "platform/text/characters.h"

#include <QChar>

int SongBoxLimit(int index)
{
    static const int limits[] = {kLiedSize, kUitvoerderSize, 2, 4};
    return index >= 0 && index < 4 ? limits[index] : 0;
}

int SongBoxKey(int index, const QString &text, int selStart, int selLength, int key)
{
    if (key == 8 || key == 127)
        return key;
    if (key == 27 || index < 0 || index > 3)
        return 0;
    // The typing replaces the selection, so only what stays counts.
    // Counted in characters, as the catalogue counts them.
    if (platform::CharacterCount(text) - platform::CharacterCount(QStringView(text).mid(qBound(0, selStart, int(text.size())), selLength))
        >= SongBoxLimit(index))
        return 0;
    if (index >= 2)
        return key >= '0' && key <= '9' ? key : 0;
    const bool wordStart = selStart <= 0 || (selStart <= text.size() && text.at(selStart - 1) == QLatin1Char(' '));
    if (wordStart && key > 0 && key <= 0xFFFF)
        return QChar(char16_t(key)).toUpper().unicode();
    return key;
}
