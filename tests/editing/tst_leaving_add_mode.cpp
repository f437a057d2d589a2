// A new carrier into which nothing was typed holds nothing to lose: closing
// the window or opening another catalogue leave it without a word. One with
// typing still stops them with its message.

#include "editing/record_editing_install.h"
#include "editing/song_editing_install.h"
#include "platform/tabs/page_control.h"
#include "tests/main_window/fixture.h"
#include "tests/main_window/start_up_support.h"

#include <QAction>
#include <QLineEdit>

using namespace startfix;

// Each test starts the whole program on the "Open" catalogue, found through the LastFile setting,
// with the record and song editing installed on its window.
class TestLeavingAddMode : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    // Opened at start through LastFile; it is filled like other_, so either one holds a single
    // carrier.
    std::unique_ptr<mwfix::Catalogue> open_;
    // The catalogue the Openen command is given to switch to.
    std::unique_ptr<mwfix::Catalogue> other_;
    std::unique_ptr<Program> p_;

    Program &p() { return *p_; }

    // One carrier, S-1, so a carrier count of one afterwards means the new carrier was not stored.
    static void fill(mwfix::Catalogue &c)
    {
        c.type(0, "CD").type(1, "LP").place(0, "?").place(1, "Kast");
        mwfix::Carrier s1;
        s1.serie = "S-1";
        s1.titel = "Eerste";
        c.carrier(s1);
    }

private slots:
    void initTestCase()
    {
        // Process-wide setup runs once; freshState in init and cleanup resets the rest between
        // tests.
        initProcess();
        mwfix::openLanguageFile();
    }

    void init()
    {
        freshState();
        answers_.clear();
        // Both catalogues are created in one new work folder.
        const QString work = testsupport::environment().newFolder(QStringLiteral("work"));
        open_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Open"), work);
        other_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Other"), work);
        fill(*open_);
        fill(*other_);
        // LastFile points at open_, so that catalogue is open once run() returns.
        setReg(QStringLiteral("LastFile"), open_->path());
        p_ = std::make_unique<Program>(QString(), fakeProgramFolder(),
                                       testsupport::environment().newFolder(QStringLiteral("data")));
        // run() must return no value here; the editing handlers are installed on the window only
        // after that.
        QCOMPARE(p().run(), std::nullopt);
        InstallRecordEditing(p().window());
        InstallSongEditing(p().window());
    }

    void cleanup()
    {
        const QString missed = mwfix::takeMissedTexts();
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        // The program goes before freshState and the catalogues, so its window is gone while the
        // catalogue files still exist.
        p_.reset();
        freshState();
        open_.reset();
        other_.reset();
    }

    // Four rows: each way of leaving, once with nothing typed and once with a title typed.
    void leaving_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("typed");
        for (const char *how : {"close", "open another catalogue"}) {
            QTest::addRow("%s, nothing typed", how) << QString::fromLatin1(how) << false;
            QTest::addRow("%s, a title typed", how) << QString::fromLatin1(how) << true;
        }
    }
    void leaving()
    {
        QFETCH(QString, how);
        QFETCH(bool, typed);
        FRMKlanto &w = p().window();
        // Page 1 is the carriers page, where Toevoegen starts a new carrier.
        w.Tab->setCurrentPage(1);
        w.Toevoegen->trigger();
        QVERIFY(w.Toevoegen->isChecked());
        QVERIFY(w.SN->isVisible());
        if (typed)
            w.Titel->setText("Half Af");
        answers_.clear();
        // One OK is queued for the message a typed title brings; even after that answer the leave
        // is stopped, as the comparisons with !typed require.
        answers_.answer(platform::vbOK);

        if (how == "close") {
            w.close();
            // The start object reports unloaded only when closing went through, that is, when
            // nothing was typed.
            QCOMPARE(p().start().unloaded(), !typed);
        } else {
            // The queued path is the one the Openen command receives as the chosen file.
            p().files.enqueue(other_->path());
            w.Openen->trigger();
            // The catalogue changes only when nothing was typed; otherwise the open one stays.
            QCOMPARE(CatalogusPath == other_->path(), !typed);
        }
        if (typed)
            QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({58, 59})});
        else
            QCOMPARE(answers_.texts(), QStringList{});
        // Nothing was stored either way.
        if (IsCatalogusOpen())
            QCOMPARE(OpenCatalogusDB().openRecordset("SELECT count(*) FROM \"CdInfo\"").value(0).toInt(), 1);
    }
};

PLATORIX_TEST_MAIN(TestLeavingAddMode)
#include "tst_leaving_add_mode.moc"
