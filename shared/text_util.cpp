/*
 * Space trimming, and the control-character rule for texts kept in the catalogue with a one-line
 * form built on it.
 */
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
    // When nothing is to be dropped the text comes back as it is, without building a copy.
    if (!HoldsControlCharacter(text))
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!IsForbiddenControl(c))
            out += c;
    return out;
}

QString OneLineText(const QString &text)
{
    QString out = WithoutControlCharacters(text);
    if (!out.contains(QLatin1Char('\n')) && !out.contains(QLatin1Char('\r')))
        return out;
    // CR LF pairs go first so that each pair becomes one blank, not two: "a\r\nb" gives "a b".
    out.replace(QLatin1String("\r\n"), QLatin1String(" "));
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}
