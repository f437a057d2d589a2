// The editor's routines on the language file, without the window: reading
// numbers, the save rules, the overview rows, the finding and numbering
// commands, paging and the CSV import.

#include "linvo/linvo_module.h"
#include "tests/linvo/linvo_fixture.h"

#include <QFile>

using namespace LinvoModule;
using namespace linvotest;

// Registers SaveOutcome with Qt's meta-type system, which QTest::addColumn and QFETCH need before
// writeTexts_data can carry it as a column.
Q_DECLARE_METATYPE(LinvoModule::SaveOutcome)

namespace {

// Builds the ten boxes from a shorter list: entry k fills box k, boxes past the list stay
// default-constructed, and entries beyond kLanguageCount are ignored, so {"x"} gives box 0 "x" and
// nine untouched boxes.
Texts boxes(const QStringList &given)
{
    Texts t;
    for (int k = 0; k < given.size() && k < kLanguageCount; ++k)
        t[k] = given[k];
    return t;
}

// Writes the raw bytes, with no text conversion, to kCsvFileName in the current folder, where the
// import tests read them; the encoding test depends on the bytes reaching the file unchanged.
void writeCsv(const QByteArray &content)
{
    QFile file(QString::fromLatin1(kCsvFileName));
    // QVERIFY returns only from this helper, so a failed open marks the test failed while the
    // caller goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestLinvoRecords : public QObject {
    Q_OBJECT

private slots:
    // Ending the program is turned into a thrown exception, so a test that drives the editor to
    // its end keeps running; the window tests catch it as Ended.
    void initTestCase() { throwOnProgramEnd(); }
    // Runs after every test function and every data row, so the state the editor keeps between
    // calls does not carry into the next row.
    void cleanup() { resetEditorState(); }

    void numberOfText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("number");
        // Blanks are passed over anywhere and digits are read up to the first other character, so
        // "1 2" gives 12, "12abc" gives 12 and "7.6" stops at the point with 7; a text that starts
        // with any other character, "-" included, gives 0.
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("letters") << "abc" << qint64(0);
        QTest::newRow("leading zeros") << "007" << qint64(7);
        QTest::newRow("leading blanks") << "   12" << qint64(12);
        QTest::newRow("blank inside") << "1 2" << qint64(12);
        QTest::newRow("trailing text") << "12abc" << qint64(12);
        QTest::newRow("fraction") << "7.6" << qint64(7);
        QTest::newRow("minus is no digit") << "-5" << qint64(0);
        // Twenty-four digits would overflow qint64; the value stops at 10^18 instead, so any
        // longer run of digits gives 1000000000000000000.
        QTest::newRow("too long saturates") << "123456789012345678901234" << qint64(1000000000000000000LL);
    }
    void numberOfText()
    {
        QFETCH(QString, text);
        QFETCH(qint64, number);
        QCOMPARE(NumberOfText(text), number);
    }

    void cleanText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xB5"); // outside the BMP: two UTF-16 units
        // Trimming comes before the cut, so leading blanks never use up the 40-character
        // allowance: 3 blanks, 40 y and a z give the 40 y.
        QTest::newRow("blanks at both ends") << "  Huis  " << "Huis";
        QTest::newRow("blanks only") << "    " << "";
        QTest::newRow("inner blanks kept") << " a  b " << "a  b";
        QTest::newRow("forty kept whole") << QString(40, 'x') << QString(40, 'x');
        QTest::newRow("forty-five cut") << QString(45, 'x') << QString(40, 'x');
        QTest::newRow("cut after trimming") << "   " + QString(40, 'y') + "z" << QString(40, 'y');
        // The limit counts characters, so 45 é, each two bytes in UTF-8, still keep 40.
        QTest::newRow("accented letters") << QString(45, QChar(0xE9)) << QString(40, QChar(0xE9));
        // Each emoji is two UTF-16 units, so 45 of them are 90 units; keeping 40 emojis (80 units)
        // shows the cut counts code points and never leaves half a surrogate pair.
        QTest::newRow("no pair split") << emoji.repeated(45) << emoji.repeated(40);
    }
    void cleanText()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QCOMPARE(CleanText(text), stored);
    }

    // The save rules, written to a file and read back through another
    // connection.
    void writeTexts_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("number");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<SaveOutcome>("outcome");
        QTest::addColumn<QVariantList>("stored"); // empty: no record

        const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xB5");
        // Rows marked existing get a record with old texts first, so "replaced" proves every box
        // is overwritten: the old Vieux and Old in boxes 1 and 2 become empty.
        QTest::newRow("new number, trimmed") << false << 5 << QStringList{"  Huis ", " Maison"} << SaveOutcome::Written
                                             << tenTexts({"Huis", "Maison"});
        QTest::newRow("existing number replaced") << true << 5 << QStringList{"Boom"} << SaveOutcome::Written
                                                  << tenTexts({"Boom"});
        QTest::newRow("blank box stored empty") << true << 5 << QStringList{"Boom", "   ", "Tree"}
                                                << SaveOutcome::Written << tenTexts({"Boom", "", "Tree"});
        QTest::newRow("cut to forty") << false << 6 << QStringList{QString(45, 'a')} << SaveOutcome::Written
                                      << tenTexts({QString(40, 'a')});
        // 30 ë plus 15 emojis make 45 characters; the first 40, 30 ë and 10 emojis, are kept.
        QTest::newRow("cut to forty, non-ASCII")
            << false << 6 << QStringList{QString(30, QChar(0xEB)) + emoji.repeated(15)} << SaveOutcome::Written
            << tenTexts({QString(30, QChar(0xEB)) + emoji.repeated(10)});
        // Only box 9 holds text, so deciding whether a record is blank must look at all ten boxes.
        QTest::newRow("text in the tenth box") << false << 7 << QStringList{"", "", "", "", "", "", "", "", "", "x"}
                                               << SaveOutcome::Written
                                               << tenTexts({"", "", "", "", "", "", "", "", "", "x"});
        // With every box blank an existing record is deleted (Deleted) and a missing one stays
        // missing (NoRecord); record 0 is never deleted and keeps the four names the fixture wrote
        // (HeaderKept).
        QTest::newRow("all blank deletes") << true << 5 << QStringList{"  ", "", " "} << SaveOutcome::Deleted
                                           << QVariantList();
        QTest::newRow("all blank, no record") << false << 8 << QStringList{" "} << SaveOutcome::NoRecord
                                              << QVariantList();
        QTest::newRow("all blank keeps record 0")
            << true << 0 << QStringList{" "} << SaveOutcome::HeaderKept
            << tenTexts({"Nederlands", QString::fromUtf8("Français"), "English", "Duits"});
    }
    void writeTexts()
    {
        QFETCH(bool, existing);
        QFETCH(int, number);
        QFETCH(QStringList, typed);
        QFETCH(SaveOutcome, outcome);
        QFETCH(QVariantList, stored);

        makeLanguageFile("save");
        // A new language file always holds record 0 with the names, so only other numbers get old
        // texts here, to be replaced or deleted.
        if (existing && number != 0)
            putRows({{number, tenTexts({"Oud", "Vieux", "Old"})}});
        // The file is prepared before the editor opens it, and storedRow reads it back afterwards,
        // so the outcome is checked in the file and not in the editor's memory.
        OpenLinvoDatabase();
        QCOMPARE(WriteTexts(number, boxes(typed)), outcome);
        QCOMPARE(storedRow(number), stored);
    }

    // One row per record in number order, every text after a separator, and
    // Null texts turned into zero-length ones in the file.
    void overviewRows()
    {
        // Records go in out of order (100, 10, 9, 2, 1), so the expected order proves a numeric
        // sort: 10 before 100. Record 9 has a Null Lang1 and only three values; record 2 has no
        // texts at all.
        makeLanguageFile("overview", {{100, tenTexts({"c"})},
                                      {10, tenTexts({"b"})},
                                      {9, {QString("a"), QVariant(), QString("x")}},
                                      {2, tenTexts({})},
                                      {1, tenTexts({"", "", "", "", "", "", "", "", "", "j"})}});
        OpenLinvoDatabase();
        const QStringList rows = OverviewRows();
        // Each row is the number, " / ", text 0, then " /" before each of texts 1 to 9, so an
        // empty text leaves a bare " /", as in "2 /  / / / / / / / / /"; record 0 from the fixture
        // comes first.
        QCOMPARE(rows,
                 QStringList({QString::fromUtf8("0 / Nederlands /Français /English /Duits / / / / / /"),
                              "1 /  / / / / / / / / /j", "2 /  / / / / / / / / /", "9 / a / /x / / / / / / /",
                              "10 / b / / / / / / / / /", "100 / c / / / / / / / / /"}));
        // The file is read after OverviewRows, so it is that call that rewrote record 9's Null
        // Lang1 as an empty text, while Lang0 and Lang2 keep a and x.
        const QVariantList nine = storedRow(9);
        for (int k = 0; k < kLanguageCount; ++k) {
            QVERIFY2(!nine[k].isNull(), qPrintable(QString("Lang%1 still Null").arg(k)));
            QCOMPARE(nine[k].toString(), k == 0 ? QString("a") : k == 2 ? QString("x") : QString());
        }
        // NumberOfRow reads the leading number back from a row text; rows[4] is the row of record
        // 10.
        QCOMPARE(NumberOfRow(rows[4]), 10);
    }

    // Numbers 0..3, 5, 8 and 9 exist; languages 0 and 1 are in use unless the
    // row says otherwise.
    void nextUntranslated_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<int>("languages");
        QTest::addColumn<int>("found"); // -1: none
        // The search starts after from and counts only the languages in use: from 0, record 1 is
        // complete and record 2, with an empty Lang1, is found.
        QTest::newRow("from 0 starts at 1") << qint64(0) << 2 << 2;
        // From 2: record 3 is empty only in the third, unused language, record 5's Null Lang1 is
        // passed over, so 8, with an empty Lang0, is the answer.
        QTest::newRow("unused language empty, Null text skipped") << qint64(2) << 2 << 8;
        // With three languages in use, record 3's empty Lang2 makes it untranslated.
        QTest::newRow("third language in use") << qint64(2) << 3 << 3;
        // The search does not wrap: from 9 or from 8 nothing untranslated lies above, so the
        // result is empty although 2 would qualify.
        QTest::newRow("from the highest") << qint64(9) << 2 << -1;
        QTest::newRow("from the last untranslated") << qint64(8) << 2 << -1;
        QTest::newRow("no language in use") << qint64(0) << 0 << -1;
        // A from beyond the 32-bit number range finds nothing.
        QTest::newRow("beyond the range") << qint64(5000000000LL) << 2 << -1;
    }
    void nextUntranslated()
    {
        QFETCH(qint64, from);
        QFETCH(int, languages);
        QFETCH(int, found);
        makeLanguageFile("untranslated", {{1, tenTexts({"a", "b", "c"})},
                                          {2, tenTexts({"a", "", "c"})},
                                          {3, tenTexts({"a", "b", ""})},
                                          {5, {QString("a"), QVariant(), QString("c")}},
                                          {8, tenTexts({"", "b", "c"})},
                                          {9, tenTexts({"a", "b", "c"})}});
        OpenLinvoDatabase();
        const std::optional<qint32> next = FindNextUntranslated(from, languages);
        QCOMPARE(next.value_or(-1), found);
    }

    void nextFree_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("answer");
        // Stored numbers are 0 (from the fixture), 1..5, 10..12 and 20. A stored from answers the
        // end of its run plus one (0 gives 6, 12 gives 13); a free from jumps to the next stored
        // number above it and answers the end of that run plus one (7 gives 13, 13 gives 21).
        QTest::newRow("from 0 in the run 0..5") << qint64(0) << qint64(6);
        QTest::newRow("inside the run") << qint64(3) << qint64(6);
        QTest::newRow("free number skips the next run") << qint64(7) << qint64(13);
        QTest::newRow("last of a run") << qint64(12) << qint64(13);
        QTest::newRow("before a single number") << qint64(13) << qint64(21);
        // With no stored number above from, the answer is the highest stored number plus one, 21,
        // for 25 and also for a from beyond the 32-bit range.
        QTest::newRow("beyond the highest") << qint64(25) << qint64(21);
        QTest::newRow("beyond the range") << qint64(9000000000LL) << qint64(21);
    }
    void nextFree()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, answer);
        QList<Row> rows;
        for (int n : {1, 2, 3, 4, 5, 10, 11, 12, 20})
            rows.append({n, tenTexts({"t"})});
        makeLanguageFile("free", rows);
        OpenLinvoDatabase();
        QCOMPARE(FindNextFree(from), answer);
    }

    void nextFreeAtTheTopOfTheRange()
    {
        // The run ends at kMaxNumber itself, so the answer is kMaxNumber + 1, one past the largest
        // number that can be stored; FindNextFree returns a qint64 wide enough to hold it.
        makeLanguageFile("free-top", {{kMaxNumber - 1, tenTexts({"a"})}, {kMaxNumber, tenTexts({"b"})}});
        OpenLinvoDatabase();
        QCOMPARE(FindNextFree(kMaxNumber - 1), qint64(kMaxNumber) + 1);
    }

    void findText_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("found"); // -1: none
        // The search text is given in capitals and matches lower-case stored text anywhere inside
        // a word: "ABC" in record 4's "xxabcxx".
        QTest::newRow("inside a word, in capitals") << 0 << "ABC" << 4;
        // The search begins after start: from 4 the next match is record 7's Lang2 "Abc".
        QTest::newRow("next match after the start") << 4 << "ABC" << 7;
        // After 7 nothing matches (9 holds "de laatste"), so the search wraps to the lowest
        // numbers and finds 4.
        QTest::newRow("wraps round") << 7 << "ABC" << 4;
        // The start record itself is never searched, not even after the wrap: "onlyhere" is only
        // in 5, so from 5 nothing is found.
        QTest::newRow("the start's own record never") << 5 << "ONLYHERE" << -1;
        // Lang9 has no name in record 0, yet its text is still searched.
        QTest::newRow("unnamed language column") << 0 << "LAATSTE" << 9;
        // Capitals keep their accents, so "CAFE" does not match "café" while "CAFÉ" does.
        QTest::newRow("accents are not folded") << 0 << "CAFE" << -1;
        QTest::newRow("accented capitals") << 0 << QString::fromUtf8("CAFÉ") << 3;
        // Record 6 holds Null texts; the search passes over them without a match.
        QTest::newRow("Null texts match nothing") << 0 << "ZZZ" << -1;
    }
    void findText()
    {
        QFETCH(int, start);
        QFETCH(QString, text);
        QFETCH(int, found);
        makeLanguageFile("search", {{3, tenTexts({QString::fromUtf8("café")})},
                                    {4, tenTexts({"xxabcxx"})},
                                    {5, tenTexts({"onlyhere"})},
                                    {6, {QVariant(), QVariant()}},
                                    {7, tenTexts({"", "", "Abc"})},
                                    {9, tenTexts({"", "", "", "", "", "", "", "", "", "de laatste"})}});
        OpenLinvoDatabase();
        QCOMPARE(FindText(start, text).value_or(-1), found);
    }

    void moveToNumber()
    {
        makeLanguageFile("move", {{12, tenTexts({"Twaalf"})}, {13, tenTexts({"Dertien"})}});
        OpenLinvoDatabase();
        // The target 13 is in use, so the move is refused with false and no record changes.
        QVERIFY(!MoveToNumber(12, 13, boxes({"x"})));
        QCOMPARE(storedNumbers(), QList<qint32>({0, 12, 13}));

        // The boxes, not the stored texts of 12, are written under 200, trimmed, and 12 is
        // removed.
        QVERIFY(MoveToNumber(12, 200, boxes({" Twaalf ", "Douze"})));
        QCOMPARE(storedNumbers(), QList<qint32>({0, 13, 200}));
        QCOMPARE(storedRow(200), tenTexts({"Twaalf", "Douze"}));

        // Record 0 is copied, never taken away.
        QVERIFY(MoveToNumber(0, 300, boxes({"Nederlands"})));
        // Record 0 stays beside the new 300.
        QCOMPARE(storedNumbers(), QList<qint32>({0, 13, 200, 300}));
    }

    void pagedNumber_data()
    {
        QTest::addColumn<qint64>("current");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("shown"); // -1: not a paging key
        // The step is ten to the power of the mask: 0 gives 1, 1 (Shift) 10, 2 (Ctrl) 100, 3 1000,
        // 4 (Alt) 10000, 7 10^7; so Ctrl+PageUp from 5 gives 105.
        QTest::newRow("PageUp") << qint64(5) << 33 << 0 << 6;
        QTest::newRow("Ctrl+PageUp") << qint64(5) << 33 << 2 << 105;
        // Paging down never goes below 1: 5 minus 10 gives 1, and PageDown on 0 or 1 also gives 1.
        QTest::newRow("Shift+PageDown below 1") << qint64(5) << 34 << 1 << 1;
        QTest::newRow("PageDown on 1") << qint64(1) << 34 << 0 << 1;
        QTest::newRow("PageDown on 0") << qint64(0) << 34 << 0 << 1;
        QTest::newRow("Shift+Ctrl") << qint64(5) << 33 << 3 << 1005;
        QTest::newRow("Alt") << qint64(5) << 33 << 4 << 10005;
        // 999999999 + 10^7 = 1009999999.
        QTest::newRow("all three from nine digits") << qint64(999999999) << 33 << 7 << 1009999999;
        // 2147000000 + 10^7 passes kMaxNumber, so the result is held at kMaxNumber.
        QTest::newRow("stops at the top of the range") << qint64(2147000000) << 33 << 7 << kMaxNumber;
        // Even a current number far above the range pages down to kMaxNumber.
        QTest::newRow("pasted huge number pages down") << qint64(99999999999LL) << 34 << 0 << kMaxNumber;
        // Only keys 33 and 34 page; any other key gives no value.
        QTest::newRow("other key") << qint64(5) << 35 << 0 << -1;
    }
    void pagedNumber()
    {
        QFETCH(qint64, current);
        QFETCH(int, key);
        QFETCH(int, mask);
        QFETCH(int, shown);
        QCOMPARE(PagedNumber(current, key, mask).value_or(-1), shown);
    }

    void splitCsvLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("numberField");
        QTest::addColumn<QStringList>("texts");
        // The number field loses its leading blank but keeps the trailing one ("7 "), while each
        // text field is trimmed on both ends.
        QTest::newRow("blanks round the fields") << " 7 , Huis , Maison , House " << "7 "
                                                << QStringList{"Huis", "Maison", "House"};
        // Fourteen text fields are given; those after the tenth (k to n) are dropped.
        QTest::newRow("fifteen fields") << "8,a,b,c,d,e,f,g,h,i,j,k,l,m,n" << "8"
                                        << QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
        // Empty fields keep their position, so "b" stays in text 1 and "d" in text 3.
        QTest::newRow("empty fields in between") << "9,,b,,d" << "9" << QStringList{"", "b", "", "d"};
        QTest::newRow("number only") << "10" << "10" << QStringList{};
        // An empty line gives an empty number field and no texts.
        QTest::newRow("empty line") << "" << "" << QStringList{};
        // Texts are cut to 40 characters, as when saving.
        QTest::newRow("long text cut") << "11," + QString(45, 'q') << "11" << QStringList{QString(40, 'q')};
    }
    void splitCsvLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, numberField);
        QFETCH(QStringList, texts);
        const CsvLine split = SplitCsvLine(line);
        QCOMPARE(split.numberField, numberField);
        // Every text past the expected ones must be an empty QString.
        for (int k = 0; k < kLanguageCount; ++k)
            QCOMPARE(split.texts[k], k < texts.size() ? texts[k] : QString());
    }

    // Stored and skipped lines are counted apart; a short line after a long
    // one does not keep the long one's texts.
    void importCsv()
    {
        // Record 20 exists before the import, so its CSV line must be skipped as a duplicate.
        makeLanguageFile("import", {{20, tenTexts({"bestaat"})}});
        // Nine lines: 7, 8, 9 and 30 are stored; skipped are the empty line, 20 (already stored),
        // the second 7 (stored by this same file's first line), the line whose number field holds
        // letters, and 99999999999 (past the range), giving 4 plus 5.
        writeCsv("7 , Huis , Maison , House \r\n"
                 "8,a,b,c,d,e,f,g,h,i,j,k,l,m\r\n"
                 "9,Kort\r\n"
                 "\r\n"
                 "20,dubbel\r\n"
                 "7,nog eens\r\n"
                 "geen nummer,x\r\n"
                 "99999999999,te groot\r\n"
                 "30," + QByteArray(45, 'z') + "\r\n");
        OpenLinvoDatabase();
        const std::optional<ImportCount> count = ImportLinvoCsv(QString::fromLatin1(kCsvFileName));
        QVERIFY(count);
        QCOMPARE(count->lines, 9);
        QCOMPARE(count->stored, 4);
        QCOMPARE(count->skipped(), 5);

        // The import leaves record 0 alone; its Lang3 is still the fixture's "Duits".
        QCOMPARE(storedNumbers(), QList<qint32>({0, 7, 8, 9, 20, 30}));
        QCOMPARE(storedRow(7), tenTexts({"Huis", "Maison", "House"}));
        QCOMPARE(storedRow(8), tenTexts({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}));
        QCOMPARE(storedRow(9), tenTexts({"Kort"}));
        // The duplicate line did not overwrite the existing record 20.
        QCOMPARE(storedRow(20), tenTexts({"bestaat"}));
        QCOMPARE(storedRow(30), tenTexts({QString(40, 'z')}));
        QCOMPARE(storedRow(0)[3].toString(), QString("Duits"));
    }

    void importCsvEncodings()
    {
        makeLanguageFile("import-encoding");
        // Without a byte-order mark the bytes are read in the Windows code page, so E7 becomes ç;
        // with the mark, C3 A7 is read as UTF-8 and gives the same ç.
        writeCsv("1,Fran\xE7\x61is\n");              // Windows code page
        OpenLinvoDatabase();
        // The file stays open between the two imports, and each returns its own count.
        QCOMPARE(ImportLinvoCsv(QString::fromLatin1(kCsvFileName))->stored, 1);
        writeCsv("\xEF\xBB\xBF" "2,Fran\xC3\xA7\x61is\n"); // UTF-8 with a byte-order mark
        QCOMPARE(ImportLinvoCsv(QString::fromLatin1(kCsvFileName))->stored, 1);
        QCOMPARE(storedRow(1)[0].toString(), QString::fromUtf8("Français"));
        QCOMPARE(storedRow(2)[0].toString(), QString::fromUtf8("Français"));
    }

    void importCsvEmptyOrMissing()
    {
        makeLanguageFile("import-empty");
        OpenLinvoDatabase();
        // With no CSV file the import gives no value at all; an empty file gives a count of zero
        // lines instead, and stores nothing.
        QVERIFY(!ImportLinvoCsv(QString::fromLatin1(kCsvFileName)));
        writeCsv("");
        const std::optional<ImportCount> count = ImportLinvoCsv(QString::fromLatin1(kCsvFileName));
        QVERIFY(count);
        QCOMPARE(count->lines, 0);
        QCOMPARE(count->stored, 0);
        QCOMPARE(storedNumbers(), QList<qint32>({0}));
    }
};

PLATORIX_TEST_MAIN(TestLinvoRecords)
#include "tst_linvo_records.moc"
