// The search window over the main window: its rows as the user fills them,
// the check, the search, the result list, opening, exporting and printing
// results, and the layout it keeps.

#include "catalogue/catalogue_state.h"
#include "main_window/date_picker.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "platform/listview/twips.h"
#include "platform/print/recording_printer.h"
#include "platform/registry/registry_store.h"
#include "platform/tabs/page_control.h"
#include "quarn_x_dll/quarn_x_dll.h"
#include "search/search_window.h"
#include "search/search_hooks.h"
#include "search/search_layout.h"
#include "shared/regkeys.h"
#include "shared/taal.h"
#include "tests/search/search_fixture.h"
#include "tests/support/process_locale.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimeEdit>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QTreeWidgetItem>

using namespace searchfix;

namespace {

const QString kKey = QString::fromLatin1(kZoekLayoutKey);

QString stored(const QString &name) { return GetRegValue(HKEY_LOCAL_MACHINE, kKey, name); }

void clearStored()
{
    for (int k = 1; k <= 14; ++k) {
        DeleteRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("W%1").arg(k));
        DeleteRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("P%1").arg(k));
    }
    DeleteRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Hoogte"));
    DeleteRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Breedte"));
}

QStringList column(const platform::ListView *list, int c)
{
    QStringList out;
    for (int r = 0; r < list->rowCount(); ++r)
        out << list->text(r, c);
    return out;
}

QString keyOf(const platform::ListView *list, int row)
{
    const QTreeWidgetItem *item = list->rowItem(row);
    return QStringLiteral("%1/%2/%3")
        .arg(item->data(0, kResultSerieRole).toString())
        .arg(item->data(0, kResultZijdeRole).toInt())
        .arg(item->data(0, kResultNrRole).toInt());
}

int rowOfKey(const platform::ListView *list, const QString &key)
{
    for (int r = 0; r < list->rowCount(); ++r)
        if (keyOf(list, r) == key)
            return r;
    return -1;
}

// The songs-list rows selected, as carrier/side/number from their item data.
QStringList selectedSongs(FRMKlanto &w)
{
    QStringList out;
    for (int r : w.Plaat->selectedRows())
        out << QStringLiteral("%1/%2/%3")
                   .arg(CurSerieNR)
                   .arg(w.Plaat->rowItem(r)->data(0, kPlaatZijdeRole).toInt())
                   .arg(w.Plaat->rowItem(r)->data(0, kPlaatNrRole).toInt());
    return out;
}

} // namespace

class TestSearchWindow : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    std::unique_ptr<FRMKlanto> w_;
    std::unique_ptr<mwfix::Catalogue> c_;
    std::unique_ptr<frmZoekSpeciaal> z_;

    FRMKlanto &w() { return *w_; }
    frmZoekSpeciaal &z() { return *z_; }
    // Whether a value input shows the red of the condition check.
    bool marked(int row, int which)
    {
        const QWidget *input = z().valueInput(row, which);
        return input && input->palette().color(QPalette::Base) == QColor(255, 0, 0);
    }

    frmZoekSpeciaal &open()
    {
        z_ = std::make_unique<frmZoekSpeciaal>(w(), &w());
        z_->show();
        return *z_;
    }

    // A row a language, for the tests that look at the window in each.
    static void languages_data()
    {
        QTest::addColumn<int>("language");
        for (int taal = 0; taal < 4; ++taal)
            QTest::addRow("language %d", taal) << taal;
    }

    // The window opened afresh, with nothing stored, in the language given;
    // the language before comes back when the guard goes.
    auto openInLanguage(int language)
    {
        z_.reset();
        clearStored();
        const int before = TaalNr;
        TaalNr = language;
        open();
        return qScopeGuard([before] { TaalNr = before; });
    }

    void searchAll()
    {
        z().Toolbar_ButtonClick(1);
        QCOMPARE(z().ListView1->rowCount(), 12);
    }

private slots:
    void initTestCase() { mwfix::openLanguageFile(); }

    void init()
    {
        answers_.clear();
        clearStored();
        w_ = std::make_unique<FRMKlanto>();
        c_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Search"));
        build(*c_);
        mwfix::show(w(), *c_);
        open();
    }

    void cleanup()
    {
        const QString missed = mwfix::takeMissedTexts();
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        z_.reset();
        exportSelectionHook() = nullptr;
        CloseCatalogus();
        w_.reset();
        c_.reset();
    }

    void loading()
    {
        QCOMPARE(z().windowTitle(), QStringLiteral("Zoeken speciaal"));
        QCOMPARE(z().Export->text(), QStringLiteral("Exporteren"));
        QCOMPARE(z().Annuleer->text(), QStringLiteral("Annuleren"));
        QCOMPARE(z().Label1[12]->text(), GetTaalTekst({323}));
        QCOMPARE(z().Combo1[3]->count(), 9);
        QCOMPARE(z().Combo1[3]->itemText(OpBetween), GetTaalTekst({143}));
        QCOMPARE(z().Combo1[10]->count(), 2);
        QStringList types;
        for (int i = 0; i < z().Combo2[9]->count(); ++i)
            types << z().Combo2[9]->itemText(i);
        QCOMPARE(types, (QStringList{"CD", "CD*", "LP"}));
        QCOMPARE(z().Combo3[13]->count(), 3);
        for (int r = 1; r <= 14; ++r) {
            QCOMPARE(z().Combo1[r]->currentIndex(), -1);
            QVERIFY(!z().valueInput(r, 2)->isVisible());
            QVERIFY(z().valueInput(r, 1)->isVisible());
        }
        QVERIFY(!z().datePicker(1)->hasDate());
        QCOMPARE(z().timePicker(1)->time(), QTime(0, 0));
        // Nothing stored: maximised, sorted descending on the song title.
        QVERIFY(z().opensMaximised());
        QVERIFY(z().windowState() & Qt::WindowMaximized);
        QCOMPARE(z().ListView1->sortKey(), 0);
        QCOMPARE(z().ListView1->sortOrder(), Qt::DescendingOrder);
        QVERIFY(!z().Status->isVisible());
    }

    // Every caption of the window speaks the interface language from the
    // moment it opens, before any search.
    void captionsInTheLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("Dutch") << 0 << QStringList{"Zoeken speciaal", "Exporteren", "Annuleren", "Zoeken"};
        QTest::newRow("French") << 1 << QStringList{"Recherche spéciale", "Exporter", "Annuler", "Rechercher"};
        QTest::newRow("English") << 2 << QStringList{"Special search", "Export", "Cancel", "Search"};
        QTest::newRow("German") << 3 << QStringList{"Spezialsuche", "Exportieren", "Abbrechen", "Suchen"};
    }
    void captionsInTheLanguage()
    {
        QFETCH(int, language);
        QFETCH(QStringList, captions);
        z_.reset();
        const int before = TaalNr;
        TaalNr = language;
        const auto back = qScopeGuard([&] { TaalNr = before; });
        open();
        QCOMPARE((QStringList{z().windowTitle(), z().Export->text(), z().Annuleer->text(), z().ToolButton[1]->text()}),
                 captions);
    }

    void rowsFollowTheirInputs()
    {
        // The first character chooses "=", emptying the box clears it.
        QTest::keyClicks(z().Text1[1], "a");
        QCOMPARE(z().Combo1[1]->currentIndex(), int(OpEqual));
        z().Text1[1]->clear();
        QCOMPARE(z().Combo1[1]->currentIndex(), -1);
        z().Combo1[2]->setCurrentIndex(OpLess);
        QTest::keyClicks(z().Text1[2], "x");
        QCOMPARE(z().Combo1[2]->currentIndex(), int(OpLess));
        // Yes/no: the first entry chooses "=", the second of its list.
        z().Combo2[10]->setCurrentIndex(0);
        QCOMPARE(z().Combo1[10]->currentIndex(), int(OpYesNoEqual));
        // Two-value operators show the second input; the value stays when hidden.
        z().Combo1[3]->setCurrentIndex(OpBetween);
        QVERIFY(z().Text3[3]->isVisible());
        z().Text3[3]->setText("7");
        z().Combo1[3]->setCurrentIndex(OpLess);
        QVERIFY(!z().Text3[3]->isVisible());
        QCOMPARE(z().Text3[3]->text(), QStringLiteral("7"));
        z().Combo1[5]->setCurrentIndex(OpOutside);
        QVERIFY(z().DTP2[5]->isVisible());
        z().Combo1[13]->setCurrentIndex(OpOutside);
        QVERIFY(z().Combo3[13]->isVisible());
        // Delete in the operator list clears it and hides the second input.
        QTest::keyClick(z().Combo1[13], Qt::Key_Delete);
        QCOMPARE(z().Combo1[13]->currentIndex(), -1);
        QVERIFY(!z().Combo3[13]->isVisible());
        // Pickers never choose an operator.
        z().timePicker(1)->setTime(QTime(0, 3, 0));
        z().datePicker(1)->setDate(QDate(2001, 1, 1));
        QCOMPARE(z().Combo1[14]->currentIndex(), -1);
    }

    void keyRules()
    {
        QTest::keyClicks(z().Text1[3], "1a23");
        QCOMPARE(z().Text1[3]->text(), QStringLiteral("12"));
        z().Text1[3]->setSelection(1, 1);
        QTest::keyClicks(z().Text1[3], "5");
        QCOMPARE(z().Text1[3]->text(), QStringLiteral("15"));
        QTest::keyClick(z().Text1[3], Qt::Key_Backspace);
        QCOMPARE(z().Text1[3]->text(), QStringLiteral("1"));
        QTest::keyClicks(z().Text3[3], "a");
        QCOMPARE(z().Text3[3]->text(), QStringLiteral("a"));
        QTest::keyClicks(z().Text1[4], "123456");
        QCOMPARE(z().Text1[4]->text(), QStringLiteral("1234"));
        QTest::keyClicks(z().Text1[12], "1,5");
        QCOMPARE(z().Text1[12]->text(), QStringLiteral("1.5"));
        QVERIFY(answers_.messages().isEmpty());
    }

    void check()
    {
        // Rows 2 and 7 incomplete: 7, both marked, the focus in row 7.
        z().Combo1[2]->setCurrentIndex(OpLess);
        z().Combo1[7]->setCurrentIndex(OpEqual);
        z().Text1[8]->setText("left behind");
        z().Combo1[8]->setCurrentIndex(-1);
        z().Combo1[3]->setCurrentIndex(OpBetween);
        z().Text1[3]->setText("1");
        z().Combo1[14]->setCurrentIndex(OpBetween); // pickers are never marked
        QCOMPARE(z().VeldenOK(), 7);
        QVERIFY(marked(2, 1));
        QVERIFY(marked(7, 1));
        QVERIFY(marked(3, 2));
        QVERIFY(!marked(3, 1));
        QVERIFY(!marked(14, 1));
        QCOMPARE(z().focusWidget(), z().Text1[7]);
        QCOMPARE(z().Text1[2]->palette().color(QPalette::Base), QColor(255, 0, 0));
        QCOMPARE(z().Text1[8]->text(), QString()); // no operator: its value goes
        // The search button searches only when the check passes.
        z().Toolbar_ButtonClick(1);
        QCOMPARE(z().ListView1->rowCount(), 0);
        z().Text1[2]->setText("z");
        z().Text1[7]->setText("*");
        z().Text3[3]->setText("9");
        QCOMPARE(z().VeldenOK(), 0);
        QVERIFY(!marked(7, 1));
        QVERIFY(z().Text1[2]->palette().color(QPalette::Base) != QColor(255, 0, 0));
    }

    void searchAndSort()
    {
        z().Text1[7]->setText("*o*"); // Abba Gold, Odd Numbers
        z().Toolbar_ButtonClick(1);
        QCOMPARE(z().ListView1->rowCount(), 7);
        QCOMPARE(z().windowTitle(), GetTaalTekst({90}) + " 7");
        QCOMPARE(column(z().ListView1, 0),
                 (QStringList{"Waterloo", "Small number", "Side hundred", "Dancing Queen", "Big number", "100% Pure",
                              "100 Pure"}));
        z().ListView1_ColumnClick(0);
        QCOMPARE(z().ListView1->text(0, 0), QStringLiteral("100 Pure"));
        z().ListView1_ColumnClick(0);
        QCOMPARE(z().ListView1->text(0, 0), QStringLiteral("Waterloo"));
        z().ListView1_ColumnClick(2);
        QCOMPARE(z().ListView1->sortOrder(), Qt::AscendingOrder);
        QCOMPARE(z().ListView1->header()->sortIndicatorSection(), 2);
        const int last = z().ListView1->rowCount() - 1;
        QCOMPARE(z().ListView1->text(last, 2), QStringLiteral("00")); // side 100, cut
        QCOMPARE(keyOf(z().ListView1, last), QStringLiteral("C3/100/1"));
        // Ctrl+A selects every row.
        QTest::keyClick(z().ListView1, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(z().ListView1->selectedCount(), 7);
        // No results: caption with 0.
        z().Text1[7]->setText("nothing like it");
        z().Toolbar_ButtonClick(1);
        QCOMPARE(z().ListView1->rowCount(), 0);
        QCOMPARE(z().windowTitle(), GetTaalTekst({90}) + " 0");
    }

    // Enter right after typing into the same box searches: the key events
    // may share one address, yet each is a key of its own.
    void enterRightAfterTyping()
    {
        z().Text1[2]->setFocus();
        QTest::keyClicks(z().Text1[2], QStringLiteral("Prince"));
        QTest::keyClick(z().Text1[2], Qt::Key_Return);
        QCOMPARE(z().ListView1->rowCount(), 1);
        QTest::keyClick(z().Text1[2], Qt::Key_Backspace);
        QTest::keyClick(z().Text1[2], Qt::Key_Return);
        QCOMPARE(z().ListView1->rowCount(), 0);
    }

    // Enter searches without the check; a value that is no number is told.
    void enterAndRefusedValues()
    {
        z().Combo1[2]->setCurrentIndex(OpLess); // incomplete: compares with ""
        QTest::keyClick(z().Text1[1], Qt::Key_Return);
        QCOMPARE(z().ListView1->rowCount(), 0);
        QVERIFY(!marked(2, 1));
        z().Combo1[2]->setCurrentIndex(-1);
        QTest::keyClick(z().Text1[1], Qt::Key_Return);
        QCOMPARE(z().ListView1->rowCount(), 12);

        z().Combo1[12]->setCurrentIndex(OpBetween);
        z().Text1[12]->setText("1");
        z().Text3[12]->setText("twee");
        QTest::keyClick(z().Text1[12], Qt::Key_Return);
        QCOMPARE(z().ListView1->rowCount(), 0);
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({323, 212})});
        QVERIFY(z().isLoaded());
        answers_.clear();
    }

    void openingAResult()
    {
        searchAll();
        const int row = rowOfKey(z().ListView1, "C3/1/12345");
        z().ListView1->setRowSelected(row, true);
        z().ListView1->setCurrentRow(row);
        w().Tab->setCurrentPage(1);
        z().ListView1_DblClick();
        QVERIFY(!z().isLoaded());
        QVERIFY(!z().isVisible());
        QCOMPARE(CurSerieNR, QStringLiteral("C3"));
        QCOMPARE(w().Tab->currentPage(), 0);
        QCOMPARE(selectedSongs(w()), QStringList{"C3/1/12345"});
        QVERIFY(!LiedPending);
        QCOMPARE(stored("Hoogte"), QString()); // opening does not keep the layout
    }

    // A pending edit is saved before a result is opened; one its save
    // refuses stays in its editor, and the result is not opened.
    void openingAResultSavesThePendingEdit_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("saved") << false;
        QTest::newRow("refused") << true;
    }
    void openingAResultSavesThePendingEdit()
    {
        QFETCH(bool, refused);
        QStringList saves;
        editingHooks().saveCdInfo = [&] {
            saves << "carrier";
            if (!refused)
                CdInfoPending = false;
            return !refused;
        };
        const auto back = qScopeGuard([] { editingHooks() = {}; });
        searchAll();
        CurSerieNR = QStringLiteral("A1");
        w().Tab->setCurrentPage(1);
        CdInfoPending = true;
        const int row = rowOfKey(z().ListView1, "C3/1/12345");
        z().ListView1->setRowSelected(row, true);
        z().ListView1->setCurrentRow(row);
        z().ListView1_DblClick();
        QCOMPARE(saves, QStringList{"carrier"});
        QCOMPARE(z().isLoaded(), refused);
        QCOMPARE(CurSerieNR, refused ? QStringLiteral("A1") : QStringLiteral("C3"));
        QCOMPARE(w().Tab->currentPage(), refused ? 1 : 0);
        QCOMPARE(CdInfoPending, refused);
        CdInfoPending = false;
    }

    void doubleClickWithoutSelection()
    {
        z().ListView1_DblClick();
        QVERIFY(z().isLoaded());
        searchAll();
        z().ListView1->clearSelection();
        z().ListView1_DblClick();
        QVERIFY(z().isLoaded());
    }

    // Three results over two carriers: three exports, each with exactly its
    // song selected, also for side 100 and number 12345.
    void exportOfSelectedResults()
    {
        QStringList calls;
        exportSelectionHook() = [&](int keepName) {
            QCOMPARE(keepName, 1);
            QCOMPARE(w().Tab->currentPage(), 0);
            calls << selectedSongs(w()).join(",");
        };
        searchAll();
        for (const char *key : {"A1/2/2", "C3/1/12345", "C3/100/1"})
            z().ListView1->setRowSelected(rowOfKey(z().ListView1, key), true);
        w().Tab->setCurrentPage(2);
        z().Export_Click();
        calls.sort();
        QCOMPARE(calls, (QStringList{"A1/2/2", "C3/1/12345", "C3/100/1"}));
        // The carriers stay selected; the last one's songs are shown.
        QCOMPARE(w().Titels->selectedCount(), 2);
        QCOMPARE(w().Plaat->selectedCount(), 1);
        QVERIFY(z().isLoaded());
    }

    // The exports of the results are one run: opened before the first, ended
    // after the last (when the file they added to is told once).
    void exportOfResultsIsOneRun()
    {
        QStringList events;
        exportSelectionHook() = [&](int) { events << QStringLiteral("export"); };
        exportRunHook() = [&] {
            events << QStringLiteral("run");
            return std::shared_ptr<void>(nullptr, [&](void *) { events << QStringLiteral("end"); });
        };
        const auto back = qScopeGuard([] { exportRunHook() = nullptr; });
        searchAll();
        for (const char *key : {"A1/2/2", "C3/1/12345", "C3/100/1"})
            z().ListView1->setRowSelected(rowOfKey(z().ListView1, key), true);
        z().Export_Click();
        QCOMPARE(events, (QStringList{"run", "export", "export", "export", "end"}));
    }

    // A cancelled file dialog ends the whole export: it is not asked again for
    // each further result. A remembered file takes every result.
    void exportEndsWhenNoFileIsChosen_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("calls");
        QTest::newRow("cancelled") << QString() << 1;
        QTest::newRow("remembered") << QStringLiteral("/tmp/chosen.csv") << 3;
    }
    void exportEndsWhenNoFileIsChosen()
    {
        QFETCH(QString, file);
        QFETCH(int, calls);
        int called = 0;
        exportSelectionHook() = [&](int) { ++called; };
        exportFileHook() = [&] { return file; };
        const auto back = qScopeGuard([] { exportFileHook() = nullptr; });
        searchAll();
        for (const char *key : {"A1/2/2", "C3/1/12345", "C3/100/1"})
            z().ListView1->setRowSelected(rowOfKey(z().ListView1, key), true);
        z().Export_Click();
        QCOMPARE(called, calls);
        QVERIFY(z().isLoaded());
    }

    // When the main window keeps another page (an edit it will not leave),
    // the export stops rather than export that page's selection.
    void exportStopsWhenTheSongsPageIsRefused()
    {
        int calls = 0;
        exportSelectionHook() = [&](int) { ++calls; };
        searchAll();
        z().ListView1->setRowSelected(rowOfKey(z().ListView1, "A1/2/2"), true);
        w().Tab->setCurrentPage(2);
        QObject refuser;
        connect(w().Tab, &platform::PageControl::pageClick, &refuser, [&](int previous) {
            if (w().Tab->currentPage() == 0)
                w().Tab->setCurrentPage(previous);
        });
        z().Export_Click();
        QCOMPARE(w().Tab->currentPage(), 2);
        QCOMPARE(calls, 0);
        QVERIFY(z().isLoaded());
    }

    void exportWithNothingSelected()
    {
        int calls = 0;
        exportSelectionHook() = [&](int) { ++calls; };
        searchAll();
        w().Tab->setCurrentPage(1);
        z().Export_Click();
        QCOMPARE(calls, 0);
        QCOMPARE(w().Tab->currentPage(), 0);
    }

    void printing()
    {
        QCOMPARE(quarnx::ensureRegistered(qEnvironmentVariable("PLATORIX_BIN_DIR")), platform::com::S_OK);
        z().Text1[1]->setText("Song*");
        z().Toolbar_ButtonClick(1);
        platform::print::RecordingPrinter recorder;
        platform::print::setPagePrinter(&recorder);
        z().Toolbar_ButtonClick(5);
        platform::print::setPagePrinter(nullptr);
        QStringList texts;
        for (const auto &e : recorder.texts())
            if (!e.text.trimmed().isEmpty())
                texts << e.text;
        QVERIFY2(texts.contains("Lied") && texts.contains("Uitvoerder"), qPrintable(texts.join("|")));
        QVERIFY(texts.contains("Song L") && texts.contains("Song [Live]") && texts.contains("B2"));
        QCOMPARE(recorder.documentsEnded(), 1);
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join("|")));
    }

    // As the main window's print: nothing without a printer, not a word; a
    // failure asks the printing question, never shows an error code; the
    // window stays as it was.
    void printingFailures_data()
    {
        QTest::addColumn<bool>("printer");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("no printer") << false << QStringList{};
        QTest::newRow("the printer fails") << true << QStringList{GetTaalTekst({155})};
    }
    void printingFailures()
    {
        QFETCH(bool, printer);
        QFETCH(QStringList, told);
        QCOMPARE(quarnx::ensureRegistered(qEnvironmentVariable("PLATORIX_BIN_DIR")), platform::com::S_OK);
        searchAll();
        platform::print::RecordingPrinter recorder;
        if (!printer)
            recorder.setDeviceName(QString());
        recorder.failNext(platform::print::RecordingPrinter::Kind::Text);
        platform::print::setPagePrinter(&recorder);
        const auto back = qScopeGuard([] { platform::print::setPagePrinter(nullptr); });
        answers_.answer(platform::vbNo);
        z().Toolbar_ButtonClick(5);
        QCOMPARE(answers_.texts(), told);
        QCOMPARE(recorder.documentsEnded(), 0);
        QVERIFY(z().isLoaded());
        QCOMPARE(z().ListView1->rowCount(), 12);
        answers_.clear();
    }

    void widenAndClear()
    {
        searchAll();
        z().ListView1->setColumnWidthTwips(1, 0);
        z().ListView1->setColumnWidthTwips(2, 149);
        z().ListView1->setColumnWidthTwips(3, 150);
        z().Toolbar_ButtonClick(7);
        QCOMPARE(z().ListView1->columnWidthTwips(1), 150);
        QCOMPARE(z().ListView1->columnWidthTwips(2), 150);
        QCOMPARE(z().ListView1->columnWidthTwips(3), 150);
        QCOMPARE(z().ListView1->columnWidthTwips(0), 1400);

        z().Text1[1]->setText("x");
        z().Combo1[3]->setCurrentIndex(OpBetween);
        z().Text3[3]->setText("4");
        z().Combo2[9]->setCurrentIndex(1);
        z().Combo1[14]->setCurrentIndex(OpLess);
        z().datePicker(1)->setDate(QDate(2001, 1, 1));
        z().timePicker(2)->setTime(QTime(0, 5, 0));
        const QString caption = z().windowTitle();
        z().Toolbar_ButtonClick(9);
        for (int r = 1; r <= 14; ++r)
            QCOMPARE(z().Combo1[r]->currentIndex(), -1);
        QCOMPARE(z().Text1[1]->text(), QString());
        QCOMPARE(z().Text3[3]->text(), QString());
        QCOMPARE(z().Combo2[9]->currentIndex(), -1);
        QVERIFY(!z().datePicker(1)->hasDate());
        QCOMPARE(z().timePicker(2)->time(), QTime(0, 0));
        QCOMPARE(z().ListView1->rowCount(), 12);
        QCOMPARE(z().windowTitle(), caption);
        searchAll();
    }

    void layoutOfTheRows()
    {
        z().setWindowState(Qt::WindowNoState);
        z().setSizeTwips({12000, 9000});
        z().Form_Resize();
        // Where a control lies against where the rules put it, to the pixel.
        const auto at = [&](QWidget *control) { return control->pos(); };
        const auto px = [&](double x, double y) {
            return QPoint(platform::twipsToPixels(x, &z()), platform::twipsToPixels(y, &z()));
        };
        QCOMPARE(at(z().Label1[1]), px(0, 1100));
        QCOMPARE(at(z().Label1[7]), px(0, 3500));
        QCOMPARE(at(z().Label1[8]), px(6000, 1100));
        QCOMPARE(at(z().Combo1[8]), px(7500, 1100));
        QCOMPARE(at(z().Combo2[9]), px(8300, 1500));
        QCOMPARE(at(z().DTP1[5]), px(2300, 2700));
        // The date row's second picker: its place, or just after the first
        // where that needs more room than designed to show its whole date.
        QCOMPARE(at(z().DTP2[14]), QPoint(qMax(px(9700, 3500).x(), z().DTP1[14]->geometry().right() + 1),
                                          px(9700, 3500).y()));
        QVERIFY(z().DTP2[14]->geometry().right() < z().width());
        QCOMPARE(PlaceRow(8, 12000).firstValue, QPointF(8300, 1100));
        QCOMPARE(PlaceRow(14, 12000).secondValue, QPointF(9700, 3500));
        QCOMPARE(PlaceRow(5, 12000).firstValue, QPointF(2300, 2700));
        QCOMPARE(z().ListView1->y(), platform::twipsToPixels(3900, &z()));
        QCOMPARE(z().ListView1->height(), platform::twipsToPixels(4900, &z()));
        // Too small springs back: to 10500 twips, or as wide as the rows of
        // both halves need in the desktop's font where that is more.
        z().setSizeTwips({8000, 4000});
        z().Form_Resize();
        const double least = z().sizeTwips().width();
        QVERIFY(least >= 10500.0);
        QVERIFY(z().sizeTwips().height() >= 5000 && z().sizeTwips().height() < 5016);
        for (int r = 1; r <= 14; ++r)
            QVERIFY2(z().valueInput(r, 2)->geometry().right() < (r <= 7 ? z().width() / 2 : z().width()),
                     qPrintable(z().Label1[r]->text()));
        if (least > 10500.0) {
            // Only just: a row reaches the middle, less would cut it.
            int end = 0;
            for (int r = 1; r <= 14; ++r)
                end = qMax(end, z().valueInput(r, 2)->geometry().right() - z().Label1[r]->x());
            QVERIFY2(end >= z().width() / 2 - 3, qPrintable(QString::number(end)));
        }
        z().setSizeTwips({least - 300, 4000});
        z().Form_Resize();
        QCOMPARE(z().sizeTwips().width(), least);
    }

    // The purchase-date pickers show their whole date with the year in four
    // digits, as every other date picker, in a window at its narrowest; the
    // date searched for is the one shown.
    void datePickersShowTheWholeDate_data()
    {
        QTest::addColumn<double>("points");
        QTest::newRow("9 points") << 9.0;
        QTest::newRow("12 points") << 12.0;
    }
    void datePickersShowTheWholeDate()
    {
        QFETCH(double, points);
        QFont font = z().font();
        font.setPointSizeF(points);
        z().setFont(font);
        z().setWindowState(Qt::WindowNoState);
        z().setSizeTwips({10500, 5000});
        z().Combo1[14]->setCurrentIndex(OpBetween);
        z().datePicker(1)->setDate(QDate(2001, 3, 12));
        z().datePicker(2)->setDate(QDate(2026, 12, 15));
        z().Form_Resize();
        QCoreApplication::processEvents();
        for (int which : {1, 2}) {
            DatePicker *picker = z().datePicker(which);
            QVERIFY2(mwfix::showsWholeDate(picker), qPrintable(picker->dateEdit()->text()));
            QCOMPARE(picker->dateEdit()->text(), which == 1 ? "12-03-2001" : "15-12-2026");
        }
        const auto px = [&](double x, double y) {
            return QPoint(platform::twipsToPixels(x, &z()), platform::twipsToPixels(y, &z()));
        };
        // The first follows the operator list where that shows a longer
        // entry; the window then widens to hold the row.
        const double half = int(z().sizeTwips().width()) / 2.0;
        QCOMPARE(z().DTP1[14]->pos(),
                 QPoint(qMax(px(half + 2300, 0).x(), z().Combo1[14]->geometry().right() + 1), px(0, 3500).y()));
        // The second follows the first and the row stays inside the window.
        QCOMPARE(z().DTP2[14]->x(), qMax(px(half + 3700, 0).x(), z().DTP1[14]->geometry().right() + 1));
        QVERIFY(z().DTP2[14]->geometry().right() < z().width());

        QApplication::setActiveWindow(&z());
        QDateEdit *edit = z().datePicker(1)->dateEdit();
        edit->setFocus();
        edit->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(edit, "01021999");
        QCOMPARE(z().datePicker(1)->date(), QDate(1999, 2, 1));
        QCOMPARE(edit->text(), QStringLiteral("01-02-1999"));
        z().setFont(QFont());
    }

    // Digits typed after a click into a part of the time or date row's
    // pickers set the time or date, as after reaching the part by Tab.
    void typingAfterAClickInThePickers_data()
    {
        QTest::addColumn<bool>("date");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("time row, minutes") << false << "04" << "04:00";
        QTest::newRow("date row, from the day") << true << "01021999" << "01-02-1999";
    }
    void typingAfterAClickInThePickers()
    {
        QFETCH(bool, date);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QApplication::setActiveWindow(&z());
        QVERIFY(QTest::qWaitForWindowActive(&z()));
        QDateTimeEdit *picker = date ? static_cast<QDateTimeEdit *>(z().datePicker(1)->dateEdit())
                                     : static_cast<QDateTimeEdit *>(z().timePicker(1));
        if (date)
            z().datePicker(1)->setDate(QDate(2026, 12, 16));
        QVERIFY(picker->isVisible());
        auto *edit = picker->findChild<QLineEdit *>();
        QVERIFY(edit);
        // Into the first part, between its digits.
        const int y = edit->height() / 2;
        int x = 0;
        while (x < edit->width() && edit->cursorPositionAt(QPoint(x, y)) < 1)
            ++x;
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(x + 1, y));
        QTRY_VERIFY(picker->hasFocus());
        QTest::keyClicks(picker, typed);
        QCOMPARE(picker->text(), shown);
    }

    // Esc keeps the layout; the next window opens with it, not maximised.
    void escKeepsTheLayout()
    {
        searchAll();
        z().setWindowState(Qt::WindowNoState);
        z().setSizeTwips({12000, 7500});
        z().ListView1->setColumnWidthTwips(6, 2500);
        z().ListView1->setColumnPosition(6, 1);
        const quint64 writes = platform::registry::Store::fileWrites();
        QTest::keyClick(z().Text1[1], Qt::Key_Escape);
        QVERIFY(!z().isLoaded());
        QCOMPARE(platform::registry::Store::fileWrites() - writes, quint64(1)); // the whole layout at once
        QCOMPARE(stored("W7"), QStringLiteral("2500"));
        QCOMPARE(stored("P7"), QStringLiteral("1"));
        QCOMPARE(stored("P1"), QStringLiteral("2"));
        QCOMPARE(stored("Breedte"), QStringLiteral("12000"));
        QCOMPARE(stored("Hoogte"), QStringLiteral("7500"));

        open();
        QVERIFY(!z().opensMaximised());
        QCOMPARE(z().ListView1->columnWidthTwips(6), 2500);
        QCOMPARE(z().ListView1->columnPosition(6), 1);
        QCOMPARE(z().ListView1->columnPosition(0), 2);
        QCOMPARE(qRound(z().sizeTwips().width()), 12000);
        QCOMPARE(qRound(z().sizeTwips().height() / 15) * 15, 7500);
    }

    void storedSizes()
    {
        const int sideWidth = z().ListView1->columnWidthTwips(2);
        z_.reset();
        SetRegValue(HKEY_LOCAL_MACHINE, kKey, "Hoogte", "0");
        SetRegValue(HKEY_LOCAL_MACHINE, kKey, "Breedte", "0");
        QVERIFY(open().opensMaximised());
        z_.reset();
        SetRegValue(HKEY_LOCAL_MACHINE, kKey, "Hoogte", "7000");
        DeleteRegValue(HKEY_LOCAL_MACHINE, kKey, "Breedte");
        SetRegValue(HKEY_LOCAL_MACHINE, kKey, "W3", "not a number");
        QVERIFY(!open().opensMaximised());
        QCOMPARE(qRound(z().sizeTwips().height() / 15) * 15, 7005);
        QCOMPARE(z().ListView1->columnWidthTwips(2), sideWidth);
    }

    // Column values are read in the settings file's own form first, then in
    // the desktop's: on a comma-decimal desktop "1,005" is its one and five
    // thousandths, as "1.005" is this program's, never a thousand and five.
    void columnValuesUnderADutchDesktop_data()
    {
        QTest::addColumn<QString>("width"); // stored for the seventh column
        QTest::addColumn<QString>("position");
        QTest::addColumn<int>("expectedWidth");
        QTest::addColumn<int>("expectedPosition");
        QTest::newRow("the file's own form") << "2500.5" << "1.005" << 2500 << 1;
        QTest::newRow("the desktop's decimal comma") << "2500,5" << "1,005" << 2500 << 1;
        QTest::newRow("the desktop's grouping") << "2.500,5" << "1,000" << 2500 << 1;
    }
    void columnValuesUnderADutchDesktop()
    {
        QFETCH(QString, width);
        QFETCH(QString, position);
        const testsupport::ProcessLocale dutch("nl_NL.UTF-8");
        QVERIFY2(dutch.ok(), "no nl_NL.UTF-8 locale could be built");
        z_.reset();
        clearStored();
        SetRegValue(HKEY_LOCAL_MACHINE, kKey, "W7", width);
        SetRegValue(HKEY_LOCAL_MACHINE, kKey, "P7", position);
        open();
        QTEST(z().ListView1->columnWidthTwips(6), "expectedWidth");
        QTEST(z().ListView1->columnPosition(6), "expectedPosition");
    }

    // The headers, their alignment and widths are the window's own design,
    // the same in every language (the rows' captions are not), the widths
    // grown where the desktop's font needs more.
    void headersAreTheWindowsOwn_data() { languages_data(); }
    void headersAreTheWindowsOwn()
    {
        QFETCH(int, language);
        const auto back = openInLanguage(language);
        const QStringList headers{"Lied",  "Uitvoerder", "Zijde", "Nummer",       "Tijd",          "Soortomschrijving",
                                  "Titel", "Serienummer", "Soort", "Reeks",       "Multi",         "Aankoopprijs",
                                  "Aankoopplaats", "Aankoopdatum"};
        const QList<int> widths{1400, 1400, 440, 440, 800, 1500, 1500, 1100, 880, 500, 500, 700, 2000, 800};
        const QList<int> right{2, 3, 4, 11, 13};
        const QList<int> centre{9, 10};
        QCOMPARE(z().ListView1->columnCount(), 14);
        for (int c = 0; c < 14; ++c) {
            QCOMPARE(z().ListView1->columnText(c), headers[c]);
            // Wider only where the header or a typical value needs it.
            QVERIFY(z().ListView1->columnWidthTwips(c) >= widths[c]);
            const int alignment = right.contains(c)    ? platform::AlignRight
                                  : centre.contains(c) ? platform::AlignCentre
                                                       : platform::AlignLeft;
            QCOMPARE(z().ListView1->columnAlignment(c), alignment);
        }
    }

    // In every language the result list shows each header (with its sort
    // arrow) and each value of a fixed form whole; an operator list shows
    // its chosen entry whole, and a row's caption and controls follow each
    // other without lying under one another.
    void theLayoutShowsWholeTexts_data() { languages_data(); }
    void theLayoutShowsWholeTexts()
    {
        QFETCH(int, language);
        const auto back = openInLanguage(language);
        z().setWindowState(Qt::WindowNoState);
        z().setSizeTwips({15000, 9000});
        searchAll();
        platform::ListView *list = z().ListView1;
        for (int c = 0; c < list->columnCount(); ++c) {
            const QString where = list->columnText(c) + QStringLiteral(" width ") + QString::number(list->columnWidth(c));
            QVERIFY2(list->header()->sectionSizeHint(c) <= list->columnWidth(c), qPrintable(where));
            // Side, number, time, the flags, price and date.
            if (QList<int>{2, 3, 4, 9, 10, 11, 13}.contains(c))
                QVERIFY2(static_cast<const QAbstractItemView *>(list)->sizeHintForColumn(c) <= list->columnWidth(c),
                         qPrintable(where));
        }
        for (int r = 1; r <= 14; ++r) {
            QComboBox *operators = z().Combo1[r];
            for (int i = 0; i < operators->count(); ++i) {
                operators->setCurrentIndex(i);
                QStyleOptionComboBox opt;
                opt.initFrom(operators);
                opt.currentText = operators->currentText();
                const QRect field =
                    operators->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, operators);
                QVERIFY2(operators->fontMetrics().horizontalAdvance(operators->currentText()) <= field.width(),
                         qPrintable(operators->currentText()));
                QWidget *first = z().valueInput(r, 1);
                QWidget *second = z().valueInput(r, 2);
                QVERIFY2(z().Label1[r]->x() + z().Label1[r]->sizeHint().width() <= operators->x(),
                         qPrintable(z().Label1[r]->text()));
                QVERIFY2(operators->geometry().right() < first->x(), qPrintable(operators->currentText()));
                if (second->isVisible())
                    QVERIFY2(first->geometry().right() < second->x(), qPrintable(operators->currentText()));
                // Within its half of the window.
                const int half = r <= 7 ? z().width() / 2 : z().width();
                QVERIFY2((second->isVisible() ? second : first)->geometry().right() < half,
                         qPrintable(operators->currentText()));
            }
            operators->setCurrentIndex(-1);
        }
    }

    // A search shows the wait cursor and the bar while it runs, and lets the
    // window paint; both are gone when it ends, also when it fails. The rows
    // are read once: while they are read the bar only shows that the search
    // works, and the list is filled against the exact number of rows read.
    void busyWhileSearching()
    {
        QList<int> cursors;
        QList<bool> bars;
        QList<int> maxima;
        // Paint events only arrive while the search lets the window repaint.
        struct PaintSpy : QObject {
            std::function<void()> seen;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint && seen)
                    seen();
                return false;
            }
        } spy;
        spy.seen = [&] {
            cursors << (QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1);
            bars << z().Status->isVisible();
            maxima << z().Status->maximum();
        };
        z().Status->installEventFilter(&spy);
        z().Status->hide();
        z().repaint();
        cursors.clear();
        bars.clear();
        maxima.clear();
        searchAll();
        z().Status->removeEventFilter(&spy);
        QVERIFY2(!cursors.isEmpty(), "the window never painted during the search");
        QVERIFY(cursors.contains(int(Qt::WaitCursor)));
        QVERIFY(bars.contains(true));
        QVERIFY(!z().Status->isVisible());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // First the read without a known end, then the fill against all 12 rows.
        QVERIFY2(maxima.size() >= 2, qPrintable(QString::number(maxima.size())));
        QCOMPARE(maxima.first(), 0);
        QCOMPARE(maxima.last(), 12);
        for (int m : std::as_const(maxima))
            QVERIFY2(m == 0 || m == 12, qPrintable(QString::number(m)));

        // A refused statement leaves neither behind.
        OpenCatalogusDB().execute(QStringLiteral("DROP TABLE \"Plaatsen\""));
        z().Toolbar_ButtonClick(1);
        QCOMPARE(answers_.messages().size(), 1);
        answers_.clear();
        QVERIFY(!z().Status->isVisible());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // The menu entry shows the window modally; Stop ends it.
    void menuEntry()
    {
        z_.reset();
        InstallSearch(w());
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto *shown = qobject_cast<frmZoekSpeciaal *>(QApplication::activeModalWidget());
            seen = shown != nullptr;
            if (shown)
                shown->Toolbar_ButtonClick(3);
        });
        w().SpeciaalZoek->trigger();
        QVERIFY(seen);
        QVERIFY(!stored("Hoogte").isEmpty());
    }
};

PLATORIX_TEST_MAIN(TestSearchWindow)
#include "tst_search_window.moc"
