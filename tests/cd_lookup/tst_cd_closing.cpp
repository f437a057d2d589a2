// Closing the disc entry window leaves every edit mode of the main window: a
// pending edit is saved first, and one its save refuses keeps the window
// open and the edit in its editor.

#include "cd_lookup/cddb_add.h"
#include "catalogue/catalogue_state.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "tests/main_window/fixture.h"
#include "tests/support/test_support.h"

#include <QScopeGuard>

class TstCdClosing : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;

private slots:
    void initTestCase() { mwfix::openLanguageFile(); }

    void closingSavesThePendingEditFirst_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("saved") << false;
        QTest::newRow("refused") << true;
    }
    void closingSavesThePendingEditFirst()
    {
        QFETCH(bool, refused);
        mwfix::Catalogue cat(QStringLiteral("Closing"));
        cat.type(0, QStringLiteral("CD")).place(0, QStringLiteral("?"));
        mwfix::Carrier c{QStringLiteral("OUD-1"), QStringLiteral("Oude Titel"), 0, 0, {}, {}, false, false, {}};
        for (int n = 1; n <= 3; ++n)
            c.songs << mwfix::Song{1, n, QStringLiteral("Oud %1").arg(n), QStringLiteral("Band"), mwfix::tijd(0, 2, 0)};
        cat.carrier(c);
        FRMKlanto main;
        mwfix::show(main, cat);
        CurSerieNR = QStringLiteral("OUD-1");
        main.VulPlaatLijst(CurSerieNR);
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
            CloseCatalogus();
        });
        CDDBAdd form(nullptr);
        form.show();
        main.Plaat->clearRows();
        LiedPending = true;
        form.Einde_Click();
        QCOMPARE(saves, QStringList{"song"});
        QCOMPARE(form.isVisible(), refused);
        QCOMPARE(LiedPending, refused);
        // Closed, it shows the current carrier's songs again.
        QCOMPARE(main.Plaat->rowCount(), refused ? 0 : 3);
        QCOMPARE(answers_.messages().size(), 0);
        mwfix::takeMissedTexts();
    }
};

PLATORIX_TEST_MAIN(TstCdClosing)
#include "tst_cd_closing.moc"
