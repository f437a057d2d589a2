/*
 * The carrier, type and place editors' rules that need no window. Key filters turn a typed code
 * into the code to pass, where 0 drops it. The price is converted between the stored value, the
 * editor's text and the list cell. Performer lists have runs of equal entries merged, and an index
 * is stepped and held within an ordered list. Each function stands alone. Both price formatters
 * split the cent count from PrijsCenten into whole units (cents / 100) and two decimals (cents %
 * 100).
 */
#include "editing/carrier_rules.h"

#include "platform/text/characters.h"
#include "platform/text/key_rules.h"
#include "main_window/list_format.h"

#include <cmath>

// The text less the selection is what remains once the key replaces the selection: with limit 50,
// text 50 and selection 3 the key passes (47 < 50).
bool LengthRuleAccepts(int textLength, int selectionLength, int code, int limit)
{
    if (platform::IsEditingKey(code))
        return true;
    return textLength - selectionLength < limit;
}

int SerieKeyFor(bool addMode, int code)
{
    // Outside add mode typing is shut off: every key but Esc becomes 0.
    if (!addMode)
        return code == 27 ? code : 0;
    return platform::UpperKey(code);
}

int TitelKeyFor(const QString &text, int selectionStart, int selectionLength, int code)
{
    return platform::WordCapitalKey(text, selectionStart, selectionLength, code, kTitelSize);
}

QString PrijsEditText(const QVariant &prijs)
{
    // No price (an invalid or null variant) leaves the box empty rather than showing ".".
    if (!prijs.isValid() || prijs.isNull())
        return {};
    const double amount = prijs.toDouble();
    const qint64 cents = PrijsCenten(amount);
    // A zero whole part is left out, so 50 cents shows as ".5".
    QString text = cents / 100 == 0 ? QString() : QString::number(cents / 100);
    text += QLatin1Char('.');
    // Decimals are padded to two and then stripped of trailing zeros: 1205 cents gives "12.05",
    // 1250 gives "12.5", 1200 gives "12.".
    QString decimals = QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
    while (decimals.endsWith(QLatin1Char('0')))
        decimals.chop(1);
    text += decimals;
    if (amount < 0 && cents != 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

// Only the first "." joins the number and a second one ends it, so "12.5.3" reads 12.5 and "abc"
// reads 0.
double PrijsValue(const QString &text)
{
    int i = 0;
    // Only blanks and tabs are skipped; a leading sign stops the scan, so "-3" reads 0.
    while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    QString number;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() >= '0' && c.unicode() <= '9')
            number += c;
        else if (c == QLatin1Char('.') && !point) {
            point = true;
            number += c;
        } else
            break;
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok ? value : 0.0;
}

QString PrijsPatternCell(double prijs, QChar decimalPoint)
{
    if (prijs == 0)
        return {};
    const qint64 cents = PrijsCenten(prijs);
    const QString whole = QString::number(cents / 100);
    // Four places before the apostrophe and three after it: the apostrophe
    // stands even with no digit in front of it.
    QString text;
    // Example: 1234567 cents gives whole "12345", split as "12", apostrophe, "345", then the point
    // and "67": "12'345.67"; 250 cents gives "'2.50".
    if (whole.size() > 3)
        text = whole.left(whole.size() - 3) + QLatin1Char('\'') + whole.right(3);
    else
        text = QLatin1Char('\'') + whole;
    text += decimalPoint + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
    if (prijs < 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

QStringList ShrinkPerformerRuns(QStringList performers)
{
    // The walk runs from the end, so a removal never shifts entries still to be compared; only
    // neighbours merge, so A, A, B, A becomes A, B, A.
    for (qsizetype i = performers.size() - 1; i >= 1; --i)
        if (performers.at(i) == performers.at(i - 1))
            performers.removeAt(i);
    return performers;
}

int SteppedIndex(int count, int from, int step)
{
    // Example: count 10, from 8, step 5 gives 9; from 2, step -5 gives 0.
    if (count <= 0 || from < 0 || from >= count)
        return -1;
    return qBound(0, from + step, count - 1);
}
