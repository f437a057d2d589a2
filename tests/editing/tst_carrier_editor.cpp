// The carrier editor: saving new and changed carriers, the performers of a
// carrier brought into line, key rules of the serial number and the title,
// loading from the list and stepping through the carriers by title.

#include "catalogue/catalogue_state.h"
#include "editing/add_mode.h"
#include "editing/carrier_editor.h"
#include "editing/carrier_rules.h"
#include "editing/performer_choice.h"
#include "editing/update_buttons.h"
#include "main_window/date_picker.h"
#include "main_window/edit_modes.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"
#include "tests/editing/support_record_fixture.h"
#include "tests/support/test_support.h"

#include "platform/db/dao.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimeEdit>

using mwfix::Carrier;
using mwfix::Song;

// Drives the carrier page of the FRMKlanto window with Qt Test and checks what reaches the CdInfo
// and Klanto tables, the Titels list and the globals CurSerieNR and CdInfoPending. Each test calls
// openOn, which fills a fresh mwfix::Catalogue, opens the window on it with recfix::open and turns
// to page 1. The test then edits widgets and calls editing::SaveCdInfo, the page-key stepping or
// the list's double-click. Every message the code under test raises is recorded by answers_. init
// replaces the performer chooser with a lambda that logs its candidates in chooserCalls_ and
// returns chooserAnswer_. cleanup fails the test on missed texts, restores the chooser, closes the
// catalogue, destroys the window before the catalogue and clears the clipboard, so no test
// inherits another's state.
class TestCarrierEditor : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    // Catalogue the window is opened on. cleanup resets w_ before this, so the window never
    // outlives it.
    std::unique_ptr<mwfix::Catalogue> c_;
    std::unique_ptr<FRMKlanto> w_;
    // One entry per chooser call, in call order, holding the candidates it was offered. The
    // performers test expects either no entry or exactly one.
    QList<QStringList> chooserCalls_;
    // Answer the replaced chooser gives. When empty, the lambda returns std::nullopt, which the
    // tests treat as no performer chosen.
    std::optional<QString> chooserAnswer_;

    FRMKlanto &w() { return *w_; }

    // The catalogue is filled before the window opens, so the list is built from the filled
    // carriers. Page 1 is the carriers page, as the page numbers in tabFollowsTheScreen_data show.
    void openOn(const std::function<void(mwfix::Catalogue &)> &fill)
    {
        c_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Carriers"));
        fill(*c_);
        w_ = recfix::open(*c_);
        w().Tab->setCurrentPage(1);
    }

    // Enters add mode in three steps: Toevoegen checked, editors reset, then carrier editing begun
    // with false. The tests that follow rely on this order to get an empty, pending new carrier.
    void addMode()
    {
        w().Toevoegen->setChecked(true);
        w().ResetEditors();
        w().BeginEditCdInfo(false);
    }

    // Fills the carrier's visible fields in one go. Soort[0] is the carrier's type box, while
    // Soort[1] belongs to the types page. An empty prijs empties the price box, and the default
    // QDate is invalid, which leaves the picker without a date.
    void fillCarrier(const QString &serie, const QString &titel, const QString &type, const QString &place,
                     const QString &prijs = {}, const QDate &koop = {})
    {
        w().SN->setText(serie);
        w().Titel->setText(titel);
        w().Soort[0]->setCurrentText(type);
        w().Plaats->setCurrentText(place);
        w().Prijs->setText(prijs);
        w().DTPKoopDatum->setDate(koop);
    }

    void load(const QString &serie)
    {
        // Column 1 of the list holds the serial number, so rowOf finds the carrier's row there.
        // The dblClick signal is then emitted as a user's double-click would emit it, which is how
        // the editor gets loaded.
        recfix::selectRow(w().Titels, recfix::rowOf(w().Titels, serie, 1));
        emit w().Titels->dblClick();
    }

    static void sample(mwfix::Catalogue &c) { mwfix::buildSample(c); }

    // Carriers of different types, prices, places and dates.
    static void threeTypes(mwfix::Catalogue &c)
    {
        // Types 0–2 and places 0–2. In the carrier builder the arguments are serial, title, type
        // number, place number, price and purchase date. A-1 is therefore an LP in Shelf A,
        // matching what the wheel test expects after loading it.
        c.type(0, "CD").type(1, "LP").type(2, "MC").place(0, "?").place(1, "Shelf A").place(2, "Shelf B");
        c.carrier(recfix::carrier("A-1", "Alpha", 1, 1, 12.5, mwfix::datum(2001, 2, 3)));
        // B-1 has no purchase date, since the QVariant is null.
        c.carrier(recfix::carrier("B-1", "Beta", 0, 2, 7.0, QVariant()));
        c.carrier(recfix::carrier("C-1", "Gamma", 2, 0, 3.25, mwfix::datum(1999, 9, 9)));
    }

    // Every stored carrier as one line of all its fields.
    static QStringList carrierRows()
    {
        QStringList rows;
        dao::Recordset r = OpenCatalogusDB().openRecordset(
            "SELECT \"SerieNR\", \"Titel\", \"TypeNR\", \"Multi\", \"Reeks\", \"Prijs\", \"PlaatsNR\","
            " \"KoopDatum\" FROM \"CdInfo\" ORDER BY \"SerieNR\"");
        for (; !r.eof(); r.moveNext()) {
            QStringList cells;
            // Eight cells, one per column in the SELECT above.
            for (int i = 0; i < 8; ++i)
                cells << r.value(i).toString();
            rows << cells.join('|');
        }
        return rows;
    }

    // Keyboard, focus and wheel tests need the window shown and active before events reach their
    // widgets.
    void showActive()
    {
        w().show();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
    }

private slots:
    void initTestCase() { recfix::initTestCase(); }

    // Clears the per-test state. It also installs a chooser that never opens a dialog: it records
    // the candidates and ignores its second argument.
    void init()
    {
        answers_.clear();
        chooserCalls_.clear();
        chooserAnswer_.reset();
        setKiesUitvoerderAnswerer([this](const QStringList &candidates, const QString &) {
            chooserCalls_ << candidates;
            return chooserAnswer_;
        });
    }

    // First checks that no expected text went unconsumed. The teardown order matters: the
    // catalogue is closed and the window destroyed before the Catalogue object. The clipboard is
    // cleared last, because the paste tests write to it.
    void cleanup()
    {
        const QString missed = mwfix::takeMissedTexts();
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        setKiesUitvoerderAnswerer(nullptr);
        CloseCatalogus();
        w_.reset();
        c_.reset();
        QGuiApplication::clipboard()->clear();
    }

    // ---- Saving -----------------------------------------------------------

    void save_data()
    {
        // One row per attempt at saving a new carrier. saved and message describe the outcome.
        // storedPrijs is the Prijs column afterwards, and prijsCell is the price cell the list
        // shows.
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QString>("titel");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("prijs");
        QTest::addColumn<QDate>("koop");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("message");
        QTest::addColumn<double>("storedPrijs");
        QTest::addColumn<QString>("prijsCell");

        // A leap day, so the stored date's round trip is tested on a day that exists only in leap
        // years.
        const QDate d(2020, 2, 29);
        // The serial number and title are stored trimmed. The price cell rounds to two decimals,
        // e.g. 12.5 gives "'12.50".
        QTest::newRow("new, blanks around the serial number")
            << "  NEW-1 " << " Nieuwe Plaat " << "LP" << "Zolder" << "12.5" << d << true << "" << 12.5 << "'12.50";
        QTest::newRow("empty price") << "NEW-2" << "Titel" << "CD" << "?" << "" << d << true << "" << 0.0 << "";
        QTest::newRow("0.57") << "NEW-3" << "Titel" << "CD" << "?" << "0.57" << d << true << "" << 0.57 << "'0.57";
        // 1.005 is stored exactly as typed, but the list shows it rounded to "'1.01".
        QTest::newRow("1.005 rounds up in the list") << "NEW-4" << "Titel" << "CD" << "?" << "1.005" << d << true
                                                     << "" << 1.005 << "'1.01";
        // Thousands are grouped with an apostrophe: 1234.5 shows as "1'234.50".
        QTest::newRow("thousands") << "NEW-5" << "Titel" << "MC" << "Kast A" << "1234.5" << d << true << "" << 1234.5
                                   << "1'234.50";
        // The leading blank is skipped and reading stops at the "x", so " 7.25x9" stores 7.25.
        QTest::newRow("price read up to the first other character")
            << "NEW-6" << "Titel" << "CD" << "?" << " 7.25x9" << d << true << "" << 7.25 << "'7.25";
        QTest::newRow("empty date") << "NEW-7" << "Titel" << "CD" << "?" << "" << QDate() << true << "" << 0.0 << "";
        // The same message covers each of the four required fields: serial number, title, type and
        // place.
        QTest::newRow("empty serial number") << "" << "Titel" << "CD" << "?" << "" << d << false
                                             << "Serienummer, titel, soort en plaats moeten ingevuld zijn." << 0.0 << "";
        QTest::newRow("empty title") << "NEW-8" << "" << "CD" << "?" << "" << d << false
                                     << "Serienummer, titel, soort en plaats moeten ingevuld zijn." << 0.0 << "";
        QTest::newRow("empty type") << "NEW-9" << "Titel" << "" << "?" << "" << d << false
                                    << "Serienummer, titel, soort en plaats moeten ingevuld zijn." << 0.0 << "";
        QTest::newRow("empty place") << "NEW-10" << "Titel" << "CD" << "" << "" << d << false
                                     << "Serienummer, titel, soort en plaats moeten ingevuld zijn." << 0.0 << "";
        // The message repeats the serial number as it was typed.
        QTest::newRow("serial number in use") << "cd-001" << "Titel" << "CD" << "?" << "" << d << false
                                              << "Dit serienummer bestaat al: cd-001" << 0.0 << "";
        // A type or place name that is not in its table is refused with a message naming it.
        QTest::newRow("unknown type") << "NEW-11" << "Titel" << "Band" << "?" << "" << d << false
                                      << "Soort Band bestaat niet." << 0.0 << "";
        QTest::newRow("unknown place") << "NEW-12" << "Titel" << "CD" << "Kelder" << "" << d << false
                                       << "Plaats Kelder bestaat niet." << 0.0 << "";
    }
    // A new carrier in add mode: what is stored, the row the list gets, and
    // the refusals, which keep what was typed and store nothing.
    void save()
    {
        QFETCH(QString, serie);
        QFETCH(QString, titel);
        QFETCH(QString, type);
        QFETCH(QString, place);
        QFETCH(QString, prijs);
        QFETCH(QDate, koop);
        QFETCH(bool, saved);
        QFETCH(QString, message);
        QFETCH(double, storedPrijs);
        QFETCH(QString, prijsCell);

        openOn(sample);
        // Counts before the attempt, so a refusal can be shown to change neither the table nor the
        // list.
        const int carriers = recfix::count("SELECT count(*) FROM \"CdInfo\"");
        const int rows = w().Titels->rowCount();
        const QString current = CurSerieNR;
        addMode();
        fillCarrier(serie, titel, type, place, prijs, koop);
        // Cleared after filling, so only the messages SaveCdInfo raises are compared.
        answers_.clear();
        QCOMPARE(editing::SaveCdInfo(w()), saved);
        // Only a carrier stored becomes the current one.
        QCOMPARE(CurSerieNR, saved ? serie.trimmed() : current);
        // On refusal the edit stays pending and the boxes keep the exact text typed, blanks
        // included, because SN is compared with the untrimmed serie.
        if (!saved) {
            QCOMPARE(answers_.texts(), QStringList{message});
            QCOMPARE(recfix::count("SELECT count(*) FROM \"CdInfo\""), carriers);
            QCOMPARE(w().Titels->rowCount(), rows);
            QVERIFY(CdInfoPending);
            QCOMPARE(w().SN->text(), serie);
            QCOMPARE(w().Titel->text(), titel);
            return;
        }
        // A stored carrier raises no message and ends the pending edit.
        QCOMPARE(answers_.texts(), QStringList{});
        QVERIFY(!CdInfoPending);
        const QString stored = serie.trimmed();
        QCOMPARE(recfix::value("SELECT \"Titel\" FROM \"CdInfo\" WHERE \"SerieNR\" = ?", {stored}).toString(),
                 titel.trimmed());
        QCOMPARE(recfix::value("SELECT \"Prijs\" FROM \"CdInfo\" WHERE \"SerieNR\" = ?", {stored}).toDouble(),
                 storedPrijs);
        // An invalid date in the picker is stored as NULL. A valid one converts back to the same
        // day through dao::dateOf.
        const QVariant date = recfix::value("SELECT \"KoopDatum\" FROM \"CdInfo\" WHERE \"SerieNR\" = ?", {stored});
        QCOMPARE(date.isNull(), !koop.isValid());
        if (koop.isValid())
            QCOMPARE(dao::dateOf(date.toDouble()), koop);
        // Appended at the end; the list keeps its other rows.
        QCOMPARE(w().Titels->rowCount(), rows + 1);
        const int row = recfix::rowOf(w().Titels, stored, 1);
        QVERIFY(row >= 0);
        // The list's first seven cells are title, serial number, type, the Multi and Reeks marks
        // (empty when unchecked, "X" when checked, as the next test shows), the price cell and
        // place.
        QCOMPARE(recfix::cells(w().Titels, row).mid(0, 7),
                 (QStringList{titel.trimmed(), stored, type, "", "", prijsCell, place}));
    }

    // Outside add mode the carrier loaded from the list is written over, its
    // row of the list replaced by one at the end.
    void changedCarrierReplacesItsRow()
    {
        openOn(sample);
        // Sorting is turned off so the replaced row's place at the end of the list can be
        // observed.
        w().Titels->setSorted(false);
        const int rows = w().Titels->rowCount();
        load("CD-002");
        QCOMPARE(w().SN->text(), QString("CD-002"));
        // A loaded carrier's serial number box starts disabled; the key tests show that a later
        // change enables it.
        QVERIFY(!w().SN->isEnabled());
        // A price of 5 shows in the editor's own form as "5.", with no decimals.
        QCOMPARE(w().Prijs->text(), QString("5."));
        w().Titel->setText("Arrival (Remaster)");
        w().Reeks->setChecked(true);
        w().Multi->setChecked(true);
        w().Prijs->setText("0.57");
        QVERIFY(editing::SaveCdInfo(w()));
        QCOMPARE(w().Titels->rowCount(), rows);
        // The old row is removed, not duplicated: the serial number appears exactly once in column
        // 1.
        QCOMPARE(recfix::column(w().Titels, 1).count("CD-002"), 1);
        QCOMPARE(recfix::cells(w().Titels, rows - 1).mid(0, 7),
                 (QStringList{"Arrival (Remaster)", "CD-002", "CD", "X", "X", "'0.57", "Kast A"}));
        QCOMPARE(recfix::value("SELECT \"Titel\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'CD-002'").toString(),
                 QString("Arrival (Remaster)"));
        QCOMPARE(recfix::value("SELECT \"Prijs\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'CD-002'").toDouble(), 0.57);
        // The list is usable again after the save.
        QVERIFY(w().Titels->isEnabled());
        QCOMPARE(answers_.texts(), QStringList{});
    }

    // The loader shows the price in the editor's own form.
    void loadedPrice_data()
    {
        // Expected editor text for each stored price. Zero decimals leave a bare point (12 gives
        // "12.", 0 gives "."), a leading zero is dropped (".57"), rounding is to two places (1.005
        // gives "1.01"), and NULL gives an empty box.
        QTest::addColumn<QVariant>("prijs");
        QTest::addColumn<QString>("shown");
        QTest::newRow("twelve and a half") << QVariant(12.5) << "12.5";
        QTest::newRow("whole") << QVariant(12.0) << "12.";
        QTest::newRow("zero") << QVariant(0.0) << ".";
        QTest::newRow("0.57") << QVariant(0.57) << ".57";
        QTest::newRow("1.005") << QVariant(1.005) << "1.01";
        QTest::newRow("none") << QVariant() << "";
    }
    void loadedPrice()
    {
        QFETCH(QVariant, prijs);
        QFETCH(QString, shown);
        // PrijsEditText is checked directly and again through loading, so both paths must agree.
        QCOMPARE(PrijsEditText(prijs), shown);
        openOn([&](mwfix::Catalogue &c) {
            c.type(0, "CD").place(0, "?");
            c.carrier(recfix::carrier("P-1", "Prijs", 0, 0, prijs, QVariant()));
        });
        load("P-1");
        QCOMPARE(w().Prijs->text(), shown);
        // With no stored date the picker has none. The only place is "?".
        QVERIFY(!w().DTPKoopDatum->hasDate());
        QCOMPARE(w().Plaats->currentText(), QString("?"));
        // Loading alone opens a pending edit. It still shows no update button and leaves the T11
        // menu action disabled.
        QVERIFY(CdInfoPending);
        QVERIFY(w().Upgrade[1]->isHidden());
        QVERIFY(!w().T11->menuAction()->isEnabled());
    }

    // ---- Performers -----------------------------------------------------------

    void performers_data()
    {
        // songs lists each song's performer, in order. choice is the chooser's answer, null for
        // none. offered is what the chooser must receive, after the performers stored afterwards,
        // and storedMulti the carrier's Multi column.
        QTest::addColumn<QStringList>("songs");
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QVariant>("choice");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("storedMulti");

        // Runs of equal neighbours are collapsed, but repeats apart from each other are not. This
        // list is therefore offered whole.
        const QStringList alternating{"Anna", "Bert", "Anna", "Bert"};
        QTest::newRow("one performer") << QStringList{"Anna", "Anna"} << false << QVariant() << QStringList{}
                                       << QStringList{"Anna", "Anna"} << false;
        QTest::newRow("alternating, one chosen") << alternating << false << QVariant("Bert") << alternating
                                                 << QStringList{"Bert", "Bert", "Bert", "Bert"} << false;
        // {"Anna","Anna","anna","Bert"} collapses to {"Anna","anna","Bert"}. The comparison is
        // case-sensitive, so "anna" is a performer of its own. Choosing it rewrites all four
        // songs.
        QTest::newRow("runs shrink, case counts")
            << QStringList{"Anna", "Anna", "anna", "Bert"} << false << QVariant("anna")
            << QStringList{"Anna", "anna", "Bert"} << QStringList{"anna", "anna", "anna", "anna"} << false;
        // With no choice the songs stay as they were and Multi is stored as true.
        QTest::newRow("none chosen: several performers") << alternating << false << QVariant() << alternating
                                                         << alternating << true;
        // With Multi checked the chooser is never called and the songs stay untouched.
        QTest::newRow("Multi checked: songs not looked at") << alternating << true << QVariant() << QStringList{}
                                                             << alternating << true;
    }
    // Saving a carrier not marked as having several performers makes its
    // songs agree; without a choice the carrier is marked instead and the
    // editor's check box is left as it was.
    void performers()
    {
        QFETCH(QStringList, songs);
        QFETCH(bool, multi);
        QFETCH(QVariant, choice);
        QFETCH(QStringList, offered);
        QFETCH(QStringList, after);
        QFETCH(bool, storedMulti);

        openOn([&](mwfix::Catalogue &c) {
            c.type(0, "CD").place(0, "?");
            // One song per entry of songs, numbered from 1, each with its title and the performer
            // from the data row.
            Carrier carrier = recfix::carrier("M-1", "Mix", 0, 0, 3.0, QVariant());
            for (int i = 0; i < songs.size(); ++i)
                carrier.songs << Song{1, i + 1, QStringLiteral("Lied %1").arg(i + 1), songs[i], QVariant()};
            c.carrier(carrier);
            c.carrier(recfix::carrier("M-2", "Solo", 0, 0, 3.0, QVariant()));
        });
        // A null choice leaves chooserAnswer_ empty, so the chooser declines.
        if (!choice.isNull())
            chooserAnswer_ = choice.toString();
        load("M-1");
        // Set after loading, so it overrides whatever Multi the carrier was loaded with.
        w().Multi->setChecked(multi);
        QVERIFY(editing::SaveCdInfo(w()));
        // The chooser is called at most once per save, and only when there is more than one
        // performer to choose from.
        QCOMPARE(chooserCalls_.size(), offered.isEmpty() ? 0 : 1);
        if (!offered.isEmpty())
            QCOMPARE(chooserCalls_.first(), offered);
        QStringList now;
        // Read in NR order so the list lines up with after.
        dao::Recordset r = OpenCatalogusDB().openRecordset(
            "SELECT \"Uitvoerder\" FROM \"Klanto\" WHERE \"SerieNR\" = 'M-1' ORDER BY \"NR\"");
        for (; !r.eof(); r.moveNext())
            now << r.value(0).toString();
        QCOMPARE(now, after);
        QCOMPARE(recfix::value("SELECT \"Multi\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'M-1'").toBool(), storedMulti);
        // Even when Multi ends up stored as true, the check box keeps the state the test set.
        QCOMPARE(w().Multi->isChecked(), multi);
    }

    // ---- A refused save keeps the typing ------------------------------------------

    void refusedSaveKeepsTheTyping_data()
    {
        // Three ways to leave the carrier, each of which saves first: the two page keys and a
        // double-click on the list.
        QTest::addColumn<QString>("how");
        QTest::newRow("PageUp") << "PageUp";
        QTest::newRow("PageDown") << "PageDown";
        QTest::newRow("double-click") << "dblclick";
    }
    void refusedSaveKeepsTheTyping()
    {
        QFETCH(QString, how);
        openOn(sample);
        addMode();
        // The place is left empty, so every way out is refused.
        fillCarrier("NEW-1", "Nog Niet Klaar", "CD", "", "9.5");
        // A selected row gives the double-click a target.
        recfix::selectRow(w().Titels, 0);
        answers_.clear();
        if (how == "PageUp")
            editing::BrowseCdInfoByPageKey(w(), editing::kPageUp);
        else if (how == "PageDown")
            editing::BrowseCdInfoByPageKey(w(), editing::kPageDown);
        else
            editing::Titels_DblClick(w());
        // Exactly one message, the required-fields one. No other question is asked after the
        // refusal.
        QCOMPARE(answers_.texts(), QStringList{"Serienummer, titel, soort en plaats moeten ingevuld zijn."});
        QCOMPARE(w().SN->text(), QString("NEW-1"));
        QCOMPARE(w().Titel->text(), QString("Nog Niet Klaar"));
        QCOMPARE(w().Prijs->text(), QString("9.5"));
        // Still in add mode on page 1, with the songs page disabled and the typing kept. Nothing
        // with the new serial number is stored.
        QVERIFY(w().Toevoegen->isChecked());
        QVERIFY(CdInfoPending);
        QVERIFY(!w().SN->isHidden());
        QCOMPARE(w().Tab->currentPage(), 1);
        QVERIFY(!w().Tab->isPageEnabled(0));
        QCOMPARE(recfix::count("SELECT count(*) FROM \"CdInfo\" WHERE \"SerieNR\" = 'NEW-1'"), 0);
    }

    // PageUp in add mode stores the carrier and prepares the next one.
    void pageUpInAddModePreparesTheNext()
    {
        // After storing, only the serial number, title and type are emptied. Price 4.5, place
        // Zolder, the series flag and 2019-01-02 carry over to the next new carrier.
        openOn(sample);
        addMode();
        fillCarrier("NEW-1", "Eerste", "LP", "Zolder", "4.5", QDate(2019, 1, 2));
        w().Reeks->setChecked(true);
        editing::BrowseCdInfoByPageKey(w(), editing::kPageUp);
        QCOMPARE(recfix::count("SELECT count(*) FROM \"CdInfo\" WHERE \"SerieNR\" = 'NEW-1'"), 1);
        QVERIFY(w().Toevoegen->isChecked());
        QCOMPARE(w().SN->text(), QString());
        QCOMPARE(w().Titel->text(), QString());
        QCOMPARE(w().Soort[0]->currentText(), QString());
        QCOMPARE(w().Prijs->text(), QString("4.5"));
        QCOMPARE(w().Plaats->currentText(), QString("Zolder"));
        QVERIFY(w().Reeks->isChecked());
        QCOMPARE(w().DTPKoopDatum->date(), QDate(2019, 1, 2));
        QVERIFY(CdInfoPending);
        QVERIFY(!w().SN->isHidden());
    }

    // ---- Serial number and title keys ----------------------------------------------

    void serialNumberKeys_data()
    {
        // In add mode each typed character is upper-cased, including "ç" to "Ç". Outside add mode
        // each key is refused with its own message, so two keys give two messages and the text
        // stays "CD-001".
        QTest::addColumn<bool>("add");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("messages");
        QTest::newRow("add mode: capitals") << true << "ab-12ç" << "AB-12Ç" << 0;
        QTest::newRow("edit mode: refused") << false << "ab" << "CD-001" << 2;
    }
    void serialNumberKeys()
    {
        QFETCH(bool, add);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, messages);
        openOn(sample);
        w().show();
        if (add) {
            addMode();
        } else {
            load("CD-001");
            // Any change of the loaded carrier enables SN, so the key filter, not a disabled box,
            // is what refuses the keys.
            w().Titel->setText("Abbey Road!"); // any change enables SN again
            QVERIFY(w().SN->isEnabled());
        }
        answers_.clear();
        // Raw press and release events with key code 0 and only the text, so the box's handling
        // sees characters rather than key codes.
        for (const QChar c : typed) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w().SN, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w().SN, &release);
        }
        QCOMPARE(w().SN->text(), shown);
        QCOMPARE(answers_.messages().size(), messages);
        for (const platform::MessageRequest &m : answers_.messages()) {
            QCOMPARE(m.text, QString("Serienr. kan alleen bij toevoegen worden gewijzigd."));
            // Each refusal is an OK-only critical message with the program's title.
            QCOMPARE(m.style, unsigned(platform::vbOKOnly | platform::vbCritical));
            QCOMPARE(m.title, QString("Platorix"));
        }
        // Esc passes without a message (and drops the edits).
        answers_.clear();
        // Escape is sent after the messages are cleared, so it must add none.
        QTest::keyClick(w().SN, Qt::Key_Escape);
        QCOMPARE(answers_.messages().size(), 0);
    }

    // Focus on the serial number leaves the clipboard alone; pasting follows
    // the typing rule.
    void serialNumberPaste()
    {
        openOn(sample);
        w().show();
        QGuiApplication::clipboard()->setText("xy-9");
        addMode();
        // Giving SN the focus must not alter the clipboard.
        w().SN->setFocus();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("xy-9"));
        // Ctrl+V follows the typing rule: "xy-9" is entered as "XY-9".
        QTest::keyClick(w().SN, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w().SN->text(), QString("XY-9"));
        QCOMPARE(answers_.messages().size(), 0);

        // Unchecking Toevoegen leaves add mode. The same paste is then refused with one message,
        // nothing is entered and the clipboard keeps its text.
        w().Toevoegen->setChecked(false);
        w().SN->clear();
        QTest::keyClick(w().SN, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w().SN->text(), QString());
        QCOMPARE(answers_.texts(), QStringList{"Serienr. kan alleen bij toevoegen worden gewijzigd."});
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("xy-9"));
    }

    void titleKeys_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        // The title box holds 50 characters, so these rows start full.
        const QString fifty(50, 'x');
        // The first letter of each word is capitalised.
        QTest::newRow("two words") << "" << 0 << 0 << "abbey road" << "Abbey Road";
        // Only a word's first letter is raised. Letters after a letter keep their case, so
        // "mcDonald" becomes "McDonald".
        QTest::newRow("after a letter keeps its case") << "" << 0 << 0 << "mcDonald" << "McDonald";
        // A letter typed at the very start becomes the word's first letter and is raised.
        QTest::newRow("at the start before text") << "bbey" << 0 << 0 << "a" << "Abbey";
        QTest::newRow("fifty: a letter dropped") << fifty << 50 << 0 << "y" << fifty;
        // Replacing three selected characters with one leaves 50 - 3 + 1 = 48, so the typed
        // character fits. "y" follows an "x" and stays lower case.
        QTest::newRow("fifty: three selected are replaced")
            << fifty << 10 << 3 << "y" << QString(10, 'x') + "y" + QString(37, 'x');
        // "\b" in the data stands for Backspace, which a full box still accepts, leaving 49.
        QTest::newRow("fifty: Backspace passes") << fifty << 50 << 0 << "\b" << QString(49, 'x');
    }
    void titleKeys()
    {
        QFETCH(QString, before);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        openOn(sample);
        w().show();
        addMode();
        w().Titel->setText(before);
        if (selLength > 0)
            w().Titel->setSelection(selStart, selLength);
        else
            w().Titel->setCursorPosition(selStart);
        if (typed == "\b")
            QTest::keyClick(w().Titel, Qt::Key_Backspace);
        else
            QTest::keyClicks(w().Titel, typed);
        QCOMPARE(w().Titel->text(), after);
        QCOMPARE(answers_.messages().size(), 0);
    }

    // Leaving an empty title while the serial number is empty goes to the
    // serial number; leaving an empty serial number comes back to it.
    void requiredFieldsHoldTheFocus()
    {
        // The focus moves are asynchronous, so every check waits with QTRY_VERIFY.
        openOn(sample);
        w().show();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        addMode();
        fillCarrier("", "", "CD", "?");
        w().Titel->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(w().Titel->hasFocus());
        // Tabbing away from the empty title while the serial number is empty lands in SN.
        w().Prijs->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w().SN->hasFocus());
        // Leaving the empty serial number puts the focus back in it.
        w().Prijs->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w().SN->hasFocus());
        // Once SN has text, the empty title holds the focus itself.
        QTest::keyClicks(w().SN, "x");
        w().Titel->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w().Titel->hasFocus());
        w().Prijs->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w().Titel->hasFocus());
        QCOMPARE(answers_.messages().size(), 0);
    }

    // Pasted titles longer than the table holds are cut.
    void pastedTitleIsCut()
    {
        openOn(sample);
        addMode();
        w().Titel->clear();
        // 60 characters inserted at once are cut to 50.
        w().Titel->insert(QString(60, 'p'));
        QCOMPARE(w().Titel->text().size(), 50);
    }

    // Fifty characters, one an emoji (two UTF-16 units): all of them, and
    // never half the emoji.
    void titleOfFiftyCharactersWithAnEmoji()
    {
        openOn(sample);
        addMode();
        w().Titel->clear();
        // 49 plus one character of two UTF-16 units makes 50 characters in 51 units. The limit
        // counts characters, so only "xyz" is cut.
        const QString fifty = QString(49, QLatin1Char('p')) + QString::fromUtf8("\xF0\x9F\x8E\xB8");
        w().Titel->insert(fifty + QStringLiteral("xyz"));
        QCOMPARE(w().Titel->text(), fifty);
    }

    // The serial number box the same: thirty characters, one an emoji.
    void serialOfThirtyCharactersWithAnEmoji()
    {
        openOn(sample);
        addMode();
        w().SN->clear();
        // 29 plus one two-unit character makes 30 characters, the serial number's limit, in 31
        // units.
        const QString thirty = QString(29, QLatin1Char('S')) + QString::fromUtf8("\xF0\x9F\x8E\xB8");
        w().SN->insert(thirty + QStringLiteral("XYZ"));
        QCOMPARE(w().SN->text(), thirty);
    }

    // ---- Stepping ----------------------------------------------------------------------

    void stepping_data()
    {
        // In title order the carriers are Alpha (S-1), same (S-2), Same (S-3), Zomer (S-4). PageUp
        // moves forward and PageDown back, and the last and first carrier stay where they are.
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::newRow("first of two equal titles, up") << "S-2" << int(editing::kPageUp) << "S-3";
        QTest::newRow("second of two equal titles, up") << "S-3" << int(editing::kPageUp) << "S-4";
        // "same" and "Same" count as equal titles, so the serial number decides: S-2 comes before
        // S-3.
        QTest::newRow("second of two equal titles, down") << "S-3" << int(editing::kPageDown) << "S-2";
        QTest::newRow("first of two equal titles, down") << "S-2" << int(editing::kPageDown) << "S-1";
        QTest::newRow("last, up") << "S-4" << int(editing::kPageUp) << "S-4";
        QTest::newRow("first, down") << "S-1" << int(editing::kPageDown) << "S-1";
    }
    // Title order with the serial number between equal titles, held at the
    // ends; the carrier is saved first and the editor is left.
    void stepping()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        openOn([](mwfix::Catalogue &c) {
            c.type(0, "CD").type(1, "LP").place(0, "?");
            // Stored out of order, so neither insertion nor title order alone decides.
            c.carrier(recfix::carrier("S-4", "Zomer", 1, 0, QVariant(), QVariant()));
            c.carrier(recfix::carrier("S-3", "Same", 0, 0, QVariant(), QVariant()));
            c.carrier(recfix::carrier("S-1", "Alpha", 0, 0, QVariant(), QVariant()));
            c.carrier(recfix::carrier("S-2", "same", 0, 0, QVariant(), QVariant()));
        });
        load(from);
        // A pending change to the price shows that the carrier is saved before the step: from's
        // Prijs becomes 2.5.
        w().Prijs->setText("2.5");
        // The key goes to the title box, so the box's own key handling has to pass it on to the
        // stepping.
        QTest::keyClick(w().Titel, key == editing::kPageUp ? Qt::Key_PageUp : Qt::Key_PageDown);
        QCOMPARE(CurSerieNR, to);
        QCOMPARE(w().SN->text(), to);
        QCOMPARE(recfix::value("SELECT \"Prijs\" FROM \"CdInfo\" WHERE \"SerieNR\" = ?", {from}).toDouble(), 2.5);
        // After the step the editor is left: no pending edit, SN hidden and add mode off.
        QVERIFY(!CdInfoPending);
        QVERIFY(w().SN->isHidden());
        QVERIFY(!w().Toevoegen->isChecked());
        QCOMPARE(answers_.messages().size(), 0);
    }

    // Stepping from a field that has the focus leaves every edit mode (or,
    // PageUp in add mode, only prepares the next new carrier): the fields
    // the stepping filled raise no choice of the user. An edit of the carrier
    // reached then changes that carrier and nothing else.
    void steppingLeavesTheEditor_data()
    {
        // With threeTypes the titles are Alpha (A-1), Beta (B-1) and Gamma (C-1). The new carrier
        // "Nieuw" (N-1) sorts after Gamma, so PageDown from it reaches C-1. PageUp in add mode
        // reaches no carrier and leaves to empty.
        QTest::addColumn<bool>("add");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("up") << false << int(Qt::Key_PageUp) << "A-1" << "B-1";
        QTest::newRow("down") << false << int(Qt::Key_PageDown) << "C-1" << "B-1";
        QTest::newRow("up in add mode") << true << int(Qt::Key_PageUp) << "N-1" << "";
        QTest::newRow("down in add mode") << true << int(Qt::Key_PageDown) << "N-1" << "C-1";
    }
    void steppingLeavesTheEditor()
    {
        QFETCH(bool, add);
        QFETCH(int, key);
        QFETCH(QString, from);
        QFETCH(QString, to);
        openOn(threeTypes);
        showActive();
        QStringList before = carrierRows();
        if (add) {
            // Loaded first, so that the type box's choice is another carrier's.
            load("A-1");
            // Escape leaves the loaded A-1, so add mode starts with its type box still holding
            // A-1's choice.
            w().EscapeKey();
            addMode();
            w().SN->clear();
            w().Titel->clear();
            w().Titel->setFocus();
            // Typed with keys so the key rules apply: "nieuw" is stored as "Nieuw" and "n-1" as
            // "N-1", which the count below finds.
            QTest::keyClicks(w().Titel, "nieuw");
            w().SN->setFocus();
            QTest::keyClicks(w().SN, "n-1");
            w().Soort[0]->setCurrentText("LP");
            w().Plaats->setCurrentText("Shelf A");
        } else {
            load(from);
        }
        w().Titel->setFocus();
        QTRY_VERIFY(w().Titel->hasFocus());
        QTest::keyClick(w().Titel, Qt::Key(key));
        // No message or question during the step.
        QCOMPARE(answers_.texts(), QStringList{});
        if (add) {
            QCOMPARE(recfix::count("SELECT count(*) FROM \"CdInfo\" WHERE \"SerieNR\" = 'N-1'"), 1);
            // The stored N-1 becomes part of the baseline for the final comparison.
            before = carrierRows();
        }
        // The type box is visible only while still in add mode.
        QVERIFY(!w().Soort[0]->isVisible() || w().Toevoegen->isChecked());
        if (key == Qt::Key_PageUp && add) {
            // Ready for the next new carrier, nothing else.
            QVERIFY(w().SN->isVisible());
            QCOMPARE(w().SN->text(), QString());
            QCOMPARE(w().Titel->text(), QString());
            QCOMPARE(w().Soort[0]->currentText(), QString());
            QCOMPARE(w().Tab->currentPage(), 1);
            // Escape leaves the prepared new carrier. The later edit then targets N-1.
            w().EscapeKey();
            to = "N-1";
        } else {
            QCOMPARE(CurSerieNR, to);
            // Every carrier field and the update button are hidden once the editor is left.
            for (QWidget *field : std::initializer_list<QWidget *>{w().SN, w().Titel, w().Soort[0], w().Prijs,
                                                                   w().Plaats, w().DTPKoopDatum, w().Multi,
                                                                   w().Reeks, w().Upgrade[1]})
                QVERIFY2(field->isHidden(), qPrintable(field->objectName()));
            // All six pages are enabled again.
            for (int p = 0; p < 6; ++p)
                QVERIFY(w().Tab->isPageEnabled(p));
            QVERIFY(!CdInfoPending);
            QVERIFY(!w().Toevoegen->isChecked());
            QVERIFY(w().Titels->isEnabled());
        }

        // The carrier reached, loaded and given another title.
        load(to);
        w().Titel->setFocus();
        QTRY_VERIFY(w().Titel->hasFocus());
        w().Titel->end(false);
        QTest::keyClicks(w().Titel, " x");
        Upgrade_Click(w(), 1);
        QCOMPARE(answers_.texts(), QStringList{});
        QStringList after = carrierRows();
        // The expected table is the baseline with only the reached carrier's title extended by "
        // X".
        for (int i = 0; i < before.size(); ++i) {
            QStringList fields = before[i].split('|');
            if (fields[0] == to)
                fields[1] += " X";
            before[i] = fields.join('|');
        }
        QCOMPARE(after, before);
    }

    // Text that arrives in one piece, by every way there is, meets the key
    // rules as typed text does.
    void textEntersThroughTheRules_data()
    {
        // box is "SN" for a loaded carrier, "SN add" for add mode and "Titel" for the title. Each
        // row is entered by every way recfix::textEntryWays gives.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("messages");
        QTest::newRow("serial number in add mode") << "SN add" << "ab-1" << "AB-1" << 0;
        QTest::newRow("serial number outside add mode") << "SN" << "ab-1" << "CD-001" << 1;
        QTest::newRow("title") << "Titel" << "two words" << "Two Words" << 0;
        // Capitalised first, then cut: 60 "x" become "X" and 49 "x", 50 characters.
        QTest::newRow("title ends at the limit") << "Titel" << QString(60, 'x') << "X" + QString(49, 'x') << 0;
        // A CR LF pair becomes one blank, so "two" starts a word and is raised.
        QTest::newRow("title's lines joined by a blank") << "Titel" << "one\r\ntwo" << "One Two" << 0;
        // Capitals beyond the first plane are put in whole, and the limits count characters.
        QTest::newRow("title beyond the first plane") << "Titel" << QString::fromUcs4(U"\U00010428ab \U0001E922x")
                                                      << QString::fromUcs4(U"\U00010400ab \U0001E900x") << 0;
        QTest::newRow("serial number beyond the first plane") << "SN add" << QString::fromUcs4(U"\U00010428\U0001E922-1")
                                                              << QString::fromUcs4(U"\U00010400\U0001E900-1") << 0;
        // 31 two-unit letters are cut to 30 characters, which is 60 UTF-16 units.
        QTest::newRow("serial number of such letters ends at 30 characters")
            << "SN add" << QString::fromUcs4(U"\U0001E922").repeated(31) << QString::fromUcs4(U"\U0001E900").repeated(30) << 0;
    }
    void textEntersThroughTheRules()
    {
        QFETCH(QString, box);
        QFETCH(QString, entered);
        QFETCH(QString, shown);
        QFETCH(int, messages);
        openOn(sample);
        showActive();
        // Loading and changing CD-001 enables SN outside add mode, so entry reaches the refusal
        // rule.
        if (box == "SN") {
            load("CD-001");
            w().Titel->setText("Abbey Road!"); // any change enables SN again
        } else {
            addMode();
        }
        QLineEdit *target = box == "Titel" ? w().Titel : w().SN;
        // Each way starts from the same text: the loaded serial number, or an empty box in add
        // mode.
        const QString before = box == "SN" ? QString("CD-001") : QString();
        for (const QString &way : recfix::textEntryWays()) {
            // The serial number has no context menu and takes no drops.
            if (box.startsWith("SN") && (way == "context menu" || way == "drop"))
                continue;
            target->setText(before);
            target->setFocus();
            QTRY_VERIFY(target->hasFocus());
            answers_.clear();
            // A false return either failed the test inside the helper or means the way cannot be
            // used here.
            if (!recfix::enterTextBy(way, target, entered)) {
                if (QTest::currentTestFailed())
                    return;
                continue; // no selection to paste with the middle button here
            }
            // The way is appended to both sides, so a failure names the way of entry.
            QCOMPARE(target->text() + " by " + way, shown + " by " + way);
            QCOMPARE(answers_.messages().size(), messages);
            if (messages > 0)
                QCOMPARE(answers_.texts().first(), QString("Serienr. kan alleen bij toevoegen worden gewijzigd."));
        }
    }

    // The current carrier is the one stored, whatever blanks the serial
    // number was typed with: its songs page shows it.
    void addedCarrierIsTheCurrentOne()
    {
        openOn(sample);
        addMode();
        // Blanks around the serial number are trimmed before it becomes CurSerieNR.
        fillCarrier("  XYZ ", "Nieuwe", "CD", "?");
        QVERIFY(editing::SaveCdInfo(w()));
        QCOMPARE(CurSerieNR, QString("XYZ"));
        // Filling the songs page for CurSerieNR finds the stored carrier: L[99] shows its title.
        w().VulPlaatLijst(CurSerieNR);
        QCOMPARE(w().L[99]->text(), QString("Nieuwe"));
    }

    // A name typed into the carrier's type box stays as typed: Enter adds
    // no entry, and one the user would not add leaves none behind.
    void typedTypeNameLeavesNoEntry()
    {
        openOn(threeTypes);
        showActive();
        load("A-1");
        // A snapshot of the type box's entries before anything is typed.
        const QStringList entries = [this] {
            QStringList e;
            for (int i = 0; i < w().Soort[0]->count(); ++i)
                e << w().Soort[0]->itemText(i);
            return e;
        }();
        w().Soort[0]->setFocus();
        QTRY_VERIFY(w().Soort[0]->hasFocus());
        // Typing replaces the whole selected name with "Band", a type that does not exist.
        w().Soort[0]->lineEdit()->selectAll();
        QTest::keyClicks(w().Soort[0], "Band");
        QTest::keyClick(w().Soort[0], Qt::Key_Return);
        // The No is queued before the focus leaves, because leaving the box asks whether to add
        // the type.
        answers_.answer(platform::vbNo);
        w().Prijs->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w().Prijs->hasFocus());
        // Exactly one question. Return asked nothing and the type box is left empty.
        QCOMPARE(answers_.texts(), QStringList{"Soort bestaat niet. Toevoegen?"});
        QCOMPARE(w().Soort[0]->currentText(), QString());
        QStringList now;
        for (int i = 0; i < w().Soort[0]->count(); ++i)
            now << w().Soort[0]->itemText(i);
        // The entry list is unchanged: Return added nothing, and the refused name left nothing
        // behind.
        QCOMPARE(now, entries);
    }

    // Tab goes through each editor's fields as they stand on the page: left
    // to right, line by line, then the update button.
    void tabFollowsTheScreen_data()
    {
        // Page 0 is songs, 1 carriers, 2 types and 3 places. Names with an index in parentheses
        // are widgets of arrays.
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("songs") << 0 << QStringList{"T1(0)", "T1(1)", "T1(2)", "T1(3)", "dtpTijd", "Upgrade(0)"};
        QTest::newRow("carriers") << 1
                                  << QStringList{"Titel", "SN", "Soort(0)", "Reeks", "Multi", "Prijs",
                                                 "DTPKoopDatum", "Plaats", "Upgrade(1)"};
        QTest::newRow("types") << 2 << QStringList{"Soort(1)", "Omschrijving", "Upgrade(2)"};
        QTest::newRow("places") << 3 << QStringList{"TXTPlaats", "TXTomschrPlaats", "Upgrade(3)"};
    }
    void tabFollowsTheScreen()
    {
        QFETCH(int, page);
        QFETCH(QStringList, order);
        openOn(sample);
        showActive();
        w().Tab->setCurrentPage(page);
        // Each page is opened in its own edit mode so its fields take the focus.
        if (page == 0) {
            w().BeginEditLied(true);
        } else if (page == 1) {
            addMode();
            fillCarrier("X-1", "Titel", "CD", "?");
        } else if (page == 2)
            w().BeginEditSoort(true);
        else
            w().BeginEditPlaats(true);
        // Buttons and a field that may start hidden are shown so they take part in the tab chain.
        for (QWidget *field : std::initializer_list<QWidget *>{w().TXTomschrPlaats, w().Upgrade[1], w().Upgrade[2],
                                                              w().Upgrade[3]})
            field->show();
        QWidget *first = w().findChild<QWidget *>(order.first());
        first->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(first->hasFocus() || first->isAncestorOf(QApplication::focusWidget()));
        // Walks from the focused widget up to the first named ancestor, skipping Qt's internal
        // "qt_" names. Focus inside a composite widget thus counts as its field.
        const auto nameOf = [this](QWidget *focus) {
            for (QWidget *w = focus; w && w != &this->w(); w = w->parentWidget())
                if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
                    return w->objectName();
            return QString();
        };
        QStringList visited{nameOf(QApplication::focusWidget())};
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QString name = nameOf(QApplication::focusWidget());
            // The date picker's check box and its date are one field.
            if (name == visited.last())
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab), name = nameOf(QApplication::focusWidget());
            visited << name;
        }
        QCOMPARE(visited, order);
    }

    // A carrier another program changed or deleted since it was loaded is
    // not written over unseen, nor is the typing dropped unseen.
    void changedByAnotherProgram_data()
    {
        // deleted picks between a changed and a deleted row. answer is the reply to the one
        // question. stored and shown are title|price in the table and in the editor afterwards.
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("stored"); // title|price afterwards ("" when none)
        QTest::addColumn<QString>("shown");  // title|price in the editor
        // The other program changed the title too, and the price: the user's
        // title goes over the other's, the price the user left stays the other's.
        QTest::newRow("changed, yes: mine") << false << int(platform::vbYes) << true << "Alpha Two|20"
                                            << "Alpha Two|12.5";
        // No reloads the stored carrier: the editor shows the other program's title and its price
        // in editor form, "20.".
        QTest::newRow("changed, no: the stored one") << false << int(platform::vbNo) << false << "Alpha Prime|20"
                                                     << "Alpha Prime|20.";
        // Cancel stores nothing and keeps the typing.
        QTest::newRow("changed, cancel") << false << int(platform::vbCancel) << false << "Alpha Prime|20"
                                         << "Alpha Two|12.5";
        // Yes for a deleted carrier stores it again with the loaded price 12.5 and the user's
        // title.
        QTest::newRow("deleted, yes: stored again") << true << int(platform::vbYes) << true << "Alpha Two|12.5"
                                                    << "Alpha Two|12.5";
        // No for a deleted carrier leaves it deleted. The save still reports success and ends the
        // edit.
        QTest::newRow("deleted, no: dropped") << true << int(platform::vbNo) << true << "" << "Alpha Two|12.5";
        QTest::newRow("deleted, cancel") << true << int(platform::vbCancel) << false << "" << "Alpha Two|12.5";
    }
    void changedByAnotherProgram()
    {
        QFETCH(bool, deleted);
        QFETCH(int, answer);
        QFETCH(bool, saved);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        openOn(threeTypes);
        load("A-1");
        w().Titel->setText("Alpha Two");
        {
            // Another program on the same catalogue file.
            dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(CatalogusPath);
            dao::Recordset cd = other.openTable("CdInfo");
            cd.setIndex("SerieNR");
            cd.seek(u"=", {"A-1"});
            if (deleted) {
                cd.deleteRecord();
            } else {
                cd.edit();
                cd.setValue("Titel", "Alpha Prime");
                cd.setValue("Prijs", 20.0);
                cd.update();
            }
            cd.close();
            other.close();
        }
        answers_.answer(answer);
        QCOMPARE(editing::SaveCdInfo(w()), saved);
        QCOMPARE(answers_.messages().size(), 1);
        QCOMPARE(answers_.messages().first().style, unsigned(platform::vbYesNoCancel | platform::vbExclamation));
        // The message text depends on whether the row was changed or deleted.
        QVERIFY(answers_.messages().first().text.contains(GetTaalTekst({deleted ? 2126 : 2125})));
        const QVariant titel = recfix::value("SELECT \"Titel\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'A-1'");
        const QVariant prijs = recfix::value("SELECT \"Prijs\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'A-1'");
        // QString::number prints 20.0 as "20". A missing row gives an empty string.
        QCOMPARE(titel.isValid() ? titel.toString() + "|" + QString::number(prijs.toDouble()) : QString(), stored);
        QCOMPARE(w().Titel->text() + "|" + w().Prijs->text(), shown);
        // The edit stays pending after Cancel, and after No on a changed row, where the editor
        // stays open on the reloaded carrier.
        QCOMPARE(CdInfoPending, answer == platform::vbCancel || (!deleted && answer == platform::vbNo));
        if (answer == platform::vbNo && !deleted) {
            // Seen once, the change is no news to the next save.
            answers_.clear();
            QVERIFY(editing::SaveCdInfo(w()));
            QCOMPARE(answers_.messages().size(), 0);
        }
    }

    // Stored again after another program deleted it, a carrier keeps what
    // the user left alone as it was loaded, also what its boxes cannot show
    // (a price of 1.005, a purchase date beyond the picker's years).
    void deletedStoredAgainKeepsWhatTheUserLeft()
    {
        openOn([](mwfix::Catalogue &c) {
            threeTypes(c);
            // A price and a date the editor's boxes cannot show as stored.
            c.carrier(recfix::carrier("D-1", "Delta", 1, 2, 1.005, 2958000.0));
        });
        load("D-1");
        // The D-1 row as loaded, taken before any change, for comparison after it is stored again.
        const QString loaded = carrierRows().filter(QRegularExpression("^D-1\\|")).value(0);
        QVERIFY(!loaded.isEmpty());
        w().Titel->setText("Delta Two");
        {
            dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(CatalogusPath);
            other.execute(QStringLiteral("DELETE FROM \"CdInfo\" WHERE \"SerieNR\" = 'D-1'"));
            other.close();
        }
        answers_.answer(platform::vbYes);
        QVERIFY(editing::SaveCdInfo(w()));
        QCOMPARE(answers_.messages().size(), 1);
        QString expected = loaded;
        // Only the title may differ once the carrier is stored again.
        expected.replace("|Delta|", "|Delta Two|");
        QCOMPARE(carrierRows().filter(QRegularExpression("^D-1\\|")).value(0), expected);
    }

    // What another program stored meanwhile in a field the user left alone
    // stays: only the user's changes are written, and the user is asked only
    // where both changed the same field to different values.
    void othersChangesKept_data()
    {
        // theirs maps columns to the other program's new values. asked says whether the save must
        // ask. stored lists the columns afterwards. A-1 was loaded with price 12.5, no series,
        // type 1 and place 1.
        QTest::addColumn<QVariantMap>("theirs"); // the other program's change
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("stored"); // title|price|series|type|place afterwards
        QTest::newRow("price and series, title mine")
            << QVariantMap{{"Prijs", 9.999}, {"Reeks", true}} << false << "Alpha Two|9.999|1|1|1";
        QTest::newRow("type and place, title mine")
            << QVariantMap{{"TypeNR", 2}, {"PlaatsNR", 2}} << false << "Alpha Two|12.5|0|2|2";
        // The same value in both is no conflict, so nothing is asked and the other program's price
        // stays.
        QTest::newRow("title to the same as mine")
            << QVariantMap{{"Titel", "Alpha Two"}, {"Prijs", 0.57}} << false << "Alpha Two|0.57|0|1|1";
        // Only a title changed to different values by both is asked about. Yes writes the user's
        // title and keeps the other program's price.
        QTest::newRow("title to another, yes")
            << QVariantMap{{"Titel", "Alpha Prime"}, {"Prijs", 1.005}} << true << "Alpha Two|1.005|0|1|1";
    }
    void othersChangesKept()
    {
        QFETCH(QVariantMap, theirs);
        QFETCH(bool, asked);
        QFETCH(QString, stored);
        openOn(threeTypes);
        load("A-1");
        w().Titel->setText("Alpha Two");
        {
            dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(CatalogusPath);
            dao::Recordset cd = other.openTable("CdInfo");
            cd.setIndex("SerieNR");
            cd.seek(u"=", {"A-1"});
            cd.edit();
            for (auto it = theirs.cbegin(); it != theirs.cend(); ++it)
                cd.setValue(it.key(), it.value());
            cd.update();
            cd.close();
            other.close();
        }
        answers_.answer(platform::vbYes);
        QVERIFY(editing::SaveCdInfo(w()));
        QCOMPARE(answers_.messages().size(), asked ? 1 : 0);
        QStringList row;
        for (const char *column : {"Titel", "Prijs", "Reeks", "TypeNR", "PlaatsNR"}) {
            const QVariant v = recfix::value(
                QStringLiteral("SELECT \"%1\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'A-1'").arg(column));
            // The series flag is compared as 0 or 1.
            row << (QByteArray(column) == "Reeks" ? QString::number(int(v.toBool())) : v.toString());
        }
        QCOMPARE(row.join('|'), stored);
        QVERIFY(!CdInfoPending);
    }

    // A choice list's entries may read alike (names stored with outer
    // blanks show without): choosing another entry is a change of the field
    // and stores that entry's record.
    void choiceOfEntriesShownAlike()
    {
        openOn([](mwfix::Catalogue &c) {
            // Places 3 and 9 read alike. Z-1 is stored with place 9.
            c.type(0, "CD").place(0, "?").place(3, "Zolder").place(9, " Zolder ");
            c.carrier(recfix::carrier("Z-1", "Boven", 0, 9, 2.5, QVariant()));
        });
        load("Z-1");
        QCOMPARE(w().Plaats->currentText(), QString("Zolder"));
        int other = -1;
        // The loop keeps the last index whose text matches.
        for (int i = 0; i < w().Plaats->count(); ++i)
            if (w().Plaats->itemText(i) == QLatin1String("Zolder"))
                other = i;
        QVERIFY(other >= 0);
        // As the drop-down list chooses: the entry, reported as activated.
        w().Plaats->setCurrentIndex(other);
        // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a choice
        // in the drop-down list would emit it.
        emit w().Plaats->activated(other);
        QVERIFY(CdInfoPending);
        QVERIFY(editing::SaveCdInfo(w()));
        // Choosing the other entry stores its record, place 3.
        QCOMPARE(recfix::value("SELECT \"PlaatsNR\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'Z-1'").toInt(), 3);
        // And back to the entry with the blanks, which reads alike as well.
        load("Z-1");
        int blanks = -1;
        for (int i = 0; i < w().Plaats->count(); ++i)
            if (w().Plaats->itemText(i) == QLatin1String(" Zolder "))
                blanks = i;
        QVERIFY(blanks >= 0);
        w().Plaats->setCurrentIndex(blanks);
        emit w().Plaats->activated(blanks);
        QVERIFY(editing::SaveCdInfo(w()));
        // Going back to the entry with the blanks stores place 9 again.
        QCOMPARE(recfix::value("SELECT \"PlaatsNR\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'Z-1'").toInt(), 9);
    }

    // Saving a carrier loaded without a price or date, its boxes left empty,
    // keeps it without; an emptied price box stores 0.
    void noValueIsKept_data()
    {
        // prijs is what the price box holds at the save. stored is the Prijs column afterwards,
        // null when none.
        QTest::addColumn<QString>("prijs");
        QTest::addColumn<QVariant>("stored");
        // An untouched empty box keeps a NULL price NULL.
        QTest::newRow("left empty") << "" << QVariant();
        QTest::newRow("typed") << "4.5" << QVariant(4.5);
    }
    void noValueIsKept()
    {
        QFETCH(QString, prijs);
        QFETCH(QVariant, stored);
        openOn([](mwfix::Catalogue &c) {
            c.type(0, "CD").place(0, "?");
            c.carrier(recfix::carrier("P-1", "Prijsloos", 0, 0, QVariant(), QVariant()));
            c.carrier(recfix::carrier("P-2", "Met Prijs", 0, 0, 3.0, QVariant()));
        });
        load("P-1");
        w().Titel->setText("Nog Steeds Prijsloos");
        w().Prijs->setText(prijs);
        QVERIFY(editing::SaveCdInfo(w()));
        const QVariant now = recfix::value("SELECT \"Prijs\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'P-1'");
        QCOMPARE(now.isNull(), stored.isNull());
        if (!stored.isNull())
            QCOMPARE(now.toDouble(), stored.toDouble());
        // The untouched empty date stays NULL as well.
        QVERIFY(recfix::value("SELECT \"KoopDatum\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'P-1'").isNull());

        // A price emptied by the user is 0.
        load("P-2");
        // Unlike the case above, a price the user empties is stored as 0.
        w().Prijs->clear();
        QVERIFY(editing::SaveCdInfo(w()));
        QCOMPARE(recfix::value("SELECT \"Prijs\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'P-2'").toDouble(), 0.0);
    }

    // A carrier opened and saved keeps what the user did not change as it
    // was stored: a date beyond the picker's range, a price of more decimals
    // than the box shows. What the user changes meets the editor's rules.
    void valuesTheEditorCannotShowAreKept_data()
    {
        // The loaded price and date, the price typed or an empty string for none, and the price
        // expected afterwards.
        QTest::addColumn<QVariant>("prijs");
        QTest::addColumn<QVariant>("koop");
        QTest::addColumn<QString>("typedPrijs"); // empty: the box left alone
        QTest::addColumn<QVariant>("storedPrijs");
        QTest::newRow("future date, four decimals") << QVariant(12.3456) << mwfix::datum(2030, 1, 1) << ""
                                                    << QVariant(12.3456);
        QTest::newRow("1899, 0.57") << QVariant(0.57) << QVariant(0.0) << "" << QVariant(0.57);
        QTest::newRow("1.005") << QVariant(1.005) << mwfix::datum(1899, 12, 31) << "" << QVariant(1.005);
        // A typed price meets the editor's rules and is stored as typed, 1.005.
        QTest::newRow("price typed") << QVariant(12.3456) << mwfix::datum(2030, 1, 1) << "1.005" << QVariant(1.005);
    }
    void valuesTheEditorCannotShowAreKept()
    {
        QFETCH(QVariant, prijs);
        QFETCH(QVariant, koop);
        QFETCH(QString, typedPrijs);
        QFETCH(QVariant, storedPrijs);
        openOn([&](mwfix::Catalogue &c) {
            c.type(0, "CD").place(0, "?");
            Carrier carrier = recfix::carrier("V-1", "Voorbij", 0, 0, prijs, koop);
            // Two performers: the save asks which one.
            carrier.songs << Song{1, 1, "Een", "Anna", QVariant()} << Song{1, 2, "Twee", "Bert", QVariant()};
            c.carrier(carrier);
        });
        // Limited to today before loading, so the picker cannot show the 2030 date.
        w().DTPKoopDatum->setMaximumDate(QDate::currentDate());
        // Reads title, price, purchase date and Multi of V-1.
        const auto stored = [] {
            dao::Recordset r = OpenCatalogusDB().openRecordset(
                "SELECT \"Titel\", \"Prijs\", \"KoopDatum\", \"Multi\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'V-1'");
            return QVariantList{r.value(0), r.value(1), r.value(2), r.value(3)};
        };
        const QVariantList before = stored();
        load("V-1");
        QVERIFY(CdInfoPending);
        if (!typedPrijs.isEmpty())
            w().Prijs->setText(typedPrijs);
        // Nothing is written while the question waits.
        QList<QVariantList> whileAsked;
        // Records the row at the moment of the question and then declines, so the save goes on
        // with Multi set.
        setKiesUitvoerderAnswerer([&](const QStringList &, const QString &) -> std::optional<QString> {
            whileAsked << stored();
            return std::nullopt;
        });
        QVERIFY(editing::SaveCdInfo(w()));
        // Exactly one snapshot, taken during the question and equal to the row before: nothing is
        // written while the question waits.
        QCOMPARE(whileAsked, QList<QVariantList>{before});
        const QVariantList after = stored();
        QCOMPARE(after.at(0), before.at(0));
        QCOMPARE(after.at(1).toDouble(), storedPrijs.toDouble());
        // Compared by type and by value, so the stored date keeps its type as well as its value.
        QCOMPARE(after.at(2).typeId(), before.at(2).typeId());
        QCOMPARE(after.at(2), before.at(2));
        QVERIFY(after.at(3).toBool()); // no performer chosen: several
    }

    // A change saved and then taken back by the user, the editor still open
    // on the carrier: the second save stores what the field shows again, not
    // the value the first save stored.
    void changeTakenBackAfterASave_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("title") << "Titel";
        QTest::newRow("price 1.005 shown as 1.01") << "Prijs";
        QTest::newRow("purchase date") << "KoopDatum";
        QTest::newRow("series flag") << "Reeks";
        QTest::newRow("type") << "TypeNR";
        QTest::newRow("place") << "PlaatsNR";
    }
    void changeTakenBackAfterASave()
    {
        QFETCH(QString, field);
        openOn([](mwfix::Catalogue &c) {
            c.type(0, "CD").type(1, "LP").place(0, "?").place(1, "Kast");
            c.carrier(recfix::carrier("T-1", "Terug", 0, 0, 1.005, mwfix::datum(2001, 2, 3)));
        });
        load("T-1");
        // The text the field shows after loading. The date and the series flag are kept apart in
        // shownDate and shownReeks.
        const QString shown = field == "Titel"    ? w().Titel->text()
                              : field == "Prijs"  ? w().Prijs->text()
                              : field == "TypeNR" ? w().Soort[0]->currentText()
                                                  : w().Plaats->currentText();
        const QDate shownDate = w().DTPKoopDatum->date();
        const bool shownReeks = w().Reeks->isChecked();
        // set(true) changes the field and set(false) puts back what it showed after loading.
        const auto set = [&](bool changed) {
            if (field == "Titel")
                w().Titel->setText(changed ? "Anders" : shown);
            else if (field == "Prijs")
                w().Prijs->setText(changed ? "0.57" : shown);
            else if (field == "KoopDatum")
                w().DTPKoopDatum->setDate(changed ? QDate(2002, 3, 4) : shownDate);
            else if (field == "Reeks")
                w().Reeks->setChecked(changed ? !shownReeks : shownReeks);
            else if (field == "TypeNR")
                w().Soort[0]->setCurrentText(changed ? "LP" : shown);
            else
                w().Plaats->setCurrentText(changed ? "Kast" : shown);
        };
        const auto stored = [&] {
            return recfix::value(QStringLiteral("SELECT \"%1\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'T-1'").arg(field));
        };
        // The stored column is read before, between and after the two saves.
        const QVariant before = stored();
        set(true);
        QVERIFY(editing::SaveCdInfo(w()));
        const QVariant changed = stored();
        QVERIFY2(changed != before, qPrintable(changed.toString()));
        set(false);
        QVERIFY(editing::SaveCdInfo(w()));
        const QVariant back = stored();
        // The box showed 1.005 as "1.01", so putting back the shown text stores 1.01, not 1.005.
        if (field == "Prijs")
            QCOMPARE(back.toDouble(), 1.01); // what the box shows, typed back
        else if (field == "KoopDatum")
            QCOMPARE(dao::dateOf(back.toDouble()), shownDate);
        else
            QCOMPARE(back, before);
        QCOMPARE(answers_.texts(), QStringList{});
    }

    // A new carrier whose kept fields still show what the carrier opened
    // last showed is stored as the user sees it, not with that carrier's
    // stored values (a price of more decimals, a date beyond the picker).
    void newCarrierStoresWhatItShows()
    {
        openOn([](mwfix::Catalogue &c) {
            c.type(0, "CD").place(0, "?");
            c.carrier(recfix::carrier("V-1", "Voorbij", 0, 0, 12.3456, mwfix::datum(2030, 1, 1)));
        });
        // With this limit the picker shows 2024-05-06 for the stored 2030 date.
        w().DTPKoopDatum->setMaximumDate(QDate(2024, 5, 6));
        load("V-1");
        // 12.3456 is shown rounded to two decimals.
        QCOMPARE(w().Prijs->text(), QString("12.35"));
        const QDate shownDate = w().DTPKoopDatum->date();
        QCOMPARE(shownDate, QDate(2024, 5, 6));
        // Saved without changes, so V-1 keeps its stored values.
        QVERIFY(editing::SaveCdInfo(w()));
        w().ResetEditors();
        // Starting add mode keeps the price and date boxes as they were shown.
        Toevoegen_Click(w());
        QVERIFY(w().Toevoegen->isChecked());
        QCOMPARE(w().Prijs->text(), QString("12.35"));
        QCOMPARE(w().DTPKoopDatum->date(), shownDate);
        w().SN->setText("NEW-1");
        w().Titel->setText("Nieuw");
        QVERIFY(editing::SaveCdInfo(w()));
        // The new carrier gets the shown 12.35 and the shown date, not V-1's stored values.
        QCOMPARE(recfix::value("SELECT \"Prijs\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'NEW-1'").toDouble(), 12.35);
        QCOMPARE(dao::dateOf(recfix::value("SELECT \"KoopDatum\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'NEW-1'").toDouble()),
                 shownDate);
        // The carrier opened keeps its own.
        QCOMPARE(recfix::value("SELECT \"Prijs\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'V-1'").toDouble(), 12.3456);
        QCOMPARE(answers_.texts(), QStringList{});
    }

    // A row of the list whose carrier another program deleted after the
    // list was filled: the double-click tells the carrier is gone and opens
    // nothing. A save of whatever the fields hold then writes nothing, into
    // the carrier their serial number names or any other, and is told; the
    // typing stays in the editor.
    void carrierNotFoundIsTold_data()
    {
        // serie is what the serial number box holds at the save. escaped says whether Escape comes
        // before the double-click.
        QTest::addColumn<QString>("serie"); // in the serial number box at the save
        QTest::addColumn<bool>("escaped");  // Esc before the double-click
        QTest::newRow("the gone one") << "A-1" << false;
        QTest::newRow("another, one open before") << "B-1" << false;
        QTest::newRow("another, after Esc") << "B-1" << true;
    }
    void carrierNotFoundIsTold()
    {
        QFETCH(QString, serie);
        QFETCH(bool, escaped);
        openOn(threeTypes);
        // Loading B-1 first leaves an editor open, or closed again after Escape, when the gone
        // carrier is double-clicked.
        load("B-1");
        if (escaped)
            w().EscapeKey();
        // Deleted after the list was filled, so the list still holds A-1's row.
        OpenCatalogusDB().execute("DELETE FROM \"CdInfo\" WHERE \"SerieNR\" = 'A-1'");
        const QStringList before = carrierRows();
        load("A-1");
        // The double-click's messages are kept and then cleared, so the save's message can be
        // checked on its own.
        const QStringList told = answers_.texts();
        answers_.clear();
        // Whether the double-click opened an editor; it must not.
        const bool opened = !w().Titel->isHidden();
        w().SN->setText(serie);
        w().Titel->setText("Alpha Two");
        const bool saved = editing::SaveCdInfo(w());
        QCOMPARE(carrierRows(), before);
        QVERIFY(!saved);
        QVERIFY(!opened);
        QCOMPARE(told.size(), 1);
        // The double-click's message starts with the row's title and serial number and contains
        // the language text for the missing carrier.
        QVERIFY2(told.first().startsWith("Alpha, A-1\n") && told.first().contains(GetTaalTekst({2540})),
                 qPrintable(told.first()));
        // The save writes nothing and is told with one message.
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({379})});
        QVERIFY(CdInfoPending);
        QVERIFY(!w().Titel->isHidden());
    }

    // The wheel over a field the user is not in (the focus in the title box,
    // where a double-click left it) changes nothing: the carrier stays as
    // stored, also when saved; in the field it picks another value.
    void wheelChangesOnlyTheFieldTheUserIsIn_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("focused");
        // Six rows: each of three fields, once with the focus in the title and once in the field
        // itself.
        for (const char *field : {"type", "place", "purchase date"}) {
            QTest::addRow("%s, focus in the title", field) << field << false;
            QTest::addRow("%s, focus in it", field) << field << true;
        }
    }
    void wheelChangesOnlyTheFieldTheUserIsIn()
    {
        QFETCH(QString, field);
        QFETCH(bool, focused);
        openOn(threeTypes);
        showActive();
        const QStringList before = carrierRows();
        load("A-1");
        QWidget *box = field == "type"    ? static_cast<QWidget *>(w().Soort[0])
                       : field == "place" ? static_cast<QWidget *>(w().Plaats)
                                          : static_cast<QWidget *>(w().DTPKoopDatum->dateEdit());
        const auto shown = [&] {
            return QStringList{w().Soort[0]->currentText(), w().Plaats->currentText(),
                               w().DTPKoopDatum->date().toString(Qt::ISODate)};
        };
        const QStringList loaded = shown();
        // A-1 from threeTypes shows type LP, place Shelf A and 2001-02-03.
        QCOMPARE(loaded, (QStringList{"LP", "Shelf A", "2001-02-03"}));
        QWidget *focus = focused ? box : static_cast<QWidget *>(w().Titel);
        focus->setFocus();
        QTRY_VERIFY(focus->hasFocus());

        // One notch up and two down, so a field that takes the wheel ends up changed.
        testsupport::wheelOver(box, 1);
        testsupport::wheelOver(box, -2);
        // Without the focus the wheel changes nothing: no update button appears and the save
        // leaves the table as it was.
        if (!focused) {
            QCOMPARE(shown(), loaded);
            QVERIFY(w().Upgrade[1]->isHidden());
            QVERIFY(editing::SaveCdInfo(w()));
            QCOMPARE(carrierRows(), before);
        } else {
            QVERIFY(shown() != loaded);
        }
        QCOMPARE(answers_.texts(), QStringList{});
    }

    // The carrier's type box steps with Shift alone held, keeping its choice.
    void typeBoxStepsWithShift_data()
    {
        // Only Shift alone steps from the type box. No modifier, or Shift with Ctrl, leaves CD-001
        // current.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("after");
        QTest::newRow("Shift") << int(Qt::ShiftModifier) << "CD-002";
        QTest::newRow("none") << int(Qt::NoModifier) << "CD-001";
        QTest::newRow("Shift+Ctrl") << int(Qt::ShiftModifier | Qt::ControlModifier) << "CD-001";
    }
    void typeBoxStepsWithShift()
    {
        QFETCH(int, modifiers);
        QFETCH(QString, after);
        openOn(sample);
        w().show();
        load("CD-001");
        QTest::keyClick(w().Soort[0], Qt::Key_PageUp, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(CurSerieNR, after);
        // After the step CD-001's stored type is still 0: the key changed neither the type box's
        // choice nor the carrier.
        if (after != "CD-001")
            QCOMPARE(recfix::value("SELECT \"TypeNR\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'CD-001'").toInt(), 0);
    }

    // Keys other than the page keys do nothing; Shift+PageUp in the type
    // editor's name box steps nothing and keeps the pending type.
    void otherKeysDoNotStep()
    {
        openOn(sample);
        w().show();
        load("CD-001");
        const QString before = CurSerieNR;
        // 40 is not one of the page-key codes the stepping takes, so nothing moves and the edit
        // stays pending.
        editing::BrowseCdInfoByPageKey(w(), 40);
        QCOMPARE(CurSerieNR, before);
        QVERIFY(CdInfoPending);

        // Escape leaves the carrier, then the types page is opened with a new, pending type name.
        w().EscapeKey();
        w().Tab->setCurrentPage(2);
        w().BeginEditSoort(true);
        w().Soort[1]->setCurrentText("Nieuw");
        // Shift+PageUp in the type name box must neither step carriers nor save or drop the
        // pending type.
        QTest::keyClick(w().Soort[1]->lineEdit(), Qt::Key_PageUp, Qt::ShiftModifier);
        QVERIFY(SoortPending);
        QCOMPARE(CurSerieNR, before);
        QCOMPARE(w().Tab->currentPage(), 2);
        QVERIFY(!w().Soort[1]->isHidden());
    }
};

// The moc include that follows supplies the Q_OBJECT code for this class, since it is defined in a
// .cpp file.
PLATORIX_TEST_MAIN(TestCarrierEditor)
#include "tst_carrier_editor.moc"
