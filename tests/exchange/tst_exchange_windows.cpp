// The import file chooser and the import log viewer.

#include "tests/exchange/exchange_fixture.h"

#include "exchange/frm_import.h"
#include "exchange/frm_log.h"
#include "exchange/install_exchange.h"
#include "exchange/import_log.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "platform/print/recording_printer.h"
#include "platform/process/reader_program.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

using namespace exchangetest;

class TestExchangeWindows : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    std::unique_ptr<FRMKlanto> w_;
    std::unique_ptr<mwfix::Catalogue> c_;
    QString folder_;

private slots:
    void initTestCase() { mwfix::openLanguageFile(); }

    void init()
    {
        answers_.clear();
        w_ = std::make_unique<FRMKlanto>();
        c_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Cat"));
        mwfix::show(*w_, *c_);
        folder_ = testsupport::environment().newFolder(QStringLiteral("w-%1").arg(QTest::currentTestFunction()));
    }

    void cleanup()
    {
        SetLogShower(nullptr);
        ImportMdbHook() = nullptr;
        w_.reset();
        CloseCatalogus();
        c_.reset();
        QCOMPARE(mwfix::takeMissedTexts(), QString());
    }

    void chooserListsImportableFilesAndDispatches()
    {
        for (const char *name : {"List.2004.csv", "OLD.KLT", "old.klt", "a.XLSX", "b.ods", "c.xls", "notes.txt", "d.mdb"})
            writeFile(folder_ + QLatin1Char('/') + QLatin1String(name), "");
        QDir(folder_).mkdir(QStringLiteral("sub"));
        QDir::setCurrent(folder_);
        FRMImport chooser(w_.get());
        QCOMPARE(FRMImport::openChooser(), &chooser);
        QCOMPARE(chooser.path(), QDir(folder_).absolutePath());
        QCOMPARE(chooser.windowTitle(), GetTaalTekst({308}));
        QCOMPARE(chooser.OK->text(), GetTaalTekst({29}));
        QCOMPARE(chooser.Einde->text(), GetTaalTekst({18}));
        QStringList files;
        for (int i = 0; i < chooser.File1->count(); ++i)
            files << chooser.File1->item(i)->text();
        files.sort();
        QCOMPARE(files, (QStringList{"List.2004.csv", "OLD.KLT", "a.XLSX", "b.ods", "c.xls", "d.mdb", "old.klt"}));
        QVERIFY(!chooser.Dir1->findItems(QStringLiteral("sub"), Qt::MatchExactly).isEmpty());

        // OK before a file is chosen.
        chooser.OK_Click();
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({220})});

        // Catalogue files go to the catalogue import, whatever their case.
        QStringList mdb;
        ImportMdbHook() = [&](const QString &path) { mdb << QFileInfo(path).fileName(); };
        for (const char *name : {"OLD.KLT", "old.klt", "d.mdb"}) {
            QVERIFY(chooser.selectFile(QLatin1String(name)));
            chooser.File1_DblClick();
        }
        QCOMPARE(mdb, (QStringList{"OLD.KLT", "old.klt", "d.mdb"}));

        // The last dot counts: an empty List.2004.csv is a text import
        // without problems, which closes the chooser.
        answers_.clear();
        QVERIFY(chooser.selectFile(QStringLiteral("List.2004.csv")));
        chooser.setVisible(true);
        chooser.File1_DblClick();
        QVERIFY(answers_.texts().contains(GetTaalTekst({318, 338})));
        QVERIFY(!chooser.isVisible());
        QVERIFY(!QFile::exists(QDir::current().absoluteFilePath(QStringLiteral("Log.log"))));
    }

    // The import saves a pending edit before it opens its chooser; one its
    // save refuses stays in its editor, and nothing is imported.
    void importSavesThePendingEditFirst_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("saved") << false;
        QTest::newRow("refused") << true;
    }
    void importSavesThePendingEditFirst()
    {
        QFETCH(bool, refused);
        InstallExchange(*w_);
        QStringList saves;
        editingHooks().saveLied = [&] {
            saves << "song";
            if (!refused)
                LiedPending = false;
            return !refused;
        };
        const auto back = qScopeGuard([] {
            editingHooks() = {};
            LiedPending = false;
        });
        LiedPending = true;
        bool opened = false;
        QTimer::singleShot(0, this, [&] {
            if (FRMImport *chooser = FRMImport::openChooser()) {
                opened = true;
                chooser->done(0);
            }
        });
        w_->Import->trigger();
        QTest::qWait(20);
        QCOMPARE(saves, QStringList{"song"});
        QCOMPARE(opened, !refused);
        QCOMPARE(LiedPending, refused);
    }

    // The message for an unknown extension names every extension the
    // chooser lists (which the exports take too), in every language.
    void unknownExtensionNamesTheKnownOnes()
    {
        for (int language = 0; language < 4; ++language) {
            const QString text = textSource()->text(106, language).value_or(QString());
            for (const QString &pattern : ImportFilePatterns())
                QVERIFY2(text.contains(pattern.mid(2) + QLatin1Char('/')) || text.contains(pattern.mid(2) + QLatin1Char(')')),
                         qPrintable(text + QStringLiteral(" lacks ") + pattern));
        }
    }

    void chooserFolders()
    {
        QDir(folder_).mkdir(QStringLiteral("sub"));
        writeFile(folder_ + QStringLiteral("/sub/x.csv"), "");
        QDir::setCurrent(folder_);
        FRMImport chooser;
        chooser.setPath(folder_ + QStringLiteral("/sub"));
        QCOMPARE(chooser.File1->count(), 1);
        // A folder that cannot be entered leaves the lists where they were.
        chooser.setPath(folder_ + QStringLiteral("/missing"));
        QCOMPARE(chooser.path(), QDir(folder_ + QStringLiteral("/sub")).absolutePath());
        // The program's current folder is not changed by the chooser.
        QCOMPARE(QDir::currentPath(), QDir(folder_).absolutePath());
        QVERIFY(chooser.Drive1->count() >= 1);
        QVERIFY(chooser.Drive1->currentIndex() >= 0);
        QCOMPARE(chooser.PB->value(), 0);
    }

    // The folder list shows where the user is, as a folder list does: the
    // way from the root down to the folder listed (that one current), then
    // the folders it holds; a double-click or Enter goes down into one or
    // up to any folder on the way.
    void chooserFolderListShowsTheWay()
    {
        QVERIFY(QDir(folder_).mkpath(QStringLiteral("Muziek/Oud")));
        QVERIFY(QDir(folder_).mkpath(QStringLiteral("Boeken")));
        writeFile(folder_ + QStringLiteral("/Muziek/a.csv"), "");
        writeFile(folder_ + QStringLiteral("/top.csv"), "");
        QDir::setCurrent(folder_);
        FRMImport chooser;
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        const auto folders = [&] {
            QStringList names;
            for (int i = 0; i < chooser.Dir1->count(); ++i)
                names << chooser.Dir1->item(i)->text();
            return names;
        };
        const auto files = [&] {
            QStringList names;
            for (int i = 0; i < chooser.File1->count(); ++i)
                names << chooser.File1->item(i)->text();
            return names;
        };
        const QString here = QDir(folder_).absolutePath();
        QStringList way{QStringLiteral("/")};
        way << here.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QCOMPARE(folders(), way + QStringList({"Boeken", "Muziek"}));
        QCOMPARE(chooser.Dir1->currentRow(), way.size() - 1);
        QCOMPARE(chooser.Dir1->currentItem()->text(), QDir(here).dirName());
        QCOMPARE(files(), QStringList{"top.csv"});

        // Down with a double-click on a folder held.
        const QListWidgetItem *muziek = chooser.Dir1->findItems(QStringLiteral("Muziek"), Qt::MatchExactly).value(0);
        QVERIFY(muziek);
        const QPoint at = chooser.Dir1->visualItemRect(muziek).center();
        QTest::mouseClick(chooser.Dir1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(chooser.Dir1->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(chooser.path(), here + QStringLiteral("/Muziek"));
        QCOMPARE(folders(), way + QStringList({"Muziek", "Oud"}));
        QCOMPARE(chooser.Dir1->currentItem()->text(), QStringLiteral("Muziek"));
        QCOMPARE(files(), QStringList{"a.csv"});

        // Up with Enter on a folder on the way: two up from Muziek.
        chooser.Dir1->setFocus();
        chooser.Dir1->setCurrentRow(way.size() - 2);
        QTest::keyClick(chooser.Dir1, Qt::Key_Return);
        QCOMPARE(chooser.path(), QFileInfo(here).absolutePath());
        QCOMPARE(chooser.Dir1->currentItem()->text(), QFileInfo(QFileInfo(here).absolutePath()).fileName());
        QVERIFY(folders().contains(QDir(here).dirName()));
        // Enter opened the folder and pressed no button.
        QCOMPARE(answers_.texts(), QStringList());

        // Up to the root, the first entry.
        chooser.Dir1->setCurrentRow(0);
        QTest::keyClick(chooser.Dir1, Qt::Key_Return);
        QCOMPARE(chooser.path(), QStringLiteral("/"));
        QCOMPARE(chooser.Dir1->item(0)->text(), QStringLiteral("/"));
        QCOMPARE(chooser.Dir1->currentRow(), 0);

        // Choosing folders leaves the program's current folder alone, and the
        // next chooser starts there again.
        QCOMPARE(QDir::currentPath(), here);
        FRMImport next;
        QCOMPARE(next.path(), here);
    }

    // A folder chosen that cannot be opened (here one another program
    // deleted while the list still shows it) is named to the user with the
    // reason; the list is filled again from the folder still shown, so an
    // entry that is gone goes, and nothing else moves.
    void chooserTellsAFolderItCannotOpen_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("fromInside");
        QTest::newRow("Enter on a folder held") << "enter" << false;
        QTest::newRow("double-click on a folder held") << "double-click" << false;
        QTest::newRow("Enter on the folder shown") << "enter" << true;
        QTest::newRow("drive box") << "drive" << false;
    }
    void chooserTellsAFolderItCannotOpen()
    {
        QFETCH(QString, how);
        QFETCH(bool, fromInside);
        QVERIFY(QDir(folder_).mkpath(QStringLiteral("Gone")));
        QVERIFY(QDir(folder_).mkpath(QStringLiteral("Stays")));
        const QString here = QDir(folder_).absolutePath();
        const QString gone = here + QStringLiteral("/Gone");
        const QString start = fromInside ? gone : here;
        QDir::setCurrent(folder_);
        FRMImport chooser;
        chooser.setPath(start);
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        QCOMPARE(chooser.path(), start);
        QVERIFY(QDir(gone).removeRecursively());

        if (how == QLatin1String("drive")) {
            chooser.Drive1->addItem(QDir::toNativeSeparators(gone), gone);
            chooser.Drive1->setCurrentIndex(chooser.Drive1->count() - 1);
            chooser.Drive1_Change();
        } else {
            QListWidgetItem *entry = chooser.Dir1->findItems(QStringLiteral("Gone"), Qt::MatchExactly).value(0);
            QVERIFY(entry);
            chooser.Dir1->setFocus();
            chooser.Dir1->setCurrentItem(entry);
            if (how == QLatin1String("enter")) {
                QTest::keyClick(chooser.Dir1, Qt::Key_Return);
            } else {
                const QPoint at = chooser.Dir1->visualItemRect(entry).center();
                QTest::mouseClick(chooser.Dir1->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(chooser.Dir1->viewport(), Qt::LeftButton, {}, at);
            }
        }

        // One message, naming the folder and why; no button was pressed.
        QCOMPARE(answers_.texts(),
                 QStringList{GetTaalTekst({335}) + QLatin1Char(' ') + QDir::toNativeSeparators(gone)
                             + QStringLiteral("\n\n") + GetTaalTekst({2640})});
        QCOMPARE(chooser.path(), start);
        QStringList expected{QStringLiteral("/")};
        expected << start.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!fromInside)
            expected << QStringLiteral("Stays");
        QStringList folders;
        for (int i = 0; i < chooser.Dir1->count(); ++i)
            folders << chooser.Dir1->item(i)->text();
        QCOMPARE(folders, expected);
        QCOMPARE(chooser.Dir1->currentItem()->text(), QDir(start).dirName());
        QVERIFY(chooser.Drive1->currentData().toString() != gone);
        QCOMPARE(QDir::currentPath(), here);
    }

    void viewerShowsWholeLogAndDeletesIt()
    {
        QStringList lines;
        for (int i = 0; i < 2000; ++i)
            lines << QStringLiteral("%1 entry with some text to make it long").arg(i);
        {
            ImportLog log(folder_);
            for (const QString &l : lines)
                log.add(l);
        }
        const QString path = folder_ + QStringLiteral("/Log.log");
        QVERIFY(QFileInfo(path).size() > 40000);
        FRMLog viewer(path, {});
        QVERIFY(!QFile::exists(path));
        QCOMPARE(viewer.Text1->toPlainText(), LogViewText(lines));
        QVERIFY(viewer.Text1->toPlainText().size() > 32700);
        QCOMPARE(viewer.windowTitle(), GetTaalTekst({41}));
        QCOMPARE(viewer.Sluiten->text(), GetTaalTekst({36}));
        QCOMPARE(viewer.Drukken->text(), GetTaalTekst({56}));
        QVERIFY(viewer.Sluiten->isDefault());
        QCOMPARE(LogViewText({QStringLiteral("X")}), QStringLiteral("\nX"));
    }

    // The button that closes the viewer says so in every language, beside
    // the one that prints: a user who wants the report on paper must not
    // lose it by pressing the wrong one.
    void viewerCloseButtonSaysClose_data()
    {
        QTest::addColumn<int>("taal");
        QTest::addColumn<QString>("close");
        QTest::addColumn<QString>("print");
        QTest::newRow("Dutch") << 0 << QStringLiteral("Sluiten") << QStringLiteral("Verslag afdrukken");
        QTest::newRow("French") << 1 << QStringLiteral("Fermer") << QStringLiteral("Imprimer le journal");
        QTest::newRow("English") << 2 << QStringLiteral("Close") << QStringLiteral("Print log");
        QTest::newRow("German") << 3 << QStringLiteral("Schließen") << QStringLiteral("Protokoll drucken");
    }

    void viewerCloseButtonSaysClose()
    {
        QFETCH(int, taal);
        QFETCH(QString, close);
        QFETCH(QString, print);
        const int before = TaalNr;
        const auto restore = qScopeGuard([before] { TaalNr = before; });
        TaalNr = taal;
        FRMLog viewer(QString(), {QStringLiteral("entry")});
        QCOMPARE(viewer.Sluiten->text(), close);
        QCOMPARE(viewer.Drukken->text(), print);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        viewer.Sluiten->click();
        QVERIFY(!viewer.isVisible());
    }

    // Enter and Esc close the viewer, also while the text has the focus;
    // the text is not changed by them.
    void viewerClosesOnEnterAndEsc_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Enter of the keypad") << int(Qt::Key_Enter);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
    }

    void viewerClosesOnEnterAndEsc()
    {
        QFETCH(int, key);
        FRMLog viewer(QString(), {QStringLiteral("first"), QStringLiteral("second")});
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        viewer.activateWindow();
        viewer.Text1->setFocus();
        viewer.Text1->moveCursor(QTextCursor::End);
        QTest::keyClick(viewer.Text1, Qt::Key(key));
        QVERIFY(!viewer.isVisible());
        QCOMPARE(viewer.Text1->toPlainText(), QStringLiteral("\nfirst\nsecond"));
    }

    // Each line of the log stays readable: line breaks and control
    // characters shown as marks, a long line cut.
    void logLinesStayReadable()
    {
        ImportLog log(folder_);
        log.add(QStringLiteral("two\r\nlines\rand\nmore"));
        log.add(QStringLiteral("nul ") + QChar(0) + QStringLiteral(" bell \x07 del \x7F tab\tkept"));
        log.add(QString(5000, QLatin1Char('x')));
        log.close();
        const QStringList expected{QStringLiteral("two\u21B5lines\u21B5and\u21B5more"),
                                   QStringLiteral("nul \u2400 bell \u2407 del \u2421 tab\tkept"),
                                   QString(kMaxLogLine - 1, QLatin1Char('x')) + QStringLiteral("\u2026")};
        QCOMPARE(log.entries(), expected);
        QCOMPARE(QString::fromUtf8(readAll(log.path())), expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }

    // A log longer than the viewer shows: its first lines, then how many
    // more there are; the file is gone all the same.
    void viewerShowsTheStartOfAHugeLog()
    {
        const QString line(kMaxLogLine - 1, QLatin1Char('y'));
        const qint64 lines = kLogShownBytes / kMaxLogLine + 5000;
        {
            ImportLog log(folder_);
            for (qint64 i = 0; i < lines; ++i)
                log.add(line);
            QCOMPARE(log.count(), lines);
            QVERIFY(log.entries().size() < lines);
        }
        const QString path = folder_ + QStringLiteral("/Log.log");
        const qint64 shown = kLogShownBytes / (kMaxLogLine + 1); // each line and its CR LF
        FRMLog viewer(path, {});
        QVERIFY(!QFile::exists(path));
        const QStringList text = viewer.Text1->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(text.size(), 1 + shown + 1);
        QCOMPARE(text.at(shown), line);
        QCOMPARE(text.last(), GetTaalTekst({2156}) + QLatin1Char(' ') + QString::number(lines - shown));
    }

    // The fullest log the viewer shows costs the program a bounded share of
    // memory, also once the window is resized: the short lines a sheet of a
    // million refused rows gives, or the longest lines there are.
    void viewerOfTheFullestLogStaysSmall_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("short lines") << QByteArray("Fout in rij en kolom: 1048576  10 \r\n");
        QTest::newRow("longest lines") << QString(kMaxLogLine, QChar(0x00E9)).toUtf8() + "\r\n";
    }

    void viewerOfTheFullestLogStaysSmall()
    {
        QFETCH(QByteArray, line);
        const QString path = folder_ + QStringLiteral("/Log.log");
        {
            QByteArray log;
            log.reserve(kLogShownBytes + line.size());
            while (log.size() <= kLogShownBytes)
                log += line;
            writeFile(path, log);
        }
        const qint64 lines = (kLogShownBytes + line.size()) / line.size();
        const qint64 shown = qMin(kLogShownLines, kLogShownBytes / line.size());
        const bool peakKnown = testsupport::resetPeakMemory();
        const qint64 before = testsupport::processStatusKb("VmRSS:");
        {
            FRMLog viewer(path, {});
            viewer.setWindowState(Qt::WindowNoState);
            viewer.resize(800, 600);
            viewer.show();
            QVERIFY(QTest::qWaitForWindowExposed(&viewer));
            viewer.resize(640, 480);
            QCoreApplication::processEvents();
            QCOMPARE(viewer.Text1->blockCount(), 1 + shown + 1);
            QCOMPARE(viewer.Text1->document()->lastBlock().text(),
                     GetTaalTekst({2156}) + QLatin1Char(' ') + QString::number(lines - shown));
        }
        const qint64 peak = testsupport::processStatusKb("VmHWM:") - before;
        std::printf("viewer of %lld lines: +%lld kB\n", static_cast<long long>(shown), static_cast<long long>(peak));
        // Sanitizers keep freed memory aside: the peak says nothing there.
        if (platform::kReaderCeilingApplies && peakKnown)
            QVERIFY2(peak < 144 * 1024, qPrintable(QStringLiteral("+%1 kB").arg(peak)));
    }

    void viewerPrintsEachTimeIn12Points()
    {
        platform::print::RecordingPrinter printer;
        platform::print::setPagePrinter(&printer);
        {
            ImportLog log(folder_);
            log.add(QStringLiteral("first"));
            log.add(QStringLiteral("second"));
        }
        FRMLog viewer(folder_ + QStringLiteral("/Log.log"), {});
        viewer.Drukken_Click();
        viewer.Drukken_Click();
        platform::print::setPagePrinter(nullptr);
        QCOMPARE(printer.documentsEnded(), 2);
        QStringList texts;
        for (const auto &e : printer.texts()) {
            QCOMPARE(e.font.size, 12.0);
            texts << QString::number(e.document) + QLatin1Char(':') + e.text;
        }
        QCOMPARE(texts, (QStringList{"1:first", "1:second", "2:first", "2:second"}));
    }

    void viewerWithoutFileShowsTheEntries()
    {
        FRMLog viewer(QString(), {QStringLiteral("kept in memory")});
        QCOMPARE(viewer.Text1->toPlainText(), QStringLiteral("\nkept in memory"));
    }
};

PLATORIX_TEST_MAIN(TestExchangeWindows)
#include "tst_exchange_windows.moc"
