// Text from outside (a lookup server's reply, a file name) is shown as
// typed: markup in it is never rendered, nor an image loaded, nor a link
// made that opens the browser.

#include "cd_lookup/cddb_add.h"
#include "cd_lookup/lookup_settings.h"
#include "cd_lookup/texts.h"
#include "shared/taal.h"
#include "tests/main_window/fixture.h"
#include "tests/platform_cddb/fake_cddb.h"
#include "tests/support/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>

using fakecddb::Request;
using fakecddb::Response;

namespace {

// A heading, an image that points at a local file, and a link. The tests expect these bytes back
// unchanged and the text formats set to plain text.
const QByteArray kMarkup = "<h1>Down</h1><img src=\"file:///etc/hostname\"><a href=\"http://127.0.0.1:9/\">here</a>";

// The message boxes shown while body runs, as the user saw them, each
// closed with its default button.
struct ShownBox {
    // The text as it was set on the box, whatever format the box uses to display it.
    QString text;
    Qt::TextFormat boxFormat = Qt::AutoText;
    // The format of the box's inner label. It stays AutoText when no label with that object name
    // is found.
    Qt::TextFormat labelFormat = Qt::AutoText;
};

// Polls every 20 ms while body runs, for example inside the modal loop of a message box. A visible
// QMessageBox that is the active modal widget is recorded and closed with Ok, so body can carry
// on. When body shows no box, the list comes back empty. The timer is stopped when it goes out of
// scope on return.
QList<ShownBox> boxesShownBy(const std::function<void()> &body)
{
    QList<ShownBox> shown;
    QTimer watcher;
    watcher.setInterval(20);
    QObject::connect(&watcher, &QTimer::timeout, [&shown] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // "qt_msgbox_label" is the object name QMessageBox gives its text label. That label's own
        // format is checked as well as the box's.
        const QLabel *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        shown << ShownBox{box->text(), box->textFormat(), label ? label->textFormat() : Qt::AutoText};
        // Ending the modal loop returns control to body. A later box is caught on a later tick.
        box->done(QMessageBox::Ok);
    });
    watcher.start();
    body();
    return shown;
}

} // namespace

class TstCdOutsideText : public QObject {
    Q_OBJECT

    std::unique_ptr<mwfix::Catalogue> cat_;
    // A local fake lookup server whose handler the tests swap out and then put back.
    std::unique_ptr<fakecddb::Server> server_;
    QString cue_;

private slots:
    void initTestCase()
    {
        mwfix::openLanguageFile();
        const QString dir = testsupport::environment().newFolder(QStringLiteral("images"));
        // Writes a cue sheet for image "a" with the offsets shown. The lookup tests below expect
        // three rows from it.
        cue_ = fakecddb::writeCue(dir, QStringLiteral("a"), {0, 750, 2250}, 2325);
        cat_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("outside"));
        // Type 0 "CD" and place 0 "?" are the values the add tests type into Tipe and Plaats.
        cat_->type(0, QStringLiteral("CD")).place(0, QStringLiteral("?"));
        cat_->open();
        server_ = std::make_unique<fakecddb::Server>();
        // The lookup service's "server error" reply, its text marked up.
        server_->handler = [](const Request &) { return Response{200, "402 " + kMarkup + "\r\n", false, 0, {}}; };
        cddb::Settings s;
        s.server = QStringLiteral("127.0.0.1");
        s.port = server_->port();
        s.email = QStringLiteral("listener@example.org");
        s.timeoutMs = 3000;
        // Points the lookup at the fake server, with remember unticked.
        cdlookup::SaveLookupSettings(s, false);
    }

    void cleanupTestCase()
    {
        server_.reset();
        CloseCatalogus();
        cat_.reset();
    }

    void serverReplyInAMessage()
    {
        CDDBAdd w;
        w.Form_Load();
        w.show();
        w.Drive->setEditText(cue_);
        // Runs the lookup against the default handler, which always answers with the 402 reply.
        const QList<ShownBox> shown = boxesShownBy([&] { w.LeesDisk_Click(0); });
        QCOMPARE(shown.size(), 1);
        // The expected text is the translated failure message, then " 402 ", then the reply's text
        // byte for byte, tags included.
        QCOMPARE(shown.at(0).text, GetTaalTekst({cdlookup::kTextLookupFailed}) + QStringLiteral(" 402 ")
                                       + QString::fromLatin1(kMarkup));
        // Both formats must be PlainText. With AutoText, Qt could detect the tags and show them as
        // rich text.
        QCOMPARE(shown.at(0).boxFormat, Qt::PlainText);
        QCOMPARE(shown.at(0).labelFormat, Qt::PlainText);
    }

    // Control characters in a server's record reach neither the rows nor
    // the catalogue, nor does one that came into a box some other way; a
    // tab stays, as the import from a text file keeps it.
    void controlCharactersNeverStored()
    {
        // The handler is saved and put back straight after the lookup, so later tests get the 402
        // reply again.
        const auto before = server_->handler;
        // The query gets one exact match. The read returns BEL and ESC in the title, NUL and SOH
        // in track 0 (the explicit length 15 keeps the embedded NUL), an escaped tab in track 1
        // and DEL in track 2.
        server_->handler = [](const Request &r) {
            if (r.command().startsWith(QLatin1String("cddb query")))
                return Response{200, "200 rock 0a001f03 Band / Plaat\r\n", false, 0, {}};
            return Response{200,
                            fakecddb::lines({"210 rock 0a001f03", "DTITLE=Band\x07 A / Plaat\x1b A",
                                             QByteArray("TTITLE0=T\x00\x01zero", 15), "TTITLE1=Tab\\there",
                                             "TTITLE2=Drie\x7f", "."}),
                            false, 0, {}};
        };
        // Kept alive for the whole test. The store tests use the same type to give answers and to
        // read back the messages shown.
        const testsupport::ScriptedAnswerer answers;
        CDDBAdd w;
        w.Form_Load();
        w.Drive->setEditText(cue_);
        w.LeesDisk_Click(0);
        server_->handler = before;
        // Control characters are dropped, not replaced: "T", NUL, SOH, "zero" becomes "Tzero". The
        // escaped tab comes out as a real tab.
        QCOMPARE(w.rowCount(), 3);
        QCOMPARE(w.Lied(1)->text(), QStringLiteral("Tzero"));
        QCOMPARE(w.Lied(2)->text(), QStringLiteral("Tab\there"));
        QCOMPARE(w.Lied(3)->text(), QStringLiteral("Drie"));
        // DTITLE splits at " / " into performer and disc title. "Band", BEL, " A" becomes "Band
        // A", and the same happens on the ESC side.
        QCOMPARE(w.Performer(1)->text(), QStringLiteral("Band A"));
        QCOMPARE(w.TTitel->text(), QStringLiteral("Plaat A"));

        // A control character put straight into a box, not coming from the server, is expected to
        // be stored as "Geplakt".
        w.Performer(3)->setText(QStringLiteral("Ge\x01plakt"));
        // Serial, side, type and place are filled in, so the add gets past the required-field
        // checks; the title already came from the lookup.
        w.TSN->setText(QStringLiteral("CTRL-1"));
        w.TZijde->setText(QStringLiteral("1"));
        w.Tipe->setEditText(QStringLiteral("CD"));
        w.Plaats->setEditText(QStringLiteral("?"));
        w.Toevoegen_Click();
        QStringList stored;
        // The columns are read as hex, so a control byte that survived could not hide in the
        // comparison.
        dao::Recordset rs = CatalogusDB.openRecordset(
            QStringLiteral("SELECT hex(\"Lied\"), hex(\"Uitvoerder\") FROM \"Klanto\" WHERE \"SerieNR\" = ? ORDER BY \"NR\""),
            {QStringLiteral("CTRL-1")});
        for (; !rs.eof(); rs.moveNext())
            stored << rs.value(0).toString() + QLatin1Char(' ') + rs.value(1).toString();
        // Turns expected Latin-1 text into upper-case hex; for example "Tzero" becomes 547A65726F.
        const auto hex = [](const char *text) { return QString::fromLatin1(QByteArray(text).toHex().toUpper()); };
        QCOMPARE(stored, (QStringList{hex("Tzero") + QLatin1Char(' ') + hex("Band A"),
                                      hex("Tab\there") + QLatin1Char(' ') + hex("Band A"),
                                      hex("Drie") + QLatin1Char(' ') + hex("Geplakt")}));
    }

    // A line break in a server's record, or in a box some other way, is a
    // blank in the one-line boxes and in the catalogue.
    void lineBreaksBecomeBlanks()
    {
        const auto before = server_->handler;
        // The record carries escaped line breaks, including two in a row in the disc title.
        server_->handler = [](const Request &r) {
            if (r.command().startsWith(QLatin1String("cddb query")))
                return Response{200, "200 rock 0a001f03 Band / Plaat\r\n", false, 0, {}};
            return Response{200,
                            fakecddb::lines({"210 rock 0a001f03", "DTITLE=Band\\nA / Plaat\\n\\nA", "TTITLE0=Een",
                                             "TTITLE1=Tab\\there\\nNext", "TTITLE2=Drie\\nRegels", "."}),
                            false, 0, {}};
        };
        const testsupport::ScriptedAnswerer answers;
        CDDBAdd w;
        w.Form_Load();
        w.Drive->setEditText(cue_);
        w.LeesDisk_Click(0);
        server_->handler = before;
        QCOMPARE(w.rowCount(), 3);
        // Each break becomes one blank and a tab is kept: "Tab", tab, "here", break, "Next"
        // becomes "Tab", tab, "here Next".
        QCOMPARE(w.Lied(2)->text(), QStringLiteral("Tab\there Next"));
        QCOMPARE(w.Lied(3)->text(), QStringLiteral("Drie Regels"));
        QCOMPARE(w.Performer(1)->text(), QStringLiteral("Band A"));
        // Two breaks give two blanks. Blanks are not merged, so the title is "Plaat  A".
        QCOMPARE(w.TTitel->text(), QStringLiteral("Plaat  A"));

        // Both the CR LF pair and the lone CR become one blank each, giving "Ge plakt hier".
        w.Performer(3)->setText(QStringLiteral("Ge\r\nplakt\rhier"));
        w.TSN->setText(QStringLiteral("LF-1"));
        w.TZijde->setText(QStringLiteral("1"));
        w.Tipe->setEditText(QStringLiteral("CD"));
        w.Plaats->setEditText(QStringLiteral("?"));
        w.Toevoegen_Click();
        QStringList stored;
        dao::Recordset rs = CatalogusDB.openRecordset(
            QStringLiteral("SELECT \"Lied\", \"Uitvoerder\" FROM \"Klanto\" WHERE \"SerieNR\" = ? ORDER BY \"NR\""),
            {QStringLiteral("LF-1")});
        for (; !rs.eof(); rs.moveNext())
            stored << rs.value(0).toString() + QLatin1Char('|') + rs.value(1).toString();
        QCOMPARE(stored, (QStringList{"Een|Band A", "Tab\there Next|Band A", "Drie Regels|Ge plakt hier"}));
        // The catalogue's CdInfo row keeps both blanks of the title as well.
        QCOMPARE(CatalogusDB.openRecordset(QStringLiteral("SELECT \"Titel\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'LF-1'"))
                     .value(0)
                     .toString(),
                 QStringLiteral("Plaat  A"));
    }

    // A disc image's name in the drive box: its tip shows the name as typed.
    void fileNameInATip()
    {
        const testsupport::ScriptedAnswerer answers;
        CDDBAdd w;
        w.Form_Load();
        // A path with tags and an ampersand, typed into the drive box.
        const QString name = QStringLiteral("/tmp/<b>a & b</b>.cue");
        w.Drive->setEditText(name);
        QTextDocument shown;
        // The tip is parsed as HTML. Unescaped, the bold tags would vanish from the plain text and
        // the comparison would fail.
        shown.setHtml(w.Drive->toolTip());
        QCOMPARE(shown.toPlainText(), name);
    }

    // Every label of the window takes its text as plain text.
    void labelsArePlain()
    {
        const testsupport::ScriptedAnswerer answers;
        CDDBAdd w;
        w.Form_Load();
        w.Drive->setEditText(cue_);
        // Checked after LeesDisk_Click(1) has run, so labels it sets are covered as well as those
        // set by Form_Load. A failure names the label by its object name.
        w.LeesDisk_Click(1);
        for (const QLabel *label : w.findChildren<QLabel *>())
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
    }
};

PLATORIX_TEST_MAIN(TstCdOutsideText)
#include "tst_cd_outside_text.moc"
