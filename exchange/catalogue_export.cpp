/*
 * Copies songs, with their carriers, types and places, into another catalogue file, creating the
 * file when it is missing. ExportMdb checks and opens the target and gathers rows from the export
 * page: the selected songs, or each selected carrier's songs. It passes them to
 * MergeIntoCatalogue, which runs mergeRow on each row. A row finds or adds its place and type by
 * name, then its carrier by serial number, then inserts its song. Errors the data's rules raise
 * pass over a step, while any other engine failure stops the merge. The counts of every merge are
 * summed and reported in one message.
 */
#include "exchange/catalogue_export.h"

#include "catalogue/catalogue_state.h"
#include "catalogue/lookups.h"
#include "catalogue/next_number.h"
#include "catalogue/schema.h"
#include "exchange/export_target.h"
#include "exchange/selection.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "platform/steps/write_steps.h"
#include "platform/ui/message_service.h"
#include "shared/failure_text.h"
#include "shared/taal.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The columns of one name table; places and types have the same shape under different column
// names.
struct NameColumns {
    QString nameField;  // also the name index
    QString numberField; // also the number index
    QString omschrijvingField;
};

// Any table other than Plaatsen gets the Types columns.
NameColumns columnsOf(NameTable table)
{
    if (table == NameTable::Plaatsen)
        return {QStringLiteral("PlaatsText"), QStringLiteral("PlaatsNR"), QStringLiteral("PlaatsOmschrijving")};
    return {QStringLiteral("TypeText"), QStringLiteral("TypeNR"), QStringLiteral("Omschrijving")};
}

// "The catalogue is damaged:", followed by the file's name.
constexpr int kTextCatalogueDamaged = 2321;

// A target that refuses writing, or is damaged, is told in the interface
// language, not in the engine's words; empty for any other failure.
QString TargetCauseText(int failureNumber, const QString &fileName)
{
    // The file name follows the text after a blank, in the platform's own separators.
    const QString name = QLatin1Char(' ') + QDir::toNativeSeparators(fileName);
    switch (failureNumber) {
    case dao::err::ReadOnly:
        return GetTaalTekst({833}) + name;
    case dao::err::Corrupt:
        return GetTaalTekst({kTextCatalogueDamaged}) + name;
    // Empty, so that the caller falls back on the engine's own text.
    default:
        return {};
    }
}

// A read-only or damaged target is told in the interface language; any other failure keeps the
// text recorded with it.
QString TargetFailureText(const MdbExportCount &c, const QString &fileName)
{
    const QString cause = TargetCauseText(c.failureNumber, fileName);
    return cause.isEmpty() ? c.failure : cause;
}

QString countLine(int text, int count) { return GetTaalTekst({text}) + QLatin1Char(' ') + QString::number(count); }

} // namespace

// Separates refusals by the data's own rules (size, type, duplicate, references, required values)
// from failures of the engine or the file. mergeRow passes the first kind over; the second kind
// propagates.
bool RefusedByRules(const dao::Error &e)
{
    switch (e.number()) {
    case dao::err::Overflow:
    case dao::err::TypeMismatch:
    case dao::err::Duplicate:
    case dao::err::FieldTooSmall:
    case dao::err::ReferencedByChild:
    case dao::err::ParentRequired:
    case dao::err::ConversionError:
    case 3314: // a required value missing
    case 3315: // an empty text where none is allowed
        return true;
    default:
        return false;
    }
}

// The name is sought through SeekName, with the database supplying the comparison. The number is
// returned as a 32-bit value, or nothing when no row has the name.
std::optional<qint32> FindNamed(const dao::Database &db, dao::Recordset &cursor, NameTable table, const QString &name)
{
    const NameColumns c = columnsOf(table);
    if (!SeekName(cursor, db, c.nameField, name))
        return std::nullopt;
    return cursor.value(c.numberField).toInt();
}

qint32 NextNamedNumber(dao::Recordset &cursor, NameTable table)
{
    const NameColumns c = columnsOf(table);
    return qint32(NextNumber(cursor, c.numberField, c.numberField));
}

// Returns the existing number with false, or adds a row under the next free number and returns it
// with true. A failing write cancels the new row before rethrowing, so the cursor is not left
// adding.
NamedNumber EnsureNamed(const dao::Database &db, dao::Recordset &cursor, NameTable table, const QString &name,
                        const QVariant &omschrijving, bool withOmschrijving)
{
    if (const std::optional<qint32> found = FindNamed(db, cursor, table, name))
        return {*found, false};
    const NameColumns c = columnsOf(table);
    const qint32 number = NextNamedNumber(cursor, table);
    cursor.addNew();
    try {
        cursor.setValue(c.nameField, name);
        cursor.setValue(c.numberField, number);
        // The description is set only on request; otherwise the new row gets no value for it.
        if (withOmschrijving)
            cursor.setValue(c.omschrijvingField, omschrijving);
        cursor.update();
    } catch (...) {
        cursor.cancelUpdate();
        throw;
    }
    return {number, true};
}

// True when inserted, false when the target already holds a song with that serial, side and
// number. Every other error is rethrown.
bool AddSongRow(dao::Database &db, const QString &lied, const QVariant &uitvoerder, int zijde, int nr,
                const QString &serie, const QVariant &tijd)
{
    try {
        db.execute(QStringLiteral("INSERT INTO \"Klanto\" (\"Lied\", \"Uitvoerder\", \"Zijde\", \"NR\", \"SerieNR\", \"Tijd\")"
                                  " VALUES (?, ?, ?, ?, ?, ?)"),
                   {lied, uitvoerder, zijde, nr, serie, tijd});
    } catch (const dao::Error &e) {
        // Serie_Zijde_NR is the songs' only unique index.
        if (e.number() == dao::err::Duplicate)
            return false;
        throw;
    }
    return true;
}

namespace {

// The target's tables, opened once for all rows. carriersRefused holds the serials whose carrier
// could not be stored: later rows of the same carrier are refused without another try, and the
// carrier is counted only once.
struct ExportTarget {
    dao::Recordset plaatsen;
    dao::Recordset types;
    dao::Recordset cdInfo;
    QSet<QByteArray> carriersRefused; // keys of the target's own comparison of texts
};

// A missing type or place is written as null.
void addCarrier(dao::Recordset &cdInfo, const ExportRegel &row, std::optional<qint32> typeNr,
                std::optional<qint32> plaatsNr)
{
    cdInfo.addNew();
    try {
        cdInfo.setValue(QStringLiteral("Titel"), row.Titel);
        cdInfo.setValue(QStringLiteral("SerieNR"), row.SerieNR);
        cdInfo.setValue(QStringLiteral("TypeNR"), typeNr ? QVariant(*typeNr) : QVariant());
        cdInfo.setValue(QStringLiteral("PlaatsNR"), plaatsNr ? QVariant(*plaatsNr) : QVariant());
        cdInfo.setValue(QStringLiteral("KoopDatum"), row.KoopDatum ? QVariant(*row.KoopDatum) : QVariant());
        cdInfo.update();
    } catch (...) {
        cdInfo.cancelUpdate();
        throw;
    }
}

// One row in four steps, each finished before the next: place, type,
// carrier, song. A step the rules refuse is passed over, or ends the row
// when stopAtRefusal. True when the song was stored or found present.
// Failures of the engine throw.
bool mergeRow(dao::Database &db, ExportTarget &t, const ExportRegel &row, bool stopAtRefusal, MdbExportCount &count)
{
    bool refused = false;
    // A step is skipped once an earlier one was refused and stopAtRefusal holds. Without
    // stopAtRefusal, a refused place still lets the type, carrier and song run: plaatsNr stays
    // empty and the carrier is stored without a place.
    const auto step = [&](const auto &body) {
        if (refused && stopAtRefusal)
            return;
        try {
            body();
        } catch (const dao::Error &e) {
            if (!RefusedByRules(e))
                throw;
            refused = true;
        }
    };

    std::optional<qint32> plaatsNr, typeNr;
    step([&] { plaatsNr = EnsureNamed(db, t.plaatsen, NameTable::Plaatsen, row.PlaatsText).number; });
    step([&] { typeNr = EnsureNamed(db, t.types, NameTable::Types, row.TypeText).number; });

    // Keyed by the target's text comparison, so serials it judges equal share one entry.
    const QByteArray key = db.textKey(row.SerieNR);
    bool carrierThere = false;
    bool carrierMissing = false;
    step([&] {
        t.cdInfo.setIndex(QStringLiteral("SerieNR"));
        t.cdInfo.seek(u"=", {row.SerieNR});
        if (!t.cdInfo.noMatch()) {
            carrierThere = true;
            // A carrier present under another title is only told; the row goes on with the carrier
            // already there.
            if (!db.sameText(t.cdInfo.value(QStringLiteral("Titel")).toString(), row.Titel))
                platform::MsgBox(GetTaalTekst({167, 168}));
            return;
        }
        carrierMissing = true;
        // A serial refused earlier is refused again without writing.
        if (t.carriersRefused.contains(key)) {
            refused = true;
            return;
        }
        addCarrier(t.cdInfo, row, typeNr, plaatsNr);
        carrierThere = true;
        ++count.carriersAdded;
    });
    // The first refusal of a missing carrier counts it. A carrier step skipped after an earlier
    // refusal leaves carrierMissing false and counts nothing.
    if (carrierMissing && !carrierThere && !t.carriersRefused.contains(key)) {
        t.carriersRefused.insert(key);
        ++count.carriersNotStored;
    }

    bool songThere = false;
    // A song is tried only when its carrier is in the target.
    if (carrierThere)
        step([&] {
            const QVariant tijd = row.Tijd ? QVariant(*row.Tijd) : QVariant();
            if (AddSongRow(db, row.Lied, row.Uitvoerder, row.Zijde, row.NR, row.SerieNR, tijd)) {
                ++count.songsAdded;
            } else {
                ++count.songsPresent;
                // A song already present counts as there, so the row is not reported as not
                // stored.
                platform::MsgBox(QString::number(row.NR) + QStringLiteral(", ") + row.Titel + GetTaalTekst({120})
                                 + TijdForm(row.Tijd));
            }
            songThere = true;
        });
    return songThere;
}

} // namespace

// Rows are merged in order. A row whose song is not there counts as not stored, and ends the merge
// when stopOnFailure holds. An engine failure always ends it, after recording its text and number.
MdbExportCount MergeIntoCatalogue(dao::Database &target, const QList<ExportRegel> &rows, bool stopOnFailure)
{
    MdbExportCount count;
    ExportTarget t{target.openTable(QStringLiteral("Plaatsen")), target.openTable(QStringLiteral("Types")),
                   target.openTable(QStringLiteral("CdInfo")), {}};
    for (qsizetype i = 0; i < rows.size(); ++i) {
        bool stop = false;
        try {
            if (!mergeRow(target, t, rows.at(i), stopOnFailure, count)) {
                ++count.songsNotStored;
                stop = stopOnFailure;
            }
        } catch (const dao::Error &e) {
            // The engine or the file failed: what was stored stays.
            count.failure = FailureText(e);
            count.failureNumber = e.number();
            ++count.songsNotStored;
            stop = true;
        }
        if (stop) {
            count.stopped = true;
            // The rows after the stopping one count too. With 10 rows and a stop at i = 3, row 3
            // adds one and 10 - 3 - 1 = 6 more follow, so 7 are not stored.
            count.songsNotStored += int(rows.size() - i - 1);
            break;
        }
    }
    return count;
}

namespace {

// Three messages: a file that is not a catalogue, a read-only or damaged file, and otherwise the
// general text with the engine's failure.
void tellTargetUnusable(const QString &fileName, const dao::Error &e)
{
    if (e.number() == dao::err::NotOurDatabase)
        platform::MsgBox(GetTaalTekst({82}) + QLatin1Char(' ') + QDir::toNativeSeparators(fileName), platform::vbCritical,
                         GetTaalTekst({109}));
    else if (const QString cause = TargetCauseText(e.number(), fileName); !cause.isEmpty())
        platform::MsgBox(cause, platform::vbCritical, GetTaalTekst({109}));
    else
        platform::MsgBox(GetTaalTekst({832}) + QLatin1Char(' ') + QDir::toNativeSeparators(fileName) + QLatin1Char('\n')
                             + FailureText(e),
                         platform::vbCritical, GetTaalTekst({109}));
}

// Songs of a selected carrier that the join leaves out: its type or place
// is missing in the open catalogue.
int songsLeftOut(const QString &serie, int gathered)
{
    dao::Recordset rs = OpenCatalogusDB().openRecordset(
        QStringLiteral("SELECT COUNT(*) FROM \"Klanto\" WHERE \"SerieNR\" = ?"), {serie});
    // The carrier's songs in the open catalogue minus those gathered, never below zero; for
    // example, 12 stored and 10 gathered gives 2.
    return std::max(0, rs.value(0).toInt() - gathered);
}

// Made under a name of its own and given the target's name when whole: cut
// short, a half-made catalogue under that name would refuse every later
// export. What an export cut short left under the own name is made anew.
void createTarget(const QString &fileName)
{
    const QFileInfo target(fileName);
    // Built in the target's folder as a dot-prefixed name ending in .new; for example, /x/cat.mdb
    // is built as /x/.cat.mdb.new.
    const QString building = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".new");
    CreateCatalogus(building);
    platform::steps::reach("catalogue export: new target made");
    // A failed rename deletes what was built and throws a disk error carrying the system's text.
    if (std::rename(QFile::encodeName(building).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        dao::Workspace::deleteDatabaseFiles(building);
        throw dao::Error(dao::err::DiskError, QString::fromLocal8Bit(std::strerror(errno)));
    }
    platform::steps::reach("catalogue export: new target renamed");
}

} // namespace

// False when the target cannot be written, cannot be opened, or the export stopped; true when
// there is no main window.
bool ExportMdb(const QString &fileName)
{
    FRMKlanto *window = MainWindow();
    if (!window)
        return true;
    // The workspace WS when it is set, the default one otherwise.
    dao::Workspace &ws = WS ? *WS : dao::Workspace::defaultWorkspace();

    if (!TargetMayBeWritten(fileName)) {
        platform::MsgBox(GetTaalTekst({833}) + QLatin1Char(' ') + QDir::toNativeSeparators(fileName), platform::vbCritical,
                         GetTaalTekst({109}));
        return false;
    }
    // Only a missing file is created; an existing catalogue is merged into.
    if (!QFileInfo::exists(fileName)) {
        try {
            createTarget(fileName);
        } catch (const dao::Error &e) {
            platform::MsgBox(GetTaalTekst({833}) + QLatin1Char(' ') + QDir::toNativeSeparators(fileName) + QLatin1Char('\n')
                                 + FailureText(e),
                             platform::vbCritical, GetTaalTekst({109}));
            return false;
        }
    }
    dao::Database target;
    try {
        target = ws.openDatabase(fileName, dao::OpenMode::Shared);
        // Opening and closing each of the four tables checks that they exist before anything is
        // written.
        for (const char *table : {"Klanto", "CdInfo", "Types", "Plaatsen"})
            target.openTable(QString::fromLatin1(table)).close();
    } catch (const dao::Error &e) {
        target.close();
        tellTargetUnusable(fileName, e);
        return false;
    }

    MdbExportCount total;
    // Sums the counts of one merge. stopped stays set once any merge stopped, and the first
    // failure recorded is the one kept.
    const auto add = [&total](const MdbExportCount &c) {
        total.songsAdded += c.songsAdded;
        total.songsPresent += c.songsPresent;
        total.songsNotStored += c.songsNotStored;
        total.carriersAdded += c.carriersAdded;
        total.carriersNotStored += c.carriersNotStored;
        total.stopped = total.stopped || c.stopped;
        if (total.failure.isEmpty()) {
            total.failure = c.failure;
            total.failureNumber = c.failureNumber;
        }
    };
    try {
        switch (CurrentExportPage(*window)) {
        case ExportPage::Songs:
            add(MergeIntoCatalogue(target, GatherSelection(*window), false));
            break;
        case ExportPage::Carriers: {
            // CurSerieNR gets back its value on every way out of this case, a thrown error
            // included.
            struct Restore {
                QString kept = CurSerieNR;
                ~Restore() { CurSerieNR = kept; }
            } restore;
            const platform::ListView *titels = window->Titels;
            QList<int> selected;
            for (int r = 0; r < titels->rowCount(); ++r)
                if (titels->isRowSelected(r))
                    selected << r;
            for (qsizetype k = 0; k < selected.size(); ++k) {
                const QString serie = titels->text(selected.at(k), 1);
                // After a stop, the remaining carriers are not merged; all their stored songs
                // count as not stored.
                if (total.stopped) {
                    total.songsNotStored += songsLeftOut(serie, 0);
                    continue;
                }
                CurSerieNR = serie;
                const QList<ExportRegel> rows = CarrierSongs(serie);
                // Songs the gathering left out count as not stored. A carrier with none gathered
                // also counts as a carrier not stored.
                const int leftOut = songsLeftOut(serie, int(rows.size()));
                if (leftOut > 0) {
                    total.songsNotStored += leftOut;
                    if (rows.isEmpty())
                        ++total.carriersNotStored;
                }
                // Carriers merge with stopping on refusal; the songs page passes false and goes on
                // past refused rows.
                add(MergeIntoCatalogue(target, rows, true));
            }
            break;
        }
        case ExportPage::Other:
            break;
        }
    } catch (const dao::Error &e) {
        // The engine or the file failed: what was stored stays, the rest is told.
        total.stopped = true;
        total.failure = FailureText(e);
        total.failureNumber = e.number();
    }
    target.close();

    // A full success shows no message.
    if (total.songsNotStored > 0 || total.carriersNotStored > 0 || total.stopped) {
        QStringList lines;
        if (total.stopped)
            lines << GetTaalTekst({855})
                         + (total.failure.isEmpty() ? QString() : QLatin1Char(' ') + TargetFailureText(total, fileName));
        lines << countLine(851, total.carriersAdded) << countLine(850, total.songsAdded)
              << countLine(853, total.carriersNotStored) << countLine(852, total.songsNotStored);
        platform::MsgBox(lines.join(QLatin1Char('\n')), platform::vbExclamation);
    }
    // A target that failed is not the one to add to next time.
    return !total.stopped;
}
