// The export of the selection into another catalogue file.

#include "tests/exchange/locale_pin.h"

#include "catalogue/catalogue.h"
#include "exchange/catalogue_export.h"
#include "exchange/export_selection.h"
#include "shared/taal.h"
#include "tests/exchange/catalogue_merge_support.h"
#include "tests/main_window/fixture.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <functional>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mergetest;

namespace {

// The sample with one more carrier whose type number names no type: the
// relation to the types is kept without being enforced, as a catalogue
// from another tool may have it.
void addCarrierWithoutType(mwfix::Catalogue &c)
{
    {
        // The relation is replaced inside its own scope, and that connection is closed before the
        // fixture writes the new carrier below.
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(c.path());
        db.deleteRelation(QStringLiteral("Rel_Type2CD"));
        // It joins the same tables on the same field as before, but with DontEnforce, so a carrier
        // whose TypeNR has no row in Types can be stored.
        dao::Relation r(QStringLiteral("Rel_Type2CD"), QStringLiteral("Types"), QStringLiteral("CdInfo"),
                        dao::rel::DontEnforce);
        r.appendField(QStringLiteral("TypeNR"), QStringLiteral("TypeNR"));
        db.appendRelation(r);
        db.close();
    }
    // Carrier X-1 has type number 42, which names no type in the sample, and place 1, with two
    // songs on side 1.
    c.carrier({QStringLiteral("X-1"), QStringLiteral("Lost type"), 42, 1, QVariant(), QVariant(), false, false,
               {{1, 1, QStringLiteral("One"), QStringLiteral("P"), mwfix::tijd(0, 1, 0)},
                {1, 2, QStringLiteral("Two"), QStringLiteral("P"), mwfix::tijd(0, 2, 0)}}});
}

// A catalogue made by another tool, whose song titles hold ten characters.
QString makeNarrowTarget(const QString &path)
{
    // The file is built field by field so that Lied holds only 10 characters; no relations are
    // added between the four tables.
    dao::Database db = dao::Workspace::defaultWorkspace().createDatabase(path);
    // This builds a text field of the given size, and required decides whether the field must hold
    // a value.
    const auto text = [](const char *name, int size, bool required) {
        dao::Field f(QString::fromLatin1(name), dao::DataType::Text, size);
        f.required = required;
        return f;
    };
    // Every numeric field built through this lambda is required.
    const auto number = [](const char *name, dao::DataType type) {
        dao::Field f(QString::fromLatin1(name), type);
        f.required = true;
        return f;
    };
    dao::TableDef klanto(QStringLiteral("Klanto"));
    klanto.appendField(text("Lied", 10, true));
    klanto.appendField(text("Uitvoerder", 40, false));
    klanto.appendField(number("Zijde", dao::DataType::Byte));
    klanto.appendField(number("NR", dao::DataType::Integer));
    klanto.appendField(dao::Field(QStringLiteral("Tijd"), dao::DataType::Date));
    klanto.appendField(text("SerieNR", 30, true));
    // The index is unique over carrier, side and number, so each position on a carrier holds one
    // song row.
    klanto.indexes << dao::Index(QStringLiteral("Serie_Zijde_NR"), {"SerieNR", "Zijde", "NR"}, true);
    dao::TableDef cd(QStringLiteral("CdInfo"));
    cd.appendField(text("SerieNR", 30, true));
    cd.appendField(text("Titel", 50, true));
    cd.appendField(number("TypeNR", dao::DataType::Long));
    cd.appendField(dao::Field(QStringLiteral("Multi"), dao::DataType::Boolean));
    cd.appendField(dao::Field(QStringLiteral("Reeks"), dao::DataType::Boolean));
    cd.appendField(dao::Field(QStringLiteral("Prijs"), dao::DataType::Currency));
    cd.appendField(number("PlaatsNR", dao::DataType::Long));
    cd.appendField(dao::Field(QStringLiteral("KoopDatum"), dao::DataType::Date));
    cd.indexes << dao::Index(QStringLiteral("SerieNR"), {"SerieNR"}, true);
    dao::TableDef types(QStringLiteral("Types"));
    types.appendField(number("TypeNR", dao::DataType::Long));
    types.appendField(text("TypeText", 15, true));
    types.appendField(text("Omschrijving", 50, false));
    types.indexes << dao::Index(QStringLiteral("TypeNR"), {"TypeNR"}, true)
                  << dao::Index(QStringLiteral("TypeText"), {"TypeText"}, true);
    dao::TableDef places(QStringLiteral("Plaatsen"));
    places.appendField(text("PlaatsText", 15, true));
    places.appendField(number("PlaatsNR", dao::DataType::Long));
    places.appendField(text("PlaatsOmschrijving", 50, false));
    places.indexes << dao::Index(QStringLiteral("PlaatsText"), {"PlaatsText"}, true)
                   << dao::Index(QStringLiteral("PlaatsNR"), {"PlaatsNR"}, true);
    for (const dao::TableDef &t : {klanto, cd, types, places})
        db.appendTableDef(t);
    db.close();
    // The path it was given is returned, so a test can create and name the target in one
    // expression.
    return path;
}

// Runs body as another user, the way a second account on the machine
// would: as the superuser in a child process that drops to uid and gid
// 65534 (the superuser may write anywhere); otherwise in this process,
// since the folder's mode then binds this user as well. What body returns
// is handed back.
QString asAnotherUser(const std::function<QString()> &body)
{
    // When not the superuser, the folder's mode binds this process too, so body runs here and no
    // child is made.
    if (::geteuid() != 0)
        return body();
    // out[0] is the read end and out[1] the write end; the child's answer has to travel back
    // through it, since the child's memory is its own.
    int out[2];
    if (::pipe(out) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    // This block runs only in the child; the parent carries on after it.
    if (child == 0) {
        ::close(out[0]);
        QByteArray said = "no other user";
        // Groups are cleared and the group ids dropped before the user id, because once setresuid
        // leaves the superuser the process may no longer change them. If any step fails, the child
        // sends "no other user" and body never runs.
        if (::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0
            && ::setresuid(65534, 65534, 65534) == 0)
            said = body().toUtf8();
        // write may take fewer bytes than offered, so the loop goes on from the count already
        // written until all are sent or a write fails.
        for (qsizetype at = 0; at < said.size();) {
            const ssize_t n = ::write(out[1], said.constData() + at, size_t(said.size() - at));
            if (n <= 0)
                break;
            at += n;
        }
        ::_exit(0);
    }
    ::close(out[1]);
    // The parent has closed its write end, so read returns 0 once the child's end is closed at
    // exit; everything sent until then is collected.
    QByteArray said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, n);
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    // The result is empty if the child sent nothing.
    return QString::fromUtf8(said);
}

// A catalogue whose songs table has a page of noise: the file opens, its
// songs cannot be written.
void damageSongsPage(const QString &path)
{
    // Page number and page size are read through the engine while the file is still intact; that
    // connection closes before the raw bytes are touched.
    qint64 page = 0, size = 0;
    {
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path);
        // rootpage in SQLite's schema table is the first page of the Klanto table's tree.
        page = db.openRecordset(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Klanto'")).value(0).toLongLong();
        size = db.openRecordset(QStringLiteral("PRAGMA page_size")).value(0).toLongLong();
        db.close();
    }
    // Page 1 holds the file header and the schema, so the songs page must lie beyond it for the
    // file still to open.
    QVERIFY(page > 1 && size > 0);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Pages count from 1. With rootpage 3 and a page size of 4096, the page starts at byte (3 - 1)
    // * 4096 = 8192.
    QVERIFY(f.seek((page - 1) * size));
    // The whole page is overwritten with one repeated byte, and the write must take all of it.
    QCOMPARE(f.write(QByteArray(int(size), '\x5A')), size);
}

} // namespace

// Each test builds the sample catalogue, shows it in a fresh main window, selects carriers or
// songs, exports them into a file in the test's own folder, and reads that file back through the
// merge-support readers.
class TestCatalogueExport : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    // The window is recreated in every init, so no test sees another's window state.
    std::unique_ptr<FRMKlanto> w_;
    // The shown catalogue is built by showSample and released in cleanup, after the window.
    std::unique_ptr<mwfix::Catalogue> c_;
    // A new folder is made for each test function and named after it; it holds every target file.
    QString folder_;

    FRMKlanto &w() { return *w_; }
    // This gives a target path inside the test's folder; the file itself is not created here.
    QString target(const char *name) const { return QDir(folder_).filePath(QLatin1String(name)); }

    // withTypeless adds X-1, whose type is missing. The answers are cleared last, so only the
    // messages of the export itself are compared.
    void showSample(bool withTypeless = false)
    {
        c_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Open"));
        mwfix::buildSample(*c_);
        if (withTypeless)
            addCarrierWithoutType(*c_);
        mwfix::show(w(), *c_);
        answers_.clear();
    }

private slots:
    // The language file is opened once, so GetTaalTekst yields the texts the expected messages are
    // built from.
    void initTestCase() { mwfix::openLanguageFile(); }

    void init()
    {
        answers_.clear();
        folder_ = testsupport::environment().newFolder(QStringLiteral("export-%1").arg(QTest::currentTestFunction()));
        w_ = std::make_unique<FRMKlanto>();
        // The last chosen export file and the file chooser are global, so both are reset and no
        // test inherits another's choice.
        LastExportFile.clear();
        SetExportFileChooser(nullptr);
    }

    void cleanup()
    {
        // Any text looked up that the language file lacks fails the test that used it.
        const QString missed = mwfix::takeMissedTexts();
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        // The catalogue is closed before the window and the sample are destroyed.
        CloseCatalogus();
        SetExportFileChooser(nullptr);
        w_.reset();
        c_.reset();
    }

    // The target does not exist yet, so numbers start at 1: CD-001's place and type get 1, and
    // LP-010's get 2.
    void missingTargetIsCreatedWithNumbersFromOne()
    {
        showSample();
        selectCarriers(w(), {QStringLiteral("CD-001"), QStringLiteral("LP-010")});
        CurSerieNR = QStringLiteral("CD-002");
        const QString file = target("New.klt");
        // The chooser returns this fixed path instead of asking.
        SetExportFileChooser([file] { return file; });
        ExportSelection(0);

        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        QCOMPARE(placesOf(file), (QStringList{"1|Kast A|-", "2|Zolder|-"}));
        QCOMPARE(typesOf(file), (QStringList{"1|CD|-", "2|LP|-"}));
        QCOMPARE(carriersOf(file), (QStringList{"CD-001|Abbey Road|1|1", "LP-010|Greatest Hits|2|2"}));
        QCOMPARE(songCount(file, QStringLiteral("CD-001")), 4);
        QCOMPARE(songCount(file, QStringLiteral("LP-010")), 7);
        // Flags, price and the date of an undated carrier are not carried.
        QCOMPARE(rowsOf(file, QStringLiteral("SELECT \"Multi\", \"Reeks\", \"Prijs\", \"KoopDatum\" FROM \"CdInfo\""
                                             " ORDER BY \"SerieNR\"")),
                 (QStringList{QStringLiteral("false|false|-|") + mwfix::datum(1998, 3, 5).toString(),
                              "false|false|-|-"}));
        // A song without time stays without; 0:00 stays 0.
        QCOMPARE(rowsOf(file, QStringLiteral("SELECT \"Tijd\" FROM \"Klanto\" WHERE \"Lied\" = ? OR \"Lied\" = ?"
                                             " ORDER BY \"Lied\""),
                        {QStringLiteral("Eleanor Rigby"), QStringLiteral("La Vie en rose")}),
                 (QStringList{"-", "0"}));
        // CurSerieNR was set before the export to a carrier outside the selection, and the export
        // leaves it as it was.
        QCOMPARE(CurSerieNR, QStringLiteral("CD-002"));
        // The open catalogue only read.
        QCOMPARE(placesOf(c_->path()).size(), 3);
        // The sample's 3 places and 4 types all remain, although only 2 of each were exported.
        QCOMPARE(typesOf(c_->path()).size(), 4);
    }

    // The target holds places 1, 2 and 7 and type 5. Names match regardless of case and keep the
    // target's number and spelling, so Zolder is 2 and CD is 5. New names get numbers above the
    // target's highest: Kast A becomes 7 + 1 = 8 and LP becomes 5 + 1 = 6.
    void namesMatchTargetNumbersAboveItsHighest()
    {
        showSample();
        mwfix::Catalogue t(QStringLiteral("Target"), folder_);
        t.place(1, QStringLiteral("P1")).place(2, QStringLiteral("zolder")).place(7, QStringLiteral("P7"));
        t.type(5, QStringLiteral("cd"), QStringLiteral("own"));
        selectCarriers(w(), {QStringLiteral("CD-001"), QStringLiteral("LP-010")});
        // ExportMdb writes straight to the given path, without the chooser.
        ExportMdb(t.path());

        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        QCOMPARE(placesOf(t.path()), (QStringList{"1|P1|-", "2|zolder|-", "7|P7|-", "8|Kast A|-"}));
        QCOMPARE(typesOf(t.path()), (QStringList{"5|cd|own", "6|LP|-"}));
        QCOMPARE(carriersOf(t.path()), (QStringList{"CD-001|Abbey Road|5|8", "LP-010|Greatest Hits|6|2"}));
    }

    // A target's name stored with outer blanks is the name shown without them.
    void namesWithOuterBlanksMatchTheTarget()
    {
        // " zolder " matches Zolder, stays stored with its blanks and keeps 2. Kast A takes 2 + 1
        // = 3, and "cd " matches CD as 5.
        showSample();
        mwfix::Catalogue t(QStringLiteral("Target"), folder_);
        t.place(2, QStringLiteral(" zolder "));
        t.type(5, QStringLiteral("cd "), QStringLiteral("own"));
        selectCarriers(w(), {QStringLiteral("CD-001"), QStringLiteral("LP-010")});
        ExportMdb(t.path());

        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        QCOMPARE(placesOf(t.path()), (QStringList{"2| zolder |-", "3|Kast A|-"}));
        QCOMPARE(typesOf(t.path()), (QStringList{"5|cd |own", "6|LP|-"}));
        QCOMPARE(carriersOf(t.path()), (QStringList{"CD-001|Abbey Road|5|3", "LP-010|Greatest Hits|6|2"}));
    }

    // notices is how many times the conflict text is shown: 0 when the target's title counts as
    // the same title, 3 otherwise.
    void carrierPresent_data()
    {
        QTest::addColumn<QString>("targetTitle");
        QTest::addColumn<int>("notices");
        QTest::newRow("same title") << QStringLiteral("Arrival") << 0;
        QTest::newRow("title differing only in case") << QStringLiteral("ARRIVAL") << 0;
        // Other spellings the catalogue takes for the same title.
        QTest::newRow("title with a soft hyphen") << QString::fromUtf8("Arri\u00ADval") << 0;
        QTest::newRow("title in full-width letters") << QString::fromUtf8("\uFF21rrival") << 0;
        QTest::newRow("another title") << QStringLiteral("Arrival (live)") << 3;
    }

    // The target already has CD-002 with type 1 and place 1, price 3.5, Reeks set, and its own
    // song at side 1, NR 2.
    void carrierPresent()
    {
        QFETCH(QString, targetTitle);
        QFETCH(int, notices);
        showSample();
        mwfix::Catalogue t(QStringLiteral("Target"), folder_);
        t.type(1, QStringLiteral("Band")).place(1, QStringLiteral("Kelder"));
        t.carrier({QStringLiteral("CD-002"), targetTitle, 1, 1, 3.5, QVariant(), true, false,
                   {{1, 2, QStringLiteral("Other song"), QStringLiteral("X"), QVariant()}}});
        selectCarriers(w(), {QStringLiteral("CD-002")});
        ExportMdb(t.path());

        // Text 167 followed by text 168 is the conflict notice. A present song is told as its NR
        // and carrier title, then text 120, then its time.
        const QString conflict = GetTaalTekst({167, 168});
        const QString present = QStringLiteral("2, Arrival") + GetTaalTekst({120}) + TijdForm(mwfix::tijd(0, 3, 5).toDouble());
        // With 3 notices the present song lands at index 2, giving notice, notice, present,
        // notice; without a conflict it is the only message.
        QStringList expected(notices, conflict);
        // One notice for each song row; the song already there is told after its carrier's notice.
        if (notices > 0)
            expected.insert(2, present);
        else
            expected << present;
        QCOMPARE(answers_.texts(), expected);
        // The carrier as it was; its missing songs added under it.
        QCOMPARE(carriersOf(t.path()), (QStringList{"CD-002|" + targetTitle + "|1|1"}));
        // The target's price and Reeks are kept and not overwritten by the sample's.
        QCOMPARE(rowsOf(t.path(), QStringLiteral("SELECT \"Prijs\", \"Reeks\" FROM \"CdInfo\"")), (QStringList{"3.5|true"}));
        // NR 2 keeps the target's Other song, while NR 1 and 3 come from the sample.
        QCOMPARE(rowsOf(t.path(), QStringLiteral("SELECT \"NR\", \"Lied\" FROM \"Klanto\" ORDER BY \"NR\"")),
                 (QStringList{"1|Dancing Queen", "2|Other song", "3|Knowing Me, Knowing You"}));
    }

    // The second export reports each of CD-002's three songs as already present, with its time,
    // and leaves the rows exactly as the first export wrote them.
    void sameSelectionTwiceAddsNothing()
    {
        showSample();
        selectCarriers(w(), {QStringLiteral("CD-002")});
        const QString file = target("Twice.klt");
        ExportMdb(file);
        QVERIFY(answers_.messages().isEmpty());
        // This snapshots every song column after the first export.
        const QStringList songs = rowsOf(file, QStringLiteral("SELECT * FROM \"Klanto\" ORDER BY \"NR\""));
        ExportMdb(file);
        const QString already = GetTaalTekst({120});
        QCOMPARE(answers_.texts(),
                 (QStringList{"1, Arrival" + already + TijdForm(mwfix::tijd(0, 3, 51).toDouble()),
                              "2, Arrival" + already + TijdForm(mwfix::tijd(0, 3, 5).toDouble()),
                              "3, Arrival" + already + TijdForm(mwfix::tijd(0, 4, 2).toDouble())}));
        QCOMPARE(rowsOf(file, QStringLiteral("SELECT * FROM \"Klanto\" ORDER BY \"NR\"")), songs);
        // Place and type are matched by name on the second run and not added again.
        QCOMPARE(placesOf(file).size(), 1);
        QCOMPARE(typesOf(file).size(), 1);
    }

    // Only the picked songs are exported, each with its carrier, type and place, all numbered from
    // 1 in the new file.
    void songsPageExportsTheSelectedSongs()
    {
        showSample();
        selectSongs(w(), QStringLiteral("LP-010"), {QStringLiteral("Eleanor Rigby"), QStringLiteral("1999")});
        // Selecting songs makes LP-010 the current carrier, and the export keeps it so.
        QCOMPARE(CurSerieNR, QStringLiteral("LP-010"));
        const QString file = target("Songs.klt");
        ExportMdb(file);
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        QCOMPARE(carriersOf(file), (QStringList{"LP-010|Greatest Hits|1|1"}));
        QCOMPARE(typesOf(file), (QStringList{"1|LP|-"}));
        QCOMPARE(placesOf(file), (QStringList{"1|Zolder|-"}));
        // Eleanor Rigby has no time and stays without one, while 1999 carries its 6:15.
        QCOMPARE(rowsOf(file, QStringLiteral("SELECT \"Zijde\", \"NR\", \"Lied\", \"Uitvoerder\", \"Tijd\" FROM \"Klanto\""
                                             " ORDER BY \"Zijde\", \"NR\"")),
                 (QStringList{"1|3|1999|Prince|" + mwfix::tijd(0, 6, 15).toString(),
                              "2|1|Eleanor Rigby|The Beatles|-"}));
        QCOMPARE(CurSerieNR, QStringLiteral("LP-010"));
    }

    // An empty selection is no error: the file is created as a catalogue with no rows.
    void noSelectionStillCreatesTheTarget()
    {
        showSample();
        selectCarriers(w(), {});
        const QString file = target("Empty.klt");
        ExportMdb(file);
        QVERIFY(answers_.messages().isEmpty());
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(CheckCatalogus(file));
        QCOMPARE(carriersOf(file), QStringList());
        QCOMPARE(placesOf(file), QStringList());
    }

    // text is the language text the message must start with: 82 for a file that is no catalogue,
    // 833 when the folder does not exist.
    void unusableTargetIsReportedAndChangesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("text");
        QTest::newRow("not a catalogue") << QStringLiteral("junk.klt") << QByteArray("just some text\r\n") << 82;
        QTest::newRow("empty file") << QStringLiteral("empty.mdb") << QByteArray() << 82;
        QTest::newRow("folder missing") << QStringLiteral("no-such-folder/new.klt") << QByteArray() << 833;
    }

    void unusableTargetIsReportedAndChangesNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, text);
        showSample();
        const QString file = QDir(folder_).filePath(name);
        // A name with a slash points into a folder that is never made; any other name is first
        // written with the row's content.
        if (!name.contains(QLatin1Char('/'))) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // This digest of the open catalogue is compared after the catalogue has been closed.
        const QByteArray before = digestOf(c_->path());
        selectCarriers(w(), {QStringLiteral("CD-001")});
        CurSerieNR = QStringLiteral("CD-003");
        ExportMdb(file);

        QCOMPARE(answers_.messages().size(), 1);
        QVERIFY2(answers_.messages().first().text.startsWith(GetTaalTekst({text})), qPrintable(answers_.texts().first()));
        // Only the style bits under 0xF0 are compared, and they must equal vbCritical.
        QCOMPARE(answers_.messages().first().style & 0xF0u, unsigned(platform::vbCritical));
        QCOMPARE(answers_.messages().first().title, GetTaalTekst({109}));
        // A missing folder is not created, and an existing file keeps exactly the bytes written
        // above.
        if (name.contains(QLatin1Char('/')))
            QVERIFY(!QFileInfo::exists(QFileInfo(file).absolutePath()));
        else
            QCOMPARE(digestOf(file), QCryptographicHash::hash(content, QCryptographicHash::Sha256));
        // The program goes on with its catalogue as it was.
        QVERIFY(IsCatalogusOpen());
        QCOMPARE(CurSerieNR, QStringLiteral("CD-003"));
        // The catalogue is closed before its bytes are hashed again.
        CloseCatalogus();
        QCOMPARE(digestOf(c_->path()), before);
    }

    // A catalogue this user may read and write, in a folder where the engine
    // cannot make its journal, is one that cannot be written: said so, in
    // the interface language, and the file stays as it was.
    void targetInAFolderNotOurs()
    {
        // The first export creates Shared.klt from CD-ZERO. 0x6666 then sets read and write for
        // owner, user, group and other.
        showSample();
        const QString file = target("Shared.klt");
        selectCarriers(w(), {QStringLiteral("CD-ZERO")});
        ExportMdb(file);
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions(0x6666)));
        // These are the bytes the second export must leave unchanged.
        const QByteArray before = digestOf(file);
        // The way to the folder open to all, the folder itself to none but its owner.
        const QString root = testsupport::environment().root();
        // Root's mode is saved so that restore can put it back.
        const QFileDevice::Permissions rootMode = QFileInfo(root).permissions();
        // restore puts back root's mode and gives the folder's owner read, write and search again,
        // so the file can be checked afterwards.
        const auto restore = [&] {
            QFile::setPermissions(root, rootMode);
            QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        };
        // restore also runs when a check below returns early; calling it twice sets the same
        // modes.
        const auto restoreAtEnd = qScopeGuard(restore);
        // Others must be able to pass through root to reach the folder.
        QVERIFY(QFile::setPermissions(root, rootMode | QFileDevice::ExeOther | QFileDevice::ExeGroup));
        // 0x7555 gives the owner read, write and search on the folder's parent, and everyone else
        // read and search.
        QVERIFY(QFile::setPermissions(QFileInfo(folder_).absolutePath(), QFileDevice::Permissions(0x7555)));
        // 0x5555 leaves read and search for every class and write for none, not even the owner.
        QVERIFY(QFile::setPermissions(folder_, QFileDevice::Permissions(0x5555)));
        // The songs page of CD-001 is selected, so the second export would add its songs.
        selectSongs(w(), QStringLiteral("CD-001"));
        // The messages are cleared, so only those from the other user's export are compared.
        answers_.clear();

        // Each message is turned into style bits, title and text, one per line. Under the
        // superuser, answers_ in the child is the child's own copy, and only the returned text
        // reaches this process.
        const QString said = asAnotherUser([&] {
            ExportMdb(file);
            QStringList lines;
            for (const auto &m : answers_.messages())
                lines << QStringLiteral("%1|%2|%3").arg(m.style & 0xF0u).arg(m.title, m.text);
            return lines.join(QLatin1Char('\n'));
        });
        // The result must be exactly one critical message with title 109 and text 833, followed by
        // a blank and the file's native path.
        QCOMPARE(said, QStringLiteral("%1|%2|%3 %4")
                           .arg(unsigned(platform::vbCritical))
                           .arg(GetTaalTekst({109}), GetTaalTekst({833}), QDir::toNativeSeparators(file)));
        // The modes are restored before the file is read here.
        restore();
        QCOMPARE(digestOf(file), before);
        // None of CD-001's songs reached the file.
        QCOMPARE(songCount(file, QStringLiteral("CD-001")), 0);
    }

    // A target with a damaged page: the export stops and says the catalogue
    // is damaged, in the interface language.
    void damagedTarget()
    {
        // A good target is made first by exporting CD-ZERO, and only then is its songs page
        // damaged.
        showSample();
        const QString file = target("Damaged.klt");
        selectCarriers(w(), {QStringLiteral("CD-ZERO")});
        ExportMdb(file);
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        damageSongsPage(file);
        selectCarriers(w(), {QStringLiteral("CD-001")});
        answers_.clear();
        // Exporting CD-001 into the damaged target must fail when the songs are written.
        ExportMdb(file);

        QCOMPARE(answers_.messages().size(), 1);
        const QString text = answers_.messages().first().text;
        // The first line is text 855, text 2321 and the native path, separated by blanks; the
        // counts follow on later lines.
        QCOMPARE(text.section(QLatin1Char('\n'), 0, 0),
                 GetTaalTekst({855}) + QLatin1Char(' ') + GetTaalTekst({2321}) + QLatin1Char(' ') + QDir::toNativeSeparators(file));
        // The count after text 850 is 0, because no song was stored.
        QVERIFY2(text.contains(GetTaalTekst({850}) + QStringLiteral(" 0")), qPrintable(text));
    }

    // Song titles of 9 and 13 to 18 characters against a target that holds ten.
    void refusedSongs_data()
    {
        // songsPage selects CD-001's songs page instead of its carriers page. stored lists the
        // titles that reach the file, and notStored is the count after text 852.
        QTest::addColumn<bool>("songsPage");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<int>("notStored");
        // The songs page passes a refused row over; the carriers page stops at it.
        QTest::newRow("songs page") << true << QStringList{"Something"} << 3;
        // No song is stored, and all four count as not stored.
        QTest::newRow("carriers page") << false << QStringList{} << 4;
    }

    void refusedSongs()
    {
        QFETCH(bool, songsPage);
        QFETCH(QStringList, stored);
        QFETCH(int, notStored);
        showSample();
        const QString file = makeNarrowTarget(target("Narrow.klt"));
        if (songsPage)
            selectSongs(w(), QStringLiteral("CD-001"));
        else
            selectCarriers(w(), {QStringLiteral("CD-001")});
        CurSerieNR = QStringLiteral("CD-001");
        ExportMdb(file);

        // The carrier is stored in both cases; only songs are refused.
        QCOMPARE(rowsOf(file, QStringLiteral("SELECT \"Lied\" FROM \"Klanto\"")), stored);
        QCOMPARE(carriersOf(file), (QStringList{"CD-001|Abbey Road|1|1"}));
        QCOMPARE(answers_.messages().size(), 1);
        const QString text = answers_.messages().first().text;
        // Songs stored are counted after text 850 and songs not stored after text 852; only the
        // carriers page's message starts with text 855.
        QVERIFY2(text.contains(GetTaalTekst({850}) + QStringLiteral(" %1").arg(stored.size())), qPrintable(text));
        QVERIFY2(text.contains(GetTaalTekst({852}) + QStringLiteral(" %1").arg(notStored)), qPrintable(text));
        QCOMPARE(text.startsWith(GetTaalTekst({855})), !songsPage);
        QCOMPARE(CurSerieNR, QStringLiteral("CD-001"));
    }

    // X-1's type number names no type, so the carrier is not exported and its two songs count as
    // not stored.
    void carrierWithoutTypeIsReported()
    {
        showSample(true);
        selectCarriers(w(), {QStringLiteral("X-1"), QStringLiteral("CD-002")});
        const QString file = target("Typeless.klt");
        ExportMdb(file);

        QCOMPARE(carriersOf(file), (QStringList{"CD-002|Arrival|1|1"}));
        QCOMPARE(answers_.messages().size(), 1);
        const QString text = answers_.messages().first().text;
        // The counts are 1 carrier (CD-002) after 851, its 3 songs after 850, 1 carrier without
        // type after 853, and X-1's 2 songs after 852.
        QVERIFY2(text.contains(GetTaalTekst({851}) + " 1"), qPrintable(text));
        QVERIFY2(text.contains(GetTaalTekst({850}) + " 3"), qPrintable(text));
        QVERIFY2(text.contains(GetTaalTekst({853}) + " 1"), qPrintable(text));
        QVERIFY2(text.contains(GetTaalTekst({852}) + " 2"), qPrintable(text));
    }
};

PLATORIX_TEST_MAIN(TestCatalogueExport)
#include "tst_catalogue_export.moc"
