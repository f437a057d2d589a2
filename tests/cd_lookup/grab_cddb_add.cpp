// Grabs the disc entry window after reading a cue image and looking it up
// on a loopback server, to PNG files for a person to look at.
// Usage: grab_cddb_add OUTPUT_FOLDER

#include "cd_lookup/cddb_add.h"
#include "cd_lookup/lookup_dialogs.h"
#include "cd_lookup/proxy_info.h"
#include "cd_lookup/lookup_settings.h"
#include "tests/main_window/fixture.h"
#include "tests/platform_cddb/fake_cddb.h"
#include "tests/support/test_support.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTimer>

int main(int argc, char **argv)
{
    // Sets up the test environment before the QApplication exists.
    testsupport::initEnvironment();
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    mwfix::openLanguageFile();
    testsupport::ScriptedAnswerer answers;
    mwfix::Catalogue cat(QStringLiteral("grab"));
    // One type and two places, so the window's lists have entries to show.
    cat.type(0, QStringLiteral("CD")).place(0, QStringLiteral("?")).place(1, QStringLiteral("Kast"));
    cat.open();

    fakecddb::Server server;
    // The loopback server answers a query with a single exact match and answers any other command
    // with a full record of 12 track titles, ended by the "." line.
    server.handler = [](const fakecddb::Request &r) {
        if (r.command().startsWith(QLatin1String("cddb query")))
            return fakecddb::Response{200, fakecddb::lines({"200 rock 2d024d0c De Band / Liedjes voor later"}), false, 0, {}};
        QList<QByteArray> l{"210 rock 2d024d0c", "DTITLE=De Band / Liedjes voor later"};
        const char *titles[] = {"Ochtend", "De Lange Weg Naar Huis", "Café Zonder Naam", "Regen", "Wals",
                                "Zomer in de stad", "Stilte", "Het laatste lied", "Toegift", "Nacht", "Epiloog",
                                "Verborgen spoor"};
        for (int i = 0; i < 12; ++i)
            l << "TTITLE" + QByteArray::number(i) + '=' + titles[i];
        l << ".";
        return fakecddb::Response{200, fakecddb::lines(l), false, 0, {}};
    };
    cddb::Settings s;
    s.server = QStringLiteral("127.0.0.1");
    // Lookups go to the loopback server on the port it picked.
    s.port = server.port();
    s.email = QStringLiteral("grab@example.org");
    cdlookup::SaveLookupSettings(s, false);

    QList<int> starts;
    // The starts lie 15037 apart (0, 15037, ... 165407), and the end value 180999 lies beyond the
    // last start, which gives 12 tracks.
    for (int i = 0; i < 12; ++i)
        starts << i * 75 * 200 + i * 37;
    const QString cue = fakecddb::writeCue(testsupport::environment().newFolder(QStringLiteral("img")),
                                           QStringLiteral("disc"), starts, 12 * 75 * 200 + 999);
    CDDBAdd form;
    form.Form_Load();
    form.show();
    form.grab().save(out + QStringLiteral("/cddb_add_empty.png"));
    form.Drive->setEditText(cue);
    // Reads the cue image and looks it up on the server, which fills the track rows before the
    // serial number and side boxes are set.
    form.LeesDisk_Click(0);
    form.TSN->setText(QStringLiteral("CD-100"));
    form.TZijde->setText(QStringLiteral("1"));
    // Lets the pending events run so that the grab shows the updated contents.
    app.processEvents();
    form.grab().save(out + QStringLiteral("/cddb_add_tracks.png"));
    // The third image shows the window after ZetControls runs with Lied(11) focused.
    form.Lied(11)->setFocus();
    form.ZetControls();
    app.processEvents();
    form.grab().save(out + QStringLiteral("/cddb_add_scrolled.png"));

    // The modal dialogs: each grabbed as soon as it shows, then closed.
    auto grabModal = [&](const QString &name) {
        // Each dialog call below blocks in its own event loop, so this timer must be started
        // before the call. It fires inside that loop, grabs the active modal widget and rejects
        // it, which lets the call return.
        QTimer::singleShot(200, [name, out] {
            if (QWidget *d = QApplication::activeModalWidget()) {
                d->grab().save(out + QLatin1Char('/') + name);
                qobject_cast<QDialog *>(d)->reject();
            }
        });
    };
    grabModal(QStringLiteral("cddb_choose.png"));
    cdlookup::ChooseMatch({cddb::Match{QStringLiteral("rock"), QStringLiteral("2d024d0c"), QStringLiteral("De Band / Liedjes voor later")},
                           cddb::Match{QStringLiteral("misc"), QStringLiteral("2d024d0d"), QStringLiteral("De Band / Liedjes (live)")}},
                          &form);
    grabModal(QStringLiteral("cddb_editor.png"));
    // The editor works on this copy and on the local category.
    cddb::DiscRecord rec = *form.currentRecord();
    QString category = QStringLiteral("rock");
    cdlookup::EditDisc(rec, category, cdlookup::EditorEdit, &form);
    grabModal(QStringLiteral("cddb_settings.png"));
    cdlookup::EditLookupSettings(&form);
    grabModal(QStringLiteral("cddb_proxy.png"));
    ProxyInfo proxy(form.options(), &form);
    proxy.exec();
    return 0;
}
