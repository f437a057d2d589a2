#pragma once
// A small catalogue for the search: three carriers whose songs, flags, prices
// and dates tell the conditions apart, and helpers to describe rows.

#include "search/search_rows.h"
#include "tests/main_window/fixture.h"

#include <QStringList>

namespace searchfix {

// Carriers "A1" (price 0.57, 3 Feb 2001, series), "B2" (price 1.005, 5 Feb
// 2001, several performers) and "C3" (no price, no date, side 100 and number
// 12345), 12 songs in all.
inline void build(mwfix::Catalogue &c)
{
    using mwfix::datum;
    using mwfix::tijd;
    c.type(0, QStringLiteral("CD"), QStringLiteral("Compact disc"))
        .type(1, QStringLiteral("LP"), QStringLiteral("Langspeelplaat"))
        .type(2, QStringLiteral("CD*"));
    c.place(0, QStringLiteral("?")).place(1, QStringLiteral("Kast A")).place(2, QStringLiteral("Zolder"));
    c.carrier({QStringLiteral("A1"), QStringLiteral("Abba Gold"), 0, 1, 0.57, datum(2001, 2, 3), true, false,
               {{1, 1, QStringLiteral("Dancing Queen"), QStringLiteral("ABBA"), tijd(0, 3, 51)},
                {1, 2, QStringLiteral("Waterloo"), QStringLiteral("Abba"), tijd(0, 2, 42)},
                {2, 1, QStringLiteral("100% Pure"), QStringLiteral("Émile"), tijd(0, 3, 30)},
                {2, 2, QStringLiteral("100 Pure"), QStringLiteral("Emile"), QVariant()}}});
    c.carrier({QStringLiteral("B2"), QStringLiteral("Live Album"), 1, 2, 1.005, datum(2001, 2, 5), false, true,
               {{1, 1, QStringLiteral("Song [Live]"), QStringLiteral("Prince"), tijd(0, 4, 0)},
                {1, 2, QStringLiteral("Song L"), QStringLiteral("Prince and the Revolution"), tijd(0, 4, 0)},
                {3, 1, QStringLiteral("_under"), QStringLiteral("AC\\DC"), tijd(0, 2, 0)},
                {5, 1, QStringLiteral("Xunder"), QStringLiteral("X"), QVariant()},
                {6, 1, QStringLiteral("Rock 'n' Roll"), QStringLiteral("The Who"), QVariant()}}});
    c.carrier({QStringLiteral("C3"), QStringLiteral("Odd Numbers"), 2, 0, QVariant(), QVariant(), false, false,
               {{100, 1, QStringLiteral("Side hundred"), QStringLiteral("Nobody"), QVariant()},
                {1, 12345, QStringLiteral("Big number"), QStringLiteral("Nobody"), QVariant()},
                {1, 2345, QStringLiteral("Small number"), QStringLiteral("Nobody"), QVariant()}}});
}

inline const QStringList kA1{"A1/1/1", "A1/1/2", "A1/2/1", "A1/2/2"};
inline const QStringList kB2{"B2/1/1", "B2/1/2", "B2/3/1", "B2/5/1", "B2/6/1"};
inline const QStringList kC3{"C3/1/2345", "C3/1/12345", "C3/100/1"};

// One row set with an operator and its values.
inline RowState text(int op, const QString &v1, const QString &v2 = {})
{
    RowState s;
    s.op = op;
    s.text1 = v1;
    s.text2 = v2;
    return s;
}
inline RowState listed(int op, int index1, const QString &v1, int index2 = -1, const QString &v2 = {})
{
    RowState s = text(op, v1, v2);
    s.list1 = index1;
    s.list2 = index2;
    return s;
}
inline RowState timed(int op, QTime t1, QTime t2 = QTime(0, 0))
{
    RowState s;
    s.op = op;
    s.time1 = t1;
    s.time2 = t2;
    return s;
}
inline RowState dated(int op, QDate d1, QDate d2 = QDate())
{
    RowState s;
    s.op = op;
    s.date1 = d1;
    s.date2 = d2;
    return s;
}

inline SearchRows rows(std::initializer_list<std::pair<int, RowState>> set)
{
    SearchRows r;
    for (const auto &[row, state] : set)
        r[size_t(row - 1)] = state;
    return r;
}

} // namespace searchfix

Q_DECLARE_METATYPE(SearchRows)
