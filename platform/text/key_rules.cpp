/*
 * Turns one typed key into the key the text box takes: editing keys pass unchanged, a key that
 * would overflow the limit becomes 0, and a key at a word start is capitalised.
 */
#include "platform/text/key_rules.h"

#include "platform/text/characters.h"

#include <QChar>

namespace platform {

bool IsEditingKey(int key) { return key == 8 || key == 27 || key == 127; }

int UpperKey(int key)
{
    if (key <= 0 || key > 0x10FFFF)
        return key;
    return int(QChar::toUpper(char32_t(key)));
}

bool KeyFits(const QString &text, int selStart, int selLength, int key, int limit)
{
    if (IsEditingKey(key))
        return true;
    const qsizetype start = qBound(qsizetype(0), qsizetype(selStart), text.size());
    const QStringView selected = QStringView(text).mid(start, qMax(0, selLength));
    // The key replaces the selection, so what remains must be below limit: 5 characters with 2
    // selected and a limit of 4 give 3 < 4, which fits.
    return CharacterCount(text) - CharacterCount(selected) < limit;
}

int WordCapitalKey(const QString &text, int selStart, int selLength, int key, int limit)
{
    if (IsEditingKey(key))
        return key;
    if (!KeyFits(text, selStart, selLength, key, limit))
        return 0;
    const bool wordStart = selStart <= 0 || (selStart <= text.size() && text.at(selStart - 1) == QLatin1Char(' '));
    return wordStart ? UpperKey(key) : key;
}

} // namespace platform
