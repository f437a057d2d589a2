// The disc entry window end to end: cue images as the drive, a loopback
// CDDB server, a fixture catalogue.

#include "cd_lookup/cddb_add.h"
#include "cd_lookup/install_cd_lookup.h"
#include "main_window/frm_klanto.h"
#include "cd_lookup/lookup_dialogs.h"
#include "cd_lookup/lookup_settings.h"
#include "cd_lookup/proxy_info.h"
#include "cd_lookup/texts.h"
#include "platform/registry/registry_store.h"
#include "shared/taal.h"
#include "tests/main_window/fixture.h"
#include "tests/platform_cddb/fake_cddb.h"
#include "tests/support/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimeEdit>
#include <QTimer>
#include <QPointer>
#include "platform/listview/list_view.h"

using fakecddb::lines;
using fakecddb::Request;
using fakecddb::Response;
using mwfix::Carrier;
using mwfix::Song;

namespace {

Response ok(const QByteArray &body) { return Response{200, body, false, 0, {}}; }

// Disc A: three tracks of 10 s, 20 s and 1 s. Disc B: four tracks.
const QList<int> kDiscA{0, 750, 2250};
const qint64 kDiscAFrames = 2325;
const QList<int> kDiscB{0, 1500, 3000, 4500};
const qint64 kDiscBFrames = 6000;

QByteArray recordA()
{
    return lines({"210 rock 00000000", "DTITLE=Band A / Plaat A", "TTITLE0=Een", "TTITLE1=Twee", "TTITLE2=Drie",
                  "."});
}

QStringList titles(CDDBAdd &w)
{
    QStringList t;
    for (int i = 1; i <= w.rowCount(); ++i)
        t << w.Lied(i)->text();
    return t;
}

} // namespace

class TstCdWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<mwfix::Catalogue> cat_;
    std::unique_ptr<testsupport::ScriptedAnswerer> answers_;
    std::unique_ptr<fakecddb::Server> server_;
    QString cueA_, cueB_;

    void pointAt(quint16 port, int timeoutMs = 3000)
    {
        cddb::Settings s;
        s.server = QStringLiteral("127.0.0.1");
        s.port = port;
        s.email = QStringLiteral("listener@example.org");
        s.submitMode = QStringLiteral("test");
        s.timeoutMs = timeoutMs;
        cdlookup::SaveLookupSettings(s, false);
    }

    std::unique_ptr<CDDBAdd> window()
    {
        auto w = std::make_unique<CDDBAdd>();
        w->Form_Load();
        return w;
    }

private slots:
    void initTestCase()
    {
        mwfix::openLanguageFile();
        const QString dir = testsupport::environment().newFolder(QStringLiteral("images"));
        cueA_ = fakecddb::writeCue(dir, QStringLiteral("a"), kDiscA, kDiscAFrames);
        cueB_ = fakecddb::writeCue(dir, QStringLiteral("b"), kDiscB, kDiscBFrames);
    }

    void init()
    {
        static int n = 0;
        cat_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("win%1").arg(++n));
        cat_->type(0, QStringLiteral("CD")).place(0, QStringLiteral("?")).place(3, QStringLiteral("Kast"));
        Carrier c{QStringLiteral("OUD-1"), QStringLiteral("Oude Titel"), 0, 3, 12.5, mwfix::datum(1990, 1, 2), false, false, {}};
        c.songs = {Song{1, 1, QStringLiteral("Oud een"), QStringLiteral("Oude Band"), mwfix::tijd(0, 2, 0)},
                   Song{1, 2, QStringLiteral("Oud twee"), QString(), mwfix::tijd(0, 2, 0)},
                   Song{1, 5, QStringLiteral("Oud vijf"), QStringLiteral("Vijfde Band"), mwfix::tijd(0, 2, 0)}};
        cat_->carrier(c);
        cat_->open();
        answers_ = std::make_unique<testsupport::ScriptedAnswerer>();
        server_ = std::make_unique<fakecddb::Server>();
        server_->handler = [](const Request &r) {
            if (r.command().startsWith(QLatin1String("cddb query")))
                return ok(lines({"200 rock 00000000 Band A / Plaat A"}));
            return ok(recordA());
        };
        pointAt(server_->port());
        cdlookup::setMatchChooser(nullptr);
        cdlookup::setDiscEditorAnswerer(nullptr);
        clearMissedTextNumbers();
    }

    void cleanup()
    {
        QVERIFY2(missedTextNumbers().isEmpty(), "a text number the language file lacks");
        server_.reset();
        answers_.reset();
        CloseCatalogus();
        cat_.reset();
        DiscToc.clear();
    }

    void opensWithDriveAndButtonsOnly()
    {
        auto w = window();
        QCOMPARE(w->windowTitle(), GetTaalTekst({345}));
        QVERIFY(!w->Toevoegen->isEnabled());
        QVERIFY(w->TTitel->isHidden());
        QVERIFY(w->Lied(1)->isHidden());
        QCOMPARE(w->Plaats->count(), 2);
        QCOMPARE(w->Plaats->currentIndex(), -1);
        QCOMPARE(w->Tipe->count(), 1);
        QCOMPARE(w->Tipe->currentText(), QStringLiteral("CD")); // the only type is chosen
    }

    void exactLookupFillsRows()
    {
        auto w = window();
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        QCOMPARE(w->rowCount(), 3);
        QCOMPARE(titles(*w), (QStringList{QStringLiteral("Een"), QStringLiteral("Twee"), QStringLiteral("Drie")}));
        QCOMPARE(w->Performer(3)->text(), QStringLiteral("Band A"));
        QCOMPARE(w->Tijd(1)->time(), QTime(0, 0, 10));
        QCOMPARE(w->Tijd(2)->time(), QTime(0, 0, 20));
        QCOMPARE(w->Tijd(3)->time(), QTime(0, 0, 1));
        QCOMPARE(w->Track(3)->text(), QStringLiteral("03"));
        QCOMPARE(w->TTitel->text(), QStringLiteral("Plaat A"));
        QVERIFY(w->Toevoegen->isEnabled());
        QVERIFY(!w->TSN->isHidden());
        QVERIFY(w->CMulti->isChecked());
        QVERIFY(DiscToc.isEmpty());
        QVERIFY(answers_->messages().isEmpty());
        QCOMPARE(server_->requests.at(0).command(), QStringLiteral("cddb query 0a001f03 3 150 900 2400 33"));
    }

    void failedLookupShowsNoTitlesOfAnotherDisc()
    {
        auto w = window();
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        QCOMPARE(w->Lied(1)->text(), QStringLiteral("Een"));
        server_->stop();
        w->Drive->setEditText(cueB_);
        w->LeesDisk_Click(0);
        QCOMPARE(w->rowCount(), 4);
        QCOMPARE(titles(*w), QStringList(4, QString()));
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(w->Performer(i)->text(), QString());
        QCOMPARE(w->TTitel->text(), QString());
        QCOMPARE(w->Tijd(1)->time(), QTime(0, 0, 20));
        QCOMPARE(answers_->messages().size(), 1);
        QVERIFY(answers_->texts().at(0).startsWith(GetTaalTekst({cdlookup::kTextLookupFailed})));
        QVERIFY(!w->Toevoegen->isEnabled() || w->TTitel->text().isEmpty());

        // The same disc A again, server still down: its own record serves.
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        QCOMPARE(titles(*w), (QStringList{QStringLiteral("Een"), QStringLiteral("Twee"), QStringLiteral("Drie")}));
    }

    void inexactChooseSecond()
    {
        server_->handler = [](const Request &r) {
            if (r.command().startsWith(QLatin1String("cddb query")))
                return ok(lines({"211 close", "rock 1c000903 X / Eerste", "jazz 1c000904 Y / Tweede", "."}));
            if (r.command() == QLatin1String("cddb read jazz 1c000904"))
                return ok(lines({"210 jazz 1c000904", "DTITLE=Y / Tweede", "TTITLE0=Alfa", "TTITLE1=Beta", "."}));
            return Response{500, "", false, 0, {}};
        };
        QList<cddb::Match> offered;
        cdlookup::setMatchChooser([&](const QList<cddb::Match> &m) {
            offered = m;
            return std::optional<int>(1);
        });
        auto w = window();
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        QCOMPARE(offered.size(), 2);
        QCOMPARE(w->rowCount(), 2);
        QCOMPARE(titles(*w), (QStringList{QStringLiteral("Alfa"), QStringLiteral("Beta")}));
        QCOMPARE(w->TTitel->text(), QStringLiteral("Tweede"));
    }

    void chooserClosed()
    {
        server_->handler = [](const Request &) {
            return ok(lines({"210 found", "rock 1c000903 X / A", "jazz 1c000903 X / A", "."}));
        };
        cdlookup::setMatchChooser([](const QList<cddb::Match> &) { return std::optional<int>(); });
        auto w = window();
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        QCOMPARE(answers_->texts(), QStringList{GetTaalTekst({314})});
        QCOMPARE(w->rowCount(), 3);
        QCOMPARE(titles(*w), QStringList(3, QString()));
        QCOMPARE(w->Tijd(2)->time(), QTime(0, 0, 20));
    }

    void noMatchThenSubmit()
    {
        server_->handler = [](const Request &r) {
            if (r.method == "POST")
                return ok("200 OK, submission has been sent.\r\n");
            return ok(lines({"202 No match found"}));
        };
        int editorMode = 0;
        cdlookup::setDiscEditorAnswerer([&](cddb::DiscRecord &rec, QString &category, int mode) {
            editorMode = mode;
            rec.artist = QStringLiteral("Nieuw");
            rec.title = QStringLiteral("Onbekend");
            rec.trackTitles = QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
            category = QStringLiteral("folk");
            return cdlookup::kSubmitFlag;
        });
        answers_->answer(platform::vbYes);
        auto w = window();
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        QCOMPARE(editorMode, int(cdlookup::EditorEdit));
        const Request &post = server_->requests.last();
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.header("Submit-Mode"), QByteArray("test"));
        QCOMPARE(post.header("Category"), QByteArray("folk"));
        QCOMPARE(post.header("Discid"), QByteArray("0a001f03"));
        QVERIFY(post.body.contains("\nDTITLE=Nieuw / Onbekend\n"));
        QCOMPARE(answers_->texts(), (QStringList{GetTaalTekst({312, 313}), QStringLiteral("Disc was submitted.")}));
        QCOMPARE(titles(*w), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    }

    void noMatchDeclined()
    {
        server_->handler = [](const Request &) { return ok(lines({"202 No match found"})); };
        answers_->answer(platform::vbNo);
        auto w = window();
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        QVERIFY(w->Lied(1)->isHidden());
        QVERIFY(w->TTitel->isHidden());
        QCOMPARE(server_->requests.size(), 1);
    }

    void longTrackKeepsItsLength()
    {
        const QString dir = testsupport::environment().newFolder(QStringLiteral("long"));
        const QString cue = fakecddb::writeCue(dir, QStringLiteral("long"), {0, 75 * 4325}, 75 * 4325 + 750);
        auto w = window();
        w->Drive->setEditText(cue);
        w->LeesDisk_Click(0);
        QCOMPARE(w->rowCount(), 3); // the record's tracks
        QCOMPARE(w->Tijd(1)->time(), QTime(1, 12, 5));
        QCOMPARE(w->Tijd(2)->time(), QTime(0, 0, 10));
        QCOMPARE(w->Tijd(3)->time(), QTime(0, 0, 0));
    }

    void editorMenu()
    {
        QList<QStringList> shown;
        QList<int> modes;
        cdlookup::setDiscEditorAnswerer([&](cddb::DiscRecord &rec, QString &, int mode) {
            shown << rec.trackTitles;
            modes << mode;
            return 0;
        });
        auto w = window();
        w->Drive->setEditText(cueA_);
        w->Gracenote_Click(1);
        QCOMPARE(modes.last(), int(cdlookup::EditorView));
        QCOMPARE(shown.last(), (QStringList{QStringLiteral("Een"), QStringLiteral("Twee"), QStringLiteral("Drie")}));
        QVERIFY(w->Lied(1)->isHidden()); // the menu fills no rows
        w->Gracenote_Click(3);
        QCOMPARE(modes.last(), int(cdlookup::EditorNew));
        QCOMPARE(shown.last(), QStringList(3, QString()));
        // Disc B, server down: not the record of disc A.
        server_->stop();
        w->Drive->setEditText(cueB_);
        w->Gracenote_Click(2);
        QCOMPARE(modes.last(), int(cdlookup::EditorEdit));
        QCOMPARE(shown.last(), QStringList(4, QString()));
    }

    void readTimesOnly()
    {
        auto w = window();
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(1);
        QCOMPARE(titles(*w), QStringList(3, QString()));
        QCOMPARE(w->Performer(1)->text(), QString());
        QCOMPARE(w->TTitel->text(), QStringLiteral("Plaat A"));
        QCOMPARE(w->Tijd(2)->time(), QTime(0, 0, 20));
    }

    void emptyDriveAfterARead()
    {
        auto w = window();
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        w->Drive->setEditText(QDir::temp().filePath(QStringLiteral("missing.cue")));
        w->LeesDisk_Click(0);
        QCOMPARE(answers_->texts(), QStringList{GetTaalTekst({311})});
        QVERIFY(w->Lied(1)->isHidden());
        QVERIFY(w->TTitel->isHidden());
        QVERIFY(w->VScroll1->isHidden());
        QVERIFY(!w->Toevoegen->isEnabled());
        QCOMPARE(w->rowCount(), 0);
    }

    void firstOffsetTooLarge()
    {
        const QString dir = testsupport::environment().newFolder(QStringLiteral("far"));
        const QString cue = fakecddb::writeCue(dir, QStringLiteral("far"), {500001 - 150}, 500001 - 150 + 750);
        auto w = window();
        w->Drive->setEditText(cue);
        w->LeesDisk_Click(0);
        QCOMPARE(answers_->texts(), QStringList{GetTaalTekst({211, 212, 213})});
        QVERIFY(server_->requests.isEmpty());
        QVERIFY(w->Lied(1)->isHidden());
    }

    void storeFromWindow()
    {
        auto w = window();
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        w->TSN->setText(QStringLiteral("NIEUW-9"));
        w->TZijde->setText(QStringLiteral("1"));
        w->Tipe->setEditText(QStringLiteral("CD"));
        w->Plaats->setEditText(QStringLiteral("Kast"));
        w->Lied(2)->clear();
        w->Toevoegen_Click();
        QCOMPARE(answers_->texts(), QStringList{GetTaalTekst({318})});
        QCOMPARE(CurSerieNR, QStringLiteral("NIEUW-9"));
        dao::Recordset rs = CatalogusDB.openRecordset(
            QStringLiteral("SELECT \"NR\", \"Tijd\" FROM \"Klanto\" WHERE \"SerieNR\" = ? ORDER BY \"NR\""),
            {QStringLiteral("NIEUW-9")});
        QCOMPARE(rs.recordCount(), 2);
        rs.moveLast();
        QCOMPARE(rs.value(0).toInt(), 3);
        QCOMPARE(dao::timeOf(rs.value(1).toDouble()), QTime(0, 0, 1));

        // No to overwriting: nothing changes and no "stored" message.
        answers_->clear();
        answers_->answer(platform::vbNo);
        w->Lied(1)->setText(QStringLiteral("Anders"));
        w->Toevoegen_Click();
        QCOMPARE(answers_->texts(), QStringList{GetTaalTekst({316, 317})});
        dao::Recordset first = CatalogusDB.openRecordset(
            QStringLiteral("SELECT \"Lied\" FROM \"Klanto\" WHERE \"SerieNR\" = ? AND \"NR\" = 1"), {QStringLiteral("NIEUW-9")});
        QCOMPARE(first.value(0).toString(), QStringLiteral("Een"));
        QCOMPARE(CurSerieNR, QStringLiteral("NIEUW-9"));
    }

    void missingFieldTakesFocus()
    {
        auto w = window();
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        w->Toevoegen_Click();
        QCOMPARE(answers_->texts(), QStringList{GetTaalTekst({315})});
        QTRY_VERIFY(w->Tipe->hasFocus() || w->Tipe->lineEdit()->hasFocus());
    }

    void storedSongsFillRowsOfTheirNumber()
    {
        server_->stop();
        const QString dir = testsupport::environment().newFolder(QStringLiteral("five"));
        const QString cue = fakecddb::writeCue(dir, QStringLiteral("five"), {0, 750, 1500, 2250, 3000}, 3750);
        auto w = window();
        w->Drive->setEditText(cue);
        w->LeesDisk_Click(0);
        QCOMPARE(w->rowCount(), 5);
        w->Lied(1)->setText(QStringLiteral("Eigen titel"));
        w->TSN->setText(QStringLiteral("OUD-1"));
        w->TZijde->setText(QStringLiteral("1"));
        w->TSN_LostFocus();
        QCOMPARE(w->TTitel->text(), QStringLiteral("Oude Titel"));
        QCOMPARE(w->TPrijs->text(), QStringLiteral("12.5"));
        QCOMPARE(w->Plaats->currentText(), QStringLiteral("Kast"));
        QCOMPARE(w->Tipe->currentText(), QStringLiteral("CD"));
        QCOMPARE(titles(*w), (QStringList{QStringLiteral("Eigen titel"), QStringLiteral("Oud twee"), QString(), QString(),
                                          QStringLiteral("Oud vijf")}));
        QCOMPARE(w->Performer(1)->text(), QStringLiteral("Oude Band"));
        QCOMPARE(w->Performer(5)->text(), QStringLiteral("Vijfde Band"));
    }

    void waitingWindowCannotBeReentered()
    {
        server_->handler = [](const Request &r) {
            Response a = ok(r.command().startsWith(QLatin1String("cddb query"))
                                ? lines({"200 rock 1c000903 Band A / Plaat A"})
                                : recordA());
            a.delayMs = 400;
            return a;
        };
        auto w = window();
        w->show();
        w->Drive->setEditText(cueA_);
        bool sawDisabled = false;
        QTimer::singleShot(150, w.get(), [&] {
            sawDisabled = !w->LeesDisk[0]->isEnabled() && w->busy();
            w->LeesDisk[0]->click();
            w->LeesDisk_Click(0); // a direct call is turned away too
            w->Toevoegen_Click();
            w->close();
        });
        QTimer::singleShot(150, w.get(), [&] { QTest::keyClick(w.get(), Qt::Key_Escape); });
        w->LeesDisk[0]->click();
        QVERIFY(sawDisabled);
        QVERIFY(w->isVisible());
        QCOMPARE(server_->requests.size(), 2);
        QVERIFY(w->LeesDisk[0]->isEnabled());
        QCOMPARE(w->rowCount(), 3);
    }

    void slowServerTimesOut()
    {
        server_->handler = [](const Request &) {
            Response a = ok(lines({"200 rock 1c000903 Band A / Plaat A"}));
            a.delayMs = 2000;
            return a;
        };
        pointAt(server_->port(), 300);
        auto w = window();
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        QCOMPARE(answers_->messages().size(), 1);
        QCOMPARE(w->rowCount(), 3);
        QVERIFY(!w->busy());
    }

    void gridTyping()
    {
        auto w = window();
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        w->Lied(1)->clear();
        w->Lied(1)->setFocus();
        QTest::keyClicks(w->Lied(1), QStringLiteral("de dag"));
        QCOMPARE(w->Lied(1)->text(), QStringLiteral("De Dag"));
        QTest::keyClick(w->Lied(1), Qt::Key_Up);
        QTRY_VERIFY(w->Lied(3)->hasFocus());
        QTest::keyClick(w->Lied(3), Qt::Key_Down);
        QTRY_VERIFY(w->Lied(1)->hasFocus());

        w->TSN->setFocus();
        QTest::keyClicks(w->TSN, QStringLiteral("ab-1"));
        QCOMPARE(w->TSN->text(), QStringLiteral("AB-1"));
        w->TSN->setText(QString(35, QLatin1Char('X')));
        QCOMPARE(w->TSN->text().size(), 30);
        w->TZijde->setFocus();
        QTest::keyClicks(w->TZijde, QStringLiteral("1a23"));
        QCOMPARE(w->TZijde->text(), QStringLiteral("12"));
    }

    void splitSwapAndOnePerformer()
    {
        auto w = window();
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        w->Lied(2)->setText(QStringLiteral("Some Artist - A Song - Live"));
        w->Lied(2)->setFocus();
        QTRY_VERIFY(w->Lied(2)->hasFocus());
        w->Split[0]->trigger();
        QCOMPARE(w->Lied(2)->text(), QStringLiteral("A Song - Live"));
        QCOMPARE(w->Performer(2)->text(), QStringLiteral("Some Artist"));
        w->Split[1]->trigger(); // no comma: nothing
        QCOMPARE(w->Lied(2)->text(), QStringLiteral("A Song - Live"));
        w->Wissel->trigger();
        QCOMPARE(w->Lied(2)->text(), QStringLiteral("Some Artist"));
        QCOMPARE(w->Performer(2)->text(), QStringLiteral("A Song - Live"));
        w->Wissel->trigger();
        QCOMPARE(w->Lied(2)->text(), QStringLiteral("A Song - Live"));
        // Focus outside the grid: nothing.
        w->TTitel->setFocus();
        QTRY_VERIFY(w->TTitel->hasFocus());
        w->Wissel->trigger();
        QCOMPARE(w->Lied(2)->text(), QStringLiteral("A Song - Live"));

        w->CMulti->setChecked(false);
        QVERIFY(!w->Performer(2)->isEnabled());
        QVERIFY(w->Performer(1)->isEnabled());
        QCOMPARE(w->Performer(2)->text(), QStringLiteral("Band A"));
        w->Performer(1)->setText(QStringLiteral("Iedereen"));
        QCOMPARE(w->Performer(3)->text(), QStringLiteral("Iedereen"));
        w->CMulti->setChecked(true);
        QVERIFY(w->Performer(2)->isEnabled());
        QCOMPARE(w->Performer(2)->text(), QStringLiteral("Iedereen"));
    }

    void leavingBoxesRunsTheirRules()
    {
        server_->stop();
        auto w = window();
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        answers_->clear();
        w->TSN->setFocus();
        QTRY_VERIFY(w->TSN->hasFocus());
        QTest::keyClicks(w->TSN, QStringLiteral("oud-1"));
        w->TZijde->setFocus();
        QTRY_VERIFY(w->TZijde->hasFocus());
        QCOMPARE(w->TTitel->text(), QStringLiteral("Oude Titel"));
        QCOMPARE(w->Plaats->currentText(), QStringLiteral("Kast"));
        QTest::keyClicks(w->TZijde, QStringLiteral("1"));
        w->Tipe->setFocus();
        QTRY_VERIFY(w->Tipe->hasFocus());
        QCOMPARE(w->Lied(1)->text(), QStringLiteral("Oud een"));
        w->Tipe->setEditText(QStringLiteral("Band"));
        answers_->answer(platform::vbNo);
        w->TTitel->setFocus();
        QTRY_VERIFY(w->TTitel->hasFocus());
        QCOMPARE(answers_->texts(), QStringList{GetTaalTekst({305, 104})});
        QCOMPARE(w->Tipe->currentText(), QString());
    }

    void newTypeOnRequest()
    {
        auto w = window();
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        w->Tipe->setEditText(QStringLiteral("Cassette"));
        answers_->answer(platform::vbYes);
        w->Tipe_LostFocus();
        QCOMPARE(answers_->texts(), QStringList{GetTaalTekst({305, 104})});
        QCOMPARE(w->Tipe->findText(QStringLiteral("Cassette")), 1);
        QCOMPARE(GetTypeNr(QStringLiteral("Cassette")), QStringLiteral("1"));
        w->Plaats->setEditText(QStringLiteral("Zolder"));
        answers_->answer(platform::vbNo);
        w->Plaats_LostFocus();
        QCOMPARE(w->Plaats->currentText(), QString());
        QCOMPARE(GetPlaatsNr(QStringLiteral("Zolder")), -1);
    }

    void menuEntryOpensTheWindow()
    {
        CloseCatalogus();
        FRMKlanto main;
        mwfix::show(main, *cat_);
        InstallCdLookup(main);
        CurSerieNR = QStringLiteral("OUD-1");
        bool seen = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &main, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *form = qobject_cast<CDDBAdd *>(w); form && form->isVisible()) {
                    seen = true;
                    poll.stop();
                    form->Einde_Click();
                }
        });
        poll.start(20);
        main.CDDB->trigger();
        QVERIFY(seen);
        QCOMPARE(main.Plaat->rowCount(), 3);
        mwfix::takeMissedTexts();
    }

    void proxyWindow()
    {
        auto w = window();
        w->options().proxyHost = QStringLiteral("proxy.lan");
        w->options().proxyPort = 0;
        w->options().proxyUser = QStringLiteral("wim");
        w->options().proxyPassword = QStringLiteral("g3heim!");
        {
            ProxyInfo p(w->options(), w.get());
            QCOMPARE(p.port->text(), QStringLiteral("0"));
            QCOMPARE(p.password->echoMode(), QLineEdit::Password);
            p.port->setText(QStringLiteral("80x"));
            p.Command1_Click();
            QCOMPARE(answers_->texts(), QStringList{GetTaalTekst({cdlookup::kTextPortNumber})});
            QCOMPARE(w->options().proxyPort, 0);
            p.port->setText(QStringLiteral("3128"));
            p.keepPassword->setChecked(true);
            p.Command1_Click();
            QCOMPARE(p.result(), int(QDialog::Accepted));
        }
        QCOMPARE(w->options().proxyHost, QStringLiteral("proxy.lan"));
        QCOMPARE(w->options().proxyPort, 3128);
        QCOMPARE(w->options().proxyPassword, QStringLiteral("g3heim!"));
        const QString file = platform::registry::Store::forEnvironment().fileOf(platform::registry::Root::LocalMachine);
        auto contents = [&] {
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        };
        QVERIFY(!contents().contains("g3heim"));
        cdlookup::ForgetSessionPassword();
        QCOMPARE(cdlookup::LoadLookupSettings().proxyPassword, QStringLiteral("g3heim!"));

        // Not kept: gone with the session.
        {
            ProxyInfo p(w->options(), w.get());
            p.keepPassword->setChecked(false);
            p.Command1_Click();
        }
        QCOMPARE(cdlookup::LoadLookupSettings().proxyPassword, QStringLiteral("g3heim!"));
        cdlookup::ForgetSessionPassword();
        QCOMPARE(cdlookup::LoadLookupSettings().proxyPassword, QString());
        QVERIFY(!contents().contains("ProxyPassword"));
        {
            // Cancel changes nothing.
            ProxyInfo p(w->options(), w.get());
            p.host->setText(QStringLiteral("elders"));
            p.Command2_Click();
        }
        QCOMPARE(w->options().proxyHost, QStringLiteral("proxy.lan"));
    }
};

PLATORIX_TEST_MAIN(TstCdWindow)
#include "tst_cd_window.moc"
