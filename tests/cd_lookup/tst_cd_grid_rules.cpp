// The disc entry window's rules that need no window: key rules, split,
// moves, scrolling, rows from a disc, prices.

#include "cd_lookup/grid_rules.h"
#include "editing/carrier_rules.h"
#include "editing/song_keys.h"
#include "tests/support/test_support.h"

using namespace cdlookup;

// Tests the disc window's pure rules, each called directly with its inputs.
class TstCdGridRules : public QObject {
    Q_OBJECT

private slots:
    void wordCapitals_data()
    {
        // WordCapitalKey returns the key to insert, and 0 means the key is dropped.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("expected");
        // Rows of this group show that a capital comes at the start of the box or after a blank,
        // and not after a letter, a dash or an apostrophe.
        QTest::newRow("start of an empty box") << "" << 0 << 0 << int('d') << 40 << int('D');
        QTest::newRow("after a blank") << "Hello " << 6 << 0 << int('a') << 40 << int('A');
        QTest::newRow("after a letter") << "De d" << 4 << 0 << int('a') << 40 << int('a');
        QTest::newRow("after a dash") << "x-" << 2 << 0 << int('b') << 40 << int('b');
        QTest::newRow("after an apostrophe") << "l'" << 2 << 0 << int('a') << 40 << int('a');
        QTest::newRow("start of a filled box") << "abc" << 0 << 0 << int('z') << 40 << int('Z');
        QTest::newRow("capitals stay") << "ab" << 2 << 0 << int('Q') << 40 << int('Q');
        QTest::newRow("accented") << "" << 0 << 0 << 0xe9 << 40 << 0xc9;
        // At the limit a letter is dropped, but backspace (8) and 127 still pass.
        QTest::newRow("full box drops") << QString(40, QLatin1Char('a')) << 40 << 0 << int('b') << 40 << 0;
        QTest::newRow("full box, backspace") << QString(40, QLatin1Char('a')) << 40 << 0 << 8 << 40 << 8;
        QTest::newRow("full box, 127") << QString(40, QLatin1Char('a')) << 40 << 0 << 127 << 40 << 127;
        // With five characters selected the key replaces them, so a full box still takes it.
        QTest::newRow("full box, selection replaced") << QString(40, QLatin1Char('a')) << 10 << 5 << int('b') << 40
                                                      << int('b');
        QTest::newRow("title box holds 50") << QString(49, QLatin1Char('a')) << 49 << 0 << int('b') << 50 << int('b');
        QTest::newRow("title box full at 50") << QString(50, QLatin1Char('a')) << 50 << 0 << int('b') << 50 << 0;
        // Characters, not UTF-16 units: an emoji is one.
        QTest::newRow("39 characters with an emoji: taken")
            << QString(38, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x8E\xB8") << 40 << 0 << int('b') << 40 << int('b');
        // 39 'a' plus the emoji make 40 characters but 41 UTF-16 units, so the caret sits at 41
        // and the box counts as full at 40.
        QTest::newRow("40 characters with an emoji: full")
            << QString(39, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x8E\xB8") << 41 << 0 << int('b') << 40 << 0;
    }
    void wordCapitals()
    {
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(int, key);
        QFETCH(int, max);
        QFETCH(int, expected);
        QCOMPARE(WordCapitalKey(text, selStart, selLength, key, max), expected);
    }

    // The word-capital rule is one rule: the song editor's title box, the
    // carrier's title box and the disc window's boxes give the same key for
    // the same typing, each at its own limit.
    void oneWordCapitalRule_data()
    {
        // The lambdas below fill "#" to each box's own limit and put the caret at the end for -1.
        QTest::addColumn<QString>("text"); // "#" stands for a box filled to its limit
        QTest::addColumn<int>("selStart"); // -1: at the end
        QTest::addColumn<int>("selLength");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("start of the box") << "" << 0 << 0 << int('a') << int('A');
        QTest::newRow("after a blank") << "de " << -1 << 0 << int('d') << int('D');
        QTest::newRow("inside a word") << "De d" << -1 << 0 << int('a') << int('a');
        QTest::newRow("accented") << "" << 0 << 0 << 0xe9 << 0xc9;
        // Keys whose capital is not one character pass unchanged.
        QTest::newRow("sharp s has no one-letter capital") << "" << 0 << 0 << 0xdf << 0xdf;
        QTest::newRow("Greek whose capital is two letters") << "" << 0 << 0 << 0x1f80 << 0x1f80;
        // The key is a whole code point, so a letter above 0xFFFF still gets its capital.
        QTest::newRow("letter beyond the first plane") << "" << 0 << 0 << 0x10428 << 0x10400;
        QTest::newRow("emoji beyond the first plane") << "a " << -1 << 0 << 0x1f3b8 << 0x1f3b8;
        QTest::newRow("full box drops") << "#" << -1 << 0 << int('b') << 0;
        QTest::newRow("full box, backspace") << "#" << -1 << 0 << 8 << 8;
        QTest::newRow("Esc passes") << "abc" << -1 << 0 << 27 << 27;
        // Esc passes even where every letter would be dropped.
        QTest::newRow("Esc passes a full box") << "#" << -1 << 0 << 27 << 27;
    }
    void oneWordCapitalRule()
    {
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(int, key);
        QFETCH(int, expected);
        const auto box = [&](int limit) { return text == QLatin1String("#") ? QString(limit, QLatin1Char('x')) : text; };
        const auto start = [&](const QString &t) { return selStart < 0 ? int(t.size()) : selStart; };
        // Both song boxes get text built at the limit of box 0.
        const QString song = box(SongBoxLimit(0));
        const QString title = box(kTitelSize);
        const QString grid = box(kLiedSize);
        QCOMPARE(SongBoxKey(0, song, start(song), selLength, key), expected);
        QCOMPARE(SongBoxKey(1, song, start(song), selLength, key), expected);
        QCOMPARE(TitelKeyFor(title, start(title), selLength, key), expected);
        QCOMPARE(WordCapitalKey(grid, start(grid), selLength, key, kLiedSize), expected);
    }

    void typingWords()
    {
        // Typing character by character at the end of the box.
        auto type = [](const QString &keys) {
            QString box;
            for (QChar c : keys) {
                const int k = WordCapitalKey(box, int(box.size()), 0, c.unicode(), kLiedSize);
                if (k)
                    box += QChar(char16_t(k));
            }
            return box;
        };
        QCOMPARE(type(QStringLiteral("de dag")), QStringLiteral("De Dag"));
        QCOMPARE(type(QStringLiteral("rock-n-roll")), QStringLiteral("Rock-n-roll"));
    }

    void serieAndSide_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        // SerieKey turns letters into capitals within 30 characters; ZijdeKey takes only digits,
        // at most two.
        QTest::newRow("serie upper") << "serie" << "" << 0 << int('a') << int('A');
        QTest::newRow("serie full") << "serie" << QString(30, QLatin1Char('A')) << 0 << int('b') << 0;
        QTest::newRow("serie full, backspace") << "serie" << QString(30, QLatin1Char('A')) << 0 << 8 << 8;
        QTest::newRow("serie full, selection") << "serie" << QString(30, QLatin1Char('A')) << 5 << int('b') << int('B');
        QTest::newRow("serie 29 characters with an emoji")
            << "serie" << QString(28, QLatin1Char('A')) + QString::fromUtf8("\xF0\x9F\x8E\xB8") << 0 << int('b') << int('B');
        // 30 'A' plus the emoji make 31 characters; replacing the two units of the selected emoji
        // still leaves 30, so 'b' is dropped.
        QTest::newRow("serie over the limit, an emoji selected")
            << "serie" << QString(30, QLatin1Char('A')) + QString::fromUtf8("\xF0\x9F\x8E\xB8") << 2 << int('b') << 0;
        QTest::newRow("side digit") << "zijde" << "" << 0 << int('1') << int('1');
        QTest::newRow("side second digit") << "zijde" << "1" << 0 << int('2') << int('2');
        // A third digit is refused unless it replaces a selected one.
        QTest::newRow("side third digit") << "zijde" << "12" << 0 << int('3') << 0;
        QTest::newRow("side over selection") << "zijde" << "12" << 1 << int('3') << int('3');
        QTest::newRow("side letter") << "zijde" << "" << 0 << int('a') << 0;
        QTest::newRow("side sign") << "zijde" << "" << 0 << int('-') << 0;
        QTest::newRow("side backspace") << "zijde" << "12" << 0 << 8 << 8;
    }
    void serieAndSide()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(int, selLength);
        QFETCH(int, key);
        QFETCH(int, expected);
        // The selection is the end of the text.
        const int selStart = int(text.size()) - selLength;
        QCOMPARE(box == QLatin1String("serie") ? SerieKey(text, selStart, selLength, key) : ZijdeKey(text, selLength, key),
                 expected);
    }

    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<bool>("splits");
        QTest::addColumn<QString>("performer");
        QTest::addColumn<QString>("title");
        QTest::newRow("first dash") << "Some Artist - A Song - Live" << "-" << true << "Some Artist" << "A Song - Live";
        // Both parts are trimmed of blanks.
        QTest::newRow("blanks trimmed") << " A -B " << "-" << true << "A" << "B";
        QTest::newRow("comma") << "Doe, John" << "," << true << "Doe" << "John";
        // The split is at the first separator, even inside "AC/DC".
        QTest::newRow("slash") << "AC/DC / Thunder" << "/" << true << "AC" << "DC / Thunder";
        // Without a separator the result is false and both parts stay empty.
        QTest::newRow("no separator") << "Plain" << "-" << false << "" << "";
        QTest::newRow("separator at the start") << "-Title" << "-" << true << "" << "Title";
    }
    void split()
    {
        QFETCH(QString, text);
        QFETCH(QString, separator);
        QFETCH(bool, splits);
        QFETCH(QString, performer);
        QFETCH(QString, title);
        QString p, t;
        QCOMPARE(SplitTitle(text, separator.at(0), p, t), splits);
        QCOMPARE(p, performer);
        QCOMPARE(t, title);
    }

    void moves_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("down");
        QTest::addColumn<int>("expected");
        // Rows are numbered from 1, and moving past either end wraps to the other.
        QTest::newRow("one row, down") << 1 << 1 << true << 1;
        QTest::newRow("one row, up") << 1 << 1 << false << 1;
        QTest::newRow("down") << 3 << 5 << true << 4;
        QTest::newRow("last wraps") << 5 << 5 << true << 1;
        QTest::newRow("first wraps") << 1 << 5 << false << 5;
        QTest::newRow("up") << 20 << 25 << false << 19;
    }
    void moves()
    {
        QFETCH(int, k);
        QFETCH(int, n);
        QFETCH(bool, down);
        QFETCH(int, expected);
        QCOMPARE(NextRow(k, n, down), expected);
    }

    void scrolling_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("expected");
        QTest::newRow("row 1") << 1 << 30 << 0;
        QTest::newRow("row 8") << 8 << 30 << 0;
        // 9*330 - 2888 = 82; for row 8 the same sum is negative, so the result is 0.
        QTest::newRow("row 9") << 9 << 30 << 9 * 330 - 2888;
        QTest::newRow("row 19") << 19 << 30 << 19 * 330 - 2888;
        // Row 40 lies beyond the maximum for 20 rows, so the result is held at
        // ScrollMaximumFor(20) = 7100.
        QTest::newRow("beyond the maximum") << 40 << 20 << 20 * 330 + 500;
    }
    void scrolling()
    {
        QFETCH(int, row);
        QFETCH(int, rows);
        QFETCH(int, expected);
        QCOMPARE(CentredScroll(row * kRowStep, ScrollMaximumFor(rows)), expected);
        // Without a position the scroll goes to the top.
        QCOMPARE(CentredScroll(std::nullopt, 1000), 0);
    }

    void halfGoesToEven()
    {
        // 2887.5 below the tag: 3300 - 2887.5 = 412.5 -> 412; 3301 -> 413.5 -> 414
        QCOMPARE(CentredScroll(3300, 10000), 412);
        QCOMPARE(CentredScroll(3301, 10000), 414);
    }

    void paging_data()
    {
        QTest::addColumn<int>("top");
        // The value moves by 5895 in the direction of the row, floored at 0 and capped at the
        // maximum: 2000 - 5895 < 0 gives 0, and 5000 + 5895 > 9000 gives 9000.
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("expected");
        QTest::newRow("in view") << 300 << 1000 << 9000 << 1000;
        QTest::newRow("above: a frame up") << -330 << 7000 << 9000 << 7000 - 5895;
        QTest::newRow("above: to the top") << -330 << 2000 << 9000 << 0;
        QTest::newRow("below: a frame down") << 6000 << 0 << 9000 << 5895;
        QTest::newRow("below: to the end") << 6000 << 5000 << 9000 << 9000;
    }
    void paging()
    {
        QFETCH(int, top);
        QFETCH(int, value);
        QFETCH(int, maximum);
        QFETCH(int, expected);
        QCOMPARE(PagedScroll(top, value, maximum), expected);
    }

    void scrollMaximum()
    {
        // The maximum is 330 per row plus 500.
        QCOMPARE(ScrollMaximumFor(3), 3 * 330 + 500);
        QCOMPARE(ScrollMaximumFor(97), 97 * 330 + 500);
        // Beyond what the platform's scroll bar held: the last rows stay in reach.
        QCOMPARE(ScrollMaximumFor(99), 99 * 330 + 500);
    }

    void firstOffset_data()
    {
        QTest::addColumn<QString>("toc");
        QTest::addColumn<bool>("tooLarge");
        // Only a first number above 500000 counts as too large, and an empty table of contents
        // does not.
        QTest::newRow("at the limit") << "500000 500750" << false;
        QTest::newRow("above") << "500001 500750" << true;
        QTest::newRow("ordinary") << "150 900" << false;
        QTest::newRow("empty") << "" << false;
    }
    void firstOffset()
    {
        QFETCH(QString, toc);
        QFETCH(bool, tooLarge);
        QCOMPARE(FirstOffsetTooLarge(toc), tooLarge);
    }

    void rowsFromToc()
    {
        // Track lengths use 75 frames per second, truncated: 750 frames give 10 seconds and 88
        // give 1.
        const QList<TrackRow> rows = RowsFor(cddb::Toc{150, 900, 988}, nullptr);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).seconds, 10);
        QCOMPARE(rows.at(1).seconds, 1);
        QVERIFY(!rows.at(0).setTexts);
        // A lead-out alone gives no rows when there is no record.
        QVERIFY(RowsFor(cddb::Toc{150}, nullptr).isEmpty());
    }

    void rowsFromRecord()
    {
        cddb::DiscRecord r;
        r.artist = QStringLiteral("  ");
        r.trackTitles = QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        r.trackArtists = QStringList{QStringLiteral("X"), QString(), QString()};
        // Lead-out only: the rows follow the record, all without length.
        QList<TrackRow> rows = RowsFor(cddb::Toc{150}, &r);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).performer, QStringLiteral("X"));
        // A track without its own artist takes the disc artist, and a disc artist that is only
        // blanks gives an empty performer.
        QCOMPARE(rows.at(1).performer, QString()); // blank disc artist: nothing
        QCOMPARE(rows.at(2).seconds, 0);
        // More tracks on the disc than in the record: fewer rows.
        r.artist = QStringLiteral("Band");
        // With four tracks and three titles, the rows stop at the record's length; the third row
        // still gets 2400 - 1650 = 750 frames, or 10 seconds.
        rows = RowsFor(cddb::Toc{150, 900, 1650, 2400, 3150}, &r);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(1).performer, QStringLiteral("Band"));
        QCOMPARE(rows.at(2).seconds, 10);
    }

    // Cents as the carrier editor rounds them: half away from zero, from the
    // stored ten-thousandths (1.005 is 1.01 although its nearest double is
    // below it).
    void prices_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("readBack");
        // PriceText drops trailing zeros, and PriceOf reads its text back to the same amount.
        QTest::newRow("12.50") << 12.5 << "12.5" << 12.5;
        QTest::newRow("20.00") << 20.0 << "20" << 20.0;
        QTest::newRow("0.57") << 0.57 << "0.57" << 0.57;
        QTest::newRow("1.005") << 1.005 << "1.01" << 1.01;
        QTest::newRow("1.01") << 1.01 << "1.01" << 1.01;
        QTest::newRow("2.675") << 2.675 << "2.68" << 2.68;
        QTest::newRow("0.575") << 0.575 << "0.58" << 0.58;
        QTest::newRow("zero") << 0.0 << "0" << 0.0;
        QTest::newRow("below one euro, negative") << -0.5 << "-0.5" << -0.5;
    }
    void prices()
    {
        QFETCH(double, price);
        QFETCH(QString, text);
        QFETCH(double, readBack);
        QCOMPARE(PriceText(price), text);
        QCOMPARE(PriceOf(text), readBack);
    }

    void priceOfText()
    {
        QCOMPARE(PriceOf(QStringLiteral("")), 0.0);
        QCOMPARE(PriceOf(QStringLiteral("abc")), 0.0);
        // PriceOf reads the leading number and ignores what follows; text with no number gives 0.
        QCOMPARE(PriceOf(QStringLiteral("12.5x")), 12.5);
        QCOMPARE(PriceOf(QStringLiteral(".5")), 0.5);
    }
};

PLATORIX_TEST_MAIN(TstCdGridRules)
#include "tst_cd_grid_rules.moc"
