/*
 * Checks list printing against one RecordingPrinter that init installs as the page printer before
 * each test and cleanup removes afterwards. drukListView, drukKolomKoppen, cutToWidth and the list
 * printer class all write into that printer's event log, and the tests read it back as page,
 * position, font and orientation. FakeList supplies columns, rows, selection and display positions
 * set by hand, and numbered builds the usual two-column list. The expected positions follow from
 * 120 twips a character and 240 a line, as the traced cases show. The last tests drive the
 * TestWindow and print a real PDF that external tools read back.
 */
#include "platform/listview/list_view.h"
#include "platform/print/qt_page_printer.h"
#include "platform/print/recording_printer.h"
#include "quarn_x_dll/classes.h"
#include "quarn_x_dll/list_printer.h"
#include "quarn_x_dll/question_window.h"
#include "quarn_x_dll/test_window.h"
#include "tests/support/test_support.h"

#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

using namespace quarnx;
using platform::print::RecordingPrinter;
using Kind = RecordingPrinter::Kind;
using platform::com::Variant;

namespace {

// A list whose every property the test sets directly.
struct FakeList final : platform::ListContents {
    // A column as the list reports it, with its width in twips; a zero width gives a band that
    // prints nothing, as cuttingAndAlignment shows.
    struct Column {
        QString text;
        int width;
        int align = platform::AlignLeft;
        int pos = 0; // 0: its index + 1
    };
    QList<Column> columns;
    QList<QStringList> rows;
    QList<int> selected;

    int columnCount() const override { return int(columns.size()); }
    QString columnText(int c) const override { return columns.at(c).text; }
    int columnWidthTwips(int c) const override { return columns.at(c).width; }
    int columnPosition(int c) const override { return columns.at(c).pos ? columns.at(c).pos : c + 1; }
    int columnAlignment(int c) const override { return columns.at(c).align; }
    int rowCount() const override { return int(rows.size()); }
    // value() gives an empty string for a cell past the end of a row, so rows may be shorter than
    // the column list, as in listShapeErrors where a one-cell row meets up to 511 columns.
    QString text(int r, int c) const override { return rows.at(r).value(c); }
    bool isRowSelected(int r) const override { return selected.contains(r); }
};

// Rows carry "r<n>" and "naam<n>" in the first two cells only; with the default widths the second
// column starts at x 1000, where the expected "naam" entries sit.
FakeList numbered(int rowCount, QList<FakeList::Column> columns = {{"Nr", 1000}, {"Naam", 2000}})
{
    FakeList l;
    l.columns = columns;
    for (int r = 0; r < rowCount; ++r)
        l.rows.append({QStringLiteral("r%1").arg(r), QStringLiteral("naam%1").arg(r)});
    return l;
}

// What was printed, blanks left out: "page:y:x:text".
QStringList printed(const RecordingPrinter &p)
{
    QStringList out;
    for (const auto &e : p.texts())
        if (!e.text.trimmed().isEmpty())
            out << QStringLiteral("%1:%2:%3:%4").arg(e.page).arg(e.at.y()).arg(e.at.x()).arg(e.text);
    return out;
}

QList<RecordingPrinter::Event> textsNamed(const RecordingPrinter &p, const QString &text)
{
    QList<RecordingPrinter::Event> out;
    for (const auto &e : p.texts())
        if (e.text == text)
            out << e;
    return out;
}

// Returns the tool's standard output; a failed start, a run past 30 seconds or a nonzero exit
// gives "<program failed>" instead, which makes the caller's match fail and shows up in its
// message.
QString run(const QString &program, const QStringList &args)
{
    QProcess proc;
    proc.start(program, args);
    if (!proc.waitForFinished(30000) || proc.exitCode() != 0)
        return QStringLiteral("<%1 failed>").arg(program);
    return QString::fromUtf8(proc.readAllStandardOutput());
}

} // namespace

class TestListPrinter : public QObject {
    Q_OBJECT

    RecordingPrinter printer_;

private slots:
    void init()
    {
        // Resets the shared recorder to a known state: no open document, position at the origin,
        // no events, an 11000 by 16000 twip portrait page and the default font, before installing
        // it as the page printer.
        printer_.killDoc();
        printer_.setCurrentX(0);
        printer_.setCurrentY(0);
        printer_.clear();
        printer_.setPortraitSize(QSizeF(11000, 16000));
        printer_.setOrientation(platform::print::Portrait);
        printer_.setFont(platform::print::Font());
        platform::print::setPagePrinter(&printer_);
    }
    // Uninstalls the recorder so nothing printed outside a test reaches this object.
    void cleanup() { platform::print::setPagePrinter(nullptr); }

    void orientationThreshold_data()
    {
        // total is the list's full width; printedIn differs from the portrait cases only when
        // total exceeds the 11000-twip portrait width set in init, whatever orientation was set
        // before.
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("printedIn");
        QTest::newRow("as wide as the page") << 11000 << 1 << 1;
        QTest::newRow("one twip wider") << 11001 << 1 << 2;
        QTest::newRow("narrow after landscape") << 5000 << 2 << 1;
        // Measured against the portrait page whatever was left behind.
        QTest::newRow("wider than portrait after landscape") << 12000 << 2 << 2;
    }
    void orientationThreshold()
    {
        QFETCH(int, total);
        QFETCH(int, before);
        QFETCH(int, printedIn);
        // Columns of 1000 and total - 1000 twips make the list exactly total wide, e.g. 11001
        // gives 1000 + 10001.
        FakeList l = numbered(2, {{"A", 1000}, {"B", total - 1000}});
        printer_.setOrientation(before);
        drukListView(printer_, l, true, -1);
        for (const auto &e : printer_.texts())
            QCOMPARE(int(e.orientation), printedIn);
        // Whatever orientation the rows used, the printer is left in portrait with exactly one
        // document ended.
        QCOMPARE(printer_.orientation(), platform::print::Portrait);
        QCOMPARE(printer_.documentsEnded(), 1);
    }

    // 10 lines a page: a header and its empty line, then rows; a row that
    // does not fit starts the next page.
    void headerOnPages_data()
    {
        QTest::addColumn<int>("kop");
        QTest::addColumn<QStringList>("headers"); // "page:y" of each "Nr" header
        QTest::addColumn<QStringList>("firstRows"); // "page:y" of rows 0, 8 and 9
        // With a 2400-twip page and 240 twips a line, 10 lines fit. With no header, r8 sits at 8 ×
        // 240 = 1920. With a header on every page, rows start at 480 after the header and its
        // blank line, so rows 0–7 reach 2160, r8 opens page 2 at 480, and 20 rows need three
        // pages. With the header on the first page only, page 2 starts with r8 at 0.
        QTest::newRow("no header") << 0 << QStringList{} << QStringList{"1:0", "1:1920", "1:2160"};
        QTest::newRow("header on every page") << -1 << QStringList{"1:0", "2:0", "3:0"}
                                              << QStringList{"1:480", "2:480", "2:720"};
        QTest::newRow("header first only") << 1 << QStringList{"1:0"} << QStringList{"1:480", "2:0", "2:240"};
    }
    void headerOnPages()
    {
        QFETCH(int, kop);
        QFETCH(QStringList, headers);
        QFETCH(QStringList, firstRows);
        printer_.setPortraitSize(QSizeF(11000, 2400));
        // kop chooses the header: 0 none, -1 every page, 1 the first page only, as the rows above
        // show; true prints all rows rather than the selected ones.
        drukListView(printer_, numbered(20), true, std::int16_t(kop));
        QStringList got;
        for (const auto &e : textsNamed(printer_, "Nr"))
            got << QStringLiteral("%1:%2").arg(e.page).arg(e.at.y());
        QCOMPARE(got, headers);
        QStringList rows;
        for (const char *r : {"r0", "r8", "r9"}) {
            // value(0) gives a default event when a row was never printed, so a missing row fails
            // the comparison instead of crashing.
            const auto e = textsNamed(printer_, r).value(0);
            rows << QStringLiteral("%1:%2").arg(e.page).arg(e.at.y());
        }
        QCOMPARE(rows, firstRows);
        // Headers are underlined, cells are not, and the printer ends as it began.
        for (const auto &e : printer_.texts())
            QCOMPARE(e.font.underline, e.text == "Nr" || e.text == "Naam");
        QVERIFY(!printer_.fontUnderline());
    }

    void selectedRows_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("kop");
        QTest::addColumn<QStringList>("expected");
        // Selected rows 3 and 1 print in list order, 1 then 3, on 240-twip lines; kop 0 puts no
        // header first.
        QTest::newRow("selected ones in list order")
            << QList<int>{3, 1} << 0 << QStringList{"1:0:0:r1", "1:0:1000:naam1", "1:240:0:r3", "1:240:1000:naam3"};
        QTest::newRow("none selected: the header only")
            << QList<int>{} << 1 << QStringList{"1:0:0:Nr", "1:0:1000:Naam"};
    }
    void selectedRows()
    {
        QFETCH(QList<int>, selected);
        QFETCH(int, kop);
        QFETCH(QStringList, expected);
        FakeList l = numbered(5);
        l.selected = selected;
        // false limits printing to the selected rows.
        drukListView(printer_, l, false, std::int16_t(kop));
        QCOMPARE(printed(printer_), expected);
        QCOMPARE(printer_.documentsEnded(), 1);
    }

    void nothingToPrintSendsNothing()
    {
        FakeList l = numbered(5);
        // No row selected and no header: not even a document is started, so the log stays empty.
        drukListView(printer_, l, false, 0);
        QVERIFY(printer_.events().isEmpty());
    }

    void noRowsWithHeader()
    {
        // Zero rows with a header on every page still print the header and end the document.
        drukListView(printer_, numbered(0), true, -1);
        QCOMPARE(printed(printer_), (QStringList{"1:0:0:Nr", "1:0:1000:Naam"}));
        QCOMPARE(printer_.events().last().kind, Kind::EndDocument);
    }

    // Cells are cut at the right to what fits; right-aligned ones end on the
    // column's right edge, centred ones sit in the middle of their band.
    void cuttingAndAlignment()
    {
        // At 120 twips a character: "Omschrijving" keeps 8 (960 ≤ 1000); right-aligned "Prijs"
        // (600) ends at 2000, so it starts at 1400; "X" centres in 2000–3000 at 2000 + (1000 −
        // 120) / 2 = 2440; "Sleutel" has no width and prints nothing; "Te lang rechts" keeps "Te
        // l" (480 ≤ 500) and ends at 3500, so it starts at 3020.
        FakeList l;
        l.columns = {{"Omschrijving", 1000},
                     {"Prijs", 1000, platform::AlignRight},
                     {"X", 1000, platform::AlignCentre},
                     {"Sleutel", 0},
                     {"Te lang rechts", 500, platform::AlignRight}};
        l.rows = {{"ABCDEFGHIJ", "abc", "ab", "20240101", "123456"}};
        // kop 1 puts the header at y 0 and, after its blank line, the row at 480.
        drukListView(printer_, l, true, 1);
        QCOMPARE(printed(printer_), (QStringList{"1:0:0:Omschrij", "1:0:1400:Prijs", "1:0:2440:X",
                                                 "1:0:3020:Te l", "1:480:0:ABCDEFGH", "1:480:1640:abc",
                                                 "1:480:2380:ab", "1:480:3020:1234"}));
    }

    void cutToWidthKeepsWholeCharacters()
    {
        // 360 twips fit three characters at 120 each; one twip less fits only two.
        QCOMPARE(cutToWidth(printer_, "abcdef", 360), QString("abc"));
        QCOMPARE(cutToWidth(printer_, "abcdef", 359), QString("ab"));
        QCOMPARE(cutToWidth(printer_, "abc", 1e6), QString("abc"));
        // A zero width or an empty string gives an empty result.
        QCOMPARE(cutToWidth(printer_, "abc", 0), QString());
        QCOMPARE(cutToWidth(printer_, "", 0), QString());
        // A character outside the basic plane is never split in two.
        const QString clef = QStringLiteral("a\U0001D11Eb");
        // The cuts match 120 twips per UTF-16 unit: 370 fits "a" and both halves of the pair
        // (360), while 250 would fit "a" and only the first half, so the pair is dropped whole and
        // "a" stays.
        QCOMPARE(cutToWidth(printer_, clef, 370), clef.left(3)); // 4 units, 3 "characters" of width
        QCOMPARE(cutToWidth(printer_, clef, 250), clef.left(1));
    }

    // Every band carries the header, cells, width and alignment of the
    // column displayed there, in display order.
    void reorderedColumns()
    {
        // Positions 3, 1 and 2 put Twee in 0–2000, Drie in 2000–5000 and Een in 5000–6000;
        // right-aligned "Twee" (480) starts at 1520, centred "Drie" at 2000 + (3000 − 480) / 2 =
        // 3260 and "ccc" at 3320.
        FakeList l;
        l.columns = {{"Een", 1000, platform::AlignLeft, 3},
                     {"Twee", 2000, platform::AlignRight, 1},
                     {"Drie", 3000, platform::AlignCentre, 2}};
        l.rows = {{"a", "bb", "ccc"}};
        drukListView(printer_, l, true, 1);
        QCOMPARE(printed(printer_), (QStringList{"1:0:1520:Twee", "1:0:3260:Drie", "1:0:5000:Een",
                                                 "1:480:1760:bb", "1:480:3320:ccc", "1:480:5000:a"}));
    }

    // The same with the list adapter after the user dragged a column.
    void realListView()
    {
        platform::ListView list;
        list.addColumn("Titel", 3000);
        list.addColumn("Nr", 600, platform::AlignRight);
        list.addRow({"Abba", "12"});
        list.addRow({"Queen", "7"});
        // Moving column 1 to position 1 puts Nr in the first band, 0–600, so its right-aligned
        // header (240) starts at 360 and "7" at 480, with Titel from 600.
        list.setColumnPosition(1, 1);
        // Only Queen is selected, and false prints the selected rows only.
        list.setRowSelected(1, true);
        drukListView(printer_, list, false, -1);
        QCOMPARE(printed(printer_), (QStringList{"1:0:360:Nr", "1:0:600:Titel", "1:480:480:7", "1:480:600:Queen"}));
    }

    void headerOnlyLeavesTheJobOpen()
    {
        printer_.setOrientation(platform::print::Landscape);
        printer_.print("voor");
        printer_.setCurrentY(1000);
        // drukKolomKoppen prints at the current y, here 1000, in the landscape already set, and
        // keeps the document open.
        drukKolomKoppen(printer_, numbered(3));
        QCOMPARE(printed(printer_), (QStringList{"1:0:0:voor", "1:1000:0:Nr", "1:1000:1000:Naam"}));
        QVERIFY(printer_.documentActive());
        QCOMPARE(printer_.orientation(), platform::print::Landscape);
        // The header line and its blank line advance y by 2 × 240 = 480.
        QCOMPARE(printer_.currentY(), 1480.0);
        QCOMPARE(printer_.texts().at(1).font.underline, true);
    }

    void listShapeErrors_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("headerOnly");
        QTest::addColumn<bool>("fails");
        // The limits differ by entry point: drukListView takes 255 columns and refuses 256, while
        // drukKolomKoppen takes 511 and refuses 512.
        QTest::newRow("255 for Druk") << 255 << false << false;
        QTest::newRow("256 for Druk") << 256 << false << true;
        QTest::newRow("511 for DrukKop") << 511 << true << false;
        QTest::newRow("512 for DrukKop") << 512 << true << true;
    }
    void listShapeErrors()
    {
        QFETCH(int, columns);
        QFETCH(bool, headerOnly);
        QFETCH(bool, fails);
        FakeList l;
        for (int c = 0; c < columns; ++c)
            l.columns.append({QString::number(c), 10});
        l.rows = {{"x"}};
        const auto call = [&] {
            if (headerOnly)
                drukKolomKoppen(printer_, l);
            else
                drukListView(printer_, l, true, 1);
        };
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(ListShapeError, call());
            QVERIFY(printer_.events().isEmpty()); // before anything is printed
        } else {
            call();
            QVERIFY(!printer_.events().isEmpty());
        }
    }

    void brokenPositionsAreRefused()
    {
        // Both columns claim display position 1, so no display order can be built and the list is
        // refused before printing.
        FakeList l = numbered(1, {{"A", 100, 0, 1}, {"B", 100, 0, 1}});
        QVERIFY_THROWS_EXCEPTION(ListShapeError, drukListView(printer_, l, true, 1));
        QVERIFY(printer_.events().isEmpty());
    }

    // Through the class: anything but a list prints nothing; failures come
    // back as failure results.
    void memberResults()
    {
        auto p = newListPrinter();
        FakeList l = numbered(3);
        // -1 in both stands for all rows and a header on every page.
        std::int16_t all = -1, kop = -1;
        Variant result = Variant("not yet");
        // An empty value, a number, a string and another list printer object are not lists, so
        // each call succeeds with an empty result and prints nothing.
        for (Variant lv : {Variant(), Variant::fromInt32(5), Variant("Titels"),
                           Variant::fromObject(newListPrinter().get())}) {
            QCOMPARE(p->get_Druk(&lv, &all, &kop, &result), platform::com::S_OK);
            QVERIFY(result.isEmpty());
            QCOMPARE(p->get_DrukKop(&lv, &result), platform::com::S_OK);
        }
        QVERIFY(printer_.events().isEmpty());

        // Wraps the fake list so the class can take it as a list argument.
        Variant lv = ListViewObject::variant(l);
        std::int16_t one = 1; // not -1: only the selected rows, and there are none
        QCOMPARE(p->get_Druk(&lv, &one, &kop, &result), platform::com::S_OK);
        QCOMPARE(printed(printer_), (QStringList{"1:0:0:Nr", "1:0:1000:Naam"}));

        printer_.clear();
        // The next text fails, so get_Druk reports E_FAIL and leaves the document open.
        printer_.failNext(Kind::Text);
        QCOMPARE(p->get_Druk(&lv, &all, &kop, &result), platform::com::E_FAIL);
        QVERIFY(printer_.documentActive()); // the caller decides what follows
        // The open job is killed so later calls start with no document.
        printer_.killDoc();

        FakeList wide;
        for (int c = 0; c < 300; ++c)
            wide.columns.append({QString::number(c), 10});
        Variant wv = ListViewObject::variant(wide);
        // 300 columns exceed drukListView's 255 but not drukKolomKoppen's 511, so only get_Druk is
        // refused.
        QCOMPARE(p->get_Druk(&wv, &all, &kop, &result), platform::com::E_INVALIDARG);
        QCOMPARE(p->get_DrukKop(&wv, &result), platform::com::S_OK);

        // Late bound, by name.
        QList<platform::com::DISPID> ids;
        QCOMPARE(p->GetIDsOfNames({}, {"Druk"}, 0, &ids), platform::com::S_OK);
        QCOMPARE(ids.first(), DISPID_Druk);
        // The header printed just above is cleared so the count below holds only this call.
        printer_.clear();
        // Arguments in order: the list, true for all rows and 0 for no header; three rows of two
        // cells give the six texts.
        QList<Variant> args{lv, Variant::fromBool(true), Variant::fromInt16(0)};
        QCOMPARE(p->Invoke(DISPID_Druk, {}, 0, platform::com::DISPATCH_PROPERTYGET, &args, &result), platform::com::S_OK);
        QCOMPARE(printed(printer_).size(), 6);
    }

    // The test window: 50 rows in three aligned columns, header on each page.
    void testWindowPrint()
    {
        printer_.setPortraitSize(QSizeF(11000, 4800)); // 20 lines a page
        TestWindow w;
        QCOMPARE(w.windowTitle(), QString("Form1"));
        QCOMPARE(w.listView()->rowCount(), 50);
        QCOMPARE(w.listView()->text(49, 2), QString("Rechts050"));
        w.printButton()->click();
        QCOMPARE(printer_.documentsEnded(), 1);
        // 50 rows at 18 a page, after the header and its blank line, make pages of 18, 18 and 14,
        // so the header appears three times, each at the top.
        const auto headers = textsNamed(printer_, "Links");
        QCOMPARE(headers.size(), 3);
        for (const auto &h : headers)
            QCOMPARE(h.at.y(), 0.0);
        const auto rechts = textsNamed(printer_, "Rechts050").value(0);
        // The columns are 1440 twips wide, so the third ends at 4320 and a nine-character cell
        // (1080) starts 1080 before that; "Center001" centres in 1440–2880 at 1620.
        QCOMPARE(rechts.at.x() + 9 * 120, 4320.0); // ends on the right edge
        QCOMPARE(textsNamed(printer_, "Center001").value(0).at.x(), 1440 + (1440 - 9 * 120) / 2.0);
        w.endButton()->click(); // does nothing
        QCOMPARE(printer_.documentsEnded(), 1);
    }

    void testWindowQuestion()
    {
        // answers collects the messages shown while the test runs, read back at the end.
        testsupport::ScriptedAnswerer answers;
        TestWindow w;
        QString focused;
        int buttons = 0;
        // The test button opens the question modally and blocks; this zero-delay timer runs inside
        // that modal loop, inspects the window and presses its first button so click() can return.
        QTimer::singleShot(0, [&] {
            auto *q = qobject_cast<QuestionWindow *>(QApplication::activeModalWidget());
            QVERIFY(q);
            focused = q->focusWidget()->objectName();
            buttons = q->optionCount();
            QCOMPARE(q->windowTitle(), QString("Hoi"));
            q->buttons().at(0)->click();
        });
        w.testButton()->click();
        QCOMPARE(buttons, 6);
        QCOMPARE(focused, QString("Optie(4)"));
        // Pressing option 0 leads to one message with the text "0" under the title "Testvraag".
        QCOMPARE(answers.messages().size(), 1);
        QCOMPARE(answers.messages().first().text, QString("0"));
        QCOMPARE(answers.messages().first().title, QString("Testvraag"));
    }

    // End to end: the test window's list printed to a PDF file, read back.
    void printToPdf()
    {
        const QString dir = testsupport::environment().newFolder("listpdf");
        platform::print::QtPagePrinter pdf(dir + "/lijst.pdf");
        pdf.setFontName("Arial");
        pdf.setFontSize(14); // two pages, and every cell fits its inch
        platform::print::setPagePrinter(&pdf);
        TestWindow w;
        w.printButton()->click();
        QCOMPARE(pdf.lastOutputFile(), dir + "/lijst.pdf");

        // If pdfinfo or pdftotext is missing or fails, run returns its failure marker and the
        // QVERIFY2 message shows it.
        const QString info = run("pdfinfo", {pdf.lastOutputFile()});
        QVERIFY2(info.contains(QRegularExpression("Pages: +2\\b")), qPrintable(info));
        for (int page = 1; page <= 2; ++page) {
            const QString text = run("pdftotext", {"-layout", "-f", QString::number(page), "-l",
                                                   QString::number(page), pdf.lastOutputFile(), "-"});
            QVERIFY2(text.contains(QRegularExpression("^\\s*Links\\s+Center\\s+Rechts\\s*$",
                                                      QRegularExpression::MultilineOption)),
                     qPrintable(text));
        }
        const QString all = run("pdftotext", {"-layout", pdf.lastOutputFile(), "-"});
        qsizetype at = 0;
        // Each search starts at the end of the previous match, so rows 001 to 050 must appear in
        // order.
        for (int i = 1; i <= 50; ++i) {
            const QString n = QStringLiteral("%1").arg(i, 3, 10, QChar('0'));
            const auto m = QRegularExpression("Links" + n + "\\s+Center" + n + "\\s+Rechts" + n).match(all, at);
            QVERIFY2(m.hasMatch(), qPrintable(n));
            at = m.capturedEnd();
        }
        // Right-aligned cells end on the third column's edge: 4,320 twips
        // (216 pt) plus the 18 pt margin.
        const QString bbox = run("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf.lastOutputFile(), "-"});
        const auto m = QRegularExpression("xMax=\"([\\d.]+)\"[^>]*>Rechts001<").match(bbox);
        QVERIFY2(m.hasMatch(), qPrintable(bbox.left(2000)));
        QVERIFY2(qAbs(m.captured(1).toDouble() - 234.0) < 1.0, qPrintable(m.captured(1)));

        // Page images at 60 dpi are written only when PLATORIX_SNAPSHOTS names a folder.
        const QString shots = qEnvironmentVariable("PLATORIX_SNAPSHOTS");
        if (!shots.isEmpty())
            run("pdftoppm", {"-png", "-r", "60", pdf.lastOutputFile(), shots + "/list"});
    }
};

PLATORIX_TEST_MAIN(TestListPrinter)
#include "tst_list_printer.moc"
