// The layout kept between runs: the six lists' column widths and positions
// and the window's bounds, with the limits a restore applies, and the
// default layout command.

#include "main_window/klanto_start_window.h"
#include "main_window/layout_store.h"
#include "platform/listview/list_view.h"
#include "platform/registry/registry_store.h"
#include "tests/main_window/fixture.h"
#include "tests/main_window/start_up_support.h"
#include "tests/support/process_locale.h"

#include <QHeaderView>
#include <QLocale>
#include <QProcess>
#include <QMoveEvent>

#include <array>
#include <clocale>

using namespace startfix;

namespace {

constexpr int kColumns[kLayoutListCount] = {5, 12, 2, 2, 7, 7};

// Six lists with the start-up's column counts and a screen of 15,360 by
// 11,520 twips; what the restore does to the window is written down.
class FakeWindow final : public LayoutWindow {
public:
    FakeWindow()
    {
        for (int l = 0; l < kLayoutListCount; ++l) {
            lists[l] = std::make_unique<platform::ListView>();
            for (int c = 0; c < kColumns[l]; ++c)
                lists[l]->addColumn(QStringLiteral("c%1").arg(c + 1), 1000);
        }
    }
    platform::ListView *layoutList(int index) override { return lists[index].get(); }
    QRectF outerBoundsTwips() const override { return bounds; }
    void setOuterLeftTwips(double v) override { calls << QStringLiteral("left %1").arg(v); }
    void setOuterTopTwips(double v) override { calls << QStringLiteral("top %1").arg(v); }
    void setOuterWidthTwips(double v) override { calls << QStringLiteral("width %1").arg(v); }
    void setOuterHeightTwips(double v) override { calls << QStringLiteral("height %1").arg(v); }
    QSizeF screenSizeTwips() const override { return {15360, 11520}; }
    void showWindow() override { calls << QStringLiteral("show"); }

    std::array<std::unique_ptr<platform::ListView>, kLayoutListCount> lists;
    QRectF bounds{300, 450, 9600, 7200};
    QStringList calls;
};

QList<int> widths(platform::ListView *list)
{
    QList<int> w;
    for (int c = 0; c < list->columnCount(); ++c)
        w << list->columnWidthTwips(c);
    return w;
}

QList<int> positions(platform::ListView *list)
{
    QList<int> p;
    for (int c = 0; c < list->columnCount(); ++c)
        p << list->columnPosition(c);
    return p;
}

const QString kNone = QStringLiteral("<none>");

} // namespace

class TestLayoutStore : public QObject {
    Q_OBJECT

    // The desktop's settings are read once a process: the test function runs
    // again, every row, in a child under Dutch ones (the C library's too,
    // from a locale built for the test where the system has none).
    void runAgainUnderADutchDesktop()
    {
        const testsupport::ProcessLocale dutch("nl_NL.UTF-8");
        QVERIFY2(dutch.ok(), "no nl_NL.UTF-8 locale could be built");
        QProcess self;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("nl_NL.UTF-8"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("nl_NL.UTF-8"));
        self.setProcessEnvironment(env);
        self.setProcessChannelMode(QProcess::MergedChannels);
        const QString function = QString::fromLatin1(QTest::currentTestFunction());
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        self.start(QCoreApplication::applicationFilePath(), {row.isEmpty() ? function : function + QLatin1Char(':') + row});
        QVERIFY(self.waitForFinished(120000));
        const QByteArray output = self.readAll();
        QVERIFY2(self.exitStatus() == QProcess::NormalExit && self.exitCode() == 0, output.constData());
        QVERIFY2(output.contains(QStringLiteral("PASS   : TestLayoutStore::%1(%2)").arg(function, row).toUtf8()),
                 output.constData());
    }

private slots:
    void initTestCase() { initProcess(); }
    void init() { freshState(); }

    void roundTrip()
    {
        FakeWindow before;
        // Dragged into another order and resized; the hidden sort column stays hidden.
        before.lists[0]->setColumnPosition(4, 1);
        before.lists[0]->setColumnPosition(0, 3);
        before.lists[0]->setColumnWidthTwips(1, 2505);
        before.lists[1]->setColumnWidthTwips(9, 0);
        before.lists[1]->setColumnPosition(11, 2);
        before.lists[5]->setColumnPosition(6, 1);
        before.lists[5]->setColumnWidthTwips(6, 3000);
        // Into an empty store, as on a first start: 35 columns and the bounds in one write.
        const quint64 writes = platform::registry::Store::fileWrites();
        SaveLayout(before);
        QCOMPARE(platform::registry::Store::fileWrites() - writes, quint64(1));
        SaveLayout(before);
        QCOMPARE(platform::registry::Store::fileWrites() - writes, quint64(1));
        QCOMPARE(reg(QStringLiteral("Left")), QStringLiteral("300"));
        QCOMPARE(reg(QStringLiteral("Height")), QStringLiteral("7200"));

        FakeWindow after;
        RestoreLayout(after);
        for (int l = 0; l < kLayoutListCount; ++l) {
            QCOMPARE(widths(after.lists[l].get()), widths(before.lists[l].get()));
            QCOMPARE(positions(after.lists[l].get()), positions(before.lists[l].get()));
        }
        QCOMPARE(after.calls, (QStringList{"show", "left 300", "top 450", "width 9600", "height 7200"}));
    }

    // Bounds that are no whole number of twips are stored in the settings
    // file's own form on a comma-decimal desktop too, and read back whole.
    // The desktop's settings are read once a process: the test runs itself
    // again under Dutch ones.
    void boundsInTheFilesOwnFormUnderADutchDesktop()
    {
        if (QLocale::system().decimalPoint() != QLatin1String(",")) {
            runAgainUnderADutchDesktop();
            return;
        }
        FakeWindow before;
        before.bounds = QRectF(300.5, 450.25, 9600.75, 7200);
        SaveLayout(before);
        QCOMPARE(reg(QStringLiteral("Left")), QStringLiteral("300.5"));
        QCOMPARE(reg(QStringLiteral("Top")), QStringLiteral("450.25"));
        QCOMPARE(reg(QStringLiteral("Width")), QStringLiteral("9600.75"));
        FakeWindow after;
        RestoreLayout(after);
        QCOMPARE(after.calls, (QStringList{"show", "left 300.5", "top 450.25", "width 9600.75", "height 7200"}));
    }

    // Column values stored in the settings file's own form are read back as
    // written on a comma-decimal desktop too ("1.005" is no thousand and
    // five), and what such a desktop wrote itself is read there.
    void columnValuesUnderADutchDesktop_data()
    {
        QTest::addColumn<QString>("width"); // stored for column 2 of Plaat
        QTest::addColumn<QString>("position");
        QTest::addColumn<int>("expectedWidth");
        QTest::addColumn<int>("expectedPosition");
        QTest::newRow("in the file's own form") << "1.005" << "4.005" << 1 << 4;
        QTest::newRow("the desktop's decimal comma") << "1500,5" << "3,5" << 1501 << 4;
        QTest::newRow("the desktop's grouping") << "1.500,25" << "4,5" << 1500 << 4;
    }
    void columnValuesUnderADutchDesktop()
    {
        if (QLocale::system().decimalPoint() != QLatin1String(",")) {
            runAgainUnderADutchDesktop();
            return;
        }
        QCOMPARE(QString::fromLatin1(std::localeconv()->decimal_point), QStringLiteral(","));
        columnValues();
    }

    // A layout that cannot be saved (a full disk) is told, once, naming it;
    // the settings file keeps the layout saved before.
    void layoutThatCannotBeSavedIsTold()
    {
        mwfix::openLanguageFile();
        testsupport::ScriptedAnswerer answers;
        FakeWindow w;
        SaveLayout(w);
        const QString file = platform::registry::Store::forEnvironment().fileOf(platform::registry::Root::LocalMachine);
        const auto contents = [&file] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray before = contents();
        QVERIFY(!before.isEmpty());
        w.bounds = QRectF(600, 450, 9600, 7200);
        {
            const testsupport::FileSizeLimit full(1);
            SaveLayout(w);
            SaveLayout(w); // not told again
        }
        QCOMPARE(answers.texts(), QStringList{GetTaalTekst({2270, 2271, 2274}) + QChar(13) + GetTaalTekst({2276})
                                              + QLatin1Char(' ') + platform::registry::Store::forEnvironment().directory()});
        QCOMPARE(contents(), before);
        QCOMPARE(reg(QStringLiteral("Left")), QStringLiteral("300"));
    }

    void bounds_data()
    {
        QTest::addColumn<QStringList>("stored"); // Left, Top, Width, Height
        QTest::addColumn<QStringList>("applied");
        QTest::newRow("nothing stored: top-left corner, designed size")
            << QStringList{kNone, kNone, kNone, kNone} << QStringList{"show", "left 0", "top 0"};
        QTest::newRow("-60 is applied") << QStringList{"-60", "-60", "9600", "7200"}
                                        << QStringList{"show", "left -60", "top -60", "width 9600", "height 7200"};
        QTest::newRow("-100 and 1000 are not") << QStringList{"-100", "-100", "1000", "1000"} << QStringList{"show"};
        QTest::newRow("-99 and 1001 are") << QStringList{"-99", "-99", "1001", "1001"}
                                          << QStringList{"show", "left -99", "top -99", "width 1001", "height 1001"};
        QTest::newRow("beyond 1.1 screens") << QStringList{"20000", "12673", "16897", "12673"}
                                            << QStringList{"show", "left 0", "top 0"};
        QTest::newRow("up to 1.1 screens") << QStringList{"16000", "12672", "16896", "12672"}
                                           << QStringList{"show", "left 16000", "top 12672", "width 16896", "height 12672"};
        QTest::newRow("leading numbers only") << QStringList{"  250abc", " ", "9600,5", "7200.75"}
                                              << QStringList{"show", "left 250", "top 0", "width 9600", "height 7200.75"};
    }
    void bounds()
    {
        QFETCH(QStringList, stored);
        const char *names[] = {"Left", "Top", "Width", "Height"};
        for (int i = 0; i < 4; ++i)
            if (stored[i] != kNone)
                setReg(QString::fromLatin1(names[i]), stored[i]);
        FakeWindow w;
        RestoreLayout(w);
        QTEST(w.calls, "applied");
    }

    void columnValues_data()
    {
        QTest::addColumn<QString>("width"); // stored for column 2 of Plaat
        QTest::addColumn<QString>("position");
        QTest::addColumn<int>("expectedWidth");
        QTest::addColumn<int>("expectedPosition");
        QTest::newRow("width 0 hides the column") << "0" << kNone << 0 << 2;
        QTest::newRow("no values: as created") << kNone << kNone << 1000 << 2;
        QTest::newRow("a blank is no number") << " " << " " << 1000 << 2;
        QTest::newRow("text is no number") << "wide" << "first" << 1000 << 2;
        QTest::newRow("position past the last column") << "1500" << "6" << 1500 << 2;
        QTest::newRow("position 0") << "1500" << "0" << 1500 << 2;
        QTest::newRow("position 5 of 5") << "1500" << "5" << 1500 << 5;
        QTest::newRow("position 2.5 rounds to even") << "1500" << "2.5" << 1500 << 2;
        QTest::newRow("position 3.5 rounds to even") << "1500" << "3.5" << 1500 << 4;
    }
    void columnValues()
    {
        QFETCH(QString, width);
        QFETCH(QString, position);
        const QString key = kKey + QStringLiteral("\\tab1");
        if (width != kNone)
            setReg(QStringLiteral("W2"), width, key);
        if (position != kNone)
            setReg(QStringLiteral("P2"), position, key);
        FakeWindow w;
        RestoreLayout(w);
        QTEST(w.lists[0]->columnWidthTwips(1), "expectedWidth");
        QTEST(w.lists[0]->columnPosition(1), "expectedPosition");
    }

    void defaults_data()
    {
        QTest::addColumn<bool>("layoutSaved");
        QTest::newRow("key without subkeys: its values go too") << false;
        QTest::newRow("key with subkeys: its values stay") << true;
    }
    void defaults()
    {
        QFETCH(bool, layoutSaved);
        setReg(QStringLiteral("LastFile"), QStringLiteral("/a/A.klt"));
        setReg(QStringLiteral("LastFile0"), QStringLiteral("/a/A.klt"));
        setReg(QStringLiteral("Width"), QStringLiteral("9000"));
        FakeWindow w;
        for (int l = 0; l < kLayoutListCount; ++l)
            w.lists[l]->setColumnPosition(0, kColumns[l]);
        w.lists[3]->setColumnWidthTwips(1, 4321);
        if (layoutSaved)
            SaveLayout(w);

        const quint64 writes = platform::registry::Store::fileWrites();
        Standaardwaarden(w);
        QCOMPARE(platform::registry::Store::fileWrites() - writes, quint64(1));

        QCOMPARE(reg(QStringLiteral("LastFile")).isEmpty(), !layoutSaved);
        QCOMPARE(reg(QStringLiteral("LastFile0")).isEmpty(), !layoutSaved);
        QCOMPARE(widths(w.lists[0].get()), (QList<int>{4000, 4000, 500, 800, 800}));
        QCOMPARE(widths(w.lists[1].get()), (QList<int>{3600, 2600, 700, 700, 1000, 650, 1500, 1100, 800, 0, 1200, 1200}));
        QCOMPARE(widths(w.lists[2].get()), (QList<int>{1000, 9000}));
        QCOMPARE(widths(w.lists[3].get()), (QList<int>{6000, 4321}));
        QCOMPARE(widths(w.lists[4].get()), (QList<int>{2000, 2000, 500, 800, 800, 800, 800}));
        QCOMPARE(widths(w.lists[5].get()), (QList<int>{2000, 2000, 500, 800, 800, 800, 800}));
        for (int l = 0; l < kLayoutListCount; ++l) {
            QList<int> inOrder;
            for (int c = 1; c <= kColumns[l]; ++c)
                inOrder << c;
            QCOMPARE(positions(w.lists[l].get()), inOrder);
        }
        QCOMPARE(w.calls.first(), QStringLiteral("show"));
    }

    // On the real window the layout defaults give every column at least the
    // room its header and typical value need in the window's font; a column
    // the user narrowed has its room again, and a stored narrow one is kept.
    void defaultsFitTheWindowsFont()
    {
        mwfix::openLanguageFile();
        FRMKlanto w;
        KlantoStartWindow *adapter = InstallStartUp(w, QString(), QDir::currentPath());
        w.SetUpLists();
        w.ApplyTaalTeksten();
        const int price = w.Titels->columnWidthTwips(5);
        QVERIFY2(price > 650, qPrintable(QString::number(price)));
        w.Titels->setColumnWidthTwips(5, 300);
        SaveLayout(*adapter);
        w.SetUpLists();
        RestoreLayout(*adapter);
        QCOMPARE(w.Titels->columnWidthTwips(5), 300);

        Standaardwaarden(*adapter);
        QCOMPARE(w.Titels->columnWidthTwips(5), price);
        QCOMPARE(w.Titels->columnWidthTwips(0), 3600);
        QCOMPARE(w.Titels->columnWidthTwips(9), 0);
        for (int l = 0; l < kLayoutListCount; ++l) {
            platform::ListView *list = adapter->layoutList(l);
            for (int c = 0; c < list->columnCount(); ++c)
                if (!list->header()->isSectionHidden(c))
                    QVERIFY2(list->header()->sectionSizeHint(c) <= list->columnWidth(c),
                             qPrintable(list->objectName() + " " + list->columnText(c)));
        }
    }

    void windowRoundTrip()
    {
        mwfix::openLanguageFile();
        QRect frame;
        QList<int> titels;
        {
            FRMKlanto w;
            KlantoStartWindow *adapter = InstallStartUp(w, QString(), QDir::currentPath());
            w.SetUpLists();
            w.show();
            // Within 1.1 times the test screen's 800 x 600 pixels.
            w.resize(760, 560);
            w.move(30, 45);
            w.Titels->setColumnPosition(2, 1);
            w.Titels->setColumnWidthTwips(0, 4500);
            frame = w.frameGeometry();
            titels = positions(w.Titels);
            const quint64 writes = platform::registry::Store::fileWrites();
            SaveLayout(*adapter);
            QCOMPARE(platform::registry::Store::fileWrites() - writes, quint64(1));
        }
        FRMKlanto w;
        KlantoStartWindow *adapter = InstallStartUp(w, QString(), QDir::currentPath());
        w.SetUpLists();
        RestoreLayout(*adapter);
        QVERIFY(w.isVisible());
        QCOMPARE(w.frameGeometry(), frame);
        QCOMPARE(positions(w.Titels), titels);
        QCOMPARE(w.Titels->columnWidthTwips(0), 4500);
    }

    // A window manager frames a shown window in its own time: a restore that
    // comes before the frame still leaves the frame where and as large as it
    // was stored, so ten starts leave the window as it was.
    void tenStartsUnderAWindowManager_data()
    {
        QTest::addColumn<bool>("framedLate");
        QTest::newRow("framed after the restore") << true;
        QTest::newRow("framed at once") << false;
    }
    void tenStartsUnderAWindowManager()
    {
        QFETCH(bool, framedLate);
        mwfix::openLanguageFile();
        const QMargins openbox(1, 24, 1, 1);
        QRectF first;
        for (int run = 0; run < 10; ++run) {
            FRMKlanto w;
            KlantoStartWindow *adapter = InstallStartUp(w, QString(), QDir::currentPath());
            bool framed = !framedLate;
            adapter->setFrameReader([&](const QWidget &) { return framed ? openbox : QMargins(); });
            w.SetUpLists();
            if (run == 0) {
                w.show();
                w.resize(700, 500);
                w.move(30, 45);
                framed = true;
            } else {
                RestoreLayout(*adapter);
                // The frame arrives, and with it the window's move.
                framed = true;
                QMoveEvent moved(w.pos(), w.pos());
                QCoreApplication::sendEvent(&w, &moved);
            }
            const QRectF outer = adapter->outerBoundsTwips();
            if (run == 0)
                first = outer;
            QCOMPARE(outer, first);
            QCOMPARE(w.size(), QSize(700, 500));
            SaveLayout(*adapter);
        }
        // What was stored is the frame's outside.
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\klanto", "Width").toInt(), (700 + 2) * 15);
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\klanto", "Height").toInt(), (500 + 25) * 15);
    }
};

PLATORIX_TEST_MAIN(TestLayoutStore)
#include "tst_mw_layout_store.moc"
