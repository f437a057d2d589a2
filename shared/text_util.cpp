#include "shared/text_util.h"

#include <algorithm>

QString TrimBlanks(const QString &text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && text.at(to - 1) == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}

bool IsForbiddenControl(QChar c)
{
    return c.category() == QChar::Other_Control && c != QLatin1Char('\t') && c != QLatin1Char('\n')
           && c != QLatin1Char('\r');
}

bool HoldsControlCharacter(const QString &text) { return std::any_of(text.begin(), text.end(), IsForbiddenControl); }

QString WithoutControlCharacters(const QString &text)
{
    if (!HoldsControlCharacter(text))
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!IsForbiddenControl(c))
            out += c;
    return out;
}
