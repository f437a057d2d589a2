#include "platform/print/qt_page_printer.h"
#include "platform/print/recording_printer.h"
#include "platform/registry/registry_store.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProcess>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

using namespace platform::print;
using Kind = RecordingPrinter::Kind;

namespace {

struct Placed {
    QString text;
    double x, y;
    int page;
};

QList<Placed> placed(const RecordingPrinter &p)
{
    QList<Placed> out;
    for (const auto &e : p.texts())
        out.append({e.text, e.at.x(), e.at.y(), e.page});
    return out;
}

QString run(const QString &program, const QStringList &args)
{
    QProcess proc;
    proc.start(program, args);
    if (!proc.waitForFinished(30000) || proc.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromLocal8Bit(proc.readAllStandardError()));
    return QString::fromUtf8(proc.readAllStandardOutput());
}

void setPdfSetting(const QString &file)
{
    using namespace platform::registry;
    Store s = Store::forEnvironment();
    QVERIFY(s.createKey(Root::LocalMachine, kPrinterSettingsKey));
    QVERIFY(s.setValue(Root::LocalMachine, kPrinterSettingsKey, textValue(kPdfFileValue, file)));
}

} // namespace

class TestPagePrinter : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QDir(platform::registry::Store::defaultDirectory()).removeRecursively();
    }

    // Print moves the position like a line printer: ";" stays behind the
    // text, "," goes to the next zone (14 average characters: 1,680 twips
    // at 10 pt here), the last item ends the line.
    void printPositions()
    {
        RecordingPrinter p;
        p.print({{"ab", Sep::Semicolon}, {"cde", Sep::Semicolon}});
        QCOMPARE(p.currentX(), 600.0);
        QCOMPARE(p.currentY(), 0.0);
        p.print("f");
        QCOMPARE(p.currentX(), 0.0);
        QCOMPARE(p.currentY(), 240.0);
        p.print({{"ab", Sep::Comma}, {"14 characters!", Sep::Comma}, {"z", Sep::End}});
        p.setCurrentX(500);
        p.print({{"x", Sep::Comma}});
        QCOMPARE(p.currentX(), 1680.0);
        p.print(); // only ends the line
        QCOMPARE(p.currentX(), 0.0);
        QCOMPARE(p.currentY(), 720.0);
        // An item in the middle without a separator runs on like ";".
        p.print({{"a", Sep::End}, {"b", Sep::End}});

        const QList<Placed> got = placed(p);
        const QList<Placed> want{{"ab", 0, 0, 1},      {"cde", 240, 0, 1},   {"f", 600, 0, 1},
                                 {"ab", 0, 240, 1},    {"14 characters!", 1680, 240, 1},
                                 {"z", 5040, 240, 1},  {"x", 500, 480, 1},   {"a", 0, 720, 1},
                                 {"b", 120, 720, 1}};
        QCOMPARE(got.size(), want.size());
        for (int i = 0; i < want.size(); ++i) {
            QCOMPARE(got[i].text, want[i].text);
            QCOMPARE(got[i].x, want[i].x);
            QCOMPARE(got[i].y, want[i].y);
        }
    }

    void fontStateAndMeasures()
    {
        RecordingPrinter p;
        p.setFontSize(8.16);
        QCOMPARE(p.fontSize(), 8.16);
        p.setFontSize(0); // refused, kept
        QCOMPARE(p.fontSize(), 8.16);
        p.setFontSize(p.fontSize() * 2);
        QCOMPARE(p.fontSize(), 16.32);
        p.setFontSize(10);
        QCOMPARE(p.textWidth("abcd"), 480.0);
        QCOMPARE(p.textWidth("ab\r\nabcdef\nx"), 720.0); // the widest line
        QCOMPARE(p.textHeight("x"), 240.0);
        QCOMPARE(p.textHeight("a\nb\nc"), 720.0);
        QCOMPARE(p.textHeight(), 240.0);

        // Bold and underline stay on for the following output until switched off.
        p.setFontBold(true);
        p.setFontUnderline(true);
        p.setFontName("Courier New");
        p.print("u", Sep::Semicolon);
        p.setFontUnderline(false);
        p.print("v");
        const auto t = p.texts();
        QVERIFY(t[0].font.underline && t[0].font.bold);
        QVERIFY(!t[1].font.underline && t[1].font.bold);
        QCOMPARE(t[1].font.name, QString("Courier New"));
    }

    // A line that does not fit goes to the top of a new page; CurrentY gets
    // smaller, which is how callers notice the new page.
    void newPageByItself()
    {
        RecordingPrinter p(QSizeF(5000, 1000));
        for (int i = 0; i < 6; ++i)
            p.print(QString::number(i));
        const QList<Placed> got = placed(p);
        const QList<double> ys{0, 240, 480, 720, 0, 240};
        const QList<int> pages{1, 1, 1, 1, 2, 2};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(got[i].y, ys[i]);
            QCOMPARE(got[i].page, pages[i]);
        }
        QCOMPARE(p.pageNumber(), 2);
        QCOMPARE(p.currentY(), 480.0);

        // The break keeps the line's X; empty lines alone never break.
        p.print();
        p.print();
        p.print();
        QCOMPARE(p.currentY(), 1200.0);
        QCOMPARE(p.pageNumber(), 2);
        p.setCurrentX(300);
        p.print("x");
        QCOMPARE(p.texts().last().at, QPointF(300, 0));
        QCOMPARE(p.pageNumber(), 3);

        // A page taller than needed at the very top is not broken endlessly.
        RecordingPrinter tiny(QSizeF(5000, 100));
        tiny.print("a");
        tiny.print("b");
        QCOMPARE(tiny.texts().last().page, 2);
        QCOMPARE(tiny.texts().last().at.y(), 0.0);
    }

    void documentLifecycle()
    {
        RecordingPrinter p;
        p.endDoc(); // nothing printed: nothing happens
        QVERIFY(p.events().isEmpty());

        p.setCurrentX(100);
        p.setCurrentY(200);
        p.line(10, 20, 30, 40); // output: the document begins
        QVERIFY(p.documentActive());
        QCOMPARE(p.events().first().kind, Kind::BeginDocument);
        QCOMPARE(p.currentX(), 30.0);
        QCOMPARE(p.currentY(), 40.0);
        QCOMPARE(p.lines().first().at, QPointF(10, 20));
        QCOMPARE(p.lines().first().to, QPointF(30, 40));
        p.print("x");
        p.endDoc();
        p.endDoc(); // nothing since the last: nothing happens
        QCOMPARE(p.documentsEnded(), 1);
        QVERIFY(!p.documentActive());
        QCOMPARE(p.currentX(), 0.0);
        QCOMPARE(p.currentY(), 0.0);

        p.print(); // an empty line is output too
        QVERIFY(p.documentActive());
        p.setCurrentX(500);
        p.newPage();
        QCOMPARE(p.pageNumber(), 2);
        QCOMPARE(p.currentX(), 0.0);
        p.killDoc();
        QCOMPARE(p.events().last().kind, Kind::AbortDocument);
        p.endDoc();
        QCOMPARE(p.documentsEnded(), 1);
        QCOMPARE(p.events().last().document, 2);
    }

    void orientation()
    {
        RecordingPrinter p(QSizeF(11000, 16000));
        QCOMPARE(p.width(), 11000.0);
        p.setOrientation(Landscape);
        QCOMPARE(p.width(), 16000.0);
        QCOMPARE(p.height(), 11000.0);
        p.setOrientation(3); // not an orientation: ignored
        QCOMPARE(p.orientation(), Landscape);
        p.print("a");
        p.setOrientation(Portrait); // from the next page on
        QCOMPARE(p.width(), 11000.0);
        p.newPage();
        p.print("b");
        p.endDoc();
        QCOMPARE(p.texts()[0].orientation, Landscape);
        QCOMPARE(p.texts()[1].orientation, Portrait);
    }

    void deviceFailures()
    {
        RecordingPrinter p;
        p.failNext(Kind::BeginDocument);
        QVERIFY_THROWS_EXCEPTION(PrintError, p.print("a"));
        QVERIFY(!p.documentActive());
        p.print("a");
        p.failNext(Kind::EndDocument);
        QVERIFY_THROWS_EXCEPTION(PrintError, p.endDoc());
        // The failed end leaves no half-open document for the next command.
        QVERIFY(!p.documentActive());
        p.print("b");
        QCOMPARE(p.events().last().page, 1);
    }

    void installedPrinterIsThePrinter()
    {
        RecordingPrinter p;
        setPagePrinter(&p);
        QCOMPARE(&pagePrinter(), static_cast<PagePrinter *>(&p));
        QVERIFY(!choosePrinter(nullptr)); // not a Qt printer
        setPagePrinter(nullptr);
        QVERIFY(&pagePrinter() != static_cast<PagePrinter *>(&p));
    }

    // Arial is printed with the metric-compatible Liberation Sans, and sizes
    // scale the text.
    void qtMetrics()
    {
        QtPagePrinter p(testsupport::environment().newFolder("metrics") + "/m.pdf");
        QVERIFY(QFontInfo(QFont("Arial")).family().contains("Liberation Sans"));
        p.setFontName("Arial");
        p.setFontSize(10);
        const double w10 = p.textWidth("Platorix catalogue");
        const double h10 = p.textHeight("x");
        // Liberation Sans 10 pt: about 1.7 inch for these 18 characters, lines of 11.5 pt.
        QVERIFY2(w10 > 1500 && w10 < 1900, qPrintable(QString::number(w10)));
        QVERIFY2(h10 > 200 && h10 < 260, qPrintable(QString::number(h10)));
        p.setFontSize(20);
        QVERIFY(qAbs(p.textWidth("Platorix catalogue") / w10 - 2.0) < 0.03);
        p.setFontSize(7);
        QVERIFY(qAbs(p.textWidth("Platorix catalogue") / w10 - 0.7) < 0.03);
        p.setFontBold(true);
        QVERIFY(p.textWidth("Platorix catalogue") > 0.7 * w10);
        // A4 with quarter-inch margins: 8.27 x 11.69 inch less half an inch.
        QVERIFY(qAbs(p.width() - 11185) < 5);
        QVERIFY(qAbs(p.height() - 16118) < 5);
        p.setOrientation(Landscape);
        QVERIFY(qAbs(p.width() - 16118) < 5);
    }

    // The PDF setting makes the device; every document is a file of its own;
    // text lands at CurrentX/CurrentY measured from the printable corner.
    void pdfFromSetting()
    {
        const QString dir = testsupport::environment().newFolder("pdf");
        const QString file = dir + "/out.pdf";
        setPdfSetting(file);
        QtPagePrinter p;
        QCOMPARE(p.deviceName(), file);

        p.setFontName("Arial");
        p.setFontSize(12);
        p.setCurrentX(1440);
        p.setCurrentY(2880);
        p.print("Hallo");
        p.line(0, 0, 1440, 0);
        p.setOrientation(Landscape);
        p.newPage();
        p.print({{"Breed", Sep::Semicolon}, {"vel"}});
        p.endDoc();
        QCOMPARE(p.lastOutputFile(), file);
        QVERIFY(QFile::exists(file));

        const QString text = run("pdftotext", {"-layout", file, "-"});
        QVERIFY2(text.contains("Hallo"), qPrintable(text));
        QVERIFY2(text.contains("Breedvel"), qPrintable(text)); // ";" joins the two
        const QString info = run("pdfinfo", {"-f", "1", "-l", "2", file});
        QVERIFY2(info.contains(QRegularExpression("Page +1 size: +595 x 842 ")), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression("Page +2 size: +842 x 595 ")), qPrintable(info));

        // 1 inch + the 18 pt margin = 90 pt from the left; the line box's top
        // 2 inches + 18 pt down.
        const QString bbox = run("pdftotext", {"-bbox", "-f", "1", "-l", "1", file, "-"});
        const QRegularExpression word("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>Hallo</word>");
        const auto m = word.match(bbox);
        QVERIFY2(m.hasMatch(), qPrintable(bbox));
        QVERIFY2(qAbs(m.captured(1).toDouble() - 90.0) < 1.5, qPrintable(m.captured(1)));
        QVERIFY2(qAbs(m.captured(2).toDouble() - 162.0) < 4.0, qPrintable(m.captured(2)));

        // A second document in the same run does not overwrite the first.
        p.print("Tweede");
        p.endDoc();
        QCOMPARE(p.lastOutputFile(), dir + "/out-2.pdf");
        QVERIFY(run("pdftotext", {file, "-"}).contains("Hallo"));
        QVERIFY(run("pdftotext", {dir + "/out-2.pdf", "-"}).contains("Tweede"));
    }

    // A new run starts numbering again, but never over a file it did not
    // write: an earlier run's prints and other files keep their contents.
    void pdfNeverReplacesAnotherRunsFile()
    {
        const QString dir = testsupport::environment().newFolder("pdf");
        const auto write = [](const QString &file, const QByteArray &text) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        };
        write(dir + "/out.pdf", "an earlier run's cover");
        write(dir + "/out-3.pdf", "someone else's");
        setPdfSetting(dir + "/out.pdf");
        QtPagePrinter p;
        for (const char *text : {"Eerste", "Tweede"}) {
            p.print(text);
            p.endDoc();
        }
        QCOMPARE(p.lastOutputFile(), dir + "/out-4.pdf");
        QVERIFY(run("pdftotext", {dir + "/out-2.pdf", "-"}).contains("Eerste"));
        QVERIFY(run("pdftotext", {dir + "/out-4.pdf", "-"}).contains("Tweede"));
        for (const auto &[file, text] : {std::pair{"/out.pdf", "an earlier run's cover"}, {"/out-3.pdf", "someone else's"}}) {
            QFile f(dir + file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray(text));
        }
        // A document given up leaves no file behind, not even its claimed name.
        p.print("Derde");
        p.killDoc();
        QVERIFY(!QFileInfo::exists(dir + "/out-5.pdf"));
    }

    // Named in the print dialog as the file to print to, a file this program
    // has open (its catalogue, on which the database holds record locks) is
    // refused before the dialog tries it: the dialog's test opens the file
    // and closes it again, which drops every such lock. The dialog stays
    // open, the user is told, and another name is taken.
    void dialogRefusesAFileOpenHere()
    {
        const QString dir = testsupport::environment().newFolder("dialog");
        const QString held = dir + "/Klanto.klt";
        {
            QFile f(held);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("catalogue");
        }
        const int fd = testsupport::holdRecordLock(held);
        QVERIFY(fd >= 0);
        const auto closing = qScopeGuard([fd] { ::close(fd); });
        QCOMPARE(testsupport::recordLocksHeld(held), 1);

        QtPagePrinter p(dir + "/out.pdf");
        bool refusedAndKept = false;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto *printers = dialog->findChild<QComboBox *>("printers");
            auto *file = dialog->findChild<QLineEdit *>("filename");
            auto *buttons = dialog->findChild<QDialogButtonBox *>();
            QVERIFY(printers && file && buttons);
            printers->setCurrentIndex(printers->count() - 1); // to a PDF file
            QVERIFY(file->isEnabled());
            file->setText(held);
            buttons->button(QDialogButtonBox::Ok)->click();
            refusedAndKept = dialog->isVisible() && testsupport::recordLocksHeld(held) == 1;
            file->setText(dir + "/chosen.pdf");
            buttons->button(QDialogButtonBox::Ok)->click();
        });
        // Qt's own question whether to replace the file, had the dialog tried it: No.
        QTimer::singleShot(1000, this, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->reject();
        });
        QStringList told;
        QVERIFY(p.choosePrinter(nullptr, [&told](const QString &file) { told << file; }));
        QVERIFY(refusedAndKept);
        QCOMPARE(told, QStringList{held});
        QCOMPARE(testsupport::recordLocksHeld(held), 1);
        QCOMPARE(p.deviceName(), dir + "/chosen.pdf");
        QFile f(held);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("catalogue"));
    }

    // The guard above takes over the dialog's own check: on this Qt's real
    // dialog it is installed, and a dialog it cannot guard prints to no file.
    void dialogGuardIsInstalled()
    {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        QPrintDialog dialog(&printer);
        QVERIFY(platform::print::refuseFilesOpenHere(dialog, {}));
        QVERIFY(dialog.testOption(QAbstractPrintDialog::PrintToFile));

        // Its check already taken over, the same dialog stands for one that
        // cannot be guarded.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be guarded"));
        QVERIFY(!platform::print::refuseFilesOpenHere(dialog, {}));
        QVERIFY(!dialog.testOption(QAbstractPrintDialog::PrintToFile));
        bool fileOffered = true;
        QTimer::singleShot(0, this, [&] {
            auto *printers = dialog.findChild<QComboBox *>("printers");
            fileOffered = !printers;
            for (int i = 0; printers && i < printers->count(); ++i) {
                printers->setCurrentIndex(i);
                auto *file = dialog.findChild<QLineEdit *>("filename");
                fileOffered = fileOffered || (file && file->isEnabled());
            }
            dialog.reject();
        });
        dialog.exec();
        QVERIFY(!fileOffered);
    }

    void pdfFailureIsReported()
    {
        QtPagePrinter p("/nonexistent-folder/x/y.pdf");
        QVERIFY_THROWS_EXCEPTION(PrintError, p.print("a"));
        QVERIFY(!p.documentActive());
    }

    void noPrinterMeansNoDevice()
    {
        if (!QPrinterInfo::defaultPrinterName().isEmpty())
            QSKIP("this machine has a printer; the test never prints on one");
        QtPagePrinter p;
        QCOMPARE(p.deviceName(), QString());
        QVERIFY_THROWS_EXCEPTION(PrintError, p.print("a"));
    }
};

PLATORIX_TEST_MAIN(TestPagePrinter)
#include "tst_page_printer.moc"
