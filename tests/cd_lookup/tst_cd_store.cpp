// Storing a disc as a carrier with its songs, and the catalogue look-ups of
// the carrier fields, on fixture catalogues.

#include "cd_lookup/disc_store.h"
#include "cd_lookup/texts.h"
#include "shared/taal.h"
#include "tests/main_window/fixture.h"
#include "tests/support/test_support.h"

#include <QFile>

using namespace cdlookup;
using mwfix::Carrier;
using mwfix::Song;

namespace {

// A complete form for a serial. Rows are numbered 1 to rows, titled "Lied n", performed by "Band"
// and last 0:03:0n. Type CD and place Kast both exist in each test catalogue. The price is the
// text "12.5" and the purchase date is a leap day.
DiscForm formFor(const QString &serie, int rows)
{
    DiscForm f;
    f.serie = serie;
    f.titel = QStringLiteral("Nieuwe Plaat");
    f.type = QStringLiteral("CD");
    f.plaats = QStringLiteral("Kast");
    f.zijde = QStringLiteral("1");
    f.prijs = QStringLiteral("12.5");
    f.multi = true;
    f.koopDatum = QDate(2024, 2, 29);
    for (int i = 1; i <= rows; ++i)
        f.rows.append(DiscRow{i, QStringLiteral("Lied %1").arg(i), QStringLiteral("Band"), QTime(0, 3, i)});
    return f;
}

// Side, number, title and performer of each song of the serial, ordered by side and then number,
// with the serial passed as a parameter.
QList<QVariantList> songsOf(const QString &serie)
{
    QList<QVariantList> rows;
    dao::Recordset rs = CatalogusDB.openRecordset(
        QStringLiteral("SELECT \"Zijde\", \"NR\", \"Lied\", \"Uitvoerder\" FROM \"Klanto\" WHERE \"SerieNR\" = ? "
                       "ORDER BY \"Zijde\", \"NR\""),
        {serie});
    for (; !rs.eof(); rs.moveNext())
        rows.append({rs.value(0), rs.value(1), rs.value(2), rs.value(3)});
    return rows;
}

// Every column of the serial's carrier row, keyed by name. It is empty when there is no such row,
// which the tests use to show that nothing was stored.
QVariantMap carrierOf(const QString &serie)
{
    QVariantMap m;
    dao::Recordset rs = CatalogusDB.openRecordset(QStringLiteral("SELECT * FROM \"CdInfo\" WHERE \"SerieNR\" = ?"), {serie});
    if (rs.eof())
        return m;
    for (const QString &f : rs.fieldNames())
        m.insert(f, rs.value(f));
    return m;
}

// Seeks the SerieNR index and returns the row's bookmark, or -1 when there is no match. Equal
// bookmarks before and after a store show that the same row was edited.
dao::Bookmark carrierMark(const QString &serie)
{
    RsCdInfo.setIndex(QStringLiteral("SerieNR"));
    RsCdInfo.seek(u"=", {serie});
    return RsCdInfo.noMatch() ? -1 : RsCdInfo.bookmark();
}

// Joins the catalogue file with its "-wal" file. A file that cannot be opened adds nothing, so a
// write still waiting in the write-ahead log also changes the result.
QByteArray fileBytes(const QString &path)
{
    QByteArray all;
    for (const QString &p : {path, path + QStringLiteral("-wal")}) {
        QFile f(p);
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

} // namespace

class TstCdStore : public QObject {
    Q_OBJECT

    std::unique_ptr<mwfix::Catalogue> cat_;
    std::unique_ptr<testsupport::ScriptedAnswerer> answers_;

private slots:
    void initTestCase() { mwfix::openLanguageFile(); }

    void init()
    {
        // The static counter gives each test a new catalogue name: store1, store2, and so on.
        static int n = 0;
        cat_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("store%1").arg(++n));
        // Type numbers 0 and 7 and place numbers 0 and 3. The later tests rely on these when they
        // check stored numbers and the next free number.
        cat_->type(0, QStringLiteral("CD")).type(7, QStringLiteral("LP")).place(0, QStringLiteral("?"));
        cat_->place(3, QStringLiteral("Kast"));
        // OUD-1 is an LP at place 0 with a date. It has side-1 songs numbered 1, 2 and 9 and one
        // song on side 2.
        Carrier c{QStringLiteral("OUD-1"), QStringLiteral("Oude Titel"), 7, 0, 5.0, mwfix::datum(1990, 1, 2), true, false, {}};
        c.songs = {Song{1, 1, QStringLiteral("Oud een"), QStringLiteral("Oude Band"), mwfix::tijd(0, 2, 0)},
                   Song{1, 2, QStringLiteral("Oud twee"), QStringLiteral("Oude Band"), mwfix::tijd(0, 2, 0)},
                   Song{1, 9, QStringLiteral("Oud negen"), QStringLiteral("Oude Band"), mwfix::tijd(0, 2, 0)},
                   Song{2, 1, QStringLiteral("Kant twee"), QStringLiteral("Oude Band"), mwfix::tijd(0, 2, 0)}};
        cat_->carrier(c);
        cat_->carrier(Carrier{QStringLiteral("LEEG-1"), QStringLiteral("Zonder liedjes"), 0, 0, {}, {}, false, false, {}});
        cat_->open();
        // Created after the catalogue opens and reset before it closes in cleanup.
        answers_ = std::make_unique<testsupport::ScriptedAnswerer>();
    }

    void cleanup()
    {
        answers_.reset();
        CloseCatalogus();
        cat_.reset();
    }

    void newSerialKeepsRowNumbers()
    {
        DiscForm f = formFor(QStringLiteral("NIEUW-1"), 5);
        // Row 3 has no title, so it is skipped. The other rows keep their numbers 1, 2, 4 and 5
        // and are not renumbered.
        f.rows[2].lied.clear();
        const StoreResult r = StoreDisc(f);
        QCOMPARE(r.outcome, StoreOutcome::Stored);
        QCOMPARE(r.serie, QStringLiteral("NIEUW-1"));
        // A new serial is stored without any question or message.
        QVERIFY(answers_->messages().isEmpty()); // no question for a new serial; "stored" is the window's
        const QList<QVariantList> songs = songsOf(QStringLiteral("NIEUW-1"));
        QCOMPARE(songs.size(), 4);
        QList<int> numbers;
        for (const QVariantList &s : songs)
            numbers << s.at(1).toInt();
        QCOMPARE(numbers, (QList<int>{1, 2, 4, 5}));
        const QVariantMap c = carrierOf(QStringLiteral("NIEUW-1"));
        QCOMPARE(c.value(QStringLiteral("Titel")).toString(), QStringLiteral("Nieuwe Plaat"));
        // The price text "12.5" is stored as a number, Kast as place 3 and CD as type 0. The date
        // is stored as a double that dao::dateOf turns back into a QDate.
        QCOMPARE(c.value(QStringLiteral("Prijs")).toDouble(), 12.5);
        QCOMPARE(c.value(QStringLiteral("PlaatsNR")).toInt(), 3);
        QCOMPARE(c.value(QStringLiteral("TypeNR")).toInt(), 0);
        QCOMPARE(dao::dateOf(c.value(QStringLiteral("KoopDatum")).toDouble()), QDate(2024, 2, 29));
        QCOMPARE(c.value(QStringLiteral("Multi")).toBool(), true);
    }

    void songsNumberedOneTwoFive()
    {
        // Rows that keep the numbers 1, 2 and 5 store under those numbers.
        DiscForm f = formFor(QStringLiteral("NIEUW-2"), 0);
        for (int nr : {1, 2, 5})
            f.rows.append(DiscRow{nr, QStringLiteral("Nummer %1").arg(nr), QString(), QTime(0, 1, 0)});
        QCOMPARE(StoreDisc(f).outcome, StoreOutcome::Stored);
        // Storing the same serial again asks a question. The default answer leaves the same three
        // songs, the last still numbered 5.
        QCOMPARE(StoreDisc(f).outcome, StoreOutcome::Stored); // again, after Yes (default answer)
        const QList<QVariantList> songs = songsOf(QStringLiteral("NIEUW-2"));
        QCOMPARE(songs.size(), 3);
        QCOMPARE(songs.at(2).at(1).toInt(), 5);
        QCOMPARE(songs.at(2).at(2).toString(), QStringLiteral("Nummer 5"));
    }

    void existingCarrierYesEditsInPlace()
    {
        const dao::Bookmark before = carrierMark(QStringLiteral("OUD-1"));
        // The serial is typed in lower case. The result and the stored row keep the catalogue's
        // "OUD-1".
        DiscForm f = formFor(QStringLiteral("oud-1"), 3);
        f.rows[1].lied.clear();
        f.type = QStringLiteral("LP");
        f.prijs = QStringLiteral("0.57");
        f.koopDatum = QDate();
        // Exactly one question is expected, and it is answered Yes.
        answers_->answer(platform::vbYes);
        const StoreResult r = StoreDisc(f);
        QCOMPARE(r.outcome, StoreOutcome::Stored);
        QCOMPARE(r.serie, QStringLiteral("OUD-1"));
        QCOMPARE(answers_->texts().size(), 1);
        QCOMPARE(carrierMark(QStringLiteral("OUD-1")), before);
        const QVariantMap c = carrierOf(QStringLiteral("OUD-1"));
        QCOMPARE(c.value(QStringLiteral("SerieNR")).toString(), QStringLiteral("OUD-1"));
        QCOMPARE(c.value(QStringLiteral("Titel")).toString(), QStringLiteral("Nieuwe Plaat"));
        // LP becomes type 7. A price of 0.57 survives as a double, and an invalid date is stored
        // as NULL.
        QCOMPARE(c.value(QStringLiteral("TypeNR")).toInt(), 7);
        QCOMPARE(c.value(QStringLiteral("Prijs")).toDouble(), 0.57);
        QVERIFY(c.value(QStringLiteral("KoopDatum")).isNull());
        const QList<QVariantList> songs = songsOf(QStringLiteral("OUD-1"));
        // Rows 1 and 3 replace or add side-1 songs with the same numbers. Row 2 has no title, so
        // it leaves "Oud twee". Number 9 and the side-2 song are untouched, giving five songs.
        QCOMPARE(songs.size(), 5);
        QCOMPARE(songs.at(0).at(2).toString(), QStringLiteral("Lied 1"));
        QCOMPARE(songs.at(1).at(2).toString(), QStringLiteral("Oud twee")); // row 2 had no title
        QCOMPARE(songs.at(2).at(2).toString(), QStringLiteral("Lied 3"));
        QCOMPARE(songs.at(3).at(2).toString(), QStringLiteral("Oud negen"));
        QCOMPARE(songs.at(4).at(2).toString(), QStringLiteral("Kant twee"));
        for (const QVariantList &s : songs)
            QCOMPARE(s.size(), 4);
    }

    void existingWithoutSongsYesEditsInPlace()
    {
        // A carrier with no songs is also edited in place and gains the form's two rows.
        const dao::Bookmark before = carrierMark(QStringLiteral("LEEG-1"));
        answers_->answer(platform::vbYes);
        QCOMPARE(StoreDisc(formFor(QStringLiteral("LEEG-1"), 2)).outcome, StoreOutcome::Stored);
        QCOMPARE(carrierMark(QStringLiteral("LEEG-1")), before);
        QCOMPARE(songsOf(QStringLiteral("LEEG-1")).size(), 2);
    }

    void noLeavesCatalogueUnchanged()
    {
        // Compared as raw bytes, WAL included, so any write at all after No would show.
        const QByteArray before = fileBytes(cat_->path());
        answers_->answer(platform::vbNo);
        const StoreResult r = StoreDisc(formFor(QStringLiteral("OUD-1"), 4));
        QCOMPARE(r.outcome, StoreOutcome::Declined);
        QCOMPARE(r.serie, QStringLiteral("OUD-1"));
        QCOMPARE(answers_->messages().size(), 1);
        QCOMPARE(fileBytes(cat_->path()), before);
    }

    void missingTypeKeepsCarrier_data()
    {
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("plaats");
        QTest::newRow("existing carrier, unknown type") << "OUD-1" << "Cassette" << "Kast";
        QTest::newRow("existing carrier, unknown place") << "OUD-1" << "CD" << "Zolder";
        QTest::newRow("new carrier, unknown type") << "NIEUW-3" << "Cassette" << "Kast";
    }
    // An unknown type or place fails after Yes. An existing carrier and its songs stay as they
    // were, and a new serial gets no row (empty before and after).
    void missingTypeKeepsCarrier()
    {
        QFETCH(QString, serie);
        QFETCH(QString, type);
        QFETCH(QString, plaats);
        const QVariantMap before = carrierOf(serie);
        const QList<QVariantList> songsBefore = songsOf(serie);
        DiscForm f = formFor(serie, 3);
        f.type = type;
        f.plaats = plaats;
        answers_->answer(platform::vbYes);
        const StoreResult r = StoreDisc(f);
        QCOMPARE(r.outcome, StoreOutcome::Failed);
        // The last text is used because the existing carrier first brings the overwrite question.
        QVERIFY(answers_->texts().last().startsWith(GetTaalTekst({kTextUnknownTypeOrPlace})));
        QCOMPARE(carrierOf(serie), before);
        QCOMPARE(songsOf(serie), songsBefore);
    }

    // first is the field reported. With both type and side empty, Type is reported, so type is
    // checked before side.
    void requiredFields_data()
    {
        QTest::addColumn<QString>("empty");
        QTest::addColumn<int>("first");
        QTest::newRow("title") << "titel" << int(RequiredField::Titel);
        QTest::newRow("type and side") << "type,zijde" << int(RequiredField::Type);
        QTest::newRow("side") << "zijde" << int(RequiredField::Zijde);
        QTest::newRow("serial") << "serie" << int(RequiredField::Serie);
        QTest::newRow("place") << "plaats" << int(RequiredField::Plaats);
    }
    void requiredFields()
    {
        QFETCH(QString, empty);
        QFETCH(int, first);
        DiscForm f = formFor(QStringLiteral("NIEUW-4"), 1);
        for (const QString &e : empty.split(QLatin1Char(','))) {
            if (e == QLatin1String("titel"))
                f.titel.clear();
            if (e == QLatin1String("type"))
                f.type.clear();
            if (e == QLatin1String("zijde"))
                f.zijde.clear();
            if (e == QLatin1String("serie"))
                f.serie.clear();
            if (e == QLatin1String("plaats"))
                f.plaats.clear();
        }
        const StoreResult r = StoreDisc(f);
        QCOMPARE(r.outcome, StoreOutcome::MissingField);
        QCOMPARE(int(r.missing), first);
        // Exactly one message is expected, the same language text whichever field is missing.
        QCOMPARE(answers_->texts(), QStringList{GetTaalTekst({315})});
        QVERIFY(carrierOf(QStringLiteral("NIEUW-4")).isEmpty());
    }

    void blankTitleAndLongTexts()
    {
        DiscForm f = formFor(QStringLiteral("NIEUW-5"), 1);
        // A title of only blanks counts as filled in and is stored unchanged. An empty price is
        // stored as 0.
        f.titel = QStringLiteral("   ");
        // A 45-character title and a 41-character performer are each stored as 40 characters.
        f.rows[0].lied = QString(45, QLatin1Char('x'));
        f.rows[0].performer = QString(41, QLatin1Char('y'));
        f.prijs.clear();
        QCOMPARE(StoreDisc(f).outcome, StoreOutcome::Stored);
        QCOMPARE(carrierOf(QStringLiteral("NIEUW-5")).value(QStringLiteral("Titel")).toString(), QStringLiteral("   "));
        QCOMPARE(carrierOf(QStringLiteral("NIEUW-5")).value(QStringLiteral("Prijs")).toDouble(), 0.0);
        const QList<QVariantList> songs = songsOf(QStringLiteral("NIEUW-5"));
        QCOMPARE(songs.at(0).at(2).toString().size(), 40);
        QCOMPARE(songs.at(0).at(3).toString().size(), 40);
    }

    // Cut to characters as the catalogue counts them: an emoji is one, and
    // never halved.
    void longTextsWithEmojiAreCutByCharacters()
    {
        // One character outside the 16-bit range, which takes two UTF-16 units.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xB8");
        DiscForm f = formFor(QStringLiteral("NIEUW-7"), 1);
        // 49 + 1 + 4 characters: the title keeps 50 characters and loses "tail".
        f.titel = QString(49, QLatin1Char('t')) + emoji + QStringLiteral("tail");
        // 39 + 1 + 2 characters: the song keeps 40 characters, the emoji included.
        f.rows[0].lied = QString(39, QLatin1Char('x')) + emoji + QStringLiteral("yz");
        // 40 + 1 characters: the emoji would be the 41st, so it is dropped whole rather than
        // split.
        f.rows[0].performer = QString(40, QLatin1Char('p')) + emoji;
        QCOMPARE(StoreDisc(f).outcome, StoreOutcome::Stored);
        QCOMPARE(carrierOf(QStringLiteral("NIEUW-7")).value(QStringLiteral("Titel")).toString(),
                 QString(49, QLatin1Char('t')) + emoji);
        const QList<QVariantList> songs = songsOf(QStringLiteral("NIEUW-7"));
        QCOMPARE(songs.at(0).at(2).toString(), QString(39, QLatin1Char('x')) + emoji);
        QCOMPARE(songs.at(0).at(3).toString(), QString(40, QLatin1Char('p')));
    }

    void longTrackKeepsItsLength()
    {
        DiscForm f = formFor(QStringLiteral("NIEUW-6"), 1);
        // A length over one hour, 1:12:05, must come back unchanged through dao::timeOf.
        f.rows[0].tijd = QTime(1, 12, 5);
        QCOMPARE(StoreDisc(f).outcome, StoreOutcome::Stored);
        dao::Recordset rs = CatalogusDB.openRecordset(
            QStringLiteral("SELECT \"Tijd\" FROM \"Klanto\" WHERE \"SerieNR\" = ?"), {QStringLiteral("NIEUW-6")});
        QCOMPARE(dao::timeOf(rs.value(0).toDouble()), QTime(1, 12, 5));
    }

    // A song the catalogue refuses after the carrier row was written: the
    // disc leaves nothing behind, no transaction stays open, and the next
    // store reaches the file for every other program.
    void refusedSongUndoesTheDisc_data()
    {
        QTest::addColumn<QString>("serie");
        QTest::newRow("new carrier") << "NIEUW-8";
        QTest::newRow("existing carrier, Yes") << "OUD-1";
    }
    void refusedSongUndoesTheDisc()
    {
        QFETCH(QString, serie);
        const QVariantMap carrierBefore = carrierOf(serie);
        const QList<QVariantList> songsBefore = songsOf(serie);
        // A temporary trigger aborts the insert of the third form row. By then the carrier row and
        // two songs have already been written.
        CatalogusDB.execute(QStringLiteral("CREATE TEMP TRIGGER refuse_song BEFORE INSERT ON \"Klanto\" "
                                           "WHEN NEW.\"Lied\" = 'Lied 3' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        answers_->answer(platform::vbYes);
        const StoreResult r = StoreDisc(formFor(serie, 4));
        QCOMPARE(r.outcome, StoreOutcome::Failed);
        QVERIFY(answers_->texts().last().startsWith(GetTaalTekst({kTextStoreFailed})));
        // After the failure, no transaction is left open and neither recordset is left editing.
        QCOMPARE(CatalogusDB.transactionDepth(), 0);
        QCOMPARE(RsCdInfo.editMode(), dao::EditMode::None);
        QCOMPARE(RsKlanto.editMode(), dao::EditMode::None);
        QCOMPARE(carrierOf(serie), carrierBefore);
        QCOMPARE(songsOf(serie), songsBefore);

        CatalogusDB.execute(QStringLiteral("DROP TRIGGER refuse_song"));
        // Once the trigger is gone, a store succeeds, and a separate database opened on the file
        // sees its row, so the write reached the file.
        QCOMPARE(StoreDisc(formFor(QStringLiteral("NIEUW-9"), 1)).outcome, StoreOutcome::Stored);
        dao::Database other = dao::Workspace::defaultWorkspace().openDatabase(cat_->path());
        dao::Recordset rs = other.openRecordset(QStringLiteral("SELECT \"Titel\" FROM \"CdInfo\" WHERE \"SerieNR\" = ?"),
                                                {QStringLiteral("NIEUW-9")});
        QCOMPARE(rs.recordCount(), 1);
    }

    void lookups()
    {
        // A lower-case serial finds OUD-1. Type 7 comes back as "LP" and place 0 as "?".
        const std::optional<StoredCarrier> c = FindCarrier(QStringLiteral("oud-1"));
        QVERIFY(c);
        QCOMPARE(c->titel, QStringLiteral("Oude Titel"));
        QCOMPARE(*c->prijs, 5.0);
        QCOMPARE(c->type, QStringLiteral("LP"));
        QCOMPARE(c->plaats, QStringLiteral("?"));
        QCOMPARE(c->koopDatum, QDate(1990, 1, 2));
        QVERIFY(!FindCarrier(QStringLiteral("GEEN")));
        const std::optional<StoredCarrier> empty = FindCarrier(QStringLiteral("LEEG-1"));
        QVERIFY(!empty->koopDatum.isValid());
        // Side 1 of OUD-1 gives three songs, and the third keeps number 9.
        const QList<StoredSong> songs = StoredSongs(QStringLiteral("OUD-1"), 1);
        QCOMPARE(songs.size(), 3);
        QCOMPARE(songs.at(2).nr, 9);
        // Parameters, never pasted text.
        QVERIFY(StoredSongs(QStringLiteral("x' OR '1'='1"), 1).isEmpty());
    }

    void newTypeAndPlace()
    {
        QVERIFY(!TypeExists(QStringLiteral("Cassette")));
        // The new type gets 8, one above the highest type, 7. Its Omschrijving is empty, and
        // TypeExists finds it in any case.
        QVERIFY(AddType(QStringLiteral("Cassette")));
        dao::Recordset rs = CatalogusDB.openRecordset(
            QStringLiteral("SELECT \"TypeNR\", \"Omschrijving\" FROM \"Types\" WHERE \"TypeText\" = ?"),
            {QStringLiteral("cassette")});
        QCOMPARE(rs.value(0).toInt(), 8);
        QCOMPARE(rs.value(1).toString(), QString());
        QVERIFY(TypeExists(QStringLiteral("CASSETTE")));
        QVERIFY(AddPlaats(QStringLiteral("Zolder")));
        // Zolder gets 4, one above Kast's 3.
        QCOMPARE(GetPlaatsNr(QStringLiteral("Zolder")), 4);
        QVERIFY(answers_->messages().isEmpty());

        // A 16-character name and a second LP are both refused. Each refusal brings one message,
        // and the type recordset is not left editing.
        QVERIFY(!AddType(QString(16, QLatin1Char('t'))));
        QVERIFY(!AddType(QStringLiteral("LP"))); // the catalogue refuses a second LP
        QCOMPARE(answers_->messages().size(), 2);
        QVERIFY(answers_->texts().at(1).startsWith(GetTaalTekst({kTextNameNotAdded})));
        QCOMPARE(RsTypes.editMode(), dao::EditMode::None);
    }

    // The rows come from the main-window fixture, shared with the editors' tests.
    void nameInUseAsTheIndexJudges_data() { mwfix::namesInUseData(); }
    // The window's test for a name in use is the editors': a name it finds
    // is never added again, one it does not is.
    void nameInUseAsTheIndexJudges()
    {
        QFETCH(QString, existing);
        QFETCH(QString, typed);
        QFETCH(bool, inUse);
        // Types are checked first, then places. In each pass the existing name is added, the typed
        // name is checked, and a typed name not in use must be addable before it is deleted again.
        // The existing name is deleted at the end of the pass.
        for (const bool place : {false, true}) {
            QVERIFY(place ? AddPlaats(existing) : AddType(existing));
            QCOMPARE(place ? PlaatsExists(typed) : TypeExists(typed), inUse);
            if (!inUse) {
                QVERIFY(place ? AddPlaats(typed) : AddType(typed));
                CatalogusDB.execute(place ? QStringLiteral("DELETE FROM \"Plaatsen\" WHERE \"PlaatsText\" = ?")
                                          : QStringLiteral("DELETE FROM \"Types\" WHERE \"TypeText\" = ?"),
                                    {typed});
            }
            CatalogusDB.execute(place ? QStringLiteral("DELETE FROM \"Plaatsen\" WHERE \"PlaatsText\" = ?")
                                      : QStringLiteral("DELETE FROM \"Types\" WHERE \"TypeText\" = ?"),
                                {existing});
        }
        QVERIFY(answers_->messages().isEmpty());
    }

    // A name is as long as the editors count it: characters, a surrogate
    // pair being one.
    void nameLengthInCharacters_data()
    {
        QTest::addColumn<bool>("place");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xB8"); // outside the 16-bit range
        // "Gitaren" (7) plus four blank-and-emoji pairs (8) makes 15 characters, though it is 19
        // UTF-16 units.
        QTest::newRow("type, 15 with an emoji") << false << QStringLiteral("Gitaren %1 %1 %1 %1").arg(emoji) << true;
        // Kast (4) plus a blank, six emoji, a blank and three emoji makes 15 characters.
        QTest::newRow("place, 15 with an emoji") << true << QStringLiteral("Kast %1%1%1%1%1%1 %1%1%1").arg(emoji) << true;
        // "Gitaren!" and a blank (9), plus 7 more characters, makes 16, which is refused.
        QTest::newRow("type, 16 with an emoji") << false << QStringLiteral("Gitaren! %1 %1 %1 %1").arg(emoji) << false;
        QTest::newRow("place, 16 plain") << true << QStringLiteral("Zolderkamer bove") << false;
    }

    void nameLengthInCharacters()
    {
        QFETCH(bool, place);
        QFETCH(QString, name);
        QFETCH(bool, taken);
        QCOMPARE(place ? AddPlaats(name) : AddType(name), taken);
        QCOMPARE(place ? PlaatsExists(name) : TypeExists(name), taken);
        // Each refused name brings exactly one message.
        QCOMPARE(answers_->messages().size(), taken ? 0 : 1);
    }

    // A new number is one above the highest, 1 in an empty table.
    void newNumberInAnEmptyTable()
    {
        // A new catalogue with no types or places, so each new number starts from 1.
        CloseCatalogus();
        cat_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("empty"));
        cat_->open();
        QVERIFY(AddType(QStringLiteral("Cassette")));
        QVERIFY(AddPlaats(QStringLiteral("Zolder")));
        QVERIFY(AddPlaats(QStringLiteral("Kelder")));
        // GetTypeNr returns the number as text, while GetPlaatsNr returns an int.
        QCOMPARE(GetTypeNr(QStringLiteral("Cassette")), QStringLiteral("1"));
        QCOMPARE(GetPlaatsNr(QStringLiteral("Zolder")), 1);
        QCOMPARE(GetPlaatsNr(QStringLiteral("Kelder")), 2);
    }
};

PLATORIX_TEST_MAIN(TstCdStore)
#include "tst_cd_store.moc"
