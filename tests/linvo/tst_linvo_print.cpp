// The list-print dialog and the sorted list: the dialog's lists and their
// rules, what Ok stores, the printed lines and keys, the order on paper (read
// back from a PDF), the font, long lines, failures and the sort file.

#include "linvo/frm_linvo.h"
#include "linvo/lijst_drukken.h"
#include "linvo/sorted_list.h"
#include "platform/print/qt_page_printer.h"
#include "platform/print/recording_printer.h"
#include "tests/linvo/linvo_fixture.h"

#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

using namespace LinvoModule;
using namespace linvotest;
using testsupport::ScriptedAnswerer;
using platform::print::RecordingPrinter;

namespace {

// The eleven entries in the order a new dialog lists them when nothing is chosen: the ten language
// lines, then the number. Tests split it at the commas to compare whole lists or to take the first
// ten.
const QString kAllEntries = "Lijn 01,Lijn 02,Lijn 03,Lijn 04,Lijn 05,Lijn 06,Lijn 07,Lijn 08,Lijn 09,Lijn 10,Nummer";

// Collects the item texts from top to bottom, so one QCOMPARE checks both a list's content and its
// order.
QStringList entriesOf(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

// Selects an entry and presses the arrow button of its list.
void move(LijstDrukken &d, QListWidget *from, const QString &entry, int arrow)
{
    // The entry must appear exactly once. Otherwise QVERIFY2 records a failure naming it and
    // returns from this helper only. The tests use the arrows this way: 1 moves to the chosen
    // print list, 2 moves back, 3 moves to the chosen keys and 4 moves back.
    const QList<QListWidgetItem *> found = from->findItems(entry, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(entry));
    // transfer acts on the current selection, so the item is selected first.
    from->setCurrentItem(found.first());
    d.transfer(arrow);
}

// Entries move one at a time in the given order. That order becomes their position in the chosen
// lists and, after Ok, the stored Druk and Index numbers.
void choose(LijstDrukken &d, const QStringList &printed, const QStringList &keys)
{
    for (const QString &e : printed)
        move(d, d.AK, e, 1);
    for (const QString &e : keys)
        move(d, d.SK, e, 3);
}

QStringList pdfLines(const QString &file)
{
    // Runs pdftotext with its output on stdout. After 30 s or a nonzero exit, the single line
    // "<pdftotext failed>" comes back, so the comparison fails and shows why.
    QProcess proc;
    // Content order keeps the blanks that the layout modes merge away.
    proc.start("pdftotext", {"-raw", file, "-"});
    if (!proc.waitForFinished(30000) || proc.exitCode() != 0)
        return {"<pdftotext failed>"};
    QStringList lines;
    for (QString line : QString::fromUtf8(proc.readAllStandardOutput()).split('\n')) {
        // Form feeds mark page breaks. Removing them and dropping blank lines leaves only the
        // printed lines.
        line.remove(QChar('\f'));
        if (!line.trimmed().isEmpty())
            lines.append(line);
    }
    return lines;
}

QMap<QString, int> storedPositions()
{
    // Reads the current record of table Data over a read-only connection. It keeps only the
    // nonzero values of the first 22 setting fields, so an unchosen column is absent from the map
    // rather than present as 0.
    dao::Database db = openFile(dao::OpenMode::ReadOnly);
    dao::Recordset data = db.openTable("Data");
    QMap<QString, int> positions;
    for (const QString &field : printSettingsFieldNames().mid(0, 22))
        if (const int p = data.value(field).toInt())
            positions[field] = p;
    db.close();
    return positions;
}

void setStoredPositions(const QMap<QString, QVariant> &values)
{
    // Overwrites fields of the current Data record through a shared connection. The tests use it
    // both for column positions and for the font fields.
    dao::Database db = openFile();
    dao::Recordset data = db.openTable("Data");
    data.edit();
    for (auto it = values.begin(); it != values.end(); ++it)
        data.setValue(it.key(), it.value());
    data.update();
    db.close();
}

std::unique_ptr<FRMLinvo> startEditor()
{
    // The caller owns the window. Tests declare it before the dialog, so the dialog, which holds
    // callbacks into it, is destroyed first.
    auto window = std::make_unique<FRMLinvo>();
    window->load({"linvo"});
    return window;
}

std::unique_ptr<LijstDrukken> openDialog(FRMLinvo &w)
{
    // The dialog calls back into the editor. The first lambda saves what is typed in the window
    // before printing; the second shows the record again afterwards. Both capture the window by
    // reference.
    return std::make_unique<LijstDrukken>(
        &w, [&w] { w.SaveRecord(); }, [&w] { w.ShowRecord(); });
}

// These rows exercise the sort rules. Appel and appel differ only in case, ab/c and a/bc join to
// the same key, row 4 has an empty first text, row 10 starts with an accent, and numbers 7 and 8
// are missing. Record 0 of a new file adds Nederlands and Français.
const QList<Row> kFruit{{1, tenTexts({"banaan", "x"})},  {2, tenTexts({"Appel", "y"})},
                        {3, tenTexts({"appel", "z"})},   {4, tenTexts({"", "alleen twee"})},
                        {5, tenTexts({"ab", "c"})},      {6, tenTexts({"a", "bc"})},
                        {9, tenTexts({"Citroen", "w"})}, {10, tenTexts({QString::fromUtf8("éénd"), "v"})}};

} // namespace

class TestLinvoPrint : public QObject {
    Q_OBJECT

private slots:
    // Turns endProgram into a thrown Ended, so code that would end the program cannot stop the
    // test run.
    void initTestCase() { throwOnProgramEnd(); }
    void cleanup()
    {
        // The printers are locals that are destroyed when each test returns, so the pointer set to
        // them is cleared here. The editor state is reset so the next test starts with its own
        // file.
        platform::print::setPagePrinter(nullptr);
        resetEditorState();
    }

    // The lines and keys of the texts 12 (Huis, Maison, House) and 13 (Boom).
    void lineAndKey_data()
    {
        // The rows show these rules. Columns are joined with "/", and an empty column keeps its
        // slash. A leading number is followed by " / ", while a later one is joined by "/". Keys
        // are joined with no separator. A number key is padded to ten digits, so 9 becomes
        // 0000000009 and sorts before 0000000010.
        QTest::addColumn<QStringList>("printed");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("line12");
        QTest::addColumn<QString>("key12");
        QTest::addColumn<QString>("line13");
        QTest::addColumn<QString>("key13");
        QTest::newRow("number first, third column key")
            << QStringList{"Nummer", "Lijn 01", "Lijn 03"} << QStringList{"Lijn 03"} << "12 / Huis/House" << "House"
            << "13 / Boom/" << "";
        QTest::newRow("number last, number key") << QStringList{"Lijn 01", "Nummer"} << QStringList{"Nummer"}
                                                 << "Huis/12" << "0000000012" << "Boom/13" << "0000000013";
        QTest::newRow("two keys run together")
            << QStringList{"Lijn 01", "Lijn 03"} << QStringList{"Lijn 01", "Lijn 02"} << "Huis/House" << "HuisMaison"
            << "Boom/" << "Boom";
        QTest::newRow("empty column keeps its separator")
            << QStringList{"Lijn 01", "Lijn 04", "Lijn 03"} << QStringList{"Lijn 02"} << "Huis//House" << "Maison"
            << "Boom//" << "";
        QTest::newRow("only an empty column printed") << QStringList{"Lijn 05"} << QStringList{"Lijn 01"} << ""
                                                      << "Huis" << "" << "Boom";
        QTest::newRow("number alone") << QStringList{"Nummer"} << QStringList{"Nummer"} << "12" << "0000000012"
                                      << "13" << "0000000013";
    }
    void lineAndKey()
    {
        QFETCH(QStringList, printed);
        QFETCH(QStringList, keys);
        // Texts left out are empty, so text 13 has only Boom and its other columns print as empty.
        const Texts twelve{"Huis", "Maison", "House"};
        const Texts thirteen{"Boom"};
        QTEST(PrintLine(12, twelve, printed), "line12");
        QTEST(SortKey(12, twelve, keys), "key12");
        QTEST(PrintLine(13, thirteen, printed), "line13");
        QTEST(SortKey(13, thirteen, keys), "key13");
    }

    void longestLineIsCut()
    {
        // Forty non-ASCII letters in each of the ten columns, plus the number, give 13 + 400 + 9
        // slashes = 422 characters. That is more than two parts hold, so the line must come back
        // cut, measured with CharCount.
        Texts full;
        for (QString &t : full)
            t = QString(40, QChar(0xE8));
        const QStringList all = kAllEntries.split(',');
        const QString line = PrintLine(1234567890, full, QStringList{"Nummer"} + all.mid(0, 10));
        QCOMPARE(CharCount(line), 2 * kLinePartSize);
        QVERIFY(line.startsWith("1234567890 / " + QString(40, QChar(0xE8)) + "/"));
    }

    void menuOpensTheDialogModally()
    {
        makeLanguageFile("menu");
        auto w = startEditor();
        w->show();
        QString seen;
        // The menu entry runs the dialog modally and blocks. This zero timer fires inside the
        // dialog's event loop, records its title and the count of unchosen print entries, then
        // clicks Einde so trigger returns.
        QTimer::singleShot(0, this, [&seen] {
            auto *d = qobject_cast<LijstDrukken *>(QApplication::activeModalWidget());
            if (!d)
                return;
            seen = d->windowTitle() + "|" + QString::number(d->AK->count());
            d->Einde->click();
        });
        w->menuEntry("Lijst_Afdrukken")->trigger();
        QCOMPARE(seen, QString("Afdrukken van een lijst|11"));
    }

    void dialogShowsTheStoredChoice()
    {
        makeLanguageFile("fill");
        auto w = startEditor();
        {
            // This dialog is destroyed at the end of the scope, before the stored positions
            // change.
            auto d = openDialog(*w);
            QCOMPARE(entriesOf(d->AK), kAllEntries.split(','));
            QCOMPARE(entriesOf(d->SK), kAllEntries.split(','));
            QVERIFY(entriesOf(d->AV).isEmpty());
            QVERIFY(entriesOf(d->SV).isEmpty());
        }
        // Positions give the order in the chosen lists. Druk2 (Lijn 03) is 1, DrukNR is 2 and
        // Druk0 (Lijn 01) is 3. For the keys, Index4 (Lijn 05) is 1 and Index1 (Lijn 02) is 2.
        // Druk5 holds 12.
        setStoredPositions({{"Druk2", 1}, {"DrukNR", 2}, {"Druk0", 3}, {"Druk5", 12}, {"Index1", 2}, {"Index4", 1}});
        auto d = openDialog(*w);
        QCOMPARE(entriesOf(d->AV), QStringList({"Lijn 03", "Nummer", "Lijn 01"}));
        QVERIFY(!entriesOf(d->AK).contains("Lijn 06")); // position 12: in neither list
        QVERIFY(!entriesOf(d->AV).contains("Lijn 06"));
        QCOMPARE(entriesOf(d->SV), QStringList({"Lijn 05", "Lijn 02"}));
        // Eleven entries less the two chosen keys.
        QCOMPARE(entriesOf(d->SK).size(), 9);
    }

    void movingEntries()
    {
        makeLanguageFile("move");
        ScriptedAnswerer answers;
        auto w = startEditor();
        auto d = openDialog(*w);

        // Six keys at most, whatever is selected.
        for (const QString &e : QStringList{"Lijn 01", "Lijn 02", "Lijn 03", "Lijn 04", "Lijn 05", "Lijn 06"})
            move(*d, d->SK, e, 3);
        move(*d, d->SK, "Lijn 07", 3);
        // After the seventh key is refused, the arrow with nothing selected is refused again,
        // giving the second of the two equal messages.
        d->SK->clearSelection();
        d->transfer(3);
        QCOMPARE(answers.texts(), QStringList(2, "Maximum 6 indexen selecteren"));
        QCOMPARE(answers.messages().first().style, unsigned(platform::vbCritical));
        QCOMPARE(answers.messages().first().title, QString("Linvo"));
        QCOMPARE(d->SV->count(), 6);

        // The number is a key only on its own.
        answers.clear();
        // Removing one key leaves five, so the number is refused because other lines are already
        // keys.
        move(*d, d->SV, "Lijn 06", 4);
        move(*d, d->SK, "Nummer", 3);
        QCOMPARE(answers.texts(), QStringList{"Kan nummer niet toevoegen er zijn reeds andere lijnen!"});
        for (const QString &e : QStringList{"Lijn 01", "Lijn 02", "Lijn 03", "Lijn 04", "Lijn 05"})
            move(*d, d->SV, e, 4);
        // A moved-back entry returns to its original place, not to the end of the list.
        QCOMPARE(entriesOf(d->SK), kAllEntries.split(',')); // each back at its place
        move(*d, d->SK, "Nummer", 3);
        QCOMPARE(entriesOf(d->SV), QStringList{"Nummer"});
        answers.clear();
        // With the number as the key, both an arrow press with nothing selected and a further line
        // are refused with the same message.
        d->SK->clearSelection();
        d->transfer(3);
        move(*d, d->SK, "Lijn 02", 3);
        QCOMPARE(answers.texts(), QStringList(2, "Bij nummer kan geen andere tekst toegevoegd worden!"));
        move(*d, d->SV, "Nummer", 4);
        QVERIFY(entriesOf(d->SV).isEmpty());

        // The print half has no limit; a double-click is select and arrow.
        for (const QString &e : kAllEntries.split(','))
            move(*d, d->AK, e, 1);
        QCOMPARE(entriesOf(d->AV), kAllEntries.split(','));
        // The third chosen entry is Lijn 03. A double-click moves it back as if it were selected
        // and the arrow pressed, and leaves nothing selected.
        QListWidgetItem *third = d->AV->item(2);
        d->AV->setCurrentItem(third);
        emit d->AV->itemDoubleClicked(third);
        QCOMPARE(entriesOf(d->AK), QStringList{"Lijn 03"});
        QVERIFY(d->AV->selectedItems().isEmpty());
        // Arrow 5 changes nothing, so ten entries remain.
        d->transfer(5); // no such arrow
        QCOMPARE(d->AV->count(), 10);
    }

    void okRefusesEmptyLists_data()
    {
        QTest::addColumn<QStringList>("printed");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing printed") << QStringList{} << QStringList{"Lijn 01"}
                                         << "Selecteer eerst een lijn om af te drukken!";
        QTest::newRow("no key") << QStringList{"Lijn 01"} << QStringList{} << "Selecteer eerst een lijn om af te sorteren!";
    }
    void okRefusesEmptyLists()
    {
        QFETCH(QStringList, printed);
        QFETCH(QStringList, keys);
        QFETCH(QString, message);
        makeLanguageFile("refuse");
        // These positions put Lijn 04 in both chosen lists. Moving it back below leaves each list
        // holding only what the data row chooses.
        setStoredPositions({{"Druk3", 1}, {"Index3", 1}});
        RecordingPrinter printer;
        platform::print::setPagePrinter(&printer);
        ScriptedAnswerer answers;
        auto w = startEditor();
        auto d = openDialog(*w);
        move(*d, d->AV, "Lijn 04", 2);
        move(*d, d->SV, "Lijn 04", 4);
        choose(*d, printed, keys);
        bool accepted = false;
        connect(d.get(), &QDialog::accepted, this, [&accepted] { accepted = true; });
        // Ok shows one message titled Fout, does not accept, and sends nothing to the printer.
        d->okClick();

        QCOMPARE(answers.texts(), QStringList{message});
        QCOMPARE(answers.messages().first().title, QString("Fout"));
        QCOMPARE(answers.messages().first().style, unsigned(platform::vbOKOnly));
        QVERIFY(!accepted);
        QCOMPARE(entriesOf(d->AV), printed); // the lists stay as they are
        QVERIFY(storedPositions().isEmpty());
        QVERIFY(printer.events().isEmpty());

        // Stop stores nothing: the next opening shows every column unchosen.
        d->Einde->click();
        auto again = openDialog(*w);
        QCOMPARE(entriesOf(again->AK), kAllEntries.split(','));
    }

    void stopStoresNothing()
    {
        makeLanguageFile("stop");
        // The stored choice is the number alone, in both lists.
        setStoredPositions({{"DrukNR", 1}, {"IndexNR", 1}});
        auto w = startEditor();
        auto d = openDialog(*w);
        choose(*d, {"Lijn 01"}, {});
        // Einde rejects the dialog. The stored positions stay as they were, and a new dialog shows
        // only Nummer chosen for print, without the Lijn 01 added before stopping.
        d->Einde->click();
        QCOMPARE(d->result(), int(QDialog::Rejected));
        QCOMPARE(storedPositions(), (QMap<QString, int>{{"DrukNR", 1}, {"IndexNR", 1}}));
        auto again = openDialog(*w);
        QCOMPARE(entriesOf(again->AV), QStringList{"Nummer"});
    }

    // Printed to a PDF file and read back.
    void printedListInKeyOrder_data()
    {
        QTest::addColumn<QStringList>("printed");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("lines");
        // Row 4 is missing because its key text is empty. Appel and appel tie case-blind and
        // follow by number, 2 then 3. éénd sorts between Citroen and Nederlands.
        QTest::newRow("one text key, case-blind, ties by number")
            << QStringList{"Lijn 01", "Nummer"} << QStringList{"Lijn 01"}
            << QStringList{"a/6", "ab/5", "Appel/2", "appel/3", "banaan/1", "Citroen/9", QString::fromUtf8("éénd/10"),
                           "Nederlands/0"};
        // With the number as the key, every record is printed, including record 0 and row 4.
        QTest::newRow("number key")
            << QStringList{"Nummer", "Lijn 02"} << QStringList{"Nummer"}
            << QStringList{QString::fromUtf8("0 / Français"), "1 / x", "2 / y", "3 / z", "4 / alleen twee", "5 / c",
                           "6 / bc", "9 / w", "10 / v"};
        // Rows 5 and 6 both give the key "abc" (ab + c and a + bc), so they print in number order,
        // 5 first.
        QTest::newRow("two keys, equal keys by number")
            << QStringList{"Lijn 02", "Lijn 01"} << QStringList{"Lijn 01", "Lijn 02"}
            << QStringList{"c/ab", "bc/a", "alleen twee/", "y/Appel", "z/appel", "x/banaan", "w/Citroen",
                           QString::fromUtf8("v/éénd"), QString::fromUtf8("Français/Nederlands")};
    }
    void printedListInKeyOrder()
    {
        QFETCH(QStringList, printed);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, lines);
        const QString dir = makeLanguageFile("pdf", kFruit);
        // This printer writes a real PDF to the given file, which pdftotext then reads back.
        const QString pdf = dir + "/list.pdf";
        platform::print::QtPagePrinter printer(pdf);
        platform::print::setPagePrinter(&printer);
        ScriptedAnswerer answers;
        auto w = startEditor();
        auto d = openDialog(*w);
        choose(*d, printed, keys);
        bool accepted = false;
        connect(d.get(), &QDialog::accepted, this, [&accepted] { accepted = true; });
        d->okClick();

        QVERIFY2(answers.messages().isEmpty(), qPrintable(answers.texts().join('|')));
        QVERIFY(accepted);
        QCOMPARE(printer.lastOutputFile(), pdf);
        QCOMPARE(pdfLines(pdf), lines);
        // The temporary sort file is gone afterwards, under any name that starts with ~~Linvo~.
        QVERIFY(!QFile::exists(dir + "/~~Linvo~.mdb"));
        QCOMPARE(QDir(dir).entryList({"~~Linvo~*"}, QDir::Files | QDir::Hidden), QStringList());

        QMap<QString, int> expected;
        // Stored positions count from 1 in the chosen order. For example, Lijn 03 at index 0 gives
        // right(2) = "03" and 3 - 1 = 2, so Druk2 = 1. Nummer maps to DrukNR or IndexNR.
        for (int i = 0; i < printed.size(); ++i)
            expected[printed[i] == "Nummer" ? "DrukNR" : QString("Druk%1").arg(printed[i].right(2).toInt() - 1)] = i + 1;
        for (int i = 0; i < keys.size(); ++i)
            expected[keys[i] == "Nummer" ? "IndexNR" : QString("Index%1").arg(keys[i].right(2).toInt() - 1)] = i + 1;
        QCOMPARE(storedPositions(), expected);
        QCOMPARE(w->numberBox()->text(), QString("0")); // shown again after the walk
        QCOMPARE(w->languageBox(0)->text(), QString("Nederlands"));
    }

    // The record of zeros that the start adds has no font: Arial 10.
    void fontOfTheSettingsRecord_data()
    {
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QVariant>("size");
        QTest::addColumn<QString>("usedName");
        QTest::addColumn<double>("usedSize");
        // A Null name and size give Arial 10. A size of 0 keeps the stored name but uses size 10.
        QTest::newRow("record of zeros") << QVariant() << QVariant() << "Arial" << 10.0;
        QTest::newRow("size 0") << QVariant("Courier New") << QVariant(0) << "Courier New" << 10.0;
        QTest::newRow("stored font") << QVariant("Courier New") << QVariant(14) << "Courier New" << 14.0;
    }
    void fontOfTheSettingsRecord()
    {
        QFETCH(QVariant, name);
        QFETCH(QVariant, size);
        QFETCH(QString, usedName);
        QFETCH(double, usedSize);
        makeLanguageFile("font");
        setStoredPositions({{"LetterType", name}, {"LetterGrote", size}});
        RecordingPrinter printer;
        // Preset to 33 so the test shows that the print code sets the size itself.
        printer.setFontSize(33);
        platform::print::setPagePrinter(&printer);
        auto w = startEditor();
        auto d = openDialog(*w);
        choose(*d, {"Nummer"}, {"Nummer"});
        d->okClick();
        // A new file has only record 0, so a single text "0" is printed.
        QCOMPARE(printer.texts().size(), 1);
        QCOMPARE(printer.texts().first().text, QString("0"));
        QCOMPARE(printer.texts().first().font.name, usedName);
        QCOMPARE(printer.texts().first().font.size, usedSize);
    }

    // A line of more than 200 characters is printed as one line from its two
    // parts; blanks at the seam are not printed. No line exceeds 400.
    void longLines()
    {
        // Seven columns of 40 letters, 'a' to 'g', joined by six slashes, give 286 characters. The
        // first four columns and their slashes take indices 0 to 163. Column 5 starts at 164, so
        // the blank after its 35 e's sits at index 199.
        Texts texts;
        for (int k = 0; k < 7; ++k)
            texts[k] = QString(40, QChar('a' + k));
        texts[4] = QString(35, 'e') + " " + QString(4, 'e'); // a blank as the 200th character
        makeLanguageFile("long", {{1, QVariantList(texts.begin(), texts.end())}});
        RecordingPrinter printer;
        platform::print::setPagePrinter(&printer);
        auto w = startEditor();
        auto d = openDialog(*w);
        const QStringList columns{"Lijn 01", "Lijn 02", "Lijn 03", "Lijn 04", "Lijn 05", "Lijn 06", "Lijn 07"};
        choose(*d, columns, {"Nummer"});
        d->okClick();

        const QString line = PrintLine(1, texts, columns);
        QCOMPARE(line.size(), 286);
        QCOMPARE(line.at(199), QChar(' '));
        const QList<RecordingPrinter::Event> out = printer.texts();
        // The blank at index 199 is dropped. The first part holds the 199 characters before it and
        // the second part starts after it. The second part sits on the same y at x = 199 × 120,
        // and the line is 240 below record 0's line.
        QCOMPARE(out.size(), 3); // record 0, then the two parts of text 1
        QCOMPARE(out[1].text, line.left(199));
        QCOMPARE(out[2].text, line.mid(200));
        QCOMPARE(out[2].at.y(), out[1].at.y());
        QCOMPARE(out[2].at.x(), 199 * 120.0);
        QCOMPARE(out[1].at.y(), out[0].at.y() + 240);
    }

    void noLineNoDocument()
    {
        // Key Lijn 06 is empty in every row, so no row is printed. Ok still accepts, shows no
        // message and begins no document.
        makeLanguageFile("nothing", kFruit);
        RecordingPrinter printer;
        platform::print::setPagePrinter(&printer);
        ScriptedAnswerer answers;
        auto w = startEditor();
        auto d = openDialog(*w);
        choose(*d, {"Lijn 01"}, {"Lijn 06"});
        bool accepted = false;
        connect(d.get(), &QDialog::accepted, this, [&accepted] { accepted = true; });
        d->okClick();
        QVERIFY(accepted);
        QVERIFY(answers.messages().isEmpty());
        QVERIFY(printer.events().isEmpty());
    }

    // What was typed for the shown number is printed and kept.
    void pendingEditIsSavedAndPrinted()
    {
        makeLanguageFile("pending", {{5, tenTexts({"Vijf"})}});
        RecordingPrinter printer;
        platform::print::setPagePrinter(&printer);
        auto w = startEditor();
        // Record 5 is shown and its first text is changed without saving. Ok saves it through the
        // dialog's callback before printing, so the print, the file and the box all carry the new
        // text.
        w->numberBox()->setText("5");
        w->ShowRecord();
        w->languageBox(0)->setText("Vijf, nieuw");
        auto d = openDialog(*w);
        choose(*d, {"Lijn 01"}, {"Nummer"});
        d->okClick();
        QCOMPARE(printer.texts().size(), 2);
        QCOMPARE(printer.texts()[1].text, QString("Vijf, nieuw"));
        QCOMPARE(storedRow(5), tenTexts({"Vijf, nieuw"}));
        QCOMPARE(w->languageBox(0)->text(), QString("Vijf, nieuw"));
    }

    void failuresAreReportedAndCleanedUp_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("printer fails") << "printer";
        QTest::newRow("sort file cannot be replaced") << "sort file";
    }
    void failuresAreReportedAndCleanedUp()
    {
        QFETCH(QString, failure);
        const QString dir = makeLanguageFile("failure", kFruit);
        RecordingPrinter printer;
        platform::print::setPagePrinter(&printer);
        // failNext makes the next text output fail. A folder with the sort file's name blocks that
        // file from being replaced.
        if (failure == "printer")
            printer.failNext(RecordingPrinter::Kind::Text);
        else
            QVERIFY(QDir(dir).mkdir("~~Linvo~.mdb"));
        ScriptedAnswerer answers;
        auto w = startEditor();
        w->numberBox()->setText("9");
        w->ShowRecord();
        auto d = openDialog(*w);
        choose(*d, {"Lijn 01"}, {"Lijn 01"});
        bool accepted = false;
        connect(d.get(), &QDialog::accepted, this, [&accepted] { accepted = true; });
        d->okClick();

        // Either failure gives one message titled Fout and leaves the dialog unaccepted. No
        // document is ended or left open, no sort file remains (the folder is not listed as a
        // file), record 9 stays shown and the language file stays open.
        QCOMPARE(answers.messages().size(), 1);
        QVERIFY(answers.messages().first().text.startsWith("De lijst is niet afgedrukt:\n"));
        QCOMPARE(answers.messages().first().title, QString("Fout"));
        QVERIFY(!accepted);
        QCOMPARE(printer.documentsEnded(), 0);
        QVERIFY(!printer.documentActive());
        QCOMPARE(QDir(dir).entryList({"~~Linvo~*"}, QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(w->languageBox(0)->text(), QString("Citroen"));
        QVERIFY(LinvoDB.isOpen());

        // The next Ok works once the cause is gone.
        if (failure != "printer")
            QVERIFY(QDir(dir).rmdir("~~Linvo~.mdb"));
        // The printer fails only once and the folder has been removed, so this Ok succeeds.
        answers.clear();
        d->okClick();
        QVERIFY(answers.messages().isEmpty());
        QVERIFY(accepted);
        QCOMPARE(printer.documentsEnded(), 1);
    }

    void staleSortFileIsReplaced()
    {
        const QString dir = makeLanguageFile("stale", kFruit);
        // A file that is not a database sits at the sort file's name. Ok replaces it, prints all
        // nine records by number (0 to 6, 9 and 10), then removes it.
        QFile stale(dir + "/~~Linvo~.mdb");
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("left behind");
        stale.close();
        RecordingPrinter printer;
        platform::print::setPagePrinter(&printer);
        ScriptedAnswerer answers;
        auto w = startEditor();
        auto d = openDialog(*w);
        choose(*d, {"Nummer"}, {"Nummer"});
        d->okClick();
        QVERIFY(answers.messages().isEmpty());
        QCOMPARE(printer.texts().size(), 9);
        QVERIFY(!QFile::exists(dir + "/~~Linvo~.mdb"));
    }
};

PLATORIX_TEST_MAIN(TestLinvoPrint)
#include "tst_linvo_print.moc"
