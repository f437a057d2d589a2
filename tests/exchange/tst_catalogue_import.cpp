// The import of another catalogue file into the open one.

#include "tests/exchange/locale_pin.h"

#include "catalogue/catalogue.h"
#include "exchange/catalogue_import.h"
#include "exchange/imports.h"
#include "exchange/frm_import.h"
#include "shared/taal.h"
#include "tests/exchange/catalogue_merge_support.h"
#include "tests/main_window/fixture.h"
#include "tests/support/missing_index.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>

using namespace mergetest;

namespace {

// This joins a label text and a count with one blank, the form of each count line; count(851, 2)
// gives text 851 followed by " 2".
QString count(int text, int n) { return GetTaalTekst({text}) + QLatin1Char(' ') + QString::number(n); }

// The full closing message is text 172, then the carriers added after 851, then the songs added
// after 850, one per line.
QString closing(int carriers, int songs)
{
    return QStringList{GetTaalTekst({172}), count(851, carriers), count(850, songs)}.join(QLatin1Char('\n'));
}

// It opens its own connection, runs body and closes it, so schema changes reach the file before
// the file is imported.
void withConnection(const QString &path, const std::function<void(dao::Database &)> &body)
{
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path);
    body(db);
    db.close();
}

} // namespace

// Each test shows the small open catalogue in a fresh window, builds a source catalogue in the
// test's folder, imports it through ImportMdb or the merge functions, and compares the open file's
// rows.
class TestCatalogueImport : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    std::unique_ptr<FRMKlanto> w_;
    // This is the catalogue that is shown and imported into.
    std::unique_ptr<mwfix::Catalogue> open_;
    // The source's fixture is reset to close its connection before an import.
    std::unique_ptr<mwfix::Catalogue> source_;
    QString folder_;
    // The path is kept apart from source_, because it is needed after source_ is released and for
    // sources the fixture did not make.
    QString sourcePath_;

    FRMKlanto &w() { return *w_; }

    // Open: places 0 "?" and 4 "Kast", types 0 "CD" and 2 "LP", carrier
    // A-1 with one song.
    void showOpen()
    {
        open_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Open"));
        open_->place(0, QStringLiteral("?")).place(4, QStringLiteral("Kast"), QStringLiteral("mine"));
        open_->type(0, QStringLiteral("CD")).type(2, QStringLiteral("LP"));
        open_->carrier({QStringLiteral("A-1"), QStringLiteral("Alpha"), 0, 4, 10, QVariant(), false, false,
                        {{1, 1, QStringLiteral("Song A1"), QStringLiteral("P"), mwfix::tijd(0, 3, 0)}}});
        mwfix::show(w(), *open_);
        answers_.clear();
    }

    // Source: places 3 "Zolder", 9 "Garage", 1 "KAST"; types 7 "cd", 1
    // "MC"; carriers S-1 (MC, Garage), A-1 (title a1Title), S-2 (cd,
    // Zolder), their songs stored in that order. Left open for changes.
    mwfix::Catalogue &makeSource(const QString &a1Title = QStringLiteral("alpha"))
    {
        source_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Source"), folder_);
        sourcePath_ = source_->path();
        source_->place(3, QStringLiteral("Zolder"), QStringLiteral("boven"))
            .place(9, QStringLiteral("Garage"))
            .place(1, QStringLiteral("KAST"), QStringLiteral("theirs"));
        source_->type(7, QStringLiteral("cd")).type(1, QStringLiteral("MC"), QStringLiteral("cassette"));
        // S-1 carries price 0.57, a purchase date and both flags, all of which the import keeps.
        source_->carrier({QStringLiteral("S-1"), QStringLiteral("Sierra"), 1, 9, 0.57, mwfix::datum(2003, 4, 5), true,
                          true,
                          {{1, 1, QStringLiteral("S one"), QStringLiteral("Q"), mwfix::tijd(0, 1, 5)},
                           {1, 2, QStringLiteral("S two"), QVariant(), QVariant()}}});
        // A-1 also exists in the open catalogue: its song 1 is there under the same key, and its
        // song 2 is not.
        source_->carrier({QStringLiteral("A-1"), a1Title, 7, 1, 99, QVariant(), true, true,
                          {{1, 1, QStringLiteral("Other title"), QStringLiteral("Other"), QVariant()},
                           {1, 2, QStringLiteral("Song A2"), QStringLiteral("P"), mwfix::tijd(0, 2, 0)}}});
        // S-2's one song lies on side 2, number 5.
        source_->carrier({QStringLiteral("S-2"), QStringLiteral("Tango"), 7, 3, QVariant(), QVariant(), false, false,
                          {{2, 5, QStringLiteral("T five"), QStringLiteral("R"), mwfix::tijd(0, 5, 0)}}});
        return *source_;
    }

    // Closes the fixture's own connection, so the file is complete on disk.
    void closeSource() { source_.reset(); }

    // This snapshots all four tables of the open file, for comparing before and after an import
    // that must change nothing.
    QStringList openState() const
    {
        return placesOf(open_->path()) + typesOf(open_->path()) + carriersOf(open_->path())
               + rowsOf(open_->path(), QStringLiteral("SELECT * FROM \"Klanto\" ORDER BY \"SerieNR\", \"Zijde\", \"NR\""));
    }

private slots:
    // The language file is opened once, so the expected messages can be built with GetTaalTekst.
    void initTestCase() { mwfix::openLanguageFile(); }

    void init()
    {
        answers_.clear();
        folder_ = testsupport::environment().newFolder(QStringLiteral("import-%1").arg(QTest::currentTestFunction()));
        w_ = std::make_unique<FRMKlanto>();
    }

    void cleanup()
    {
        const QString missed = mwfix::takeMissedTexts();
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        // The catalogue is closed before the window and the fixtures are destroyed.
        CloseCatalogus();
        w_.reset();
        open_.reset();
        source_.reset();
    }

    // Carriers S-1 and S-2 are added, along with 4 songs: S-1's 2, S-2's 1 and A-1's song 2.
    void mergesByNameWithNewNumbers()
    {
        showOpen();
        makeSource();
        closeSource();
        // CurSerieNR is set to A-1, so its change to S-2 after the import shows.
        CurSerieNR = QStringLiteral("A-1");
        ImportMdb(sourcePath_);

        QCOMPARE(answers_.texts(), QStringList{closing(2, 4)});
        // Places 3 and 9 against a highest 4 become 5 and 6 in the source's order;
        // a name already there keeps its number and description.
        QCOMPARE(placesOf(open_->path()), (QStringList{"0|?|-", "4|Kast|mine", "5|Zolder|boven", "6|Garage|-"}));
        // cd matches CD and keeps 0, while MC gets 2 + 1 = 3 and brings its description.
        QCOMPARE(typesOf(open_->path()), (QStringList{"0|CD|-", "2|LP|-", "3|MC|cassette"}));
        // A-1 keeps the open catalogue's values. S-1 maps MC to 3 and Garage to 6, and S-2 maps cd
        // to 0 and Zolder to 5.
        QCOMPARE(carriersOf(open_->path()), (QStringList{"A-1|Alpha|0|4", "S-1|Sierra|3|6", "S-2|Tango|0|5"}));
        // Unlike the export, the import keeps price, flags and purchase date.
        QCOMPARE(rowsOf(open_->path(), QStringLiteral("SELECT \"Prijs\", \"Reeks\", \"Multi\", \"KoopDatum\" FROM \"CdInfo\""
                                                      " WHERE \"SerieNR\" = 'S-1'")),
                 (QStringList{"0.57|true|true|" + mwfix::datum(2003, 4, 5).toString()}));
        // A song present under its key is left as it is, the missing one added.
        QCOMPARE(rowsOf(open_->path(), QStringLiteral("SELECT \"NR\", \"Lied\" FROM \"Klanto\" WHERE \"SerieNR\" = 'A-1'"
                                                      " ORDER BY \"NR\"")),
                 (QStringList{"1|Song A1", "2|Song A2"}));
        // An empty performer and an empty time stay empty.
        QCOMPARE(rowsOf(open_->path(), QStringLiteral("SELECT \"Uitvoerder\", \"Tijd\" FROM \"Klanto\" WHERE \"Lied\" = 'S two'")),
                 (QStringList{"-|-"}));
        // The last song added names the current carrier; the lists show the new carriers.
        QCOMPARE(CurSerieNR, QStringLiteral("S-2"));
        // Titels is refreshed, and both new carriers have a row in it.
        QVERIFY(w().Titels->findRow(QStringLiteral("S-1"), 1) >= 0);
        QVERIFY(w().Titels->findRow(QStringLiteral("S-2"), 1) >= 0);
    }

    // Line breaks in the other catalogue's names and titles are blanks here.
    void lineBreaksBecomeBlanks()
    {
        showOpen();
        source_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Source"), folder_);
        sourcePath_ = source_->path();
        source_->place(3, QStringLiteral("Zol\r\nder"));
        source_->type(7, QStringLiteral("M\nC"));
        source_->carrier({QStringLiteral("S-1"), QStringLiteral("Two\nlines"), 7, 3, QVariant(), QVariant(), false,
                          false, {{1, 1, QStringLiteral("S\rone"), QStringLiteral("Q\n"), QVariant()}}});
        closeSource();
        ImportMdb(sourcePath_);
        // Each line break, \r\n included, becomes one blank; Zol der is a new place and gets 4 + 1
        // = 5.
        QCOMPARE(placesOf(open_->path()), (QStringList{"0|?|-", "4|Kast|mine", "5|Zol der|-"}));
        QCOMPARE(typesOf(open_->path()), (QStringList{"0|CD|-", "2|LP|-", "3|M C|-"}));
        QCOMPARE(carriersOf(open_->path()), (QStringList{"A-1|Alpha|0|4", "S-1|Two lines|3|5"}));
        // A break at the end becomes a trailing blank, which is not trimmed.
        QCOMPARE(rowsOf(open_->path(), QStringLiteral("SELECT \"Lied\", \"Uitvoerder\" FROM \"Klanto\""
                                                      " WHERE \"SerieNR\" = 'S-1'")),
                 (QStringList{"S one|Q "}));
    }

    // A name stored with outer blanks in either catalogue is the name shown
    // without them: it maps to the open catalogue's place or type.
    void namesWithOuterBlanksMapByTheNameShown()
    {
        showOpen();
        source_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Source"), folder_);
        sourcePath_ = source_->path();
        source_->place(3, QStringLiteral(" kast  ")).place(8, QStringLiteral("Zolder"));
        source_->type(7, QStringLiteral(" lp"));
        source_->carrier({QStringLiteral("S-1"), QStringLiteral("Sierra"), 7, 3, QVariant(), QVariant(), false, false,
                          {{1, 1, QStringLiteral("S one"), QStringLiteral("Q"), QVariant()}}});
        closeSource();
        ImportMdb(sourcePath_);
        // " kast  " maps to Kast (4), so only Zolder is added, as 5. " lp" maps to LP (2), so no
        // type is added.
        QCOMPARE(placesOf(open_->path()), (QStringList{"0|?|-", "4|Kast|mine", "5|Zolder|-"}));
        QCOMPARE(typesOf(open_->path()), (QStringList{"0|CD|-", "2|LP|-"}));
        // S-1 takes the open catalogue's numbers for both its type and its place.
        QCOMPARE(carriersOf(open_->path()), (QStringList{"A-1|Alpha|0|4", "S-1|Sierra|2|4"}));
    }

    // Nor does it take the open catalogue's record locks away: no descriptor
    // of the import's own is opened on it (and closed again).
    void importingTheOpenFileAddsNothing()
    {
        showOpen();
        const QStringList before = openState();
        // These are the catalogue file and the -shm file beside it, on both of which the open
        // connection holds record locks.
        const QStringList files{open_->path(), open_->path() + QStringLiteral("-shm")};
        QList<int> locks;
        for (const QString &file : files)
            locks << testsupport::recordLocksHeld(file);
        // Locks must be held on both files before the import, as the precondition for the check
        // after it.
        QVERIFY(locks.at(0) > 0 && locks.at(1) > 0);
        CurSerieNR = QStringLiteral("A-1");
        // The catalogue is imported into itself.
        ImportMdb(open_->path());
        // Only the closing message appears, with 0 carriers and 0 songs added.
        QCOMPARE(answers_.texts(), QStringList{closing(0, 0)});
        // Still held (the lines are not counted: ranges join and split as the
        // engine reads).
        for (qsizetype i = 0; i < files.size(); ++i)
            QVERIFY2(testsupport::recordLocksHeld(files.at(i)) > 0, qPrintable(files.at(i)));
        QCOMPARE(openState(), before);
        QCOMPARE(CurSerieNR, QStringLiteral("A-1"));
    }

    // The title compared as the catalogue compares texts: another spelling
    // of the same title is no other title.
    void carrierUnderAnotherTitleIsToldOnce_data()
    {
        QTest::addColumn<QString>("title");
        // told says whether the title conflict is shown.
        QTest::addColumn<bool>("told");
        QTest::newRow("another title") << QStringLiteral("Beta") << true;
        QTest::newRow("a soft hyphen") << QString::fromUtf8("Al\u00ADpha") << false;
        QTest::newRow("full-width letters") << QString::fromUtf8("\uFF21\uFF4C\uFF50\uFF48\uFF41") << false;
    }
    // The open catalogue's carrier values remain whatever the source's A-1 holds. A different
    // title adds one conflict notice before the closing message, not one per song.
    void carrierUnderAnotherTitleIsToldOnce()
    {
        QFETCH(QString, title);
        QFETCH(bool, told);
        showOpen();
        makeSource(title);
        closeSource();
        ImportMdb(sourcePath_);
        QStringList texts{closing(2, 4)};
        if (told)
            texts.prepend(GetTaalTekst({167, 168}));
        QCOMPARE(answers_.texts(), texts);
        QCOMPARE(rowsOf(open_->path(), QStringLiteral("SELECT \"Titel\", \"Prijs\", \"Reeks\", \"Multi\", \"TypeNR\","
                                                      " \"PlaatsNR\" FROM \"CdInfo\" WHERE \"SerieNR\" = 'A-1'")),
                 (QStringList{"Alpha|10|false|false|0|4"}));
        // Song A2 is added under the kept carrier, making 2 songs.
        QCOMPARE(songCount(open_->path(), QStringLiteral("A-1")), 2);
    }

    // Each state is a source the import must only read: no repair its check would make and no file
    // the engine would create may appear.
    void sourceStaysUntouched_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("as it is") << QStringLiteral("plain");
        QTest::newRow("read-only file") << QStringLiteral("read-only");
        QTest::newRow("index missing") << QStringLiteral("no index");
        QTest::newRow("relation missing") << QStringLiteral("no relation");
        QTest::newRow("foreign relation") << QStringLiteral("foreign relation");
        QTest::newRow("open elsewhere") << QStringLiteral("open elsewhere");
        QTest::newRow("open elsewhere, index missing") << QStringLiteral("open elsewhere, no index");
    }

    void sourceStaysUntouched()
    {
        QFETCH(QString, state);
        showOpen();
        makeSource();
        closeSource();
        // Changes go through a separate connection, which closes before the digest is taken.
        withConnection(sourcePath_, [&](dao::Database &db) {
            // endsWith covers both rows with "no index".
            if (state.endsWith(QLatin1String("no index")))
                testsupport::removeIndex(db, QStringLiteral("Klanto"), QStringLiteral("Serie_Zijde_NR"));
            if (state == QLatin1String("no relation"))
                db.deleteRelation(QStringLiteral("Rel_CD2Plaats"));
            // This adds a relation under another name, on the same tables and field as the
            // program's type relation.
            if (state == QLatin1String("foreign relation")) {
                dao::Relation r(QStringLiteral("Mine"), QStringLiteral("Types"), QStringLiteral("CdInfo"));
                r.appendField(QStringLiteral("TypeNR"), QStringLiteral("TypeNR"));
                db.appendRelation(r);
            }
        });
        // The file is made read-only for everyone.
        if (state == QLatin1String("read-only"))
            QVERIFY(QFile::setPermissions(sourcePath_, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        // elsewhere is default-constructed in every state, and only the "open elsewhere" rows open
        // it, so a second connection is held during the import.
        dao::Database elsewhere;
        if (state.startsWith(QLatin1String("open elsewhere")))
            elsewhere = dao::Workspace::defaultWorkspace().openDatabase(sourcePath_);
        // Digest, mode and folder listing are taken after the state is set up and any other
        // connection is opened.
        const QByteArray digest = digestOf(sourcePath_);
        const QFile::Permissions permissions = QFile::permissions(sourcePath_);
        const QStringList files = QDir(folder_).entryList(QDir::Files | QDir::Hidden);

        ImportMdb(sourcePath_);
        // Not even the engine's side files appear beside a file nobody has open.
        QCOMPARE(QDir(folder_).entryList(QDir::Files | QDir::Hidden), files);
        elsewhere.close();

        QCOMPARE(answers_.texts(), QStringList{closing(2, 4)});
        // The open catalogue now has A-1 plus S-1 and S-2.
        QCOMPARE(carriersOf(open_->path()).size(), 3);
        QCOMPARE(digestOf(sourcePath_), digest);
        QCOMPARE(QFile::permissions(sourcePath_), permissions);
        // Nothing the check would have repaired was repaired in the file.
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(sourcePath_, dao::OpenMode::ReadOnly);
        QCOMPARE(db.hasIndex(QStringLiteral("Klanto"), QStringLiteral("Serie_Zijde_NR")), !state.endsWith(QLatin1String("no index")));
        QCOMPARE(db.hasRelation(QStringLiteral("Rel_CD2Plaats")), state != QLatin1String("no relation"));
        QCOMPARE(db.hasRelation(QStringLiteral("Mine")), state == QLatin1String("foreign relation"));
        db.close();
        // The owner gets write back after the read-only row.
        QFile::setPermissions(sourcePath_, permissions | QFile::WriteOwner);
    }

    // Each kind must yield text 82 alone.
    void unusableSourceChangesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not a catalogue") << QStringLiteral("junk");
        QTest::newRow("hidden file") << QStringLiteral("hidden");
        QTest::newRow("missing file") << QStringLiteral("missing");
        QTest::newRow("relation beyond repair") << QStringLiteral("beyond repair");
    }

    void unusableSourceChangesNothing()
    {
        QFETCH(QString, kind);
        showOpen();
        if (kind == QLatin1String("junk") || kind == QLatin1String("hidden")) {
            sourcePath_ = QDir(folder_).filePath(kind == QLatin1String("junk") ? QStringLiteral("junk.klt")
                                                                                 : QStringLiteral(".hidden.klt"));
            if (kind == QLatin1String("junk")) {
                QFile f(sourcePath_);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("no catalogue at all");
            } else {
                // A complete source is renamed to a name starting with a dot, and it is still
                // refused.
                makeSource();
                closeSource();
                QVERIFY(QFile::rename(sourcePath_, QDir(folder_).filePath(QStringLiteral(".hidden.klt"))));
                sourcePath_ = QDir(folder_).filePath(QStringLiteral(".hidden.klt"));
            }
        } else if (kind == QLatin1String("missing")) {
            // No file is created at this path.
            sourcePath_ = QDir(folder_).filePath(QStringLiteral("gone.klt"));
        } else {
            makeSource();
            closeSource();
            withConnection(sourcePath_, [](dao::Database &db) {
                db.deleteRelation(QStringLiteral("Rel_CD2Song"));
                // Linked on the wrong fields: no repair of the check mends that.
                dao::Relation r(QStringLiteral("Rel_CD2Song"), QStringLiteral("CdInfo"), QStringLiteral("Klanto"),
                                dao::rel::DontEnforce);
                r.appendField(QStringLiteral("Titel"), QStringLiteral("Lied"));
                db.appendRelation(r);
            });
        }
        // The source's digest is taken whatever its kind and compared after the import.
        const QByteArray digest = digestOf(sourcePath_);
        const QStringList before = openState();
        CurSerieNR = QStringLiteral("A-1");

        ImportMdb(sourcePath_);

        // There is one message, text 82, and no closing message.
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({82})});
        QVERIFY(IsCatalogusOpen());
        QCOMPARE(openState(), before);
        QCOMPARE(CurSerieNR, QStringLiteral("A-1"));
        QCOMPARE(digestOf(sourcePath_), digest);
    }

    // X-1 has type 42, which the source has no type for; the relation is remade unenforced so the
    // fixture can store it.
    void carrierWithoutTypeIsCounted()
    {
        showOpen();
        mwfix::Catalogue &s = makeSource();
        // The source fixture is still open while this second connection changes its relation.
        withConnection(sourcePath_, [](dao::Database &db) {
            db.deleteRelation(QStringLiteral("Rel_Type2CD"));
            dao::Relation r(QStringLiteral("Rel_Type2CD"), QStringLiteral("Types"), QStringLiteral("CdInfo"),
                            dao::rel::DontEnforce);
            r.appendField(QStringLiteral("TypeNR"), QStringLiteral("TypeNR"));
            db.appendRelation(r);
        });
        // X-1 is added after the relation change, through the fixture's own connection.
        s.carrier({QStringLiteral("X-1"), QStringLiteral("Lost type"), 42, 3, QVariant(), QVariant(), false, false,
                   {{1, 1, QStringLiteral("One"), QStringLiteral("P"), QVariant()},
                    {1, 2, QStringLiteral("Two"), QStringLiteral("P"), QVariant()}}});
        closeSource();
        ImportMdb(sourcePath_);

        // The closing message gets two more lines: 1 carrier after 853 and X-1's 2 songs after
        // 852.
        QCOMPARE(answers_.texts(),
                 QStringList{closing(2, 4) + QLatin1Char('\n') + count(853, 1) + QLatin1Char('\n') + count(852, 2)});
        // X-1 is not added, leaving only A-1, S-1 and S-2.
        QCOMPARE(carriersOf(open_->path()).size(), 3);
        QCOMPARE(songCount(open_->path(), QStringLiteral("X-1")), 0);
    }

    // A source with no rows still gets the closing message with zero counts.
    void emptySourceStillRefreshesAndCloses()
    {
        showOpen();
        sourcePath_ = QDir(folder_).filePath(QStringLiteral("Empty.mdb"));
        // CreateCatalogus makes a new, empty catalogue at the path.
        CreateCatalogus(sourcePath_);
        const QStringList before = openState();
        ImportMdb(sourcePath_);
        QCOMPARE(answers_.texts(), QStringList{closing(0, 0)});
        QCOMPARE(openState(), before);
    }

    // The merge cannot write while another connection holds a transaction on the open file, and
    // everything it did is undone.
    void engineFailureUndoesTheWholeMerge()
    {
        showOpen();
        makeSource();
        closeSource();
        const QStringList before = openState();
        // Another program holds the catalogue's write lock the whole time.
        dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(open_->path());
        other.beginTrans();
        SetCatalogueWaitMs(1); // the import waits as long as one attempt takes
        ImportMdb(sourcePath_);
        SetCatalogueWaitMs(0);
        other.rollback();
        other.close();

        // There is one message, starting with text 854, instead of the closing message.
        QCOMPARE(answers_.messages().size(), 1);
        QVERIFY2(answers_.messages().first().text.startsWith(GetTaalTekst({854})), qPrintable(answers_.texts().first()));
        QCOMPARE(openState(), before);
        QVERIFY(IsCatalogusOpen());
    }

    // The merge is called directly, so no message box is shown and its result can be inspected.
    void mergeIsOneTransaction()
    {
        showOpen();
        makeSource();
        closeSource();
        const QStringList before = openState();
        // The test goes on only if OpenSourceCatalogue yields a source for the file.
        std::optional<SourceCatalogue> source = OpenSourceCatalogue(sourcePath_);
        QVERIFY(source);
        // Halfway through the songs nobody else sees anything of the merge;
        // then the disk fails.
        QStringList seenMeanwhile;
        // The callback gets (value, maximum). Maximum 5 is the songs' phase, since the source
        // holds 5 songs, and value 0 is its start; there another connection reads the carriers
        // before a disk error is thrown out of the callback.
        const MdbImportCount undone = MergeFromCatalogue(source->db, [&](int value, int maximum) {
            if (maximum == 5 && value == 0) {
                seenMeanwhile = carriersOf(open_->path());
                throw dao::Error(dao::err::DiskError, QStringLiteral("disk gone"));
            }
        });
        // Only A-1 is seen, so carriers the merge has added are not yet visible to another
        // connection.
        QCOMPARE(seenMeanwhile, (QStringList{"A-1|Alpha|0|4"}));
        // undone marks the rollback, failure carries the error's text, and no song counts as
        // added.
        QVERIFY(undone.undone);
        QCOMPARE(undone.failure, QStringLiteral("disk gone"));
        QCOMPARE(undone.songsAdded, 0);
        QCOMPARE(openState(), before);

        // The same merge without the failure stores everything at once.
        const MdbImportCount done = MergeFromCatalogue(source->db);
        QVERIFY(!done.undone);
        // Run again on the same source, it adds 2 carriers and 4 songs, and counts A-1's song 1 as
        // present.
        QCOMPARE(done.carriersAdded, 2);
        QCOMPARE(done.songsAdded, 4);
        QCOMPARE(done.songsPresent, 1);
        QCOMPARE(done.lastAddedSerie, QStringLiteral("S-2"));
        QCOMPARE(carriersOf(open_->path()).size(), 3);
        // MergeFromCatalogue shows no message itself.
        QVERIFY(answers_.messages().isEmpty());
    }

    // Songs go in by batches taken one after another from the source: none
    // skipped or stored twice at a batch's edge, and a batch that meets a
    // present song (the 121st) is stored row by row without losing its neighbours.
    void songsAcrossBatchesEachStoredOnce()
    {
        showOpen();
        source_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Source"), folder_);
        sourcePath_ = source_->path();
        // The source uses the same place and type numbers and names as the open catalogue, so only
        // songs are added.
        source_->place(4, QStringLiteral("Kast")).type(0, QStringLiteral("CD"));
        mwfix::Carrier a1{QStringLiteral("A-1"), QStringLiteral("Alpha"), 0, 4, QVariant(), QVariant(), false, false, {}};
        // There are 120 songs on side 0, then 130 on side 1, 250 in all; side 1 NR 1, the 121st,
        // is already present in the open catalogue.
        for (int i = 1; i <= 120; ++i)
            a1.songs.append({0, i, QStringLiteral("Side0 %1").arg(i), QVariant(), QVariant()});
        for (int i = 1; i <= 130; ++i)
            a1.songs.append({1, i, QStringLiteral("Side1 %1").arg(i), QVariant(), QVariant()});
        source_->carrier(a1);
        closeSource();
        std::optional<SourceCatalogue> source = OpenSourceCatalogue(sourcePath_);
        QVERIFY(source);

        QList<int> reported;
        const MdbImportCount done =
            MergeFromCatalogue(source->db, [&](int value, int maximum) {
                // Only the song phase's progress is kept; its maximum is the 250 songs.
                if (maximum == 250)
                    reported << value;
            });
        QVERIFY(!done.undone);
        QCOMPARE(done.songsAdded, 249);
        QCOMPARE(done.songsPresent, 1);
        QCOMPARE(done.lastAddedSerie, QStringLiteral("A-1"));
        // Progress is reported at each batch start and at the end, so batches hold 100 and the
        // present song falls into the second one, 101 to 200.
        QCOMPARE(reported, (QList<int>{0, 100, 200, 250}));
        // Zijde * 1000 + NR is distinct for each position; side 1, NR 5, for example, gives 1005.
        // 250 rows with 250 distinct keys means no song was stored twice, and with 249 added plus
        // 1 present none was skipped.
        QCOMPARE(rowsOf(open_->path(), QStringLiteral("SELECT count(*), count(DISTINCT \"Zijde\" * 1000 + \"NR\")"
                                                      " FROM \"Klanto\" WHERE \"SerieNR\" = 'A-1'")),
                 (QStringList{"250|250"}));
        // The present song kept its own title.
        QCOMPARE(rowsOf(open_->path(), QStringLiteral("SELECT \"Lied\" FROM \"Klanto\" WHERE \"Zijde\" = 1 AND \"NR\" = 1")),
                 (QStringList{"Song A1"}));
    }

    // The chooser imports the selected file and stays open, and its progress bar ends full at the
    // songs' count.
    void chooserShowsProgressAndStaysOpen()
    {
        showOpen();
        makeSource();
        closeSource();
        FRMImport chooser(&w());
        chooser.setPath(folder_);
        QVERIFY(chooser.selectFile(QStringLiteral("Source.klt")));
        chooser.OK_Click();

        QCOMPARE(answers_.texts(), QStringList{closing(2, 4)});
        // openChooser still returns this chooser after OK.
        QCOMPARE(FRMImport::openChooser(), &chooser);
        QCOMPARE(chooser.PB->maximum(), 5); // the songs, the last table
        QCOMPARE(chooser.PB->value(), 5);
    }
};

PLATORIX_TEST_MAIN(TestCatalogueImport)
#include "tst_catalogue_import.moc"
