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
#include "tests/editing/support_record_fixture.h"
#include "tests/main_window/fixture.h"
#include "tests/platform_cddb/fake_cddb.h"
#include "tests/support/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QPointer>
#include "main_window/date_picker.h"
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
// Frames run at 75 a second, so disc A's tracks last 750, 1500 and 75 frames, that is 10 s, 20 s
// and 1 s. The query sends each start plus the 150-frame lead-in (150, 900, 2400) and the whole
// length in seconds: (2325 + 150) / 75 = 33.
const qint64 kDiscAFrames = 2325;
// Disc B has four tracks of 1500 frames, 20 s each, ending at 6000. Its track count differs from
// disc A's, so rows left over from disc A would show in rowCount.
const QList<int> kDiscB{0, 1500, 3000, 4500};
const qint64 kDiscBFrames = 6000;

// An exact record for disc A: a 210 reply, a DTITLE that the window splits at " / " into artist
// and disc title, one TTITLE per track, and a lone "." to end it. The tests read back Band A,
// Plaat A and Een, Twee, Drie from it.
QByteArray recordA()
{
    return lines({"210 rock 00000000", "DTITLE=Band A / Plaat A", "TTITLE0=Een", "TTITLE1=Twee", "TTITLE2=Drie",
                  "."});
}

// Reads Lied(1) up to Lied(rowCount()); rows are numbered from 1, so a window with no rows gives
// an empty list.
QStringList titles(CDDBAdd &w)
{
    QStringList t;
    for (int i = 1; i <= w.rowCount(); ++i)
        t << w.Lied(i)->text();
    return t;
}

// Runs act on the disc editor once it is up (a modal dialog of its own).
void onEditor(std::function<void(QDialog *)> act)
{
    // The editor runs a modal loop of its own, so code after the call that opens it waits until it
    // closes. This 10 ms timer fires inside that loop instead, and acts once the active modal
    // widget is a QDialog named DiscEditor. Until then it keeps polling.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d || d->objectName() != QLatin1String("DiscEditor"))
            return;
        poll->stop();
        poll->deleteLater();
        // act runs only after the timer is stopped. A nested loop that act starts (a message box,
        // the editor's own refusal) therefore cannot fire the poll a second time, and act runs
        // exactly once.
        act(d);
    });
    poll->start(10);
}

// Presses the editor's button of that caption; without one the editor is
// cancelled, so that a test of a missing button ends.
bool press(QDialog *d, int text)
{
    // Captions are compared with every '&' taken out of both sides, so a mnemonic in the language
    // text or on the button does not spoil the match. The first matching button is clicked.
    for (QPushButton *b : d->findChildren<QPushButton *>())
        if (b->text().remove(QLatin1Char('&')) == GetTaalTekst({text}).remove(QLatin1Char('&'))) {
            b->click();
            return true;
        }
    d->reject();
    return false;
}

// The editor's artist, title and year boxes, in that order.
QList<QLineEdit *> editorBoxes(QDialog *d) { return d->findChildren<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly); }

// True as soon as any request the fake server recorded is a POST, which is how the submissions
// here go out; queries and reads are not POSTs.
bool posted(const fakecddb::Server &s)
{
    for (const Request &r : s.requests)
        if (r.method == "POST")
            return true;
    return false;
}

// Stored songs of a carrier: "NR title / performer".
QStringList storedSongs(const QString &serie)
{
    // Rows of Klanto for one SerieNR in NR order, formatted as "NR Lied / Uitvoerder". A song with
    // no performer ends in "/ " with nothing after it, which is what noMatchDeclined expects.
    QStringList out;
    dao::Recordset rs = CatalogusDB.openRecordset(
        QStringLiteral("SELECT \"NR\", \"Lied\", \"Uitvoerder\" FROM \"Klanto\" WHERE \"SerieNR\" = ? ORDER BY \"NR\""),
        {serie});
    for (; !rs.eof(); rs.moveNext())
        out << QStringLiteral("%1 %2 / %3").arg(rs.value(0).toInt()).arg(rs.value(1).toString(), rs.value(2).toString());
    return out;
}

// The carrier fields a store needs besides the title.
void fillCarrier(CDDBAdd &w, const QString &serie)
{
    // Side 1, type CD and place Kast are values init put in the catalogue's lists, so none of them
    // is new to the catalogue when Toevoegen runs.
    w.TSN->setText(serie);
    w.TZijde->setText(QStringLiteral("1"));
    w.Tipe->setEditText(QStringLiteral("CD"));
    w.Plaats->setEditText(QStringLiteral("Kast"));
}

// A box that binds Ctrl+S, T, U and W for itself, as a line box does Ctrl+U
// (empty the line) where the desktop's key scheme says so: it claims the key
// before any shortcut is looked at.
class BindsMenuKeys : public QObject {
public:
    // Accepting a ShortcutOverride tells Qt the focused widget wants the key press itself, so the
    // key is not matched against shortcuts. Returning false lets the event go on to the widget as
    // usual. Only plain Ctrl with S, T, U or W is claimed; other modifiers and keys pass
    // untouched.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->modifiers() == Qt::ControlModifier
                && QList<int>{Qt::Key_S, Qt::Key_T, Qt::Key_U, Qt::Key_W}.contains(key->key()))
                event->accept();
        }
        return false;
    }
};

// Body of the first POST the server recorded, or an empty array when there was none, so a later
// contains() check fails rather than reading a missing request.
QByteArray postedBody(const fakecddb::Server &s)
{
    for (const Request &r : s.requests)
        if (r.method == "POST")
            return r.body;
    return {};
}

} // namespace

// init gives each test its own catalogue, message answerer and fake server, and points the saved
// lookup settings at that server; cleanup takes them down again. Each test builds its own window
// through window() or shownWith().
class TstCdWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<mwfix::Catalogue> cat_;
    // Receives the message boxes the window raises: messages() and texts() give what was shown,
    // answer() sets the reply the next question gets, and clear() forgets what was recorded.
    std::unique_ptr<testsupport::ScriptedAnswerer> answers_;
    // The loopback CDDB server. Its handler turns each Request into a Response, requests keeps
    // every request in order, and stop() takes it down so that lookups fail.
    std::unique_ptr<fakecddb::Server> server_;
    // Cue images of disc A and disc B, written once in initTestCase and read by every test that
    // uses those discs.
    QString cueA_, cueB_;

    // Saves lookup settings aimed at the loopback server on port, with an e-mail address and
    // submit mode "test". noMatchThenSubmit reads that mode back from the Submit-Mode header.
    // timeoutMs defaults to 3 s; slowServerTimesOut lowers it to 300 ms.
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

    // Every window is built here, and Form_Load is called before it is used or shown.
    std::unique_ptr<CDDBAdd> window()
    {
        auto w = std::make_unique<CDDBAdd>();
        w->Form_Load();
        return w;
    }

    // The window on screen and active with the disc of cue read; what the
    // reading said is answered and forgotten. Null when it does not show.
    std::unique_ptr<CDDBAdd> shownWith(const QString &cue)
    {
        auto w = window();
        w->show();
        // Focus and key tests need the window active. If it never becomes active, null is
        // returned, and every caller checks that with QVERIFY.
        if (!QTest::qWaitForWindowActive(w.get()))
            return nullptr;
        w->Drive->setEditText(cue);
        w->LeesDisk_Click(0);
        answers_->clear();
        return w;
    }

private slots:
    // Runs once before all tests. It loads the language file that GetTaalTekst reads and writes
    // both cue images into a fresh folder; every read of cueA_ or cueB_ depends on them.
    void initTestCase()
    {
        mwfix::openLanguageFile();
        const QString dir = testsupport::environment().newFolder(QStringLiteral("images"));
        cueA_ = fakecddb::writeCue(dir, QStringLiteral("a"), kDiscA, kDiscAFrames);
        cueB_ = fakecddb::writeCue(dir, QStringLiteral("b"), kDiscB, kDiscBFrames);
    }

    void init()
    {
        // The counter gives each test a catalogue of its own name (win1, win2, ...), so no test
        // opens one that another test left behind.
        static int n = 0;
        cat_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("win%1").arg(++n));
        // One type, CD at 0, and two places, "?" at 0 and Kast at 3. opensWithDriveAndButtonsOnly
        // counts one type and two places from this.
        cat_->type(0, QStringLiteral("CD")).place(0, QStringLiteral("?")).place(3, QStringLiteral("Kast"));
        // Carrier OUD-1 carries price 12.5 and title Oude Titel. TSN_LostFocus later copies these
        // into TPrijs as "12.5" and into TTitel.
        Carrier c{QStringLiteral("OUD-1"), QStringLiteral("Oude Titel"), 0, 3, 12.5, mwfix::datum(1990, 1, 2), false, false, {}};
        // Songs are numbered 1, 2 and 5 on side 1, with nothing at 3 or 4, and song 2 has no
        // performer. storedSongsFillRowsOfTheirNumber relies on that gap, and the performer
        // suggestions draw on Oude Band and Vijfde Band.
        c.songs = {Song{1, 1, QStringLiteral("Oud een"), QStringLiteral("Oude Band"), mwfix::tijd(0, 2, 0)},
                   Song{1, 2, QStringLiteral("Oud twee"), QString(), mwfix::tijd(0, 2, 0)},
                   Song{1, 5, QStringLiteral("Oud vijf"), QStringLiteral("Vijfde Band"), mwfix::tijd(0, 2, 0)}};
        cat_->carrier(c);
        cat_->open();
        answers_ = std::make_unique<testsupport::ScriptedAnswerer>();
        server_ = std::make_unique<fakecddb::Server>();
        // By default any query gets one exact match (200) and any other request gets disc A's
        // record. A plain read of disc A thus fills three rows without a chooser or an editor.
        server_->handler = [](const Request &r) {
            if (r.command().startsWith(QLatin1String("cddb query")))
                return ok(lines({"200 rock 00000000 Band A / Plaat A"}));
            return ok(recordA());
        };
        pointAt(server_->port());
        // Both hooks go back to none. A hook set by an earlier test, whose lambda holds that
        // test's locals by reference, can then never run again.
        cdlookup::setMatchChooser(nullptr);
        cdlookup::setDiscEditorAnswerer(nullptr);
        // Missed text numbers are counted per test. cleanup fails the test if any language text it
        // asked for was missing.
        clearMissedTextNumbers();
    }

    void cleanup()
    {
        // The text check comes before anything is torn down. Then the server, the answerer and the
        // catalogue go, the catalogue closed before its fixture is destroyed. DiscToc is emptied
        // so the next test starts with no table of contents.
        QVERIFY2(missedTextNumbers().isEmpty(), "a text number the language file lacks");
        server_.reset();
        answers_.reset();
        CloseCatalogus();
        cat_.reset();
        DiscToc.clear();
    }

    // A new window shows the drive and buttons only: Toevoegen is disabled, and there is no title
    // box and no rows. Plaats lists init's two places with none chosen, while Tipe has one type
    // and that one is chosen.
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

    // With one exact match the rows take the record's titles, and every row's performer is the
    // DTITLE artist. Times come from the disc (10, 20 and 1 s) and track numbers have two digits.
    // No message is shown and DiscToc is left empty.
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
        // The id follows the CDDB rule. Start seconds 150/75 = 2, 900/75 = 12 and 2400/75 = 32
        // give digit sums 2 + 3 + 5 = 10 = 0x0a. The length is 33 − 2 = 31 s = 0x001f, and 3
        // tracks give 03. That makes 0a001f03, followed by the count, the three offsets and 33.
        QCOMPARE(server_->requests.at(0).command(), QStringLiteral("cddb query 0a001f03 3 150 900 2400 33"));
    }

    // Disc A is read first so the rows hold its titles. With the server stopped, disc B must not
    // keep them: four rows, no titles, performers or disc title, times from disc B (20 s each),
    // and one message that starts with the lookup-failed text.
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
        // Either Toevoegen is off or the title box is empty, so nothing of disc A can be stored
        // for disc B.
        QVERIFY(!w->Toevoegen->isEnabled() || w->TTitel->text().isEmpty());

        // The same disc A again, server still down: its own record serves.
        w->Drive->setEditText(cueA_);
        // With the server still down, reading disc A again brings its titles back. The record from
        // the first read serves again, even though disc B was read in between.
        w->LeesDisk_Click(0);
        QCOMPARE(titles(*w), (QStringList{QStringLiteral("Een"), QStringLiteral("Twee"), QStringLiteral("Drie")}));
    }

    // A 211 reply lists two close matches. The hook records them and picks index 1, so the window
    // must read "jazz 1c000904"; any other request gets a 500. That record has two titles, so
    // there are two rows rather than disc A's three: the row count follows the record.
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

    // A 210 reply with several match lines also goes to the chooser. An empty optional, as when
    // the chooser is closed, gives text 314. The disc's three rows stay blank, with times from the
    // disc.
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

    // A 202 reply means no match. The user is asked (texts 312 and 313) and says yes. The hook
    // gets the record in EditorEdit mode, fills it, sets category folk and returns kSubmitFlag, so
    // the window posts it. The POST carries the saved submit mode, the category and disc A's id,
    // and the rows then show the editor's titles.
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

    // Not submitting a disc the server does not know still lets the user
    // catalogue it: the rows of the disc, to fill in here.
    void noMatchDeclined()
    {
        server_->handler = [](const Request &) { return ok(lines({"202 No match found"})); };
        answers_->answer(platform::vbNo);
        auto w = window();
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        QCOMPARE(w->rowCount(), 3);
        QVERIFY(!w->Lied(3)->isHidden());
        QCOMPARE(titles(*w), QStringList(3, QString()));
        QCOMPARE(w->Tijd(2)->time(), QTime(0, 0, 20));
        QVERIFY(!w->TTitel->isHidden());
        // Only the query reached the server: after No no editor opened and nothing was posted.
        QCOMPARE(server_->requests.size(), 1);
        QVERIFY(!w->Toevoegen->isEnabled()); // no title yet
        w->TTitel->setText(QStringLiteral("Zelf Getypt"));
        QVERIFY(w->Toevoegen->isEnabled());
        w->Lied(1)->setText(QStringLiteral("Eerste"));
        fillCarrier(*w, QStringLiteral("ZELF-1"));
        answers_->clear();
        // Rows with an empty Lied are not stored. Of the three rows only row 1, the one given a
        // title, comes back, and its performer is empty.
        w->Toevoegen_Click();
        QCOMPARE(answers_->texts(), QStringList{GetTaalTekst({318})});
        QCOMPARE(storedSongs(QStringLiteral("ZELF-1")), QStringList{QStringLiteral("1 Eerste / ")});
    }

    // A disc the server does not know, typed in the editor and left with OK
    // (not submitted): the rows and the title show it and it can be stored.
    // Cancel and Esc leave the editor's typing behind.
    void unknownDiscFromTheEditor_data()
    {
        // leave names how the editor is closed; kept says whether what was typed there reaches the
        // rows and the title box.
        QTest::addColumn<QString>("leave");
        QTest::addColumn<bool>("kept");
        QTest::newRow("OK") << "ok" << true;
        QTest::newRow("Cancel") << "cancel" << false;
        QTest::newRow("Esc") << "esc" << false;
    }
    // No editor hook is set, so the real DiscEditor dialog opens. onEditor types into its artist
    // and title boxes and all three track cells, then leaves by OK, Cancel or Escape. None of the
    // three ways posts anything.
    void unknownDiscFromTheEditor()
    {
        QFETCH(QString, leave);
        QFETCH(bool, kept);
        server_->handler = [](const Request &r) {
            if (r.method == "POST")
                return ok("200 OK, submission has been sent.\r\n");
            return ok(lines({"202 No match found"}));
        };
        answers_->answer(platform::vbYes);
        bool left = false;
        onEditor([&](QDialog *d) {
            const QList<QLineEdit *> boxes = editorBoxes(d);
            QTest::keyClicks(boxes.at(0), QStringLiteral("Nieuwe Band"));
            QTest::keyClicks(boxes.at(1), QStringLiteral("Eigen Plaat"));
            auto *tracks = d->findChild<QTableWidget *>();
            for (int i = 0; i < 3; ++i)
                tracks->item(i, 0)->setText(QStringLiteral("Nummer %1").arg(i + 1));
            if (leave == QLatin1String("esc")) {
                QTest::keyClick(d, Qt::Key_Escape);
                left = true;
            } else {
                // press returns false when no button has that caption, and left then fails the
                // test after the editor was rejected.
                left = press(d, leave == QLatin1String("ok") ? cdlookup::kTextOk : cdlookup::kTextCancel);
            }
        });
        auto w = window();
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        QVERIFY(left);
        QVERIFY(!posted(*server_));
        QCOMPARE(answers_->texts(), QStringList{GetTaalTekst({312, 313})});
        QCOMPARE(w->rowCount(), 3);
        if (!kept) {
            QCOMPARE(titles(*w), QStringList(3, QString()));
            QCOMPARE(w->TTitel->text(), QString());
            return;
        }
        // After OK the rows take the editor's track titles, every row's performer is the editor's
        // artist, and the title box gets the disc title. Storing then writes three songs under
        // NIEUW-7, still without a POST.
        QCOMPARE(titles(*w), (QStringList{QStringLiteral("Nummer 1"), QStringLiteral("Nummer 2"), QStringLiteral("Nummer 3")}));
        QCOMPARE(w->Performer(2)->text(), QStringLiteral("Nieuwe Band"));
        QCOMPARE(w->TTitel->text(), QStringLiteral("Eigen Plaat"));
        QVERIFY(w->Toevoegen->isEnabled());
        fillCarrier(*w, QStringLiteral("NIEUW-7"));
        w->Toevoegen_Click();
        QCOMPARE(answers_->texts().last(), GetTaalTekst({318}));
        QCOMPARE(storedSongs(QStringLiteral("NIEUW-7")),
                 (QStringList{QStringLiteral("1 Nummer 1 / Nieuwe Band"), QStringLiteral("2 Nummer 2 / Nieuwe Band"),
                              QStringLiteral("3 Nummer 3 / Nieuwe Band")}));
        QVERIFY(!posted(*server_));
    }

    // Without an e-mail address nothing can be submitted, but the editor
    // still opens and what is typed there stays for storing.
    void unknownDiscWithoutEmailAddress()
    {
        // The saved settings are loaded, the address is cleared and they are saved again, all
        // before the window is built. The hook asks for a submission; the window shows the
        // e-mail-first text instead of posting. The record still fills the rows and title, and
        // Toevoegen is enabled; shown confirms the editor ran once.
        cddb::Settings s = cdlookup::LoadLookupSettings();
        s.email.clear();
        cdlookup::SaveLookupSettings(s, false);
        server_->handler = [](const Request &) { return ok(lines({"202 No match found"})); };
        int shown = 0;
        cdlookup::setDiscEditorAnswerer([&](cddb::DiscRecord &rec, QString &, int) {
            ++shown;
            rec.artist = QStringLiteral("Band");
            rec.title = QStringLiteral("Zonder Adres");
            rec.trackTitles = QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
            return cdlookup::kSubmitFlag;
        });
        answers_->answer(platform::vbYes);
        auto w = window();
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        QCOMPARE(shown, 1);
        QVERIFY(!posted(*server_));
        QCOMPARE(answers_->texts(), (QStringList{GetTaalTekst({312, 313}), GetTaalTekst({cdlookup::kTextEmailFirst})}));
        QCOMPARE(titles(*w), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        QCOMPARE(w->TTitel->text(), QStringLiteral("Zonder Adres"));
        QVERIFY(w->Toevoegen->isEnabled());
    }

    // Enter only ends typing in a box; Submit refuses an unfilled record and
    // says what is missing, the editor staying open with what was typed.
    void editorSubmitsOnlyWhatIsFilled()
    {
        // Drives the real editor in three steps. Return in the artist box must leave the dialog
        // open with nothing posted. Submit with only the artist and track 2 filled must be
        // refused, with the dialog still open. Submit after the title and tracks 1 and 3 are added
        // must post.
        server_->handler = [](const Request &r) {
            if (r.method == "POST")
                return ok("200 OK, submission has been sent.\r\n");
            return ok(lines({"202 No match found"}));
        };
        answers_->answer(platform::vbYes);
        bool openAfterEnter = false;
        bool openAfterSubmit = false;
        bool submitted = false;
        onEditor([&](QDialog *d) {
            const QList<QLineEdit *> boxes = editorBoxes(d);
            boxes.at(0)->setFocus();
            QTest::keyClicks(boxes.at(0), QStringLiteral("Some Band"));
            QTest::keyClick(boxes.at(0), Qt::Key_Return);
            // Each step records whether the dialog is still open with nothing posted, and stops
            // early if not. The QVERIFY calls after LeesDisk_Click then show which step went
            // wrong, and the unchecked dialog is left to close by itself.
            openAfterEnter = d->isVisible() && !posted(*server_);
            if (!openAfterEnter)
                return;
            auto *tracks = d->findChild<QTableWidget *>();
            tracks->item(1, 0)->setText(QStringLiteral("Twee"));
            press(d, cdlookup::kTextSubmit);
            openAfterSubmit = d->isVisible() && !posted(*server_);
            if (!openAfterSubmit)
                return;
            // The artist typed before the refused Submit is still in its box.
            QCOMPARE(boxes.at(0)->text(), QStringLiteral("Some Band"));
            boxes.at(1)->setText(QStringLiteral("Some Title"));
            tracks->item(0, 0)->setText(QStringLiteral("Een"));
            tracks->item(2, 0)->setText(QStringLiteral("Drie"));
            submitted = press(d, cdlookup::kTextSubmit);
        });
        auto w = window();
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        QVERIFY(openAfterEnter);
        QVERIFY(openAfterSubmit);
        QVERIFY(submitted);
        // The expected refusal is the not-submitted line, then "- " with the no-disc-title text,
        // then "- " with the no-track-titles text followed by the empty tracks " 1, 3", joined by
        // newlines.
        const QString missing = GetTaalTekst({cdlookup::kTextNotSubmitted}) + QStringLiteral("\n- ")
                              + GetTaalTekst({cdlookup::kTextNoDiscTitle}) + QStringLiteral("\n- ")
                              + GetTaalTekst({cdlookup::kTextNoTrackTitles}) + QStringLiteral(" 1, 3");
        QCOMPARE(answers_->texts(), (QStringList{GetTaalTekst({312, 313}), missing, QStringLiteral("Disc was submitted.")}));
        const QByteArray body = postedBody(*server_);
        QVERIFY(body.contains("\nDTITLE=Some Band / Some Title\n"));
        QVERIFY(body.contains("\nTTITLE2=Drie\n"));
        // A new entry goes out at revision 0.
        QVERIFY(body.contains("# Revision: 0\n"));
        QCOMPARE(w->TTitel->text(), QStringLiteral("Some Title"));
    }

    // Whatever asks for a submission, an unfilled record is not sent.
    void unfilledRecordIsNotSent_data()
    {
        // missing holds language text numbers, space-separated, before the colon and the empty
        // track numbers after it. A whitespace-only artist or track counts as empty, and two
        // titles for a three-track disc leave track 3 empty.
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("tracks");
        QTest::addColumn<QString>("missing");
        QTest::newRow("nothing") << "" << "" << QStringList(3, QString()) << "2166 2167 2168:1, 2, 3";
        QTest::newRow("blank artist, one track") << "  " << "T" << QStringList{"a", " ", "c"} << "2166 2168:2";
        QTest::newRow("fewer tracks than the disc") << "A" << "T" << QStringList{"a", "b"} << "2168:3";
    }
    // The hook hands back the row's record with kSubmitFlag, whatever it holds. No POST may
    // follow; the only messages are the no-match question and the refusal, and the disc title
    // typed still reaches TTitel.
    void unfilledRecordIsNotSent()
    {
        QFETCH(QString, artist);
        QFETCH(QString, title);
        QFETCH(QStringList, tracks);
        QFETCH(QString, missing);
        server_->handler = [](const Request &r) {
            if (r.method == "POST")
                return ok("200 OK, submission has been sent.\r\n");
            return ok(lines({"202 No match found"}));
        };
        cdlookup::setDiscEditorAnswerer([&](cddb::DiscRecord &rec, QString &, int) {
            rec.artist = artist;
            rec.title = title;
            rec.trackTitles = tracks;
            return cdlookup::kSubmitFlag;
        });
        answers_->answer(platform::vbYes);
        auto w = window();
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        QVERIFY(!posted(*server_));
        QStringList lines{GetTaalTekst({cdlookup::kTextNotSubmitted})};
        // Builds the expected refusal. For "2166 2168:2" the lines are the not-submitted text, "-
        // " plus text 2166 and "- " plus text 2168, with " 2" added to the last one. For "2168:3"
        // there is a single listed line ending " 3".
        for (const QString &n : missing.section(QLatin1Char(':'), 0, 0).split(QLatin1Char(' ')))
            lines << QStringLiteral("- ") + GetTaalTekst({n.toInt()});
        if (missing.contains(QLatin1Char(':')))
            lines.last() += QLatin1Char(' ') + missing.section(QLatin1Char(':'), 1);
        QCOMPARE(answers_->texts(), (QStringList{GetTaalTekst({312, 313}), lines.join(QLatin1Char('\n'))}));
        // What was typed stays for storing.
        QCOMPARE(w->TTitel->text(), title);
    }

    // A changed entry goes to the server one revision above the one read
    // (an entry without a revision line is at 0); an unchanged one keeps it.
    // The extended text of a track is part of the entry.
    void revisionOfAChangedEntry_data()
    {
        // sent is the revision the POST must carry. A record at 3 with a changed title sends 4,
        // and one left unchanged stays at 3. A record with no revision line counts as 0, so a
        // change sends 1. A change only in EXTT1 also sends 4.
        QTest::addColumn<QByteArray>("revisionLine"); // empty: none
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("sent");
        QTest::newRow("changed") << QByteArray("# Revision: 3") << "title" << 4;
        QTest::newRow("unchanged") << QByteArray("# Revision: 3") << "" << 3;
        QTest::newRow("changed, no revision line") << QByteArray() << "title" << 1;
        QTest::newRow("a track's extended text only") << QByteArray("# Revision: 3") << "extt" << 4;
    }
    // Each row reads disc A's record, lets the hook change one field or none, and submits from the
    // menu. A second submission then checks which revision the window counts on next.
    void revisionOfAChangedEntry()
    {
        QFETCH(QByteArray, revisionLine);
        QFETCH(QString, change);
        QFETCH(int, sent);
        // The record holds an optional "# Revision:" line between "#" lines and an empty EXTT1, so
        // the extended text starts blank and the "extt" row fills it in.
        server_->handler = [revisionLine](const Request &r) {
            if (r.method == "POST")
                return ok("200 OK, submission has been sent.\r\n");
            if (r.command().startsWith(QLatin1String("cddb query")))
                return ok(lines({"200 rock 0a001f03 Band A / Plaat A"}));
            QList<QByteArray> record{"210 rock 0a001f03", "# xmcd", "#"};
            if (!revisionLine.isEmpty())
                record << revisionLine << "#";
            record << "DISCID=0a001f03" << "DTITLE=Band A / Plaat A" << "TTITLE0=Een" << "TTITLE1=Twee"
                   << "TTITLE2=Drie" << "EXTT1=" << ".";
            return ok(lines(record));
        };
        cdlookup::setDiscEditorAnswerer([&](cddb::DiscRecord &rec, QString &, int) {
            if (change == QLatin1String("title"))
                rec.trackTitles[1] = QStringLiteral("Twee (live)");
            else if (change == QLatin1String("extt"))
                rec.extt[1] = QStringLiteral("Opgenomen in Gent");
            return cdlookup::kSubmitFlag;
        });
        auto w = window();
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        // Gracenote_Click(2) opens the editor in edit mode on the disc's current record, as
        // editorMenu checks. The flag makes the window submit whatever the hook left.
        w->Gracenote_Click(2);
        const QByteArray body = postedBody(*server_);
        QVERIFY2(body.contains("# Revision: " + QByteArray::number(sent) + '\n'), body.constData());
        QCOMPARE(body.contains("TTITLE1=Twee (live)\n"), change == QLatin1String("title"));
        QCOMPARE(body.contains("EXTT1=Opgenomen in Gent\n"), change == QLatin1String("extt"));
        // What the server now holds is the base of the next change.
        server_->requests.clear();
        cdlookup::setDiscEditorAnswerer([&](cddb::DiscRecord &rec, QString &, int) {
            rec.trackTitles[2] = QStringLiteral("Drie (demo)");
            return cdlookup::kSubmitFlag;
        });
        // The drive is set again before the menu command, which reads the disc anew.
        w->Drive->setEditText(cueA_);
        server_->handler = [](const Request &r) {
            return r.method == "POST" ? ok("200 OK, submission has been sent.\r\n") : Response{500, "", false, 0, {}};
        };
        w->Gracenote_Click(2);
        QVERIFY(postedBody(*server_).contains("# Revision: " + QByteArray::number(sent + 1) + '\n'));
    }

    // An enhanced CD's image: the disc is looked up and submitted under the
    // pressed disc's id. An image that cannot tell the disc's layout is
    // looked up as it stands, and never submitted: the entry could land
    // under another disc's id.
    void discWithASecondSession_data()
    {
        // Both sheets hold audio at 0:00 and 4:00 and a data track at 8:00 in a 45000-frame bin.
        // With no session named, 18025803 traces plainly: offsets 150, 18150 and 36150 are 2, 242
        // and 482 s; digit sums 2 + 8 + 14 = 24 = 0x18; length 45150/75 − 2 = 600 s = 0x258; 3
        // tracks.
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("submitted");
        const QByteArray audio = "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                 "  TRACK 02 AUDIO\n    INDEX 01 04:00:00\n";
        // With REM SESSION lines, 1702f003 checks out with the data track and the end counted
        // 11400 frames later, the gap between the sessions of an enhanced CD. 47550 frames is 634
        // s (digit sum 13), so 2 + 8 + 13 = 23 = 0x17, and 56550/75 − 2 = 752 s = 0x2f0.
        QTest::newRow("a second session")
            << QByteArray("REM SESSION 01\n") + audio + "REM SESSION 02\n  TRACK 03 MODE1/2352\n    INDEX 01 08:00:00\n"
            << "1702f003" << true;
        QTest::newRow("a data track after the audio, no session named")
            << audio + "  TRACK 03 MODE1/2352\n    INDEX 01 08:00:00\n" << "18025803" << false;
    }
    // A no-match reply and a hook that returns a filled record with kSubmitFlag let each layout
    // reach the point of submission: from the lookup first, then from the menu's new-entry
    // command.
    void discWithASecondSession()
    {
        QFETCH(QByteArray, sheet);
        QFETCH(QString, id);
        QFETCH(bool, submitted);
        const QString dir = testsupport::environment().newFolder(QStringLiteral("extra-%1").arg(QTest::currentDataTag()));
        // The data file is 45000 raw frames of 2352 bytes, which sets where the last track ends.
        QVERIFY(fakecddb::makeFiles(dir, {QStringLiteral("disc.bin=bin:%1").arg(45000 * 2352)}));
        const QString cue = fakecddb::writeText(dir + QStringLiteral("/disc.cue"), sheet);
        server_->handler = [](const Request &r) {
            if (r.method == "POST")
                return ok("200 OK, submission has been sent.\r\n");
            return ok(lines({"202 No match found"}));
        };
        cdlookup::setDiscEditorAnswerer([](cddb::DiscRecord &rec, QString &, int) {
            rec.artist = QStringLiteral("Band");
            rec.title = QStringLiteral("Extra");
            rec.trackTitles = QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Data")};
            return cdlookup::kSubmitFlag;
        });
        answers_->answer(platform::vbYes);
        auto w = window();
        w->Drive->setEditText(cue);
        w->LeesDisk_Click(0);
        // The query carries the expected id in both rows. Only the layout the image states is
        // submitted, and then under that same id.
        QVERIFY(server_->requests.at(0).command().startsWith(QStringLiteral("cddb query ") + id));
        QCOMPARE(posted(*server_), submitted);
        if (submitted) {
            QCOMPARE(server_->requests.last().header("Discid"), id.toLatin1());
            QCOMPARE(answers_->texts(), (QStringList{GetTaalTekst({312, 313}), QStringLiteral("Disc was submitted.")}));
        } else {
            QCOMPARE(answers_->texts(), (QStringList{GetTaalTekst({312, 313}), GetTaalTekst({cdlookup::kTextLayoutUnknown, cdlookup::kTextLayoutUnknown + 1})}));
        }
        // What was typed stays for storing either way.
        QCOMPARE(titles(*w), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Data")}));
        // The editor's menu entry refuses the same.
        server_->requests.clear();
        answers_->clear();
        w->Drive->setEditText(cue);
        // Gracenote_Click(3), the menu's new-entry editor, keeps the same rule: it posts when the
        // layout is known and otherwise shows the two layout-unknown texts.
        w->Gracenote_Click(3);
        QCOMPARE(posted(*server_), submitted);
        QCOMPARE(answers_->texts(), submitted ? QStringList() : QStringList{GetTaalTekst({cdlookup::kTextLayoutUnknown, cdlookup::kTextLayoutUnknown + 1})});
    }

    // A server record with fewer track titles than the disc has tracks: the
    // rows show what it holds, and its editor, opened from the menu, shows
    // every track of the disc, so that the missing title can be typed and
    // the entry submitted.
    void shortRecordCompletedInTheEditor()
    {
        // The record, at revision 2, has titles for tracks 1 and 2 only, so there are two rows.
        // The editor opened from Gracenote[2] must still list three tracks. Track 3 is typed
        // through the cell editor as a user would: F2, keys into the focus widget, then Return.
        server_->handler = [](const Request &r) {
            if (r.method == "POST")
                return ok("200 OK, submission has been sent.\r\n");
            if (r.command().startsWith(QLatin1String("cddb query")))
                return ok(lines({"200 rock 0a001f03 Band A / Plaat A"}));
            return ok(lines({"210 rock 0a001f03", "# xmcd", "#", "# Revision: 2", "#", "DISCID=0a001f03",
                             "DTITLE=Band A / Plaat A", "TTITLE0=Een", "TTITLE1=Twee", "."}));
        };
        auto w = shownWith(cueA_);
        QVERIFY(w);
        QCOMPARE(w->rowCount(), 2);
        int shownTracks = -1;
        QString first, typed;
        bool submitted = false;
        onEditor([&](QDialog *d) {
            auto *tracks = d->findChild<QTableWidget *>();
            shownTracks = tracks ? tracks->rowCount() : -1;
            // Any other track count, or an editor that never becomes active, rejects the dialog so
            // the test fails on its values instead of hanging in the modal loop.
            if (shownTracks != 3) {
                d->reject();
                return;
            }
            first = tracks->item(0, 0) ? tracks->item(0, 0)->text() : QString();
            if (!QTest::qWaitForWindowActive(d)) {
                d->reject();
                return;
            }
            tracks->setFocus();
            tracks->setCurrentCell(2, 0);
            QTest::keyClick(tracks, Qt::Key_F2); // start editing the cell
            // The cell's box selects its text once it is up; a user types after that.
            QCoreApplication::processEvents();
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Drie"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCoreApplication::processEvents(); // the cell takes the text after the key
            typed = tracks->item(2, 0) ? tracks->item(2, 0)->text() : QString();
            // submitted holds only if the Submit click also closed the dialog. If the dialog
            // stayed open it is rejected here so that its exec returns.
            submitted = press(d, cdlookup::kTextSubmit) && !d->isVisible();
            if (d->isVisible())
                d->reject();
        });
        w->Gracenote[2]->trigger();
        QCOMPARE(shownTracks, 3);
        QCOMPARE(first, QStringLiteral("Een"));
        QCOMPARE(typed, QStringLiteral("Drie"));
        QVERIFY(submitted);
        QCOMPARE(answers_->texts(), QStringList());
        const QByteArray body = postedBody(*server_);
        QVERIFY2(body.contains("\nTTITLE0=Een\nTTITLE1=Twee\nTTITLE2=Drie\n"), body.constData());
        // The completed record goes out one revision above the 2 read, and no message is shown on
        // the way.
        QVERIFY(body.contains("# Revision: 3\n"));
    }

    // A length the row's time picker does not admit (above 59:59 for the
    // rows of a disc record, above 9:59:59 without one) is not set: the row
    // has no time, not one cut short, nor what it showed before.
    void lengthBeyondThePicker_data()
    {
        // latest is the picker's maximum and shown is what row 1 must hold. 4325 s (72:05) with a
        // record and 36005 s (10:00:05) without one exceed their maximum and show 0:00. 3599 s is
        // exactly 59:59 and shows as it is, and 4325 s without a record fits as 1:12:05.
        QTest::addColumn<bool>("record");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QTime>("latest");
        QTest::addColumn<QTime>("shown");
        QTest::newRow("with a record, 72:05") << true << 4325 << QTime(0, 59, 59) << QTime(0, 0);
        QTest::newRow("with a record, 59:59") << true << 3599 << QTime(0, 59, 59) << QTime(0, 59, 59);
        QTest::newRow("without a record, 72:05") << false << 4325 << QTime(9, 59, 59) << QTime(1, 12, 5);
        QTest::newRow("without a record, 10:00:05") << false << 36005 << QTime(9, 59, 59) << QTime(0, 0);
    }
    void lengthBeyondThePicker()
    {
        QFETCH(bool, record);
        QFETCH(int, seconds);
        QFETCH(QTime, latest);
        QFETCH(QTime, shown);
        const QString dir = testsupport::environment().newFolder(QStringLiteral("long-%1").arg(QTest::currentDataTag()));
        // Track 1 runs seconds × 75 frames and track 2 the last 750 frames, 10 s, which row 2
        // checks.
        const QString cue = fakecddb::writeCue(dir, QStringLiteral("long"), {0, 75 * seconds}, 75 * seconds + 750);
        auto w = window();
        // Row 1 showed another disc's length first.
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        QCOMPARE(w->Tijd(1)->time(), QTime(0, 0, 10));
        // Without a record the server is stopped, so the rows come from the disc alone. With one,
        // the default server returns disc A's three-title record for this disc too, hence three
        // rows and a zero time in row 3, a track this disc lacks.
        if (!record)
            server_->stop();
        answers_->clear();
        w->Drive->setEditText(cue);
        w->LeesDisk_Click(0);
        QCOMPARE(w->rowCount(), record ? 3 : 2); // the record's tracks
        QCOMPARE(w->Tijd(1)->maximumTime(), latest);
        QCOMPARE(w->Tijd(1)->time(), shown);
        QCOMPARE(w->Tijd(2)->time(), QTime(0, 0, 10));
        if (record)
            QCOMPARE(w->Tijd(3)->time(), QTime(0, 0, 0));
    }

    // The hook records what it is shown and returns 0, so nothing is submitted. Gracenote_Click(1)
    // opens view mode on the looked-up record, 3 opens new mode with blank titles and 2 opens edit
    // mode; none of them fills rows.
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
        // Disc B with the server down must open in edit mode with four blank titles, not with disc
        // A's record.
        w->Drive->setEditText(cueB_);
        w->Gracenote_Click(2);
        QCOMPARE(modes.last(), int(cdlookup::EditorEdit));
        QCOMPARE(shown.last(), QStringList(4, QString()));
    }

    // LeesDisk_Click(1) fills the rows with the disc's times but no track titles or performers,
    // while the disc title still comes from the record.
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

    // After a good read, a drive path that does not exist gives text 311. It removes the rows,
    // title box, scroll bar and store button, and leaves rowCount at 0.
    void emptyDriveAfterARead()
    {
        auto w = window();
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        w->Drive->setEditText(QDir::temp().filePath(QStringLiteral("no-such-drive")));
        w->LeesDisk_Click(0);
        QCOMPARE(answers_->texts(), QStringList{GetTaalTekst({311})});
        QVERIFY(w->Lied(1)->isHidden());
        QVERIFY(w->TTitel->isHidden());
        QVERIFY(w->VScroll1->isHidden());
        QVERIFY(!w->Toevoegen->isEnabled());
        QCOMPARE(w->rowCount(), 0);
    }

    // The menu's commands read the disc again; without one its rows go, the
    // carrier fields stay, and so does what Toevoegen can store.
    void editorMenuWithoutDisc()
    {
        auto w = window();
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        QVERIFY(w->Toevoegen->isEnabled());
        w->Drive->setEditText(QDir::temp().filePath(QStringLiteral("no-such-drive")));
        // Gracenote_Click(2) reads the missing drive again, shows 311 and drops the rows. Unlike
        // LeesDisk, the title, serial number and Toevoegen stay available.
        w->Gracenote_Click(2);
        QCOMPARE(answers_->texts(), QStringList{GetTaalTekst({311})});
        QCOMPARE(w->rowCount(), 0);
        QVERIFY(w->Lied(1)->isHidden());
        QVERIFY(!w->TTitel->isHidden());
        QVERIFY(!w->TSN->isHidden());
        QVERIFY(!w->L2[0]->isHidden());
        QVERIFY(w->Toevoegen->isEnabled());
    }

    // Disc images as people keep them, and images that cannot be read, which
    // say so in their own words; the window is free again at once.
    void imagesInTheWindow_data()
    {
        // Each file is given as "name=spec" for makeFiles: text:, bin:, wav:, fifo or link:. rows
        // and message give the outcome, and file names the file whose full path must follow the
        // message.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("message"); // 0: none
        QTest::addColumn<QString>("file");
        // Track 2 starts at 00:10:00, frame 750, in a bin of 2250 frames, so it runs 1500 frames,
        // 20 s. Every readable row checks that time.
        const QString two = QStringLiteral("disc.cue=text:FILE \"two.bin\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n"
                                           " TRACK 02 AUDIO\n INDEX 01 00:10:00\n");
        // The sheet is disc.cue and its data file two.bin, found through the FILE line rather than
        // by the sheet's name.
        QTest::newRow("a data file named otherwise")
            << QStringList{two, QStringLiteral("two.bin=bin:%1").arg(2250 * 2352)} << 2 << 0 << "";
        QTest::newRow("WAVE files")
            << QStringList{QStringLiteral("disc.cue=text:FILE 1.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                          "FILE 2.wav WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"),
                           QStringLiteral("1.wav=wav:750"), QStringLiteral("2.wav=wav:1500")}
            << 2 << 0 << "";
        QTest::newRow("not a sheet") << QStringList{QStringLiteral("disc.cue=text:Nothing to see.\n")} << 0
                                     << cdlookup::kTextImageUnreadable << "disc.cue";
        QTest::newRow("a missing data file") << QStringList{two} << 0 << cdlookup::kTextFileNotFound << "two.bin";
        QTest::newRow("a FIFO") << QStringList{QStringLiteral("disc.cue=fifo")} << 0 << cdlookup::kTextNotRegularFile
                                << "disc.cue";
        QTest::newRow("a link to a device") << QStringList{QStringLiteral("disc.cue=link:/dev/zero")} << 0
                                            << cdlookup::kTextNotRegularFile << "disc.cue";
        QTest::newRow("data only")
            << QStringList{QStringLiteral("disc.cue=text:FILE d.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"),
                           QStringLiteral("d.bin=bin:%1").arg(750 * 2352)}
            << 0 << cdlookup::kTextImageNoAudio << "disc.cue";
        // Both sheets call their file WAVE, but the file starts with a FLAC signature or an ID3
        // tag. Both are refused with the kind-not-read texts, naming the audio file rather than
        // the sheet.
        QTest::newRow("a FLAC file")
            << QStringList{QStringLiteral("disc.cue=text:FILE song.flac WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"),
                           QStringLiteral("song.flac=text:fLaC\x01\x02\x03")}
            << 0 << cdlookup::kTextKindNotRead << "song.flac";
        QTest::newRow("an MP3 file with its tag first")
            << QStringList{QStringLiteral("disc.cue=text:FILE song.mp3 WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"),
                           QStringLiteral("song.mp3=text:ID3\x03\x00\x00\x00\x00\x00\x20" "TIT2 Song RIFF WAVE")}
            << 0 << cdlookup::kTextKindNotRead << "song.mp3";
    }
    // With the server stopped, each image is read in a shown window. The read must end within 30 s
    // and leave the window not busy. A failure gives one message (its text, a space, then the full
    // path of the file at fault) and leaves no title box or store; a success shows row 2 at 20 s.
    void imagesInTheWindow()
    {
        QFETCH(QStringList, files);
        QFETCH(int, rows);
        QFETCH(int, message);
        QFETCH(QString, file);
        server_->stop();
        const QString dir = testsupport::environment().newFolder(QStringLiteral("window-%1").arg(QTest::currentDataTag()));
        QVERIFY(fakecddb::makeFiles(dir, files));
        auto w = window();
        w->show();
        w->Drive->setEditText(dir + QStringLiteral("/disc.cue"));
        QElapsedTimer clock;
        clock.start();
        w->LeesDisk_Click(0);
        QVERIFY(testsupport::notHung(clock, 30000));
        QVERIFY(!w->busy());
        QCOMPARE(w->rowCount(), rows);
        if (message) {
            // A file of a kind not read is told in two texts.
            const QString said = message == cdlookup::kTextKindNotRead ? GetTaalTekst({message, message + 1})
                                                                        : GetTaalTekst({message});
            QCOMPARE(answers_->texts(), QStringList{said + QLatin1Char(' ') + dir + QLatin1Char('/') + file});
            QVERIFY(w->TTitel->isHidden());
            QVERIFY(!w->Toevoegen->isEnabled());
        } else {
            QCOMPARE(w->Tijd(2)->time(), QTime(0, 0, 20));
        }
        // The window must close after a failed read too; the read does not hold it open.
        w->close();
        QVERIFY(!w->isVisible());
    }

    // The track starts 150 frames short of 500001, so with the lead-in its offset is 500001. The
    // window refuses with texts 211 to 213, sends no request and shows no rows.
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

    // Row 2's title is cleared, so only songs 1 and 3 are stored: two records, the last with NR 3
    // and disc A's 1 s third track, read back through timeOf. The stored serie becomes CurSerieNR.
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
        // Storing the same serie again asks texts 316 and 317. No leaves song 1 as Een despite the
        // edit, shows no 318, and keeps CurSerieNR.
        answers_->answer(platform::vbNo);
        w->Lied(1)->setText(QStringLiteral("Anders"));
        w->Toevoegen_Click();
        QCOMPARE(answers_->texts(), QStringList{GetTaalTekst({316, 317})});
        dao::Recordset first = CatalogusDB.openRecordset(
            QStringLiteral("SELECT \"Lied\" FROM \"Klanto\" WHERE \"SerieNR\" = ? AND \"NR\" = 1"), {QStringLiteral("NIEUW-9")});
        QCOMPARE(first.value(0).toString(), QStringLiteral("Een"));
        QCOMPARE(CurSerieNR, QStringLiteral("NIEUW-9"));
    }

    // Toevoegen with no carrier fields filled gives text 315 and moves the focus to Tipe. An
    // editable combo box's line edit may hold the focus for it, so either one counts.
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

    // With the server down a five-track disc gives five blank rows. Entering OUD-1, side 1, and
    // leaving the serial number fills the carrier fields from the catalogue and each row from the
    // song of its number: rows 2 and 5 get songs 2 and 5, rows 3 and 4 stay blank. Row 1 keeps its
    // typed title but takes song 1's performer.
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

    // Each reply is held 400 ms, so both timers at 150 ms fire while the window waits on the
    // query. The first checks that the read button is disabled and busy() is true, then tries a
    // click, a direct call, a store and a close; the second presses Escape. All are refused: the
    // window stays up, only the query and the read reach the server, and three rows result.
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

    // The reply takes 2000 ms against a 300 ms timeout. The lookup fails with one message, the
    // rows still come from the disc, and the window is not left busy.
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

    // Typing in Lied capitalises each word. Up from the first row goes to the last, and Down from
    // the last to the first. TSN upper-cases and keeps 30 of 35 characters, and TZijde keeps "12"
    // of "1a23": the letter is refused, and so is the third digit.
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

    // Text that arrives in one piece, by every way there is, meets the box's
    // key rule as typing does: capitals beyond the first plane put in whole,
    // the limits counted in characters.
    void textEntersThroughTheRules_data()
    {
        // box names the field; shown is what that field's typing rule makes of entered.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("shown");
        // Deseret and Adlam letters lie beyond U+FFFF, so each is a surrogate pair in a QString;
        // their capitals are U+10400 and U+1E900. 41 Deseret letters keep 40, the first
        // capitalised: 80 UTF-16 units, so the 40 counts code points.
        const QString deseret = QString::fromUcs4(U"\U00010428");
        const QString deseretCapital = QString::fromUcs4(U"\U00010400");
        QTest::newRow("disc title") << "TTitel" << "two words" << "Two Words";
        QTest::newRow("disc title beyond the first plane")
            << "TTitel" << QString::fromUcs4(U"\U00010428ab \U0001E922x") << QString::fromUcs4(U"\U00010400ab \U0001E900x");
        QTest::newRow("song title beyond the first plane")
            << "Lied" << QString::fromUcs4(U"\U0001E922dlam \U00010428") << QString::fromUcs4(U"\U0001E900dlam \U00010400");
        QTest::newRow("song title ends at 40 characters")
            << "Lied" << deseret.repeated(41) << deseretCapital + deseret.repeated(39);
        QTest::newRow("performer beyond the first plane")
            << "Performer" << QString::fromUcs4(U"de \U00010428") << QString::fromUcs4(U"De \U00010400");
        QTest::newRow("serial number beyond the first plane")
            << "TSN" << QString::fromUcs4(U"\U00010428\U0001E922-1") << QString::fromUcs4(U"\U00010400\U0001E900-1");
        QTest::newRow("side: digits") << "TZijde" << "1a" << "1";
    }
    // Each way from textEntryWays puts the whole text into the chosen box at once, and the box
    // must end up as the typing rule would leave it. A way that cannot work here returns false
    // without failing the test and is skipped.
    void textEntersThroughTheRules()
    {
        QFETCH(QString, box);
        QFETCH(QString, entered);
        QFETCH(QString, shown);
        auto w = shownWith(cueA_);
        QVERIFY(w);
        QLineEdit *target = box == "TTitel"  ? w->TTitel
                            : box == "Lied"  ? w->Lied(1)
                            : box == "TSN"   ? w->TSN
                            : box == "TZijde" ? w->TZijde
                                              : w->Performer(1);
        w->CMulti->setChecked(true); // every row its own performer
        for (const QString &way : recfix::textEntryWays()) {
            target->clear();
            target->setFocus();
            QTRY_VERIFY(target->hasFocus());
            if (!recfix::enterTextBy(way, target, entered)) {
                if (QTest::currentTestFailed())
                    return;
                continue; // no selection to paste with the middle button here
            }
            // The way is added to both sides so that a failed comparison names it.
            QCOMPARE(target->text() + " by " + way, shown + " by " + way);
        }
        w->lstKiesUitvoerder->hide();
    }

    // With focus in row 2, Split[0] moves the text before the first " - " into the performer.
    // Split[1] needs a comma and so changes nothing. Wissel swaps row 2's title and performer, and
    // a second Wissel swaps them back; with focus in TTitel, Wissel does nothing.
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

        // With CMulti off only row 1's performer can be edited, and every row shows it: row 2
        // shows Band A, and a new value in row 1 reaches row 3. Turning CMulti on again leaves row
        // 2 with that shared value, not its earlier own one.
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

    // The window's menu keys act in every box; no box's own binding of the
    // same key (a line box's Ctrl+U empties it) takes them.
    void menuKeysInEveryBox_data()
    {
        // Row 2 starts with title "A - x, A / B" and performer "Band". In Lied, Ctrl+U splits at "
        // / " (performer "A - x, A", title "B"), Ctrl+S splits at " - " and Ctrl+T at ", ". Ctrl+W
        // in Performer swaps the two. The other rows expect both texts unchanged.
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("lied");
        QTest::addColumn<QString>("performer");
        QTest::newRow("Ctrl+U in a title box") << "Lied" << int(Qt::Key_U) << "B" << "A - x, A";
        QTest::newRow("Ctrl+S in a title box") << "Lied" << int(Qt::Key_S) << "x, A / B" << "A";
        QTest::newRow("Ctrl+T in a title box") << "Lied" << int(Qt::Key_T) << "A / B" << "A - x";
        QTest::newRow("Ctrl+W in a performer box") << "Performer" << int(Qt::Key_W) << "Band" << "A - x, A / B";
        QTest::newRow("Ctrl+U in a performer box") << "Performer" << int(Qt::Key_U) << "A - x, A / B" << "Band";
        QTest::newRow("Ctrl+U in a time picker") << "Tijd" << int(Qt::Key_U) << "A - x, A / B" << "Band";
        QTest::newRow("Ctrl+U in the serial number") << "TSN" << int(Qt::Key_U) << "A - x, A / B" << "Band";
        QTest::newRow("Ctrl+U in the carrier title") << "TTitel" << int(Qt::Key_U) << "A - x, A / B" << "Band";
        QTest::newRow("Ctrl+W in the type box") << "Tipe" << int(Qt::Key_W) << "A - x, A / B" << "Band";
        QTest::newRow("Ctrl+U in the drive box") << "Drive" << int(Qt::Key_U) << "A - x, A / B" << "Band";
    }
    // The box and all its inner widgets get BindsMenuKeys, so each claims the key the way a line
    // edit claims its own bindings. The window's command must still act on row 2, and the time,
    // serial number, title, type and drive must stay as they were.
    void menuKeysInEveryBox()
    {
        QFETCH(QString, box);
        QFETCH(int, key);
        QFETCH(QString, lied);
        QFETCH(QString, performer);
        server_->stop();
        auto w = shownWith(cueA_);
        QVERIFY(w);
        w->Lied(2)->setText(QStringLiteral("A - x, A / B"));
        w->Performer(2)->setText(QStringLiteral("Band"));
        w->TSN->setText(QStringLiteral("SN-1"));
        w->TTitel->setText(QStringLiteral("Titel"));
        w->Tipe->setEditText(QStringLiteral("CD"));
        const QTime time = w->Tijd(2)->time();
        QWidget *target = box == QLatin1String("Lied")        ? static_cast<QWidget *>(w->Lied(2))
                        : box == QLatin1String("Performer") ? static_cast<QWidget *>(w->Performer(2))
                        : box == QLatin1String("Tijd")      ? static_cast<QWidget *>(w->Tijd(2))
                        : box == QLatin1String("TSN")       ? static_cast<QWidget *>(w->TSN)
                        : box == QLatin1String("TTitel")    ? static_cast<QWidget *>(w->TTitel)
                        : box == QLatin1String("Tipe")      ? static_cast<QWidget *>(w->Tipe)
                                                            : static_cast<QWidget *>(w->Drive);
        // binding is declared after w, so it is destroyed first. Qt removes a destroyed filter
        // object from the widgets it was installed on.
        BindsMenuKeys binding;
        target->installEventFilter(&binding);
        for (QWidget *part : target->findChildren<QWidget *>())
            part->installEventFilter(&binding);
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(w->Lied(2)->text(), lied);
        QCOMPARE(w->Performer(2)->text(), performer);
        QCOMPARE(w->Tijd(2)->time(), time);
        QCOMPARE(w->TSN->text(), QStringLiteral("SN-1"));
        QCOMPARE(w->TTitel->text(), QStringLiteral("Titel"));
        QCOMPARE(w->Tipe->currentText(), QStringLiteral("CD"));
        QCOMPARE(w->Drive->currentText(), cueA_);
    }

    // Tab goes through the fields as they stand: the carrier fields row by
    // row, the drive and the buttons, then the rows of the grid.
    void tabFollowsTheScreen()
    {
        // From Tipe, Tab is pressed up to 40 times. Each focus widget is mapped to the listed
        // field that contains it, and repeats are dropped, so a picker's own parts count as one
        // field. The list ends at row 2's title.
        server_->stop();
        auto w = shownWith(cueA_);
        QVERIFY(w);
        w->TTitel->setText(QStringLiteral("Titel"));
        const QList<QWidget *> expected{w->Tipe,        w->TTitel,   w->TPrijs,      w->Plaats,      w->TZijde,
                                        w->TSN,         w->CMulti,   w->CReeks,      w->DTP,         w->Drive,
                                        w->DriveKies,   w->LeesDisk[0], w->LeesDisk[1], w->Toevoegen, w->Einde,
                                        w->Lied(1),     w->Performer(1), w->Tijd(1), w->Lied(2)};
        w->Tipe->setFocus();
        QTRY_VERIFY(w->Tipe->hasFocus());
        QList<QWidget *> seen;
        // The date and time pickers take Tab through their own parts first.
        for (int i = 0; i < 40 && seen.size() < expected.size(); ++i) {
            QWidget *f = QApplication::focusWidget();
            // A box's inner editor stands for the box.
            while (f && !expected.contains(f))
                f = f->parentWidget();
            // A field reached twice in a row, as a picker's parts are, is kept once.
            if (seen.isEmpty() || seen.last() != f)
                seen << f;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(seen, expected);
    }

    // With a modifier held, Up and Down in a time picker go to the picker of
    // the next or previous row and change no time; the main window's key
    // rules are in place, as when the program runs.
    void modifierArrowsMoveAmongTimes_data()
    {
        // row is the time row that must end up with the focus, starting from row 2: Down with a
        // modifier reaches 3, Up reaches 1, and Ctrl+PageUp stays at 2.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifier");
        QTest::addColumn<int>("row");
        QTest::newRow("Ctrl+Down") << int(Qt::Key_Down) << int(Qt::ControlModifier) << 3;
        QTest::newRow("Ctrl+Up") << int(Qt::Key_Up) << int(Qt::ControlModifier) << 1;
        QTest::newRow("Shift+Down") << int(Qt::Key_Down) << int(Qt::ShiftModifier) << 3;
        QTest::newRow("Alt+Up") << int(Qt::Key_Up) << int(Qt::AltModifier) << 1;
        QTest::newRow("Ctrl+PageUp: consumed") << int(Qt::Key_PageUp) << int(Qt::ControlModifier) << 2;
    }
    // The main window is shown on the catalogue first. Row 2's time is focused on its minute
    // section, where a plain Up or Down would change the minutes. With a modifier the focus moves
    // instead, and none of the three times may change.
    void modifierArrowsMoveAmongTimes()
    {
        QFETCH(int, key);
        QFETCH(int, modifier);
        QFETCH(int, row);
        server_->stop();
        CloseCatalogus();
        FRMKlanto main;
        mwfix::show(main, *cat_);
        auto w = shownWith(cueA_);
        QVERIFY(w);
        QCOMPARE(w->rowCount(), 3);
        QList<QTime> times;
        for (int k = 1; k <= 3; ++k)
            times << w->Tijd(k)->time();
        w->Tijd(2)->setFocus();
        QTRY_VERIFY(w->Tijd(2)->hasFocus());
        w->Tijd(2)->setCurrentSection(QDateTimeEdit::MinuteSection);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifier));
        QTRY_VERIFY(w->Tijd(row)->hasFocus());
        for (int k = 1; k <= 3; ++k)
            QCOMPARE(w->Tijd(k)->time(), times.at(k - 1));
        mwfix::takeMissedTexts();
    }

    // Tab and Shift+Tab go round every field the window shows and come back
    // to where they started.
    void tabGoesRound()
    {
        // round lists every field in screen order, then each row's title, performer and time, then
        // Tipe again to close the circle. Shift+Tab must pass the same list reversed, which also
        // starts and ends at Tipe.
        server_->stop();
        CloseCatalogus();
        FRMKlanto main;
        mwfix::show(main, *cat_);
        auto w = shownWith(cueA_);
        QVERIFY(w);
        w->TTitel->setText(QStringLiteral("Titel"));
        QList<QWidget *> round{w->Tipe,      w->TTitel,      w->TPrijs,      w->Plaats,    w->TZijde,  w->TSN,
                               w->CMulti,    w->CReeks,      w->DTP,         w->Drive,     w->DriveKies, w->LeesDisk[0],
                               w->LeesDisk[1], w->Toevoegen, w->Einde};
        for (int k = 1; k <= 3; ++k)
            round << w->Lied(k) << w->Performer(k) << w->Tijd(k);
        round << w->Tipe;
        // Maps a focus widget to the listed field that contains it. Outside them all it gives the
        // focus widget's own name in angle brackets, so an unexpected stop shows up in the joined
        // comparison.
        const auto name = [&](QWidget *f) {
            while (f && !round.contains(f))
                f = f->parentWidget();
            return f ? f->objectName() : QStringLiteral("<%1>").arg(QApplication::focusWidget()
                                                                        ? QApplication::focusWidget()->objectName()
                                                                        : QStringLiteral("none"));
        };
        QStringList expected;
        for (QWidget *f : round)
            expected << f->objectName();
        // Presses Tab, with m, up to 80 times. Each new field is recorded once, and the walk stops
        // on coming back to the first.
        const auto walk = [&](Qt::KeyboardModifiers m) {
            QStringList seen{name(QApplication::focusWidget())};
            for (int i = 0; i < 80; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, m);
                const QString n = name(QApplication::focusWidget());
                // The date picker's tick box and its date are one field.
                if (n != seen.last())
                    seen << n;
                if (seen.size() > 1 && n == seen.first())
                    break;
            }
            return seen;
        };
        w->Tipe->setFocus();
        QTRY_VERIFY(w->Tipe->hasFocus());
        QCOMPARE(walk(Qt::NoModifier).join(QLatin1String(" > ")), expected.join(QLatin1String(" > ")));
        std::reverse(expected.begin(), expected.end());
        QCOMPARE(walk(Qt::ShiftModifier).join(QLatin1String(" > ")), expected.join(QLatin1String(" > ")));
        mwfix::takeMissedTexts();
    }

    // The performer suggestions show under the box being typed in, in this
    // window; the main window's list stays as it was.
    void suggestionsWhereTheUserTypes()
    {
        // SelectUitvoerders on the main window turns suggestions on. Typing "ou" in row 2 shows
        // "Ou" and leaves the caret at 2. It raises this window's lstKiesUitvoerder with the one
        // catalogue performer that matches, Oude Band, placed right under the box at its left
        // edge; the main window's list stays hidden.
        server_->stop();
        CloseCatalogus();
        FRMKlanto main;
        mwfix::show(main, *cat_);
        main.SelectUitvoerders->setChecked(true);
        auto w = shownWith(cueA_);
        QVERIFY(w);
        QListWidget *list = w->findChild<QListWidget *>(QStringLiteral("lstKiesUitvoerder"));
        QVERIFY(list);
        QVERIFY(list->isHidden());
        w->Performer(2)->setFocus();
        QTRY_VERIFY(w->Performer(2)->hasFocus());
        QTest::keyClicks(w->Performer(2), QStringLiteral("ou"));
        QCOMPARE(w->Performer(2)->text(), QStringLiteral("Ou"));
        QVERIFY(!list->isHidden());
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Oude Band"));
        QVERIFY(main.lstKiesUitvoerder->isHidden());
        const QPoint box = w->Performer(2)->mapTo(w.get(), QPoint(0, w->Performer(2)->height()));
        QCOMPARE(list->mapTo(w.get(), QPoint(0, 0)).y(), box.y());
        QCOMPARE(list->mapTo(w.get(), QPoint(0, 0)).x(), box.x());
        QCOMPARE(w->Performer(2)->cursorPosition(), 2);
        const QRect item = list->visualItemRect(list->item(0));
        // A click, then a double-click on the item puts it in the box, hides the list and gives
        // the focus back to the box.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, item.center());
        QCOMPARE(w->Performer(2)->text(), QStringLiteral("Oude Band"));
        QVERIFY(list->isHidden());
        QTRY_VERIFY(w->Performer(2)->hasFocus());
        // Another box taking the focus puts them away.
        w->Performer(3)->clear();
        w->Performer(3)->setFocus();
        QTRY_VERIFY(w->Performer(3)->hasFocus());
        QTest::keyClicks(w->Performer(3), QStringLiteral("v"));
        QVERIFY(!list->isHidden());
        // Moving the focus from row 3's performer to row 1's title hides the list raised by typing
        // there.
        w->Lied(1)->setFocus();
        QTRY_VERIFY(list->isHidden());
        QVERIFY(main.lstKiesUitvoerder->isHidden());
        mwfix::takeMissedTexts();
    }

    // A long disc scrolled down, then a short one: the grid starts at its
    // first row. With 99 tracks every row can be scrolled to.
    void scrollingFollowsTheRows()
    {
        // Tracks are 750 frames each. Focusing row 30 of a 30-track disc scrolls the grid; a
        // 3-track disc read next puts VScroll1 back at 0 with row 1 at y 22 (330/15). For 99
        // tracks the range ends at 99 × 330 + 500 = 33170. Up from row 1 reaches row 99 in view,
        // and at the maximum row 99 stays inside its parent.
        server_->stop();
        const QString dir = testsupport::environment().newFolder(QStringLiteral("long-discs"));
        QList<int> starts;
        for (int i = 0; i < 99; ++i)
            starts << i * 750;
        const QString cue99 = fakecddb::writeCue(dir, QStringLiteral("d99"), starts, 99 * 750);
        const QString cue30 = fakecddb::writeCue(dir, QStringLiteral("d30"), starts.mid(0, 30), 30 * 750);
        auto w = shownWith(cue30);
        QVERIFY(w);
        QCOMPARE(w->rowCount(), 30);
        w->Lied(30)->setFocus();
        QTRY_VERIFY(w->VScroll1->value() > 0);
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        QCOMPARE(w->rowCount(), 3);
        QCOMPARE(w->VScroll1->value(), 0);
        QCOMPARE(w->Lied(1)->y(), 330 / 15);

        w->Drive->setEditText(cue99);
        w->LeesDisk_Click(0);
        QCOMPARE(w->rowCount(), 99);
        QCOMPARE(w->VScroll1->maximum(), 99 * 330 + 500);
        w->Lied(1)->setFocus();
        QTRY_VERIFY(w->Lied(1)->hasFocus());
        QTest::keyClick(w->Lied(1), Qt::Key_Up);
        QTRY_VERIFY(w->Lied(99)->hasFocus());
        const QWidget *rows = w->Lied(99)->parentWidget();
        QVERIFY(w->Lied(99)->y() >= 0);
        QVERIFY(w->Lied(99)->geometry().bottom() < rows->height());
        w->VScroll1->setValue(w->VScroll1->maximum());
        QVERIFY(w->Lied(99)->geometry().bottom() < rows->height());
    }

    // The wheel over the grid scrolls it, also over a time picker the user
    // is not in, whose time stays; in the picker it changes the time. The
    // main window's rules are in place, as when the program runs.
    void wheelScrollsTheGrid_data()
    {
        // over is the widget the wheel turns above; focused says whether row 2's time picker holds
        // the focus or row 1's title does.
        QTest::addColumn<QString>("over");
        QTest::addColumn<bool>("focused");
        QTest::newRow("row 2's time, focus in row 1's title") << "time" << false;
        QTest::newRow("row 2's title, focus in row 1's title") << "title" << false;
        QTest::newRow("row 2's time, focus in it") << "time" << true;
    }
    void wheelScrollsTheGrid()
    {
        QFETCH(QString, over);
        QFETCH(bool, focused);
        server_->stop();
        CloseCatalogus();
        FRMKlanto main;
        mwfix::show(main, *cat_);
        // Thirty tracks of three minutes and some seconds.
        QList<int> starts;
        // Track i lasts 180 + i seconds, so row 2 shows 3:01 and 30 such rows run well past the
        // view.
        int frames = 0;
        for (int i = 0; i < 30; ++i) {
            starts << frames;
            frames += (180 + i) * 75;
        }
        const QString cue = fakecddb::writeCue(testsupport::environment().newFolder(QStringLiteral("wheel")),
                                               QStringLiteral("d30"), starts, frames);
        auto w = shownWith(cue);
        QVERIFY(w);
        QCOMPARE(w->rowCount(), 30);
        QList<QTime> times;
        for (int k = 1; k <= 30; ++k)
            times << w->Tijd(k)->time();
        QWidget *focus = focused ? static_cast<QWidget *>(w->Tijd(2)) : static_cast<QWidget *>(w->Lied(1));
        focus->setFocus();
        QTRY_VERIFY(focus->hasFocus());
        if (focused)
            w->Tijd(2)->setCurrentSection(QDateTimeEdit::MinuteSection);
        const int scrolled = w->VScroll1->value();
        const int top = w->Tijd(2)->y();
        // Two notches down over the widget. Focused in the picker on its minute section, this
        // takes 2 minutes off row 2 (3:01 to 1:01) and does not scroll. Unfocused, it scrolls the
        // grid down, row 2 moves up, and no time changes.
        testsupport::wheelOver(over == "time" ? static_cast<QWidget *>(w->Tijd(2)) : w->Lied(2), -2);
        if (focused) {
            QCOMPARE(w->Tijd(2)->time(), times.at(1).addSecs(-120));
            times[1] = w->Tijd(2)->time();
            QCOMPARE(w->VScroll1->value(), scrolled);
        } else {
            QVERIFY(w->VScroll1->value() > scrolled);
            QVERIFY(w->Tijd(2)->y() < top);
        }
        for (int k = 1; k <= 30; ++k)
            QCOMPARE(w->Tijd(k)->time(), times.at(k - 1));
        QCOMPARE(answers_->texts(), QStringList{});
        mwfix::takeMissedTexts();
    }

    // A stored price goes into the price box as the carrier editor rounds it.
    void storedPriceInTheBox_data()
    {
        // 1.005 and 2.675 have no exact double and lie just below the half. Rounding the double as
        // it stands would give 1.00 and 2.67, so the expected 1.01 and 2.68 rule that out.
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0.57") << 0.57 << "0.57";
        QTest::newRow("1.005") << 1.005 << "1.01";
        QTest::newRow("2.675") << 2.675 << "2.68";
    }
    void storedPriceInTheBox()
    {
        QFETCH(double, stored);
        QFETCH(QString, shown);
        // The price goes through currencyToStorage straight into CdInfo for OUD-1. TSN_LostFocus
        // then loads it with the title box emptied.
        CatalogusDB.execute(QStringLiteral("UPDATE \"CdInfo\" SET \"Prijs\" = ? WHERE \"SerieNR\" = ?"),
                            {dao::currencyToStorage(stored), QStringLiteral("OUD-1")});
        server_->stop();
        auto w = window();
        w->Drive->setEditText(cueA_);
        w->LeesDisk_Click(0);
        w->TSN->setText(QStringLiteral("OUD-1"));
        w->TTitel->clear();
        w->TSN_LostFocus();
        QCOMPARE(w->TPrijs->text(), shown);
    }

    // Real focus changes are used instead of direct calls. Leaving TSN after typing "oud-1" fills
    // OUD-1's title and place. Leaving TZijde after "1" fills row 1 with song 1. Leaving Tipe with
    // the unknown type Band asks texts 305 and 104, and No empties the box.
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

    // Yes to the new-type question adds Cassette as the second entry, with type number "1" after
    // CD's 0. No to the new place Zolder empties Plaats and adds nothing, so GetPlaatsNr gives -1.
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

    // InstallCdLookup adds the CDDB action to the main window. Triggering it does not return while
    // the window is open, so a 20 ms timer finds the visible CDDBAdd and ends it with Einde_Click.
    // Afterwards the main window's Plaat shows the three songs of OUD-1, the current serie.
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

    // A port of "80x" is refused with the port-number text, and the port stays 0; 3128 with the
    // password kept is accepted. A kept password is not written to the LocalMachine file, yet it
    // survives ForgetSessionPassword. One not kept lasts until ForgetSessionPassword and leaves no
    // ProxyPassword entry. Cancel keeps the host.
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
        // The LocalMachine file of the environment's registry store. contents reads it whole on
        // each call, so every check sees the file as it is at that moment.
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
