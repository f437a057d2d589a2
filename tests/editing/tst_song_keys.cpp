// The song boxes' input rules as functions of the box's text, selection and
// the typed character.

#include "editing/song_keys.h"
#include "tests/support/test_support.h"

class TestSongKeys : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a box, its text, the selection and one typed character, with the character
    // SongBoxKey should hand back. Per limits(), boxes 0 and 1 are the 40-character boxes (title,
    // performer), box 2 takes two characters (side) and box 3 takes four (number). An empty result
    // means the key is expected to return 0.
    void rules_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result"); // "" when dropped

        // The full box and the one just under the limit. A selection start equal to the text
        // length puts the caret at the end.
        const QString full40(40, QLatin1Char('x'));
        const QString almost(39, QLatin1Char('x'));
        // Length, net of the selection.
        QTest::newRow("title full: dropped") << 0 << full40 << 40 << 0 << "a" << "";
        // The limit is checked on the length left after the selection. For example, 40 characters
        // with nothing selected are refused, and 39 with nothing selected leave room for one more.
        QTest::newRow("title 39: taken") << 0 << almost << 39 << 0 << "a" << "a";
        // One character selected in a full box: 40 - 1 = 39 remain, so the typed character
        // replaces it and fits.
        QTest::newRow("title full, one selected: taken") << 0 << full40 << 10 << 1 << "a" << "a";
        // Selecting everything leaves length 0 with the caret at the start of text, so the letter
        // is both taken and made a capital.
        QTest::newRow("title full, all selected: capital") << 0 << full40 << 0 << 40 << "a" << "A";
        // The caret sits at 3, not at the end. Only the length counts for the limit, not where the
        // caret is.
        QTest::newRow("performer full: dropped") << 1 << full40 << 3 << 0 << "a" << "";
        QTest::newRow("side empty: digit") << 2 << "" << 0 << 0 << "1" << "1";
        QTest::newRow("side one digit: second digit") << 2 << "1" << 1 << 0 << "2" << "2";
        QTest::newRow("side two digits: third dropped") << 2 << "12" << 2 << 0 << "3" << "";
        // "12" with one digit selected leaves one digit, so the new one fits.
        QTest::newRow("side two digits, one selected") << 2 << "12" << 1 << 1 << "3" << "3";
        QTest::newRow("side letter") << 2 << "" << 0 << 0 << "a" << "";
        QTest::newRow("side Enter") << 2 << "" << 0 << 0 << "\r" << "";
        // A blank is refused in the side box just as a letter is.
        QTest::newRow("side blank") << 2 << "" << 0 << 0 << " " << "";
        QTest::newRow("number four digits") << 3 << "123" << 3 << 0 << "4" << "4";
        QTest::newRow("number fifth dropped") << 3 << "1234" << 4 << 0 << "5" << "";
        QTest::newRow("number minus") << 3 << "" << 0 << 0 << "-" << "";
        // U+0661 is a Unicode decimal digit (QChar::isDigit is true for it), but the number box
        // refuses it. The row shows the rule takes only the plain digits.
        QTest::newRow("number Arabic-Indic digit") << 3 << "" << 0 << 0 << QString(QChar(0x0661)) << "";
        // Counted in characters, as the catalogue counts them: an emoji
        // is one, though Qt holds it in two units.
        QTest::newRow("title 39 characters with an emoji: taken")
            << 0 << QString(38, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x8E\xB8") << 40 << 0 << "a" << "a";
        // With the emoji, 39 characters take 41 UTF-16 units, so the caret at the end is 41. As 40
        // characters the box counts as full. The row before has 38 plus the emoji, 40 units and 39
        // characters, so it is taken.
        QTest::newRow("title 40 characters with an emoji: dropped")
            << 0 << QString(39, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x8E\xB8") << 41 << 0 << "a" << "";
        // The emoji's two units are selected at 39 with length 2. That frees one character, 40 - 1
        // = 39, so the key fits.
        QTest::newRow("title full, the emoji selected: taken")
            << 0 << QString(39, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x8E\xB8") << 39 << 2 << "a" << "a";
        // Backspace and 127 pass even in a full box.
        QTest::newRow("backspace full title") << 0 << full40 << 40 << 0 << "\b" << "\b";
        // The pass-through keys ignore the limit in every kind of box: title, side and number.
        QTest::newRow("127 full side") << 2 << "12" << 2 << 0 << QString(QChar(127)) << QString(QChar(127));
        QTest::newRow("backspace full number") << 3 << "1234" << 4 << 0 << "\b" << "\b";
        // Word capitals.
        QTest::newRow("start of text") << 0 << "" << 0 << 0 << "a" << "A";
        QTest::newRow("after a blank") << 0 << "love " << 5 << 0 << "m" << "M";
        QTest::newRow("inside a word") << 0 << "Lo" << 2 << 0 << "v" << "v";
        // A hyphen, a bracket or an apostrophe before the caret does not start a word here. Only
        // the start of text and a blank do in these rows.
        QTest::newRow("after a hyphen") << 0 << "rock-" << 5 << 0 << "n" << "n";
        QTest::newRow("after a bracket") << 0 << "(" << 1 << 0 << "s" << "s";
        QTest::newRow("after an apostrophe") << 1 << "o'" << 2 << 0 << "b" << "b";
        // The caret is at 0 in a box that already has text. The rule looks at what precedes the
        // caret, not at the end of the text.
        QTest::newRow("caret at start of text") << 1 << "bba" << 0 << 0 << "a" << "A";
        // The selection starts at 4, just after the blank at 3, so the "x" it replaces is typed
        // over with a capital.
        QTest::newRow("selection after a blank") << 1 << "the x" << 4 << 1 << "b" << "B";
        // A capital typed inside a word is kept, not lowered.
        QTest::newRow("capital stays") << 0 << "x" << 1 << 0 << "Q" << "Q";
        // Non-ASCII letters are raised to their capital as well.
        QTest::newRow("accented") << 0 << "" << 0 << 0 << "é" << "É";
        // A digit at a word start comes back unchanged.
        QTest::newRow("digit at start") << 0 << "" << 0 << 0 << "9" << "9";
        QTest::newRow("side no capitals needed") << 2 << "" << 0 << 0 << "7" << "7";
        // Esc passes as Backspace does; its undo is the editor's, before the rule.
        QTest::newRow("escape") << 0 << "abc" << 3 << 0 << "\x1b" << "\x1b";
        // Esc passes through even in a box at its limit, just as Backspace and 127 do.
        QTest::newRow("escape in a full side box") << 2 << "12" << 2 << 0 << "\x1b" << "\x1b";
    }
    // Runs one row. Only the first UTF-16 unit of "typed" is passed, which is enough because every
    // typed column holds one unit.
    void rules()
    {
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        const int got = SongBoxKey(box, text, selStart, selLength, typed.at(0).unicode());
        // A nonzero return becomes a one-character string. Zero becomes the empty string, so
        // "dropped" compares equal to "".
        QCOMPARE(got == 0 ? QString() : QString(QChar(char16_t(got))), result);
    }

    // Feeds a phrase through box 0 one key at a time, each with the caret at the end and nothing
    // selected. This chains the capital rule over several blanks.
    void fourLowerCaseWords()
    {
        // Typed one character at a time, as the box would take them.
        QString text;
        for (const QChar c : QStringLiteral("the long and winding")) {
            // The caret at text.size() each time makes "previous character" the last one accepted
            // so far.
            const int k = SongBoxKey(0, text, int(text.size()), 0, c.unicode());
            // A zero return is a refused key and is left out, as the box would.
            if (k)
                text += QChar(char16_t(k));
        }
        // Every first letter, including the one after each blank, is raised; the rest stay as
        // typed.
        QCOMPARE(text, QStringLiteral("The Long And Winding"));
    }

    // The maximum lengths the key rule enforces, per box index.
    void limits()
    {
        QCOMPARE(SongBoxLimit(0), 40);
        QCOMPARE(SongBoxLimit(1), 40);
        QCOMPARE(SongBoxLimit(2), 2);
        QCOMPARE(SongBoxLimit(3), 4);
    }
};

PLATORIX_TEST_MAIN(TestSongKeys)
#include "tst_song_keys.moc"
