#include "exchange/catalogue_import.h"

#include "catalogue/catalogue_state.h"
#include "catalogue/check_repair.h"
#include "exchange/catalogue_export.h"
#include "exchange/frm_import.h"
#include "exchange/imports.h"
#include "main_window/frm_klanto.h"
#include "platform/files/owned_temp_folder.h"
#include "platform/ui/message_service.h"
#include "shared/failure_text.h"
#include "shared/taal.h"
#include "shared/text_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProgressBar>

#include <algorithm>

SourceCatalogue::SourceCatalogue() = default;
SourceCatalogue::~SourceCatalogue()
{
    db.close(); // before the copy's folder goes
}
SourceCatalogue::SourceCatalogue(SourceCatalogue &&) noexcept = default;
SourceCatalogue &SourceCatalogue::operator=(SourceCatalogue &&) noexcept = default;

namespace {

// The temporary folders of the copies of sources.
constexpr char kCopyFolderPrefix[] = "platorix-source-";

dao::Workspace &workspace() { return WS ? *WS : dao::Workspace::defaultWorkspace(); }

struct TableIndexes {
    const char *table;
    QList<const char *> indexes;
};

const QList<TableIndexes> &catalogueIndexes()
{
    static const QList<TableIndexes> all = {
        {"Klanto", {"Lied", "Uitvoerder", "SerieNR", "Serie_Zijde_NR"}},
        {"CdInfo", {"Soort", "Titel", "SerieNR"}},
        {"Types", {"TypeNR", "TypeText"}},
        {"Plaatsen", {"PlaatsNR", "PlaatsText"}},
    };
    return all;
}

QString countLine(int text, int count) { return GetTaalTekst({text}) + QLatin1Char(' ') + QString::number(count); }

struct SourcePlace {
    QString name;
    qint32 number = 0;
    QVariant omschrijving;
};

struct SourceCarrier {
    QString serie;
    QString titel;
    qint32 typeNr = 0;
    qint32 plaatsNr = 0;
    bool multi = false;
    bool reeks = false;
    QVariant prijs;
    QVariant koopDatum;
};

struct SourceSong {
    QString lied;
    QVariant uitvoerder;
    int zijde = 0;
    int nr = 0;
    QString serie;
    QVariant tijd;
};

// The rows of one source table in the order they were stored; a table that
// cannot be read counts as empty.
template <typename Row, typename Make>
QList<Row> readRows(dao::Database &source, const QString &sql, Make make)
{
    QList<Row> rows;
    try {
        dao::Recordset rs = source.openRecordset(sql);
        while (!rs.eof()) {
            rows << make(rs);
            rs.moveNext();
        }
    } catch (const dao::Error &) {
        rows.clear();
    }
    return rows;
}

// The names, titles and performers of the other catalogue, as one-line fields take them.
QString text(const QVariant &v) { return v.isNull() ? QString() : OneLineText(v.toString()); }
// The same for a field that may hold no value, which it keeps.
QVariant optionalText(const QVariant &v) { return v.isNull() ? v : QVariant(OneLineText(v.toString())); }

// Songs go in by statements of many rows: one statement for a hundred songs
// instead of a hundred. A statement the rules refuse is undone as a whole
// and its songs are then stored one by one.
constexpr qsizetype kSongBatch = 100;

QString batchInsert(qsizetype rows)
{
    QString sql = QStringLiteral("INSERT INTO \"Klanto\" (\"Lied\", \"Uitvoerder\", \"Zijde\", \"NR\", \"SerieNR\", \"Tijd\") VALUES ");
    for (qsizetype i = 0; i < rows; ++i)
        sql += i == 0 ? QStringLiteral("(?, ?, ?, ?, ?, ?)") : QStringLiteral(", (?, ?, ?, ?, ?, ?)");
    return sql;
}

} // namespace

bool PassesCheckAsItIs(dao::Database &db)
{
    try {
        for (const TableIndexes &t : catalogueIndexes()) {
            const QString table = QString::fromLatin1(t.table);
            if (!db.hasTableDef(table))
                return false;
            for (const char *index : t.indexes)
                if (!db.hasIndex(table, QString::fromLatin1(index)))
                    return false;
        }
        static const char *const own[][2] = {
            {"Rel_CD2Song", "SerieNR"},
            {"Rel_Type2CD", "TypeNR"},
            {"Rel_CD2Plaats", "PlaatsNR"},
        };
        const QList<dao::Relation> relations = db.relations();
        if (relations.size() != 3)
            return false;
        int correct = 0;
        for (const dao::Relation &rel : relations) {
            for (const auto &o : own) {
                if (rel.name.compare(QLatin1String(o[0]), Qt::CaseInsensitive) != 0)
                    continue;
                const QLatin1String field(o[1]);
                for (const dao::RelationField &f : rel.fields)
                    if (f.name.compare(field, Qt::CaseInsensitive) == 0
                        && f.foreignName.compare(field, Qt::CaseInsensitive) == 0)
                        ++correct;
            }
        }
        return correct == 3;
    } catch (const dao::Error &) {
        return false;
    }
}

namespace {

// Opens a copy for reading; when the check would repair it, the check runs
// on the copy first.
bool openCopy(SourceCatalogue &source, const QString &copy)
{
    QFile::setPermissions(copy, QFile::permissions(copy) | QFile::WriteOwner);
    try {
        source.db = workspace().openDatabase(copy, dao::OpenMode::ReadOnly);
    } catch (const dao::Error &) {
        return false;
    }
    if (PassesCheckAsItIs(source.db))
        return true;
    source.db.close();
    if (!CheckCatalogus(copy))
        return false;
    try {
        source.db = workspace().openDatabase(copy, dao::OpenMode::ReadOnly);
    } catch (const dao::Error &) {
        return false;
    }
    source.repairedCopy = true;
    return true;
}

} // namespace

void RemoveAbandonedSourceCopies() { platform::OwnedTempFolder::removeAbandoned(QString::fromLatin1(kCopyFolderPrefix)); }

std::optional<SourceCatalogue> OpenSourceCatalogue(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.fileName().startsWith(QLatin1Char('.')))
        return std::nullopt;
    RemoveAbandonedSourceCopies();
    auto folder = std::make_unique<platform::OwnedTempFolder>(QString::fromLatin1(kCopyFolderPrefix));
    if (!folder->isValid())
        throw dao::Error(dao::err::DiskError, QStringLiteral("No temporary folder for a copy of '%1'.").arg(path));
    const QString copy = folder->filePath(QStringLiteral("source.klt"));

    // Read as any other reader of the file reads it: through the engine, in one read under
    // its shared lock, whatever the journal mode and whoever else has it open. What another
    // program has not committed, even where it went into the file already, is not read; the
    // copy holds the source of one moment, so its four tables agree and nothing is held up
    // while the rows are merged. Neither does the check that may repair write into the file.
    try {
        dao::Workspace::copyCommitted(path, copy);
    } catch (const dao::Error &e) {
        switch (e.number()) {
        case dao::err::NotOurDatabase:
        case dao::err::Corrupt:
        case dao::err::FileNotFound:
        case dao::err::InvalidPath:
            return std::nullopt;
        default:
            throw;
        }
    }
    SourceCatalogue source;
    if (!openCopy(source, copy))
        return std::nullopt;
    source.copyFolder = std::move(folder);
    return source;
}

MdbImportCount MergeFromCatalogue(dao::Database &source, const ImportProgress &progress)
{
    const auto report = [&progress](qsizetype value, qsizetype maximum) {
        if (progress)
            progress(int(value), int(maximum));
    };

    // Places, types and carriers are read whole first; they are few.
    const auto readPlaces = [&source](const char *sql) {
        return readRows<SourcePlace>(source, QString::fromLatin1(sql), [](const dao::Recordset &rs) {
            return SourcePlace{text(rs.value(0)), rs.value(1).toInt(), rs.value(2)};
        });
    };
    const QList<SourcePlace> places = readPlaces(
        "SELECT \"PlaatsText\", \"PlaatsNR\", \"PlaatsOmschrijving\" FROM \"Plaatsen\" ORDER BY rowid");
    const QList<SourcePlace> types
        = readPlaces("SELECT \"TypeText\", \"TypeNR\", \"Omschrijving\" FROM \"Types\" ORDER BY rowid");
    const QList<SourceCarrier> carriers = readRows<SourceCarrier>(
        source,
        QStringLiteral("SELECT \"SerieNR\", \"Titel\", \"TypeNR\", \"PlaatsNR\", \"Multi\", \"Reeks\", \"Prijs\","
                       " \"KoopDatum\" FROM \"CdInfo\" ORDER BY rowid"),
        [](const dao::Recordset &rs) {
            return SourceCarrier{text(rs.value(0)),   text(rs.value(1)),   rs.value(2).toInt(),
                                 rs.value(3).toInt(), rs.value(4).toBool(), rs.value(5).toBool(),
                                 rs.value(6),         rs.value(7)};
        });
    // The songs are taken from the source a batch at a time as they are
    // stored: a list of every song would hold the whole table. The source's
    // read stays open until its last song. That holds up no writer: the
    // source is a copy of the import's own; and nothing waits for the user
    // meanwhile.
    // The count only sizes the bar.
    dao::Recordset songRows;
    qsizetype songCount = 0;
    try {
        songCount = source.openRecordset(QStringLiteral("SELECT count(*) FROM \"Klanto\"")).value(0).toLongLong();
        songRows = source.openRecordset(
            QStringLiteral("SELECT \"Lied\", \"Uitvoerder\", \"Zijde\", \"NR\", \"SerieNR\", \"Tijd\" FROM \"Klanto\""
                           " ORDER BY rowid"),
            {}, dao::RecordsetType::ForwardOnly);
    } catch (const dao::Error &) {
        songRows = dao::Recordset();
        songCount = 0;
    }
    const auto nextSongs = [&songRows](qsizetype n) {
        QList<SourceSong> batch;
        batch.reserve(n);
        if (!songRows.isOpen())
            return batch;
        for (; batch.size() < n && !songRows.eof(); songRows.moveNext())
            batch << SourceSong{text(songRows.value(0)), optionalText(songRows.value(1)), songRows.value(2).toInt(),
                                songRows.value(3).toInt(), text(songRows.value(4)), songRows.value(5)};
        return batch;
    };

    MdbImportCount count;
    dao::Database &db = OpenCatalogusDB();
    dao::Recordset &rsPlaatsen = OpenCursor(RsPlaatsen);
    dao::Recordset &rsTypes = OpenCursor(RsTypes);
    dao::Recordset &rsCdInfo = OpenCursor(RsCdInfo);

    const auto undone = [](const dao::Error &e) {
        MdbImportCount c;
        c.undone = true;
        c.failure = FailureText(e);
        return c;
    };
    try {
        BeginCatalogueTransaction(db);
    } catch (const dao::Error &e) {
        return undone(e);
    }
    try {
        // Source numbers to the open catalogue's numbers of the same names.
        QHash<qint32, qint32> placeNumbers, typeNumbers;
        const auto mergeNamed = [&](const QList<SourcePlace> &rows, dao::Recordset &cursor, NameTable table,
                                    QHash<qint32, qint32> &numbers, int &added) {
            if (rows.isEmpty())
                return;
            report(0, rows.size());
            for (qsizetype i = 0; i < rows.size(); ++i) {
                const SourcePlace &row = rows.at(i);
                try {
                    const NamedNumber n = EnsureNamed(db, cursor, table, row.name, row.omschrijving, true);
                    numbers.insert(row.number, n.number);
                    if (n.added)
                        ++added;
                } catch (const dao::Error &e) {
                    if (!RefusedByRules(e))
                        throw;
                }
                report(i + 1, rows.size());
            }
        };
        mergeNamed(places, rsPlaatsen, NameTable::Plaatsen, placeNumbers, count.placesAdded);
        mergeNamed(types, rsTypes, NameTable::Types, typeNumbers, count.typesAdded);

        if (!carriers.isEmpty())
            report(0, carriers.size());
        rsCdInfo.setIndex(QStringLiteral("SerieNR"));
        for (qsizetype i = 0; i < carriers.size(); ++i) {
            const SourceCarrier &c = carriers.at(i);
            rsCdInfo.seek(u"=", {c.serie});
            if (!rsCdInfo.noMatch()) {
                if (!db.sameText(rsCdInfo.value(QStringLiteral("Titel")).toString(), c.titel))
                    count.titleConflicts << c.titel;
            } else if (!placeNumbers.contains(c.plaatsNr) || !typeNumbers.contains(c.typeNr)) {
                ++count.carriersNotStored;
            } else {
                rsCdInfo.addNew();
                try {
                    rsCdInfo.setValue(QStringLiteral("SerieNR"), c.serie);
                    rsCdInfo.setValue(QStringLiteral("Titel"), c.titel);
                    rsCdInfo.setValue(QStringLiteral("Reeks"), c.reeks);
                    rsCdInfo.setValue(QStringLiteral("Multi"), c.multi);
                    rsCdInfo.setValue(QStringLiteral("PlaatsNR"), placeNumbers.value(c.plaatsNr));
                    rsCdInfo.setValue(QStringLiteral("TypeNR"), typeNumbers.value(c.typeNr));
                    rsCdInfo.setValue(QStringLiteral("KoopDatum"), c.koopDatum);
                    rsCdInfo.setValue(QStringLiteral("Prijs"), c.prijs);
                    rsCdInfo.update();
                    ++count.carriersAdded;
                } catch (const dao::Error &e) {
                    rsCdInfo.cancelUpdate();
                    if (!RefusedByRules(e))
                        throw;
                    ++count.carriersNotStored;
                }
            }
            report(i + 1, carriers.size());
        }

        if (songCount > 0)
            report(0, songCount);
        for (qsizetype start = 0;; start += kSongBatch) {
            const QList<SourceSong> songs = nextSongs(kSongBatch);
            const qsizetype n = songs.size();
            if (n == 0)
                break;
            QVariantList values;
            values.reserve(n * 6);
            for (const SourceSong &s : songs)
                values << s.lied << s.uitvoerder << s.zijde << s.nr << s.serie << s.tijd;
            bool whole = true;
            try {
                db.execute(batchInsert(n), values);
            } catch (const dao::Error &e) {
                if (!RefusedByRules(e))
                    throw;
                whole = false;
            }
            if (whole) {
                count.songsAdded += int(n);
                count.lastAddedSerie = songs.last().serie;
            } else {
                for (const SourceSong &s : songs) {
                    try {
                        if (AddSongRow(db, s.lied, s.uitvoerder, s.zijde, s.nr, s.serie, s.tijd)) {
                            ++count.songsAdded;
                            count.lastAddedSerie = s.serie;
                        } else {
                            ++count.songsPresent;
                        }
                    } catch (const dao::Error &e) {
                        if (!RefusedByRules(e))
                            throw;
                        ++count.songsNotStored;
                    }
                }
            }
            // Songs stored in the source after it was counted are read too.
            report(start + n, std::max(songCount, start + n));
        }
        db.commitTrans();
    } catch (const dao::Error &e) {
        try {
            db.rollback();
        } catch (const dao::Error &) {
        }
        return undone(e);
    } catch (...) {
        try {
            db.rollback();
        } catch (const dao::Error &) {
        }
        throw;
    }
    return count;
}

namespace {

void importMdb(const QString &path)
{
    if (RefusedAsUserFile(platform::checkUserFile(path), path))
        return;
    std::optional<SourceCatalogue> source;
    try {
        source = OpenSourceCatalogue(path);
    } catch (const dao::Error &e) {
        // Busy, full disk: nothing was read, the open catalogue is untouched.
        platform::MsgBox(FailureText(e) + QLatin1Char('\n') + QDir::toNativeSeparators(path), platform::vbExclamation);
        return;
    }
    if (!source) {
        platform::MsgBox(GetTaalTekst({82}));
        return;
    }

    QProgressBar *bar = nullptr;
    if (FRMImport *chooser = FRMImport::openChooser())
        bar = chooser->PB;
    const ImportProgress progress = [bar](int value, int maximum) {
        if (!bar)
            return;
        if (bar->maximum() != maximum)
            bar->setMaximum(maximum);
        // Drawn now and then: no window messages are let through meanwhile.
        const int step = std::max(1, maximum / 50);
        if (value == 0 || value == maximum || value / step != bar->value() / step) {
            bar->setValue(value);
            bar->repaint();
        }
    };
    const MdbImportCount count = MergeFromCatalogue(source->db, progress);
    source.reset();

    if (count.undone) {
        platform::MsgBox(GetTaalTekst({854}) + QLatin1Char('\n') + count.failure, platform::vbCritical);
        return;
    }
    if (!count.lastAddedSerie.isEmpty())
        CurSerieNR = count.lastAddedSerie;
    for (qsizetype i = 0; i < count.titleConflicts.size(); ++i)
        platform::MsgBox(GetTaalTekst({167, 168}));
    if (FRMKlanto *w = MainWindow()) {
        w->RefreshLists();
        w->ResetEditors();
    }
    QStringList lines{GetTaalTekst({172}), countLine(851, count.carriersAdded), countLine(850, count.songsAdded)};
    if (count.carriersNotStored > 0 || count.songsNotStored > 0)
        lines << countLine(853, count.carriersNotStored) << countLine(852, count.songsNotStored);
    platform::MsgBox(lines.join(QLatin1Char('\n')));
}

} // namespace

void ImportMdb(const QString &path)
{
    // No failure leaves the import: what the steps do not tell is told here.
    try {
        importMdb(path);
    } catch (const std::exception &e) {
        platform::MsgBox(FailureText(e), platform::vbExclamation);
    }
}
