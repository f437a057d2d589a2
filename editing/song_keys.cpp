/*
 * Maps a typed character to what a song box takes, from the box's text and selection alone.
 */
#include "editing/song_keys.h"

#include "catalogue/field_sizes.h"
#include "platform/text/key_rules.h"

int SongBoxLimit(int index)
{
    static const int limits[] = {kLiedSize, kUitvoerderSize, 2, 4};
    return index >= 0 && index < 4 ? limits[index] : 0;
}

int SongBoxKey(int index, const QString &text, int selStart, int selLength, int key)
{
    if (platform::IsEditingKey(key))
        return key;
    if (index < 0 || index > 3)
        return 0;
    if (index < 2)
        return platform::WordCapitalKey(text, selStart, selLength, key, SongBoxLimit(index));
    if (!platform::KeyFits(text, selStart, selLength, key, SongBoxLimit(index)))
        return 0;
    // Side and number take only digits that fit their limits of 2 and 4; letters and signs become
    // 0.
    return key >= '0' && key <= '9' ? key : 0;
}
