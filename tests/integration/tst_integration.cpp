// The whole program as a user meets it: the window started as the program
// starts it, every subsystem installed, driven by keys and clicks on the real
// widgets, in a data folder whose name is not ASCII.

#include "app/install_subsystems.h"
#include "cd_lookup/cddb_add.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_state.h"
#include "catalogue/field_sizes.h"
#include "editing/kies_uitvoerder_window.h"
#include "editing/performer_choice.h"
#include "exchange/export_selection.h"
#include "main_window/edit_modes.h"
#include "exchange/frm_import.h"
#include "exchange/imports.h"
#include "main_window/date_picker.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"
#include "quarn_x_dll/quarn_x_dll.h"
#include "search/search_window.h"
#include "tests/editing/support_record_fixture.h"
#include "tests/main_window/start_up_support.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>

#include <functional>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace startfix;

namespace {

QString t(std::initializer_list<int> n) { return GetTaalTekst(n); }

// Keeps pictures of the window when PLATORIX_KEEP_GRABS names a folder.
void grab(QWidget &w, const QString &name)
{
    const QString folder = qEnvironmentVariable("PLATORIX_KEEP_GRABS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    w.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Keys go where the focus is; with no window active (offscreen), to the
// focus widget of the main window.
QWidget *focused()
{
    if (QWidget *focus = QApplication::focusWidget())
        return focus;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (qobject_cast<FRMKlanto *>(top) && top->focusWidget())
            return top->focusWidget();
    return nullptr;
}

void type(const char *text)
{
    QWidget *focus = focused();
    QVERIFY(focus);
    QTest::keyClicks(focus, QString::fromUtf8(text));
}

void press(Qt::Key key, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QWidget *focus = focused();
    QVERIFY(focus);
    QTest::keyClick(focus, key, m);
}

QStringList songsOf(const QString &serie)
{
    QStringList out;
    dao::Recordset r = OpenCatalogusDB().openRecordset(
        QStringLiteral("SELECT \"Zijde\", \"NR\", \"Lied\", \"Uitvoerder\" FROM \"Klanto\" WHERE \"SerieNR\" = ?"
                       " ORDER BY \"Zijde\", \"NR\""),
        {serie});
    for (; !r.eof(); r.moveNext())
        out << QStringLiteral("%1-%2 %3 / %4")
                   .arg(r.value(0).toInt())
                   .arg(r.value(1).toInt())
                   .arg(r.value(2).toString(), r.value(3).toString());
    return out;
}

QString decimal(const QString &text) { return QString(text).replace(QLatin1Char('.'), QLocale().decimalPoint()); }

} // namespace

class TestIntegration : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    QString data_;
    QString catalogue_;
    std::unique_ptr<Program> program_;
    QStringList offered_; // what the performer chooser showed
    QStringList importLog_; // what the last import logged

    FRMKlanto &w() { return program_->window(); }

    // The program started on a catalogue as main() starts it.
    void start(const QString &path)
    {
        program_ = std::make_unique<Program>(QStringLiteral("\"%1\"").arg(path), fakeProgramFolder(), data_);
        InstallSubsystems(w());
        QVERIFY(!program_->run().has_value());
        w().show();
        w().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        QCOMPARE(QFileInfo(CatalogusFile).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
    }

    void toPage(int p)
    {
        w().Tab->setCurrentPage(p);
        QCOMPARE(w().Tab->tag(), QString::number(p));
    }

    // The keyboard's way into the carrier editor in add mode: the command, then
    // the serial box has the focus.
    void addCarrier(const char *serie, const char *titel, const QString &prijs, const QDate &koop)
    {
        if (!w().Toevoegen->isChecked())
            w().Toevoegen->trigger();
        QVERIFY(w().Toevoegen->isChecked());
        // What the last save left in the boxes is typed over.
        w().SN->setFocus();
        w().SN->selectAll();
        type(serie);
        // Tab from the serial number reaches the type choice first (see the notes).
        press(Qt::Key_Tab);
        w().Titel->setFocus();
        w().Titel->selectAll();
        type(titel);
        w().Prijs->setFocus();
        w().Prijs->selectAll();
        QTest::keyClicks(w().Prijs, prijs);
        w().DTPKoopDatum->setDate(koop);
        QTest::mouseClick(w().Upgrade[1], Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        initProcess();
        recfix::initTestCase();
    }

    void init()
    {
        freshState();
        answers_.clear();
        data_ = testsupport::environment().newFolder(QStringLiteral("Gegevens é ü 音楽"));
        catalogue_ = data_ + QStringLiteral("/Verzameling ë.klt");
        CreateCatalogus(catalogue_);
        setKiesUitvoerderAnswerer(nullptr);
        // The settings store was emptied: the component library registers afresh.
        quarnx::ensureRegistered(qEnvironmentVariable("PLATORIX_BIN_DIR"));
    }

    void cleanup()
    {
        const QString missed = mwfix::takeMissedTexts();
        setKiesUitvoerderAnswerer(nullptr);
        if (program_) {
            LiedPending = CdInfoPending = SoortPending = PlaatsPending = false;
            program_.reset();
        }
        freshState();
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
    }

    // From an empty catalogue: two carriers, three songs on two sides, stepping,
    // a change, a refused save that holds a page change, Esc.
    void keyboardOnlyFromEmpty()
    {
        start(catalogue_);
        grab(w(), QStringLiteral("01-empty"));
        toPage(1);
        addCarrier("ab-1", "first album", decimal(QStringLiteral("0.57")), QDate(2020, 2, 29));
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        // A third decimal is a key the price box refuses, and says so.
        answers_.answer(platform::vbOK);
        addCarrier("ab-2", "second album", decimal(QStringLiteral("1.005")), QDate(2021, 1, 2));
        QCOMPARE(answers_.texts(), QStringList{t({129})});
        answers_.clear();
        grab(w(), QStringLiteral("02-carriers"));

        QCOMPARE(recfix::value(QStringLiteral("SELECT \"Titel\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'AB-1'")).toString(),
                 QStringLiteral("First Album"));
        QCOMPARE(recfix::value(QStringLiteral("SELECT \"Prijs\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'AB-1'")).toDouble(),
                 0.57);
        QCOMPARE(recfix::value(QStringLiteral("SELECT \"Prijs\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'AB-2'")).toDouble(),
                 1.0);
        const int row1 = recfix::rowOf(w().Titels, QStringLiteral("AB-1"), 1);
        const int row2 = recfix::rowOf(w().Titels, QStringLiteral("AB-2"), 1);
        QVERIFY(row1 >= 0 && row2 >= 0);
        QVERIFY2(recfix::cells(w().Titels, row1).value(5).trimmed() == decimal(QStringLiteral("0.57")),
                 qPrintable(recfix::cells(w().Titels, row1).join('|')));
        QVERIFY2(recfix::cells(w().Titels, row2).value(5).trimmed() == decimal(QStringLiteral("1.00")),
                 qPrintable(recfix::cells(w().Titels, row2).join('|')));

        // Songs for the first album.
        press(Qt::Key_Escape);
        recfix::selectRow(w().Titels, recfix::rowOf(w().Titels, QStringLiteral("AB-1"), 1));
        emit w().Titels->dblClick();
        press(Qt::Key_Escape);
        toPage(0);
        QCOMPARE(CurSerieNR, QStringLiteral("AB-1"));
        w().Toevoegen->trigger();
        QVERIFY(w().Toevoegen->isChecked());
        QCOMPARE(QApplication::focusWidget(), w().T1[0]);
        const char *songs[][4] = {{"one song", "singer a", "1", "1"},
                                  {"two song", "singer b", "1", "2"},
                                  {"three song", "singer a", "2", "1"}};
        for (const auto &s : songs) {
            w().T1[0]->setFocus();
            type(s[0]);
            press(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), w().T1[1]);
            type(s[1]);
            w().T1[2]->setFocus();
            w().T1[2]->selectAll();
            type(s[2]);
            w().T1[3]->setFocus();
            w().T1[3]->selectAll();
            type(s[3]);
            w().T1[0]->setFocus();
            press(Qt::Key_PageUp);
            QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        }
        QCOMPARE(songsOf(QStringLiteral("AB-1")),
                 (QStringList{"1-1 One Song / Singer A", "1-2 Two Song / Singer B", "2-1 Three Song / Singer A"}));
        grab(w(), QStringLiteral("03-songs-added"));
        press(Qt::Key_Escape);
        QVERIFY(!w().Toevoegen->isChecked());
        QCOMPARE(w().Plaat->rowCount(), 3);

        // Open the first song and step through with the page keys.
        recfix::selectRow(w().Plaat, 0);
        emit w().Plaat->dblClick();
        QCOMPARE(w().T1[0]->text(), QStringLiteral("One Song"));
        w().T1[0]->setFocus();
        press(Qt::Key_PageUp);
        QCOMPARE(w().T1[0]->text(), QStringLiteral("Two Song"));
        // A change, saved by the next step.
        w().T1[0]->selectAll();
        type("two changed");
        press(Qt::Key_PageUp);
        QCOMPARE(w().T1[0]->text(), QStringLiteral("Three Song"));
        QVERIFY(songsOf(QStringLiteral("AB-1")).contains(QStringLiteral("1-2 Two Changed / Singer B")));
        press(Qt::Key_PageDown);
        grab(w(), QStringLiteral("04-stepping"));

        // A required field emptied: the save is refused, and a page change after it stops.
        recfix::selectRow(w().Plaat, 0);
        emit w().Plaat->dblClick();
        w().T1[0]->setFocus();
        w().T1[0]->selectAll();
        press(Qt::Key_Backspace);
        type("x");
        press(Qt::Key_Backspace);
        QVERIFY(LiedPending);
        answers_.answer(platform::vbOK);
        press(Qt::Key_PageUp);
        QCOMPARE(answers_.texts(), QStringList{t({144, 145})});
        answers_.clear();
        QVERIFY(LiedPending);
        press(Qt::Key_F7);
        QCOMPARE(w().Tab->tag(), QStringLiteral("0"));
        QVERIFY(!w().T1[0]->isHidden());
        QCOMPARE(w().T1[1]->text(), QStringLiteral("Singer A"));
        grab(w(), QStringLiteral("05-refused"));
        press(Qt::Key_Escape);
        // Esc takes the stored song back into the boxes.
        QCOMPARE(w().T1[0]->text(), QStringLiteral("One Song"));
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        QCOMPARE(songsOf(QStringLiteral("AB-1")).size(), 3);
    }
private:
    // The sample catalogue and two carriers whose songs alternate between
    // two performers, in the data folder; the program started on it.
    void startOnSample()
    {
        const QString folder = data_ + QStringLiteral("/Voorbeeld ø");
        {
            mwfix::Catalogue c(QStringLiteral("Voorbeeld"), folder);
            mwfix::buildSample(c);
            for (const char *serie : {"ALT-1", "ALT-2"}) {
                mwfix::Carrier alt{QString::fromLatin1(serie), QStringLiteral("Wisselend ") + QString::fromLatin1(serie),
                                   0, 1, {}, {}, false, false, {}};
                for (int n = 1; n <= 4; ++n)
                    alt.songs.append({1, n, QStringLiteral("Nummer %1").arg(n),
                                      n % 2 ? QStringLiteral("Xander") : QStringLiteral("Yvonne"), mwfix::tijd(0, 3, n)});
                c.carrier(alt);
            }
            catalogue_ = c.path();
        }
        start(catalogue_);
    }

    void loadCarrier(const QString &serie)
    {
        toPage(1);
        const int row = recfix::rowOf(w().Titels, serie, 1);
        QVERIFY(row >= 0);
        recfix::selectRow(w().Titels, row);
        emit w().Titels->dblClick();
        QCOMPARE(w().SN->text(), serie);
    }

    void showSongsOf(const QString &serie)
    {
        loadCarrier(serie);
        press(Qt::Key_Escape);
        toPage(0);
        QCOMPARE(CurSerieNR, serie);
    }

    // The real chooser window, answered with keys once it shows.
    void answerChooser(const QString &keys)
    {
        setKiesUitvoerderAnswerer(nullptr);
        offered_.clear();
        QStringList *offered = &offered_;
        QTimer::singleShot(0, this, [this, keys, offered] {
            auto *win = qobject_cast<KiesUitvoerderWindow *>(QApplication::activeModalWidget());
            if (!win) {
                offered->append(QStringLiteral("<no chooser>"));
                return;
            }
            grab(*win, QStringLiteral("chooser"));
            for (int i = 0; i < win->Uitvoerder->count(); ++i)
                offered->append(win->Uitvoerder->item(i)->text());
            if (keys == QLatin1String("esc")) {
                QTest::keyClick(win->Uitvoerder, Qt::Key_Escape);
            } else {
                win->Uitvoerder->setFocus();
                QTest::keyClick(win->Uitvoerder, Qt::Key_Home);
                QTest::keyClick(win->Uitvoerder, Qt::Key_Down);
                QTest::keyClick(win->Uitvoerder, Qt::Key_Return);
            }
        });
    }

private slots:
    void performerChooserOnCarrierSave()
    {
        startOnSample();
        // A changed title saved: the songs' performers alternate, so one is asked for.
        loadCarrier(QStringLiteral("ALT-1"));
        w().Titel->setFocus();
        w().Titel->end(false);
        QTest::keyClicks(w().Titel, QStringLiteral(" twee"));
        answerChooser(QStringLiteral("second"));
        QTest::mouseClick(w().Upgrade[1], Qt::LeftButton);
        QCOMPARE(offered_, (QStringList{"Xander", "Yvonne", "Xander", "Yvonne"}));
        QCOMPARE(songsOf(QStringLiteral("ALT-1")),
                 (QStringList{"1-1 Nummer 1 / Yvonne", "1-2 Nummer 2 / Yvonne", "1-3 Nummer 3 / Yvonne",
                              "1-4 Nummer 4 / Yvonne"}));
        QCOMPARE(recfix::value(QStringLiteral("SELECT \"Titel\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'ALT-1'")).toString(),
                 QStringLiteral("Wisselend ALT-1 Twee"));

        // None taken: the carrier is marked as having several.
        press(Qt::Key_Escape);
        loadCarrier(QStringLiteral("ALT-2"));
        w().Titel->setFocus();
        w().Titel->end(false);
        QTest::keyClicks(w().Titel, QStringLiteral(" drie"));
        answerChooser(QStringLiteral("esc"));
        QTest::mouseClick(w().Upgrade[1], Qt::LeftButton);
        QCOMPARE(offered_.size(), 4);
        QCOMPARE(recfix::value(QStringLiteral("SELECT \"Multi\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'ALT-2'")).toBool(),
                 true);
        QCOMPARE(songsOf(QStringLiteral("ALT-2")).at(1), QStringLiteral("1-2 Nummer 2 / Yvonne"));
        const int row = recfix::rowOf(w().Titels, QStringLiteral("ALT-2"), 1);
        QCOMPARE(recfix::cells(w().Titels, row).at(4), QStringLiteral("X"));
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        grab(w(), QStringLiteral("06-after-chooser"));
    }

    void deletion()
    {
        startOnSample();
        showSongsOf(QStringLiteral("CD-001"));
        QCOMPARE(w().Plaat->rowCount(), 4);
        w().Plaat->clearSelection();
        w().Plaat->setRowSelected(0, true);
        w().Plaat->setRowSelected(1, true);
        {
            recfix::QuestionAnswers dialog({0, 1});
            w().Plaat->setFocus();
            w().Wissen->trigger();
            QVERIFY2(dialog.asked().size() == 2, qPrintable(answers_.texts().join(" | ") + " rows "
                                                              + QString::number(w().Plaat->selectedRows().size())));
        }
        QCOMPARE(songsOf(QStringLiteral("CD-001")).size(), 3);
        QVERIFY(!songsOf(QStringLiteral("CD-001")).contains(QStringLiteral("1-1 Come Together / The Beatles")));
        QCOMPARE(w().Plaat->rowCount(), 3);

        // A carrier that still has songs stays.
        toPage(1);
        recfix::selectRow(w().Titels, recfix::rowOf(w().Titels, QStringLiteral("CD-002"), 1));
        answers_.answer(platform::vbOK);
        answers_.answer(platform::vbOK);
        answers_.answer(platform::vbOK);
        w().Wissen->trigger();
        QCOMPARE(answers_.messages().size(), 3);
        answers_.clear();
        QCOMPARE(recfix::count(QStringLiteral("SELECT count(*) FROM \"CdInfo\" WHERE \"SerieNR\" = 'CD-002'")), 1);
        QVERIFY(recfix::rowOf(w().Titels, QStringLiteral("CD-002"), 1) >= 0);
        // An empty one goes.
        recfix::selectRow(w().Titels, recfix::rowOf(w().Titels, QStringLiteral("MC-7"), 1));
        answers_.answer(platform::vbOK);
        answers_.answer(platform::vbOK);
        w().Wissen->trigger();
        QCOMPARE(answers_.messages().size(), 2);
        answers_.clear();
        QCOMPARE(recfix::count(QStringLiteral("SELECT count(*) FROM \"CdInfo\" WHERE \"SerieNR\" = 'MC-7'")), 0);
        QCOMPARE(recfix::rowOf(w().Titels, QStringLiteral("MC-7"), 1), -1);
    }

    // A new carrier its save refuses leaves the carrier that was current: its
    // songs stay listed and a song added to it is stored.
    void refusedNewCarrierKeepsTheCurrentOne()
    {
        startOnSample();
        loadCarrier(QStringLiteral("CD-002"));
        press(Qt::Key_Escape);
        w().Toevoegen->trigger();
        QVERIFY(w().Toevoegen->isChecked());
        QCOMPARE(QApplication::focusWidget(), w().SN);
        answers_.answer(platform::vbOK);
        press(Qt::Key_PageDown);
        QCOMPARE(answers_.texts(), QStringList{t({58, 59})});
        answers_.clear();
        press(Qt::Key_Escape);
        QCOMPARE(CurSerieNR, QStringLiteral("CD-002"));
        toPage(0);
        QCOMPARE(w().Plaat->rowCount(), 3);
        w().Toevoegen->trigger();
        QCOMPARE(QApplication::focusWidget(), w().T1[0]);
        type("the winner");
        press(Qt::Key_PageUp);
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        QCOMPARE(songsOf(QStringLiteral("CD-002")).size(), 4);
        QVERIFY2(songsOf(QStringLiteral("CD-002")).last().startsWith(QLatin1String("1-4 The Winner /")),
                 qPrintable(songsOf(QStringLiteral("CD-002")).join(QLatin1String(" | "))));
    }

    // Esc takes back the typing in any editor; the next key goes where the
    // user sees the focus: the box Esc was pressed in while it stays open,
    // else the page's list, never a picker.
    void escKeepsTheFocus_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::newRow("song title") << "song" << "T1(0)" << "x" << "T1(0)";
        QTest::newRow("song performer") << "song" << "T1(1)" << "x" << "T1(1)";
        QTest::newRow("song number") << "song" << "T1(3)" << "7" << "T1(3)";
        // A key the box refuses changes nothing that would show the fields again.
        QTest::newRow("song number, a letter") << "song" << "T1(3)" << "x" << "Plaat";
        QTest::newRow("song time") << "song" << "dtpTijd" << "9" << "Plaat";
        QTest::newRow("carrier title") << "carrier" << "Titel" << "x" << "Titels";
        QTest::newRow("carrier price") << "carrier" << "Prijs" << "7" << "Titels";
        QTest::newRow("new carrier's serial number") << "new carrier" << "SN" << "x" << "Titels";
        QTest::newRow("type description") << "type" << "Omschrijving" << "x" << "Soorten";
        QTest::newRow("place name") << "place" << "TXTPlaats" << "x" << "Plaatsen";
    }
    void escKeepsTheFocus()
    {
        QFETCH(QString, editor);
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        startOnSample();
        openEditor(editor);
        const QStringList before = catalogueDump();
        QWidget *field = w().findChild<QWidget *>(box);
        QVERIFY(field && field->isVisible());
        field->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(field->hasFocus() || field->isAncestorOf(QApplication::focusWidget()));
        type(typed.toUtf8().constData());
        press(Qt::Key_Escape);
        QCOMPARE(nameOf(QApplication::focusWidget()), after);
        QVERIFY(!qobject_cast<QAbstractSpinBox *>(QApplication::focusWidget()));
        // What is typed next goes there and nowhere else: Esc takes it back.
        type("9");
        if (w().T1[0]->isVisible())
            QCOMPARE(w().dtpTijd->time(), QTime(0, 4, 20));
        press(Qt::Key_Escape);
        QCOMPARE(catalogueDump(), before);
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
    }

    // Esc in the disc window closes it, and the editor open behind it with
    // it; back in the main window the next key goes to the list, not into a
    // field that was put away.
    void escInTheDiscWindow()
    {
        startOnSample();
        openEditor(QStringLiteral("song"));
        w().T1[0]->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(w().T1[0]->hasFocus());
        const QStringList before = catalogueDump();
        bool seen = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *form = qobject_cast<CDDBAdd *>(top); form && form->isVisible() && !seen) {
                    seen = true;
                    poll.stop();
                    QWidget *focus = form->focusWidget() ? form->focusWidget() : form;
                    QTest::keyClick(focus, Qt::Key_Escape);
                }
        });
        poll.start(20);
        w().CDDB->trigger();
        QVERIFY(seen);
        w().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        QCOMPARE(nameOf(w().focusWidget()), QStringLiteral("Plaat"));
        type("9");
        QCOMPARE(catalogueDump(), before);
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        mwfix::takeMissedTexts();
    }

    // Tab and Shift+Tab go round the visible fields of the open editor and
    // come back to where they started.
    void tabGoesRoundTheEditor_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<bool>("typed"); // the update button shows
        QTest::addColumn<QStringList>("order");
        QTest::newRow("song") << "song" << false << QStringList{"T1(0)", "T1(1)", "T1(2)", "T1(3)", "dtpTijd"};
        QTest::newRow("song typed in") << "song" << true
                                       << QStringList{"T1(0)", "T1(1)", "T1(2)", "T1(3)", "dtpTijd", "Upgrade(0)"};
        QTest::newRow("carrier") << "carrier" << false
                                 << QStringList{"Titel", "Soort(0)", "Reeks", "Multi", "Prijs", "DTPKoopDatum",
                                                "Plaats"};
        // A change opens the serial number box (which takes no keys outside add mode).
        QTest::newRow("carrier typed in") << "carrier" << true
                                          << QStringList{"Titel", "SN", "Soort(0)", "Reeks", "Multi", "Prijs",
                                                         "DTPKoopDatum", "Plaats", "Upgrade(1)"};
        QTest::newRow("new carrier") << "new carrier" << true
                                     << QStringList{"Titel", "SN", "Soort(0)", "Reeks", "Multi", "Prijs",
                                                    "DTPKoopDatum", "Plaats", "Upgrade(1)"};
        QTest::newRow("type typed in") << "type" << true << QStringList{"Soort(1)", "Omschrijving", "Upgrade(2)"};
        QTest::newRow("place") << "place" << false << QStringList{"TXTPlaats", "TXTomschrPlaats"};
    }
    void tabGoesRoundTheEditor()
    {
        QFETCH(QString, editor);
        QFETCH(bool, typed);
        QFETCH(QStringList, order);
        startOnSample();
        openEditor(editor);
        const QStringList before = catalogueDump();
        // A new carrier's serial number and title hold the focus until filled.
        if (editor == QLatin1String("new carrier")) {
            type("nw-1");
            w().Titel->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(w().Titel->hasFocus());
            typed = false;
            type("nieuw");
        }
        QWidget *first = w().findChild<QWidget *>(order.first());
        QVERIFY(first && first->isVisible());
        first->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(first->hasFocus() || first->isAncestorOf(QApplication::focusWidget()));
        if (typed) {
            QLineEdit *text = first->findChild<QLineEdit *>();
            if (auto *line = qobject_cast<QLineEdit *>(first))
                text = line;
            QVERIFY(text);
            text->end(false);
            type(" x");
        }
        const auto walk = [this](Qt::KeyboardModifiers m) {
            QStringList seen{nameOf(QApplication::focusWidget())};
            for (int i = 0; i < 40; ++i) {
                press(Qt::Key_Tab, m);
                const QString name = nameOf(QApplication::focusWidget());
                // The date picker's tick box and its date are one field.
                if (name != seen.last())
                    seen << name;
                if (seen.size() > 1 && name == seen.first())
                    break;
            }
            return seen;
        };
        QStringList round = order;
        round << order.first();
        QCOMPARE(walk(Qt::NoModifier).join(QLatin1String(" > ")), round.join(QLatin1String(" > ")));
        std::reverse(round.begin(), round.end());
        QCOMPARE(walk(Qt::ShiftModifier).join(QLatin1String(" > ")), round.join(QLatin1String(" > ")));
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        press(Qt::Key_Escape);
        QCOMPARE(catalogueDump(), before);
    }

private:
    // The name of the control that has the focus (a part of a control stands
    // for the control).
    QString nameOf(QWidget *focus)
    {
        for (QWidget *p = focus; p && p != &w(); p = p->parentWidget())
            if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
                return p->objectName();
        return QStringLiteral("<none>");
    }

    // One of the four editors opened as a user opens it: a double-click on
    // its list, or the add command.
    void openEditor(const QString &editor)
    {
        if (editor == QLatin1String("song")) {
            showSongsOf(QStringLiteral("CD-001"));
            recfix::selectRow(w().Plaat, 0);
            emit w().Plaat->dblClick();
            QCOMPARE(w().T1[0]->text(), QStringLiteral("Come Together"));
        } else if (editor == QLatin1String("carrier")) {
            loadCarrier(QStringLiteral("CD-001"));
        } else if (editor == QLatin1String("new carrier")) {
            toPage(1);
            w().Toevoegen->trigger();
            QVERIFY(w().Toevoegen->isChecked());
        } else if (editor == QLatin1String("type")) {
            toPage(2);
            recfix::selectRow(w().Soorten, recfix::rowOf(w().Soorten, QStringLiteral("LP")));
            emit w().Soorten->dblClick();
            QCOMPARE(w().Soort[1]->currentText(), QStringLiteral("LP"));
        } else {
            toPage(3);
            recfix::selectRow(w().Plaatsen, recfix::rowOf(w().Plaatsen, QStringLiteral("Kast A")));
            emit w().Plaatsen->dblClick();
            QCOMPARE(w().TXTPlaats->text(), QStringLiteral("Kast A"));
        }
    }

    // Every row of the four tables as text.
    static QStringList catalogueDump()
    {
        QStringList out;
        for (const char *sql : {"SELECT * FROM \"CdInfo\" ORDER BY \"SerieNR\"",
                                "SELECT * FROM \"Klanto\" ORDER BY \"SerieNR\", \"Zijde\", \"NR\"",
                                "SELECT * FROM \"Types\" ORDER BY \"TypeNR\"",
                                "SELECT * FROM \"Plaatsen\" ORDER BY \"PlaatsNR\""}) {
            dao::Recordset r = OpenCatalogusDB().openRecordset(QString::fromLatin1(sql));
            for (; !r.eof(); r.moveNext()) {
                QStringList cells;
                for (const QString &name : r.fieldNames())
                    cells << (r.value(name).isNull() ? QStringLiteral("NULL") : r.value(name).toString());
                out << cells.join(QLatin1Char('|'));
            }
        }
        return out;
    }

private:
    // Every carrier and song as text, places and types by name.
    static QStringList everything()
    {
        QStringList out;
        dao::Recordset r = OpenCatalogusDB().openRecordset(QStringLiteral(
            "SELECT c.\"SerieNR\", c.\"Titel\", t.\"TypeText\", p.\"PlaatsText\", c.\"Prijs\", c.\"KoopDatum\","
            " k.\"Zijde\", k.\"NR\", k.\"Lied\", k.\"Uitvoerder\", k.\"Tijd\""
            " FROM \"CdInfo\" c JOIN \"Types\" t ON t.\"TypeNR\" = c.\"TypeNR\""
            " JOIN \"Plaatsen\" p ON p.\"PlaatsNR\" = c.\"PlaatsNR\""
            " LEFT JOIN \"Klanto\" k ON k.\"SerieNR\" = c.\"SerieNR\""
            " ORDER BY c.\"SerieNR\", k.\"Zijde\", k.\"NR\""));
        for (; !r.eof(); r.moveNext()) {
            QStringList cells;
            // The exchange rows carry no price; times are compared to the second.
            for (int i = 0; i < 11; ++i)
                if (i == 10) // a time the text form leaves out comes back as 0
                    cells << QString::number(qRound64(r.value(i).toDouble() * 86400.0));
                else if (i != 4)
                    cells << r.value(i).toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    void importThroughChooser(const QString &file)
    {
        auto timer = std::make_shared<QTimer>();
        timer->setInterval(20);
        int *tries = new int(0);
        connect(timer.get(), &QTimer::timeout, this, [file, timer, tries] {
            FRMImport *chooser = FRMImport::openChooser();
            if ((!chooser || !chooser->isVisible()) && ++*tries < 250)
                return;
            timer->stop();
            delete tries;
            if (!chooser)
                return;
            chooser->setPath(QFileInfo(file).absolutePath());
            QVERIFY2(chooser->selectFile(QFileInfo(file).fileName()), qPrintable(file));
            QTest::mouseClick(chooser->OK, Qt::LeftButton);
            if (FRMImport::openChooser())
                FRMImport::openChooser()->close();
        });
        importLog_.clear();
        SetLogShower([this](const QString &, const QStringList &entries) { importLog_ << entries; });
        timer->start();
        w().Import->trigger();
        timer->stop();
        SetLogShower(nullptr);
    }

private slots:
    void exportAndImportCarriers_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::newRow("csv") << "csv";
        QTest::newRow("xlsx") << "xlsx";
    }
    void exportAndImportCarriers()
    {
        QFETCH(QString, extension);
        startOnSample();
        toPage(1);
        w().Titels->clearSelection();
        for (int r = 0; r < w().Titels->rowCount(); ++r)
            w().Titels->setRowSelected(r, true);
        const QString file = data_ + QStringLiteral("/Uitvoer é.") + extension;
        SetExportFileChooser([file] { return file; });
        w().Export[0]->trigger();
        SetExportFileChooser(nullptr);
        QVERIFY2(QFileInfo(file).size() > 0, qPrintable(file));
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        QStringList before = everything();
        // Carriers without songs travel only with a song.
        before.erase(std::remove_if(before.begin(), before.end(),
                                    [](const QString &l) { return l.split(QLatin1Char('|')).value(5).isEmpty(); }),
                     before.end());

        const QString second = data_ + QStringLiteral("/Tweede ñ.klt");
        program_->files.enqueue(second);
        w().Nieuw->trigger();
        QCOMPARE(QFileInfo(CatalogusFile).fileName(), QFileInfo(second).fileName());
        answers_.clear();
        importThroughChooser(file);
        QVERIFY2(importLog_.isEmpty(), qPrintable(importLog_.join('\n')));
        QStringList after = everything();
        QStringList missing, extra;
        for (const QString &l : before)
            if (!after.contains(l))
                missing << l;
        for (const QString &l : after)
            if (!before.contains(l))
                extra << l;
        QVERIFY2(missing.isEmpty() && extra.isEmpty(),
                 qPrintable("missing: " + missing.join(" ; ") + "\nextra: " + extra.join(" ; ") + "\nmessages: "
                            + answers_.texts().join(" | ")));
        QCOMPARE(after, before);
        const int carriers = recfix::count(QStringLiteral("SELECT count(*) FROM \"CdInfo\""));
        answers_.clear();
        importThroughChooser(file);
        // Every row again, each told as already there.
        QVERIFY(!importLog_.isEmpty());
        QCOMPARE(everything(), after);
        QCOMPARE(recfix::count(QStringLiteral("SELECT count(*) FROM \"CdInfo\"")), carriers);
        QCOMPARE(w().Titels->rowCount(), carriers);
        grab(w(), QStringLiteral("07-imported-") + extension);
        answers_.clear();
    }

    void specialSearch()
    {
        startOnSample();
        const QString file = data_ + QStringLiteral("/Gevonden ü.csv");
        int found = 0;
        QStringList exported;
        bool listed = false;
        QTimer::singleShot(0, this, [&] {
            auto *z = qobject_cast<frmZoekSpeciaal *>(QApplication::activeModalWidget());
            if (!z)
                return;
            z->Text1[2]->setFocus();
            QTest::keyClicks(z->Text1[2], QStringLiteral("The Beatles"));
            QTest::keyClick(z->Text1[2], Qt::Key_Return);
            listed = QTest::qWaitFor([z] { return z->ListView1->rowCount() >= 5; }, 10000);
            QTest::qWait(200);
            found = z->ListView1->rowCount();

            grab(*z, QStringLiteral("08-search"));
            for (int r = 0; r < found; ++r)
                z->ListView1->setRowSelected(r, true);
            SetExportFileChooser([file] { return file; });
            LastExportFile.clear();
            z->Export_Click();
            SetExportFileChooser(nullptr);
            QFile f(file);
            if (f.open(QIODevice::ReadOnly))
                exported = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            z->ListView1->clearSelection();
            int come = -1;
            for (int r = 0; r < found; ++r)
                for (int c = 0; c < z->ListView1->columnCount(); ++c)
                    if (z->ListView1->text(r, c) == QLatin1String("Here Comes the Sun"))
                        come = r;
            if (come < 0) {
                z->close();
                return;
            }
            z->ListView1->setRowSelected(come, true);
            z->ListView1->setCurrentRow(come);
            z->ListView1_DblClick();
            if (QApplication::activeModalWidget() == z)
                z->close();
        });
        w().SpeciaalZoek->trigger();
        const int beatles = recfix::count(QStringLiteral("SELECT count(*) FROM \"Klanto\" WHERE \"Uitvoerder\" = 'The Beatles'"));
        QVERIFY2(listed, "the search listed no result in time");
        QCOMPARE(found, beatles);
        QCOMPARE(exported.size(), beatles);
        QVERIFY2(exported.filter(QStringLiteral("Here Comes the Sun")).size() == 1, qPrintable(exported.join('\n')));
        QVERIFY2(exported.filter(QStringLiteral("CD-001")).size() == 3, qPrintable(exported.join('\n')));
        QCOMPARE(CurSerieNR, QStringLiteral("CD-001"));
        QCOMPARE(w().Tab->tag(), QStringLiteral("0"));
        grab(w(), QStringLiteral("09-opened-result"));
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
    }

    void cassetteCoverToPdf()
    {
        startOnSample();
        const QString pdf = data_ + QStringLiteral("/Hoes ß.pdf");
        SetRegValue(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Quarn\\klanto\\Printer"), QStringLiteral("PdfFile"), pdf);
        showSongsOf(QStringLiteral("CD-001"));
        answers_.answer(platform::vbOK);
        w().DrukCassette->trigger();
        QCOMPARE(answers_.texts(), QStringList{t({67})});
        answers_.clear();
        SetRegValue(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Quarn\\klanto\\Printer"), QStringLiteral("PdfFile"), QString());
        QDir dir(data_);
        const QStringList pdfs = dir.entryList({QStringLiteral("Hoes*.pdf")});
        QVERIFY2(!pdfs.isEmpty(), qPrintable(dir.entryList().join(", ")));
        QString text;
        for (const QString &name : pdfs) {
            QProcess p;
            p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), dir.filePath(name), QStringLiteral("-")});
            QVERIFY(p.waitForFinished(30000));
            text += QString::fromUtf8(p.readAllStandardOutput());
        }
        for (const char *song : {"Come Together", "Something", "Octopus's Garden", "Here Comes the Sun", "Abbey Road"})
            QVERIFY2(text.contains(QLatin1String(song)), qPrintable(text));
    }

    // Another connection to the same file: its changes show here after a
    // refresh, and a repair is refused while it has the file open.
    void twoUsersOnOneCatalogue()
    {
        startOnSample();
        toPage(1);
        const int rows = w().Titels->rowCount();
        {
            dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(catalogue_);
            other.execute(QStringLiteral("INSERT INTO \"CdInfo\" (\"SerieNR\", \"Titel\", \"TypeNR\", \"PlaatsNR\")"
                                         " VALUES ('ELDERS-1', 'Van Elders', 0, 1)"),
                          {});
            w().RefreshLists();
            QCOMPARE(w().Titels->rowCount(), rows + 1);
            QVERIFY(recfix::rowOf(w().Titels, QStringLiteral("ELDERS-1"), 1) >= 0);

            answers_.answer(platform::vbOK);
            answers_.answer(platform::vbOK);
            w().Repair->trigger();
            QVERIFY2(!answers_.messages().isEmpty(), "a repair under another user's feet was not refused");
            answers_.clear();
            QCOMPARE(other.openRecordset(QStringLiteral("SELECT count(*) FROM \"CdInfo\""), {}).value(0).toInt(), rows + 1);
            other.close();
        }
        QVERIFY(IsCatalogusOpen());
        QCOMPARE(recfix::count(QStringLiteral("SELECT count(*) FROM \"CdInfo\"")), rows + 1);
    }

    // Whether process pid holds the whole-file lock of path (the kernel's lock table).
    static bool holdsLock(qint64 pid, const QString &path)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return false;
        QFile locks(QStringLiteral("/proc/locks"));
        if (!locks.open(QIODevice::ReadOnly))
            return false;
        const QByteArray pidText = QByteArray::number(pid);
        const QByteArray inode = ':' + QByteArray::number(qulonglong(st.st_ino));
        for (const QByteArray &line : locks.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() > 5 && f.at(1) == "FLOCK" && f.at(4) == pidText && f.at(5).endsWith(inode))
                return true;
        }
        return false;
    }

    // Every program of the project takes a file-size limit (ulimit -f) as the
    // full disk it already tells: the system's signal for a write past the
    // limit would end it on the spot, without a word and with a half-written
    // file. Under a limit each program that writes files runs to its own end
    // with its own failure; those that write nothing of their own are seen
    // ignoring the signal while they run.
    void fileSizeLimitIsAFullDisk_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("platorix repair:") << "platorix";
        QTest::newRow("platorix repair:, room for the copy only") << "platorix copy";
        QTest::newRow("platorix-regsvr") << "platorix-regsvr";
        QTest::newRow("platorix-xls-reader into a file") << "platorix-xls-reader";
        QTest::newRow("platorix-toc-reader") << "platorix-toc-reader";
        QTest::newRow("linvo") << "linvo";
    }
    void fileSizeLimitIsAFullDisk()
    {
        QFETCH(QString, program);
        const QString bin = qEnvironmentVariable("PLATORIX_BIN_DIR");
        const QString work = testsupport::environment().newFolder(QStringLiteral("limit"));
        QProcess p;
        p.setWorkingDirectory(work);
        static rlim_t limit = 0;
        // The test's own disposition of the signal must not be inherited.
        p.setChildProcessModifier([] {
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit r{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &r);
        });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QStringList arguments;
        QString written; // a file the program writes, as it was before
        QByteArray before;
        bool copyOnly = false; // the limit lets the repair's copy through, not its writing back
        if (program.startsWith(QLatin1String("platorix "))) {
            program = QStringLiteral("platorix");
            copyOnly = true;
        }
        if (program == QLatin1String("platorix")) {
            // Without a language file a repair run tells nothing, and ends.
            const QString notAFolder = work + QStringLiteral("/not-a-folder");
            QFile(notAFolder).open(QIODevice::WriteOnly);
            env.insert(QStringLiteral("MDB"), notAFolder);
            dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(catalogue_);
            db.execute(QStringLiteral("INSERT INTO Types(TypeNR, TypeText) VALUES(0, 'CD')"));
            db.execute(QStringLiteral("INSERT INTO Plaatsen(PlaatsNR, PlaatsText) VALUES(0, '?')"));
            for (int c = 0; c < 200; ++c)
                db.execute(QStringLiteral("INSERT INTO CdInfo(SerieNR, Titel, TypeNR, PlaatsNR) VALUES(?, ?, 0, 0)"),
                           {QStringLiteral("L-%1").arg(c), QStringLiteral("Titel %1").arg(c).repeated(4)});
            db.close();
            written = catalogue_;
            limit = rlim_t(QFileInfo(catalogue_).size() / 2);
            if (copyOnly) {
                // Just over the size of its copy: what a repair of the same file elsewhere leaves.
                const QString elsewhere = testsupport::environment().newFolder(QStringLiteral("elsewhere")) + QStringLiteral("/c.klt");
                QVERIFY(QFile::copy(catalogue_, elsewhere));
                dao::Workspace::defaultWorkspace().compactAndReplace(elsewhere, elsewhere + QStringLiteral(".~$~"));
                limit = rlim_t(QFileInfo(elsewhere).size() + 1);
            }
            arguments = {QStringLiteral("repair:"), catalogue_};
        } else if (program == QLatin1String("platorix-regsvr")) {
            // A settings store of its own, which the registration has to write.
            limit = 1;
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), work + QStringLiteral("/config"));
            arguments = {QStringLiteral("-s"), bin + QStringLiteral("/libquarn_x_dll.so")};
        } else if (program == QLatin1String("platorix-xls-reader")) {
            limit = 1;
            arguments = {qEnvironmentVariable("PLATORIX_SOURCE_DIR") + QStringLiteral("/tests/exchange/fixtures/lo_dates.xls")};
            p.setStandardOutputFile(work + QStringLiteral("/cells.txt"));
        } else if (program == QLatin1String("platorix-toc-reader")) {
            // An image with a table of contents, which it writes into a file
            // past the limit. (A pipe as its image is refused at once: it
            // cannot be held at its start and looked at, as linvo is.)
            limit = 1;
            QFile cue(work + QStringLiteral("/image.cue"));
            QVERIFY(cue.open(QIODevice::WriteOnly));
            cue.write("FILE \"image.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                      "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n");
            cue.close();
            QFile bin(work + QStringLiteral("/image.bin"));
            QVERIFY(bin.open(QIODevice::WriteOnly) && bin.resize(4 * 75 * 2352)); // four seconds of sound
            bin.close();
            arguments = {cue.fileName()};
            p.setStandardOutputFile(work + QStringLiteral("/toc.txt"));
        } else {
            // Held at its start: it waits on a pipe for the image it is to read.
            limit = 1;
            const QString fifo = work + QStringLiteral("/image.cue");
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            arguments = {fifo};
        }
        if (!written.isEmpty()) {
            QFile f(written);
            QVERIFY(f.open(QIODevice::ReadOnly));
            before = f.readAll();
        }
        p.setProcessEnvironment(env);
        p.start(bin + QLatin1Char('/') + program, arguments);
        QVERIFY(p.waitForStarted());
        if (program == QLatin1String("linvo")) {
            // The signals it ignores, as the system shows them.
            const auto ignores = [&] {
                QFile status(QStringLiteral("/proc/%1/status").arg(p.processId()));
                if (!status.open(QIODevice::ReadOnly))
                    return false;
                for (const QByteArray &line : status.readAll().split('\n'))
                    if (line.startsWith("SigIgn:"))
                        return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGXFSZ - 1) & 1) != 0;
                return false;
            };
            QTRY_VERIFY_WITH_TIMEOUT(ignores() || p.state() != QProcess::Running, 30000);
            const bool ignored = ignores();
            p.kill();
            p.waitForFinished();
            QVERIFY2(ignored, "the signal of a file-size limit ends the program");
            return;
        }
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit); // not ended by the signal
        QVERIFY2(p.exitCode() != 0, "a write past the limit was not told as a failure");
        if (!written.isEmpty()) {
            QFile f(written);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(f.readAll() == before, "the file was changed");
            QCOMPARE(QDir(QFileInfo(written).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                     QStringList{QFileInfo(written).fileName()});
        }
    }

    // The program itself running on the same catalogue in another process.
    void secondProcess()
    {
        startOnSample();
        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        other.setProcessEnvironment(env);
        other.setProcessChannelMode(QProcess::ForwardedChannels);
        other.start(qEnvironmentVariable("PLATORIX_BIN_DIR") + QStringLiteral("/platorix"), {catalogue_});
        QVERIFY(other.waitForStarted());
        // Its start holds the catalogue's lock briefly for the check, then for good once it has
        // opened it: wait until the lock has stayed for two seconds (a slow machine may take long).
        QElapsedTimer held;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (other.state() != QProcess::Running)
                    return true;
                if (!holdsLock(other.processId(), catalogue_))
                    held.invalidate();
                else if (!held.isValid())
                    held.start();
                return held.isValid() && held.elapsed() >= 2000;
            }(),
            90000);
        QCOMPARE(other.state(), QProcess::Running);

        answers_.answer(platform::vbOK);
        answers_.answer(platform::vbOK);
        w().Repair->trigger();
        QVERIFY2(!answers_.messages().isEmpty(), "a repair while another program has the file was not refused");
        answers_.clear();
        QVERIFY(IsCatalogusOpen());
        toPage(1);
        QVERIFY(w().Titels->rowCount() > 0);
        other.kill();
        other.waitForFinished();
    }

private:
    // Runs `body` in the disc window as soon as it shows, the window opened
    // from the menu as the user opens it; false when it never showed.
    bool inDiscWindow(const std::function<void(CDDBAdd &)> &body)
    {
        bool seen = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *form = qobject_cast<CDDBAdd *>(top); form && form->isVisible() && !seen) {
                    seen = true;
                    poll.stop();
                    body(*form);
                    if (form->isVisible())
                        form->Einde_Click();
                }
        });
        poll.start(20);
        w().CDDB->trigger();
        w().activateWindow();
        return seen;
    }

    // A song of the list opened in the song editor by a double-click.
    void openSong(const QString &titel)
    {
        const int row = recfix::rowOf(w().Plaat, titel);
        QVERIFY2(row >= 0, qPrintable(titel));
        recfix::selectRow(w().Plaat, row);
        emit w().Plaat->dblClick();
        QCOMPARE(w().T1[0]->text(), titel);
    }

    // The title the catalogue holds for a carrier's song.
    static QString storedTitle(const QString &serie, int side, int number)
    {
        return recfix::value(QStringLiteral("SELECT \"Lied\" FROM \"Klanto\" WHERE \"SerieNR\" = ? AND \"Zijde\" = ?"
                                            " AND \"NR\" = ?"),
                             {serie, side, number})
            .toString();
    }

    // The title box typed over, as the user does.
    void retitle(const char *titel)
    {
        w().T1[0]->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(w().T1[0]->hasFocus());
        w().T1[0]->selectAll();
        type(titel);
        QVERIFY(LiedPending);
    }

    // The rows of the four tables that a sequence took away and added.
    static QPair<QStringList, QStringList> dumpChange(const QStringList &before, const QStringList &after)
    {
        QStringList gone, added;
        for (const QString &row : before)
            if (!after.contains(row))
                gone << row;
        for (const QString &row : after)
            if (!before.contains(row))
                added << row;
        return {gone, added};
    }

private slots:
    // A song being changed when the disc window stores a disc or makes a
    // type or place is saved as the user typed it, and nothing else changes
    // but what the disc window wrote.
    void pendingSongOutlivesTheDiscWindow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("written"); // how the row the disc window adds begins
        QTest::newRow("disc stored") << "store" << "NEW-1|";
        QTest::newRow("new type") << "type" << "4|Box|";
        QTest::newRow("new place") << "place" << "Kelder|3|";
    }
    void pendingSongOutlivesTheDiscWindow()
    {
        QFETCH(QString, how);
        QFETCH(QString, written);
        startOnSample();
        showSongsOf(QStringLiteral("CD-002"));
        openSong(QStringLiteral("Dancing Queen"));
        const QStringList before = catalogueDump();
        retitle("dancing king");
        const bool shown = inDiscWindow([&](CDDBAdd &form) {
            if (how == QLatin1String("store")) {
                form.TSN->setText(QStringLiteral("NEW-1"));
                form.TTitel->setText(QStringLiteral("Nieuw"));
                form.Tipe->setEditText(QStringLiteral("CD"));
                form.Plaats->setEditText(QStringLiteral("Kast A"));
                form.TZijde->setText(QStringLiteral("1"));
                form.TPrijs->setText(QStringLiteral("0.57"));
                answers_.answer(platform::vbOK);
                form.Toevoegen_Click();
            } else {
                answers_.answer(platform::vbYes);
                QComboBox *box = how == QLatin1String("type") ? form.Tipe : form.Plaats;
                box->setEditText(how == QLatin1String("type") ? QStringLiteral("Box") : QStringLiteral("Kelder"));
                if (how == QLatin1String("type"))
                    form.Tipe_LostFocus();
                else
                    form.Plaats_LostFocus();
            }
        });
        QVERIFY(shown);
        answers_.clear();
        QCOMPARE(songsOf(QStringLiteral("CD-002")).first(), QStringLiteral("1-1 Dancing King / ABBA"));
        const auto [gone, added] = dumpChange(before, catalogueDump());
        QCOMPARE(gone.size(), 1);
        QVERIFY2(gone.first().startsWith(QLatin1String("Dancing Queen|")), qPrintable(gone.join(" // ")));
        QCOMPARE(added.size(), 2);
        QVERIFY2(added.first().startsWith(written) || added.last().startsWith(written), qPrintable(added.join(" // ")));
        const QString king = added.first().startsWith(QLatin1String("Dancing King|")) ? added.first() : added.last();
        QCOMPARE(king, QStringLiteral("Dancing King") + gone.first().mid(QStringLiteral("Dancing Queen").size()));
        if (how == QLatin1String("store"))
            QCOMPARE(recfix::value(QStringLiteral("SELECT \"Prijs\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'NEW-1'")).toDouble(),
                     0.57);
    }

    // A command that closes the song editor ends the add mode with it: the
    // next song double-clicked is changed, not stored as a new one.
    void addModeEndsWithTheEditor_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("added"); // songs of CD-003 the command stored
        QTest::newRow("fill in missing times") << "fill in" << QStringList{"1-4 Dancing Queen / Abba"};
        QTest::newRow("disc window closed with Esc") << "disc window" << QStringList{};
    }
    void addModeEndsWithTheEditor()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, added);
        startOnSample();
        showSongsOf(QStringLiteral("CD-003"));
        QStringList songs = songsOf(QStringLiteral("CD-003"));
        w().Toevoegen->trigger();
        QVERIFY(w().Toevoegen->isChecked());
        if (how == QLatin1String("fill in")) {
            type("dancing queen");
            press(Qt::Key_Tab);
            type("abba");
            answers_.answer(platform::vbOK);
            w().VulTijdenIn->trigger();
            QCOMPARE(answers_.messages().size(), 1);
            answers_.clear();
            QCOMPARE(recfix::value(QStringLiteral("SELECT \"Tijd\" FROM \"Klanto\" WHERE \"SerieNR\" = 'CD-003'"
                                                  " AND \"Lied\" = 'Dancing Queen'"))
                         .toDouble(),
                     recfix::value(QStringLiteral("SELECT \"Tijd\" FROM \"Klanto\" WHERE \"SerieNR\" = 'CD-002'"
                                                  " AND \"Lied\" = 'Dancing Queen'"))
                         .toDouble());
        } else {
            QVERIFY(inDiscWindow([](CDDBAdd &form) {
                QTest::keyClick(form.focusWidget() ? form.focusWidget() : &form, Qt::Key_Escape);
            }));
        }
        songs << added;
        QCOMPARE(songsOf(QStringLiteral("CD-003")), songs);
        // Add mode and an open editor for the new song go together.
        QVERIFY(!w().Toevoegen->isChecked() || !w().T1[0]->isHidden());
        const QStringList before = catalogueDump();
        openSong(QStringLiteral("Love Me Do"));
        retitle("love me dont");
        press(Qt::Key_PageUp);
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        songs.replace(0, QStringLiteral("1-1 Love Me Dont / The Beatles"));
        QCOMPARE(songsOf(QStringLiteral("CD-003")), songs);
        const auto [gone, now] = dumpChange(before, catalogueDump());
        QCOMPARE(gone.size(), 1);
        QCOMPARE(now.size(), 1);
    }

    // A double-click on a row opens that row's song, also while the editor
    // holds a song whose save refills the list.
    void doubleClickOpensTheClickedSong_data()
    {
        QTest::addColumn<QString>("typed");  // into the open song's title, with Esc after each
        QTest::addColumn<QString>("stored"); // the open song's title as stored then
        QTest::newRow("typing taken back with Esc") << "x|9" << "Something";
        QTest::newRow("title changed") << " more" << "Something More";
    }
    void doubleClickOpensTheClickedSong()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        startOnSample();
        showSongsOf(QStringLiteral("CD-001"));
        openSong(QStringLiteral("Something"));
        w().T1[0]->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(w().T1[0]->hasFocus());
        const QStringList parts = typed.split(QLatin1Char('|'));
        if (parts.size() > 1) {
            for (const QString &keys : parts) {
                type(keys.toUtf8().constData());
                press(Qt::Key_Escape);
            }
        } else {
            w().T1[0]->end(false);
            type(typed.toUtf8().constData());
        }
        openSong(QStringLiteral("Octopus's Garden"));
        QVERIFY(!LiedPending);
        QCOMPARE(CurNR, QStringLiteral("3"));
        QCOMPARE(songsOf(QStringLiteral("CD-001")).at(1), QStringLiteral("1-2 %1 / The Beatles").arg(stored));
        // The song opened is the one a change is saved to.
        retitle("octopus");
        press(Qt::Key_PageUp);
        QCOMPARE(songsOf(QStringLiteral("CD-001")).at(2), QStringLiteral("1-3 Octopus / Ringo Starr"));
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
    }

    // The commands of the main window that refill its lists or reset its
    // editors save the edit pending there first.
    void commandsSaveThePendingEdit_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("delete a song") << "delete";
        QTest::newRow("check the several-performers marks") << "check marks";
    }
    void commandsSaveThePendingEdit()
    {
        QFETCH(QString, command);
        startOnSample();
        if (command == QLatin1String("delete")) {
            showSongsOf(QStringLiteral("CD-001"));
            openSong(QStringLiteral("Something"));
            w().T1[0]->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(w().T1[0]->hasFocus());
            w().T1[0]->end(false);
            type(" more");
            recfix::selectRow(w().Plaat, recfix::rowOf(w().Plaat, QStringLiteral("Octopus's Garden")));
            recfix::QuestionAnswers dialog({0});
            w().Wissen->trigger();
            QCOMPARE(dialog.asked().size(), 1);
            QCOMPARE(songsOf(QStringLiteral("CD-001")),
                     (QStringList{"1-1 Come Together / The Beatles", "1-2 Something More / The Beatles",
                                  "2-12 Here Comes the Sun / The Beatles"}));
        } else {
            // A carrier of one performer: its save asks nothing.
            loadCarrier(QStringLiteral("CD-ZERO"));
            w().Titel->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(w().Titel->hasFocus());
            w().Titel->end(false);
            type(" live");
            QVERIFY(CdInfoPending);
            answers_.answer(platform::vbOK);
            w().ControlMulti->trigger();
            answers_.clear();
            QCOMPARE(recfix::value(QStringLiteral("SELECT \"Titel\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'CD-ZERO'"))
                         .toString(),
                     QStringLiteral("Silence Live"));
        }
        press(Qt::Key_Escape);
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
    }

private:
    // A text of exactly `size` characters as the catalogue counts them, with
    // accents and an emoji.
    static QString atSize(const QString &start, int size)
    {
        QList<uint> units = start.toUcs4();
        while (units.size() < size)
            units << uint(U'é');
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(units.constData()), size);
    }

    // A catalogue of values the editors cannot make: no performer, no time,
    // times of 0, of an hour and beyond the picker, purchase dates in the
    // future and in 1899, prices of four decimals and 0.57 and 1.005, texts
    // at their field sizes, sides that repeat their numbers.
    void startOnBounds()
    {
        const QString folder = data_ + QStringLiteral("/Grenzen ø");
        {
            mwfix::Catalogue c(QStringLiteral("Grenzen"), folder);
            c.type(0, QStringLiteral("CD")).type(1, QStringLiteral("LP")).type(2, QStringLiteral("MC"), QStringLiteral(" Cassette "));
            c.place(0, QStringLiteral("?")).place(1, QStringLiteral("Kast Ä")).place(2, QStringLiteral("Lade"), QStringLiteral("Plek 5"));
            c.carrier({QStringLiteral("G-1"), QStringLiteral("Grens"), 0, 1, 12.3456, mwfix::datum(2030, 1, 1), false, false,
                       {{1, 1, QStringLiteral("Perf Song"), QStringLiteral("Perf A"), mwfix::tijd(0, 3, 0)},
                        {1, 2, QStringLiteral("No Perf"), QVariant(), QVariant()},
                        {1, 3, QStringLiteral("Zero"), QStringLiteral("Perf A"), mwfix::tijd(0, 0, 0)},
                        {2, 1, QStringLiteral("Long"), QStringLiteral("Perf A"), mwfix::tijd(2, 30, 0)},
                        {2, 2, QStringLiteral("Hour"), QStringLiteral("Perf A"), mwfix::tijd(1, 5, 0)}}});
            c.carrier({QStringLiteral("G-2"), QStringLiteral("Oud"), 1, 0, 0.57, QVariant(0.0), true, true,
                       {{1, 1, atSize(QStringLiteral("Ça plaît à Zoë 🎵 "), kLiedSize),
                         atSize(QStringLiteral("Ørsted & Cœur 🎸 "), kUitvoerderSize), mwfix::tijd(0, 4, 1)},
                        {2, 1, QStringLiteral("Other Side"), QStringLiteral("Anyone"), QVariant(1.0 / 86400 / 3)}}});
            // A song without a time whose title and performer have one elsewhere.
            c.carrier({QStringLiteral("G-4"), QStringLiteral("Nacht"), 0, 1, 3.0, mwfix::datum(2020, 2, 29), false, false,
                       {{1, 1, QStringLiteral("Perf Song"), QStringLiteral("Perf A"), QVariant()},
                        {1, 2, QStringLiteral("Next"), QStringLiteral("Perf A"), mwfix::tijd(0, 2, 0)}}});
            c.carrier({atSize(QStringLiteral("X-🎵"), kSerieNrSize), atSize(QStringLiteral("Élan: Ça Plaît 🎵 "), kTitelSize), 0,
                       1, 1.005, mwfix::datum(1899, 12, 31), false, false, {}});
            catalogue_ = c.path();
        }
        start(catalogue_);
    }

    static QString longSerie() { return atSize(QStringLiteral("X-🎵"), kSerieNrSize); }

    // Every stored value exactly: its kind and every digit of a number.
    static QStringList exactDump(dao::Database &db)
    {
        QStringList out;
        for (const char *sql : {"SELECT * FROM \"CdInfo\" ORDER BY \"SerieNR\"",
                                "SELECT * FROM \"Klanto\" ORDER BY \"SerieNR\", \"Zijde\", \"NR\"",
                                "SELECT * FROM \"Types\" ORDER BY \"TypeNR\"",
                                "SELECT * FROM \"Plaatsen\" ORDER BY \"PlaatsNR\""}) {
            dao::Recordset r = db.openRecordset(QString::fromLatin1(sql));
            for (; !r.eof(); r.moveNext()) {
                QStringList cells;
                for (const QString &name : r.fieldNames()) {
                    const QVariant v = r.value(name);
                    if (v.isNull())
                        cells << QStringLiteral("NULL");
                    else if (v.typeId() == QMetaType::Double)
                        cells << QStringLiteral("double:") + QString::number(v.toDouble(), 'g', 17);
                    else
                        cells << QString::fromLatin1(v.typeName()) + QLatin1Char(':') + v.toString();
                }
                out << cells.join(QLatin1Char('|'));
            }
        }
        return out;
    }
    static QStringList exactDump() { return exactDump(OpenCatalogusDB()); }

    // The time picker stepped one second and back, as a user might.
    void touchTheTime()
    {
        w().dtpTijd->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(w().dtpTijd->hasFocus());
        w().dtpTijd->setCurrentSection(QDateTimeEdit::SecondSection);
        const bool atMost = w().dtpTijd->time().second() == 59;
        press(atMost ? Qt::Key_Down : Qt::Key_Up);
        press(atMost ? Qt::Key_Up : Qt::Key_Down);
        QVERIFY(LiedPending);
    }

    // Every type or place of the list opened, its description box clicked
    // and left by the way given; the tables stay as they were after each.
    // Closing the window is left to the caller, a record without a
    // description open.
    void leaveTypesOrPlaces(bool types, const QString &way, const QStringList &before,
                            const std::function<void(const std::function<void()> &)> &leave)
    {
        platform::ListView *list = types ? w().Soorten : w().Plaatsen;
        QLineEdit *description = types ? w().Omschrijving : w().TXTomschrPlaats;
        toPage(types ? 2 : 3);
        const auto open = [&](const QString &name) {
            const int row = recfix::rowOf(list, name);
            QVERIFY2(row >= 0, qPrintable(name));
            recfix::selectRow(list, row);
            emit list->dblClick();
            QVERIFY(!description->isHidden());
            description->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(description->hasFocus());
        };
        if (way.startsWith(QLatin1String("close"))) {
            open(types ? QStringLiteral("LP") : QStringLiteral("Kast Ä"));
            return;
        }
        const QStringList names = recfix::column(list, 0);
        for (int i = 0; i < names.size(); ++i) {
            open(names.at(i));
            if (QTest::currentTestFailed())
                return;
            leave([&] { open(names.at((i + 1) % names.size())); });
            QVERIFY2(exactDump() == before, qPrintable(names.at(i) + QLatin1Char('\n') + exactDump().join('\n')));
        }
        // What the last way left open is saved by the next open.
        if (types ? SoortPending : PlaatsPending)
            QVERIFY(types ? SaveSoort() : SavePlaats());
        press(Qt::Key_Escape);
        QCOMPARE(exactDump(), before);
    }

    // A real double-click on a row of a list.
    void doubleClickRow(platform::ListView *list, int row)
    {
        QVERIFY(row >= 0);
        list->scrollToItem(list->rowItem(row));
        const QPoint at = list->visualItemRect(list->rowItem(row)).center();
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // Another program on the same catalogue file runs the statements.
    static void anotherProgram(const QStringList &statements)
    {
        dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(CatalogusPath);
        for (const QString &sql : statements)
            other.execute(sql);
        other.close();
    }

    // A record with values the editor cannot make opened and left with Esc;
    // another program deletes or changes the record of another row; that
    // row double-clicked, and the editor left as the user leaves it (a click
    // in a box, a time stepped and back, PageUp or a double-click elsewhere),
    // then Esc. The tables stay as the other program left them; a record
    // gone is told by the double-click, which opens nothing.
    void openedAfterAnotherProgram(const QString &editor, bool deleted)
    {
        struct Case {
            int page;
            platform::ListView *list;
            QString opened, clicked; // rows of the list, by their first column
            QStringList deletes, changes;
            QWidget *box; // where the user clicks
            QString changedShows; // what the box shows of the changed record
        };
        const Case c = editor == QLatin1String("song")
            ? Case{0, w().Plaat, QStringLiteral("Long"), QStringLiteral("Hour"),
                   {QStringLiteral("DELETE FROM \"Klanto\" WHERE \"SerieNR\" = 'G-1' AND \"Zijde\" = 2 AND \"NR\" = 2")},
                   {QStringLiteral("UPDATE \"Klanto\" SET \"Lied\" = 'Hour Two', \"Tijd\" = 0.0625"
                                   " WHERE \"SerieNR\" = 'G-1' AND \"Zijde\" = 2 AND \"NR\" = 2")},
                   w().T1[0], QStringLiteral("Hour Two")}
            : editor == QLatin1String("carrier")
            ? Case{1, w().Titels, QStringLiteral("Grens"), QStringLiteral("Nacht"),
                   {QStringLiteral("DELETE FROM \"Klanto\" WHERE \"SerieNR\" = 'G-4'"),
                    QStringLiteral("DELETE FROM \"CdInfo\" WHERE \"SerieNR\" = 'G-4'")},
                   {QStringLiteral("UPDATE \"CdInfo\" SET \"Titel\" = 'Nacht  ', \"Prijs\" = 10050 WHERE \"SerieNR\" = 'G-4'")},
                   w().Titel, QStringLiteral("Nacht  ")}
            : editor == QLatin1String("type")
            ? Case{2, w().Soorten, QStringLiteral("CD"), QStringLiteral("MC"),
                   {QStringLiteral("DELETE FROM \"Types\" WHERE \"TypeNR\" = 2")},
                   {QStringLiteral("UPDATE \"Types\" SET \"Omschrijving\" = ' Band ' WHERE \"TypeNR\" = 2")},
                   w().Omschrijving, QStringLiteral(" Band ")}
            : Case{3, w().Plaatsen, QStringLiteral("Kast Ä"), QStringLiteral("Lade"),
                   {QStringLiteral("DELETE FROM \"Plaatsen\" WHERE \"PlaatsNR\" = 2")},
                   {QStringLiteral("UPDATE \"Plaatsen\" SET \"PlaatsOmschrijving\" = ' Plek 6 ' WHERE \"PlaatsNR\" = 2")},
                   w().TXTomschrPlaats, QStringLiteral(" Plek 6 ")};
        if (c.page == 0)
            showSongsOf(QStringLiteral("G-1"));
        else
            toPage(c.page);
        doubleClickRow(c.list, recfix::rowOf(c.list, c.opened));
        QVERIFY(!c.box->isHidden());
        press(Qt::Key_Escape);
        QVERIFY(c.box->isHidden());

        anotherProgram(deleted ? c.deletes : c.changes);
        const QStringList after = exactDump();
        doubleClickRow(c.list, recfix::rowOf(c.list, c.clicked));
        const QStringList told = answers_.texts();
        answers_.clear();
        const auto *line = qobject_cast<QLineEdit *>(c.box);
        QVERIFY(line);
        const QString shown = c.box->isHidden() ? QString() : line->text();
        if (!c.box->isHidden()) {
            c.box->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(c.box->hasFocus());
            if (c.page == 0)
                touchTheTime();
            if (c.page == 3)
                doubleClickRow(c.list, recfix::rowOf(c.list, c.opened));
            else
                press(Qt::Key_PageUp);
        }
        press(Qt::Key_Escape);
        const auto [gone, added] = dumpChange(after, exactDump());
        QVERIFY2(gone.isEmpty() && added.isEmpty(),
                 qPrintable(QStringLiteral("gone:\n") + gone.join('\n') + QStringLiteral("\nadded:\n") + added.join('\n')));
        if (deleted) {
            QCOMPARE(told.size(), 1);
            QVERIFY2(told.first().startsWith(c.clicked) && told.first().contains(t({2540})), qPrintable(told.first()));
        } else {
            QVERIFY2(told.isEmpty(), qPrintable(told.join(" | ")));
        }
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        // The record opened is the one of the row, as stored now; none when gone.
        QCOMPARE(shown, deleted ? QString() : c.changedShows);
    }

private slots:
    // Every carrier and song of a catalogue that holds values the editors
    // cannot make, opened in the real window's editors (a song's time stepped
    // and stepped back) and left by each way out: the four tables stay as
    // they were, value for value.
    void openedAndLeftStaysAsStored_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("way");
        for (const char *way : {"PageUp", "PageDown", "double-click elsewhere", "Esc", "page key",
                                "close the window, a carrier open", "close the window, a song open"})
            QTest::newRow(way) << QStringLiteral("carrier and song") << QString::fromLatin1(way);
        // A type or place without a description, its description box clicked.
        for (const char *way : {"PageUp", "PageDown", "double-click elsewhere", "Esc", "page key", "close the window"})
            QTest::addRow("type: %s", way) << QStringLiteral("type") << QString::fromLatin1(way);
        for (const char *way : {"double-click elsewhere", "Esc", "page key", "close the window"})
            QTest::addRow("place: %s", way) << QStringLiteral("place") << QString::fromLatin1(way);
        // Another program deletes or changes the record of a row between the
        // list's fill and the double-click on that row; a record opened and
        // left before stays in the editor's fields.
        for (const char *editor : {"song", "carrier", "type", "place"})
            for (const char *way : {"deleted meanwhile", "changed meanwhile"})
                QTest::addRow("%s %s", editor, way) << QString::fromLatin1(editor) << QString::fromLatin1(way);
    }
    void openedAndLeftStaysAsStored()
    {
        QFETCH(QString, editor);
        QFETCH(QString, way);
        startOnBounds();
        if (way.endsWith(QLatin1String("meanwhile"))) {
            openedAfterAnotherProgram(editor, way.startsWith(QLatin1String("deleted")));
            return;
        }
        const QStringList before = exactDump();
        const QStringList series{QStringLiteral("G-1"), QStringLiteral("G-2"), QStringLiteral("G-4"), longSerie()};
        const auto leave = [&](const std::function<void()> &elsewhere) {
            if (way == QLatin1String("PageUp"))
                press(Qt::Key_PageUp);
            else if (way == QLatin1String("PageDown"))
                press(Qt::Key_PageDown);
            else if (way == QLatin1String("double-click elsewhere"))
                elsewhere();
            else if (way == QLatin1String("Esc"))
                press(Qt::Key_Escape);
            else if (way == QLatin1String("page key"))
                press(Qt::Key_F7); // the editor's page is the only one open: the next open saves
        };
        if (editor != QLatin1String("carrier and song")) {
            leaveTypesOrPlaces(editor == QLatin1String("type"), way, before, leave);
            if (QTest::currentTestFailed())
                return;
        } else if (!way.startsWith(QLatin1String("close"))) {
            for (int i = 0; i < series.size(); ++i) {
                loadCarrier(series.at(i));
                w().Titel->setFocus(Qt::MouseFocusReason);
                QTRY_VERIFY(w().Titel->hasFocus());
                leave([&] {
                    const int other = recfix::rowOf(w().Titels, series.at((i + 1) % series.size()), 1);
                    recfix::selectRow(w().Titels, other);
                    emit w().Titels->dblClick();
                });
                QVERIFY2(exactDump() == before, qPrintable(series.at(i)));
            }
            press(Qt::Key_Escape);
            for (const QString &serie : {QStringLiteral("G-1"), QStringLiteral("G-2")}) {
                showSongsOf(serie);
                for (int r = 0; r < w().Plaat->rowCount(); ++r) {
                    recfix::selectRow(w().Plaat, r);
                    emit w().Plaat->dblClick();
                    QVERIFY(!w().T1[0]->isHidden());
                    const QString title = w().T1[0]->text();
                    w().T1[0]->setFocus(Qt::MouseFocusReason);
                    QTRY_VERIFY(w().T1[0]->hasFocus());
                    touchTheTime();
                    w().T1[0]->setFocus(Qt::MouseFocusReason);
                    QTRY_VERIFY(w().T1[0]->hasFocus());
                    leave([&] {
                        recfix::selectRow(w().Plaat, (r + 1) % w().Plaat->rowCount());
                        emit w().Plaat->dblClick();
                    });
                    QVERIFY2(exactDump() == before, qPrintable(serie + QLatin1Char(' ') + title));
                }
                // What the last way left open is saved by the next open.
                if (LiedPending)
                    QVERIFY(SaveLied());
                press(Qt::Key_Escape);
                QCOMPARE(exactDump(), before);
            }
        } else if (way.endsWith(QLatin1String("carrier open"))) {
            loadCarrier(QStringLiteral("G-1"));
        } else {
            showSongsOf(QStringLiteral("G-1"));
            openSong(QStringLiteral("Long"));
            touchTheTime();
        }
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        w().close();
        QVERIFY(!w().isVisible());
        QVERIFY(!IsCatalogusOpen());
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(catalogue_);
        QCOMPARE(exactDump(db), before);
        db.close();
    }

    // A real double-click on another song while the title box has the
    // focus: leaving the title fills in the open song's time, the open song
    // is saved with it and the clicked one opens.
    void doubleClickWhileTheTitleHasTheFocus()
    {
        startOnBounds();
        showSongsOf(QStringLiteral("G-4"));
        openSong(QStringLiteral("Perf Song"));
        QCOMPARE(w().dtpTijd->time(), QTime(0, 0));
        w().T1[0]->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(w().T1[0]->hasFocus());
        const QStringList before = exactDump();
        doubleClickRow(w().Plaat, recfix::rowOf(w().Plaat, QStringLiteral("Next")));
        QCOMPARE(w().T1[0]->text(), QStringLiteral("Next"));
        QCOMPARE(CurNR, QStringLiteral("2"));
        QVERIFY(!LiedPending);
        const auto [gone, added] = dumpChange(before, exactDump());
        QCOMPARE(gone.size(), 1);
        QCOMPARE(added.size(), 1);
        QVERIFY2(added.first().contains(QStringLiteral("Perf Song")), qPrintable(added.first()));
        QCOMPARE(recfix::value(QStringLiteral("SELECT \"Tijd\" FROM \"Klanto\" WHERE \"SerieNR\" = 'G-4' AND \"NR\" = 1"))
                     .toDouble(),
                 mwfix::tijd(0, 3, 0).toDouble());
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
    }

    // F5 and F8 in the songs list show the previous or next carrier's songs;
    // a song pending then (its time filled in on leaving the title) is saved
    // first into its own carrier, and nothing of the carrier shown next changes.
    void nextCarrierKeySavesThePendingSong_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("F8") << int(Qt::Key_F8);
        QTest::newRow("F5") << int(Qt::Key_F5);
    }
    void nextCarrierKeySavesThePendingSong()
    {
        QFETCH(int, key);
        startOnBounds();
        showSongsOf(QStringLiteral("G-4"));
        openSong(QStringLiteral("Perf Song"));
        w().T1[0]->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(w().T1[0]->hasFocus());
        const QStringList before = exactDump();
        w().Plaat->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w().Plaat->hasFocus());
        QVERIFY(LiedPending);
        QVERIFY(w().Plaat->isEnabled());
        const int row = recfix::rowOf(w().Titels, QStringLiteral("G-4"), 1);
        const int n = w().Titels->rowCount();
        const QString next = w().Titels->text(key == Qt::Key_F8 ? (row + 1) % n : (row + n - 1) % n, 1);
        press(Qt::Key(key));
        QCOMPARE(CurSerieNR, next);
        QVERIFY(!LiedPending);
        const auto [gone, added] = dumpChange(before, exactDump());
        QCOMPARE(gone.size(), 1);
        QCOMPARE(added.size(), 1);
        QVERIFY2(gone.first().contains(QStringLiteral("G-4")) && added.first().contains(QStringLiteral("G-4")),
                 qPrintable(added.first()));
        QCOMPARE(recfix::value(QStringLiteral("SELECT \"Tijd\" FROM \"Klanto\" WHERE \"SerieNR\" = 'G-4' AND \"NR\" = 1"))
                     .toDouble(),
                 mwfix::tijd(0, 3, 0).toDouble());
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
    }

    // A double-click on a stored song while the add mode is on (left on by
    // whatever path) opens that song to be changed: its change is stored
    // over it, not as a new song.
    void doubleClickInAddModeOpensTheSong()
    {
        startOnBounds();
        showSongsOf(QStringLiteral("G-1"));
        w().Toevoegen->setChecked(true);
        QVERIFY(w().Plaat->isEnabled());
        const int songs = recfix::count(QStringLiteral("SELECT count(*) FROM \"Klanto\" WHERE \"SerieNR\" = 'G-1'"));
        doubleClickRow(w().Plaat, recfix::rowOf(w().Plaat, QStringLiteral("Long")));
        QCOMPARE(w().T1[0]->text(), QStringLiteral("Long"));
        QVERIFY(!w().Toevoegen->isChecked());
        QCOMPARE(w().T1[2]->text(), QStringLiteral("2"));
        QCOMPARE(w().T1[3]->text(), QStringLiteral("1"));
        retitle("longer");
        press(Qt::Key_PageUp);
        QCOMPARE(recfix::count(QStringLiteral("SELECT count(*) FROM \"Klanto\" WHERE \"SerieNR\" = 'G-1'")), songs);
        QCOMPARE(storedTitle(QStringLiteral("G-1"), 2, 1), QStringLiteral("Longer"));
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
    }

    // A double-click on a song whose number another side also has opens
    // that side's song, also after the save of the open song refilled the list.
    void doubleClickFindsTheSongBySideAndNumber()
    {
        startOnBounds();
        showSongsOf(QStringLiteral("G-1"));
        openSong(QStringLiteral("Perf Song"));
        retitle("perf song two");
        openSong(QStringLiteral("Long"));
        QCOMPARE(CurZijde, QStringLiteral("2"));
        QCOMPARE(CurNR, QStringLiteral("1"));
        retitle("longest");
        press(Qt::Key_PageUp);
        QCOMPARE(storedTitle(QStringLiteral("G-1"), 1, 1), QStringLiteral("Perf Song Two"));
        QCOMPARE(storedTitle(QStringLiteral("G-1"), 2, 1), QStringLiteral("Longest"));
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
    }

    // The fill-in of missing times while a new carrier is being made keeps
    // the add mode: the carrier typed next is stored as a new one.
    void fillInKeepsTheNewCarrier()
    {
        startOnBounds();
        toPage(1);
        const int carriers = recfix::count(QStringLiteral("SELECT count(*) FROM \"CdInfo\""));
        w().Toevoegen->trigger();
        QVERIFY(w().Toevoegen->isChecked());
        answers_.answer(platform::vbOK);
        w().VulTijdenIn->trigger();
        QCOMPARE(answers_.messages().size(), 1);
        answers_.clear();
        QVERIFY(w().Toevoegen->isChecked());
        QVERIFY(!w().Titel->isHidden());
        w().SN->setFocus();
        type("g-5");
        w().Titel->setFocus();
        type("vijf");
        w().Soort[0]->setCurrentText(QStringLiteral("CD"));
        w().Plaats->setCurrentText(QStringLiteral("Kast Ä"));
        QTest::mouseClick(w().Upgrade[1], Qt::LeftButton);
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        QCOMPARE(recfix::count(QStringLiteral("SELECT count(*) FROM \"CdInfo\"")), carriers + 1);
        QCOMPARE(recfix::value(QStringLiteral("SELECT \"Titel\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'G-5'")).toString(),
                 QStringLiteral("Vijf"));
    }

    // A song opened from the search window ends the add mode with the
    // editor, also when the songs page was shown already.
    void searchResultEndsTheAddMode()
    {
        startOnSample();
        showSongsOf(QStringLiteral("CD-001"));
        w().Toevoegen->trigger();
        QVERIFY(w().Toevoegen->isChecked());
        bool opened = false;
        QTimer::singleShot(0, this, [&] {
            auto *z = qobject_cast<frmZoekSpeciaal *>(QApplication::activeModalWidget());
            if (!z)
                return;
            z->Text1[2]->setFocus();
            QTest::keyClicks(z->Text1[2], QStringLiteral("The Beatles"));
            QTest::keyClick(z->Text1[2], Qt::Key_Return);
            const bool listed = QTest::qWaitFor([z] { return z->ListView1->rowCount() >= 5; }, 10000);
            for (int r = 0; listed && r < z->ListView1->rowCount() && !opened; ++r)
                if (z->ListView1->text(r, 0) == QLatin1String("Here Comes the Sun")) {
                    z->ListView1->setRowSelected(r, true);
                    z->ListView1->setCurrentRow(r);
                    z->ListView1_DblClick();
                    opened = true;
                }
            if (QApplication::activeModalWidget() == z)
                z->close();
        });
        w().SpeciaalZoek->trigger();
        QVERIFY(opened);
        w().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        QVERIFY(w().T1[0]->isHidden());
        QVERIFY(!w().Toevoegen->isChecked());
        const QStringList songs = songsOf(QStringLiteral("CD-001"));
        openSong(QStringLiteral("Something"));
        retitle("something new");
        press(Qt::Key_PageUp);
        QCOMPARE(songsOf(QStringLiteral("CD-001")).size(), songs.size());
        QCOMPARE(songsOf(QStringLiteral("CD-001")).at(1), QStringLiteral("1-2 Something New / The Beatles"));
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
    }

    // Two spellings of one text that the catalogue's collation takes for
    // one (the serial numbers of a carrier's songs, the performers of
    // another carrier's, the serial numbers of a file imported), and two it
    // tells apart: the songs page, PageUp and PageDown, the performer
    // question, the several-performers flag and the import all count what
    // the catalogue counts as one carrier, one performer.
    void oneCarrierAsTheCatalogueCompares_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("case only") << QString::fromUtf8("CAF\u00C9") << QString::fromUtf8("caf\u00E9") << true;
        QTest::newRow("composed and decomposed accent")
            << QString::fromUtf8("CAF\u00C9") << QString::fromUtf8("CAFE\u0301") << true;
        QTest::newRow("ij ligature") << QString::fromUtf8("K\u0132K") << QStringLiteral("KIJK") << true;
        QTest::newRow("full width") << QString::fromUtf8("\uFF21\uFF11") << QStringLiteral("A1") << true;
        QTest::newRow("soft hyphen") << QStringLiteral("KAST") << QString::fromUtf8("KA\u00ADST") << true;
        QTest::newRow("accents count") << QString::fromUtf8("CAF\u00C9") << QStringLiteral("CAFE") << false;
    }
    void oneCarrierAsTheCatalogueCompares()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        const QString x = a + QStringLiteral("-1");
        const QString z = QStringLiteral("ZANG-1");
        const QString w1 = QStringLiteral("W-1");
        {
            mwfix::Catalogue c(QStringLiteral("Spelling"), data_ + QStringLiteral("/Spelling \u00F8"));
            c.type(0, QStringLiteral("CD")).place(0, QStringLiteral("?")).place(1, QStringLiteral("Kast"));
            // Told apart, the other spelling is a carrier of its own.
            if (!same)
                c.carrier({b + QStringLiteral("-1"), QStringLiteral("Ander"), 0, 1, {}, {}, false, false, {}});
            c.carrier({x, QStringLiteral("Titre"), 0, 1, {}, {}, false, false,
                       {{1, 1, QStringLiteral("Een"), QStringLiteral("Perf"), mwfix::tijd(0, 3, 0)},
                        {1, 2, QStringLiteral("Twee"), QStringLiteral("Autre"), mwfix::tijd(0, 3, 0), b + QStringLiteral("-1")},
                        {1, 3, QStringLiteral("Drie"), QStringLiteral("Perf"), mwfix::tijd(0, 3, 0)}}});
            c.carrier({z, QStringLiteral("Zang"), 0, 1, {}, {}, false, false,
                       {{1, 1, QStringLiteral("Een"), QStringLiteral("Perf ") + a, mwfix::tijd(0, 3, 0)},
                        {1, 2, QStringLiteral("Twee"), QStringLiteral("Perf ") + b, mwfix::tijd(0, 3, 0)}}});
            c.carrier({w1, QStringLiteral("Woord"), 0, 1, {}, {}, false, false,
                       {{1, 1, QStringLiteral("Een"), QStringLiteral("Perf ") + a, mwfix::tijd(0, 3, 0)},
                        {1, 2, QStringLiteral("Twee"), QStringLiteral("Perf ") + a, mwfix::tijd(0, 3, 0)}}});
            catalogue_ = c.path();
        }
        start(catalogue_);
        const QStringList ofX = same ? QStringList{QStringLiteral("Een"), QStringLiteral("Twee"), QStringLiteral("Drie")}
                                     : QStringList{QStringLiteral("Een"), QStringLiteral("Drie")};

        // The songs page lists every song of the carrier.
        showSongsOf(x);
        QCOMPARE(recfix::column(w().Plaat, 0), ofX);
        QCOMPARE(w().L[99]->text(), QStringLiteral("Titre"));

        // From each song, PageUp shows the next and PageDown (which steps
        // back twice and closes the editor) the one two before, round the
        // carrier's songs.
        QStringList up, down, upExpected, downExpected;
        const qsizetype n = ofX.size();
        for (qsizetype k = 0; k < n; ++k) {
            upExpected << ofX.at((k + 1) % n);
            downExpected << ofX.at((k + 2 * n - 2) % n);
            for (QStringList *seen : {&up, &down}) {
                openSong(ofX.at(k));
                w().T1[0]->setFocus(Qt::MouseFocusReason);
                QTRY_VERIFY(w().T1[0]->hasFocus());
                press(seen == &up ? Qt::Key_PageUp : Qt::Key_PageDown);
                *seen << w().T1[0]->text();
                press(Qt::Key_Escape);
            }
        }
        QCOMPARE(up, upExpected);
        QCOMPARE(down, downExpected);

        // The several-performers flag.
        const auto multi = [](const QString &serie) {
            return recfix::value(QStringLiteral("SELECT \"Multi\" FROM \"CdInfo\" WHERE \"SerieNR\" = ?"), {serie}).toBool();
        };
        answers_.clear();
        answers_.answer(platform::vbOK);
        w().ControlMulti->trigger();
        QCOMPARE(multi(x), same);
        QCOMPARE(multi(z), !same);

        // A performer given in the other spelling is no other performer:
        // nothing is asked about the carrier's other songs.
        showSongsOf(w1);
        openSong(QStringLiteral("Een"));
        w().T1[1]->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(w().T1[1]->hasFocus());
        w().T1[1]->setText(QStringLiteral("Perf ") + b);
        QVERIFY(LiedPending);
        answers_.clear();
        answers_.answer(platform::vbNo);
        press(Qt::Key_PageUp);
        QCOMPARE(answers_.messages().size(), same ? 0 : 1);
        press(Qt::Key_Escape);
        const auto performer = [&w1](const char *lied) {
            return recfix::value(QStringLiteral("SELECT \"Uitvoerder\" FROM \"Klanto\" WHERE \"Lied\" = ?"
                                                " AND \"SerieNR\" = ?"),
                                 {QString::fromLatin1(lied), w1})
                .toString();
        };
        QCOMPARE(performer("Een"), QStringLiteral("Perf ") + b);
        QCOMPARE(performer("Twee"), QStringLiteral("Perf ") + a);

        // Three songs imported, the second's serial number in the other
        // spelling: one carrier when the catalogue takes them for one.
        const QString file = data_ + QStringLiteral("/Invoer \u00E9.csv");
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            for (const QString &line : {QStringLiteral("Un,Perf,1,1,Import,") + a, QStringLiteral("Deux,Autre,1,2,Import,") + b,
                                        QStringLiteral("Trois,Perf,1,3,Import,") + a})
                out.write((line + QStringLiteral("-2,,CD,Kast,")).toUtf8() + "\r\n");
        }
        const int carriers = recfix::count(QStringLiteral("SELECT count(*) FROM \"CdInfo\""));
        answers_.clear();
        importThroughChooser(file);
        // The same carrier on consecutive lines is looked up once.
        QVERIFY2(importLog_.isEmpty() == same, qPrintable(importLog_.join('\n')));
        QCOMPARE(recfix::count(QStringLiteral("SELECT count(*) FROM \"CdInfo\"")), carriers + (same ? 1 : 2));
        const QString imported = a.toUpper() + QStringLiteral("-2");
        QCOMPARE(multi(imported), same);
        showSongsOf(imported);
        QCOMPARE(recfix::column(w().Plaat, 0),
                 same ? QStringList({QStringLiteral("Un"), QStringLiteral("Deux"), QStringLiteral("Trois")})
                      : QStringList({QStringLiteral("Un"), QStringLiteral("Trois")}));
    }
};

PLATORIX_TEST_MAIN(TestIntegration)
#include "tst_integration.moc"
