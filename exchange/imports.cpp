#include "exchange/imports.h"

#include "catalogue/catalogue_state.h"
#include "catalogue/lookups.h"
#include "catalogue/performers.h"
#include "exchange/catalogue_export.h"
#include "exchange/csv_dialect.h"
#include "exchange/export_target.h"
#include "exchange/frm_import.h"
#include "exchange/frm_log.h"
#include "exchange/import_log.h"
#include "exchange/import_store.h"
#include "exchange/workbook.h"
#include "exchange/workbook_layout.h"
#include "main_window/frm_klanto.h"
#include "platform/files/user_file.h"
#include "platform/ui/message_service.h"
#include "shared/taal.h"
#include "shared/text_util.h"

#include <QComboBox>
#include <QPointer>
#include <QProgressBar>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QSet>
#include <algorithm>
#include <limits>
#include <utility>

namespace {

LogShower &shower()
{
    static LogShower s;
    return s;
}

void tellUnreadable(const QString &path)
{
    platform::MsgBox(GetTaalTekst({832}) + QLatin1Char(' ') + QDir::toNativeSeparators(path));
}

// Another program's import holds the log: this one does not start.
bool tellLogBusy(const ImportLog &log)
{
    if (!log.busy())
        return false;
    platform::MsgBox(GetTaalTekst({kTextFileInUse}) + QLatin1Char(' ') + QDir::toNativeSeparators(log.path()));
    return true;
}

// The end of both imports: the log or the message, the chooser closed,
// the main window brought up to date.
// The import's hourglass is put aside while the user reads.
struct ArrowCursor {
    const bool busy = QGuiApplication::overrideCursor() != nullptr;
    ArrowCursor()
    {
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowCursor()
    {
        if (busy)
            QGuiApplication::restoreOverrideCursor();
    }
};

// The chooser's bar while a workbook is read and its rows are stored.
class ChooserProgress {
public:
    ChooserProgress() : bar_(FRMImport::openChooser() ? FRMImport::openChooser()->PB : nullptr) {}
    // A bar still moving to and fro stops once the reading has failed.
    ~ChooserProgress()
    {
        if (bar_ && bar_->maximum() == 0) {
            bar_->setRange(0, 100);
            bar_->setValue(0);
        }
    }
    ChooserProgress(const ChooserProgress &) = delete;
    ChooserProgress &operator=(const ChooserProgress &) = delete;

    // The reader program goes on, for as long as it takes: the bar moves
    // to and fro while the window paints.
    void reading()
    {
        if (bar_ && bar_->maximum() != 0)
            bar_->setRange(0, 0);
    }
    // Drawn at once: the storing lets no window messages through.
    void stored(qsizetype done, qsizetype all)
    {
        if (!bar_)
            return;
        bar_->setRange(0, int(qMin<qsizetype>(all, std::numeric_limits<int>::max())));
        bar_->setValue(int(qMin<qsizetype>(done, bar_->maximum())));
        bar_->repaint();
    }

private:
    QPointer<QProgressBar> bar_;
};

void finishImport(ImportLog &log)
{
    log.close();
    const ArrowCursor arrow;
    // The log is held until it is read and deleted, not while the user reads.
    if (log.count() == 0) {
        QFile::remove(log.path());
        log.release();
        platform::MsgBox(GetTaalTekst({318, 338}), platform::vbOKOnly, GetTaalTekst({137}));
    } else {
        QStringList kept = log.entries();
        if (log.count() > kept.size())
            kept << NotShownLine(log.count() - kept.size());
        if (shower()) {
            shower()(log.path(), kept);
        } else {
            FRMLog viewer(log.written() ? log.path() : QString(), kept, MainWindow());
            log.release();
            viewer.exec();
        }
    }
    log.release();
    if (FRMImport *chooser = FRMImport::openChooser())
        chooser->done(0);
    CheckMultiFlags();
    if (FRMKlanto *w = MainWindow()) {
        w->RefreshLists();
        w->ResetEditors();
    }
}

bool fits(const ExportRegel &r, qint64 zijde, qint64 nr)
{
    return r.Lied.size() <= kLiedMax && r.Uitvoerder.size() <= kUitvoerderMax && r.Titel.size() <= kTitelMax
           && r.SerieNR.size() <= kSerieMax && r.TypeText.size() <= kNaamMax && r.PlaatsText.size() <= kNaamMax
           && zijde >= 0 && zijde <= 255 && nr >= -32768 && nr <= 32767;
}

void addTypeToChoices(const QString &name)
{
    if (FRMKlanto *w = MainWindow())
        for (QComboBox *box : w->Soort)
            if (box)
                box->addItem(name);
}

// One record of an import: its log entries and new type names go to the
// lists given; true when the engine failed on it (not the rules refusing it).
using RecordImport = std::function<bool(qsizetype index, QStringList &entries, QStringList &newTypes)>;

bool EngineFailure(const std::exception &e)
{
    const auto *error = dynamic_cast<const dao::Error *>(&e);
    return !error || !RefusedByRules(*error);
}

// Stores the records a batch per transaction: one commit per row made an
// import crawl. When the engine fails inside a batch, the batch is undone
// and stored again row by row, each row on its own as before, so the log
// tells of exactly the rows that are not stored. loadBatch makes the next
// records (at most its argument) the batch and gives their count, 0 at the
// end; importOne is called with indexes into the batch. saveState returns
// what puts the import's own state back as it was before the batch.
constexpr qsizetype kBatch = 1000;
void StoreInBatches(const std::function<qsizetype(qsizetype)> &loadBatch, const RecordImport &importOne,
                    const std::function<std::function<void()>()> &saveState, ImportLog &log)
{
    dao::Database &db = OpenCatalogusDB();
    for (qsizetype to = loadBatch(kBatch); to > 0; to = loadBatch(kBatch)) {
        constexpr qsizetype from = 0;
        const std::function<void()> restore = saveState();
        QStringList entries, newTypes;
        bool failed = false;
        try {
            db.beginTrans();
            for (qsizetype i = from; i < to && !failed; ++i)
                failed = importOne(i, entries, newTypes);
            if (!failed)
                db.commitTrans();
        } catch (const std::exception &) {
            failed = true;
        }
        if (failed) {
            try {
                if (db.transactionDepth() > 0)
                    db.rollback();
            } catch (const std::exception &) {
            }
            restore();
            entries.clear();
            newTypes.clear();
            for (qsizetype i = from; i < to; ++i)
                importOne(i, entries, newTypes);
        }
        for (const QString &entry : entries)
            log.add(entry);
        for (const QString &type : newTypes)
            addTypeToChoices(type);
    }
}

} // namespace

void SetLogShower(LogShower s) { shower() = std::move(s); }

bool RefusedAsUserFile(platform::UserFileState state, const QString &path)
{
    // A folder keeps the words of a file that cannot be read.
    if (state != platform::UserFileState::NotRegular || QFileInfo(path).isDir())
        return false;
    platform::MsgBox(GetTaalTekst({kTextNotRegularFile}) + QLatin1Char(' ') + QDir::toNativeSeparators(path));
    return true;
}

namespace {

// The ten column headers the export writes, in any language of the
// language file: a first line that holds them is not a song.
bool IsExportHeader(const QString &record)
{
    const std::shared_ptr<TextSource> texts = textSource();
    const CsvFields split = SplitCsvFields(record);
    if (!texts || !split.complete || split.count > 11)
        return false;
    for (int language = 0; language <= 9; ++language) {
        bool all = true;
        for (int i = 0; i < 10 && all; ++i) {
            const QString header = texts->text(kExchangeHeader[size_t(i)], language).value_or(QString()).trimmed();
            all = !header.isEmpty() && split.fields.at(i).trimmed().compare(header, Qt::CaseInsensitive) == 0;
        }
        if (all)
            return true;
    }
    return false;
}

// A side or number as it stands: an optional sign and digits (blanks
// between them skipped, as the numeric value skips them).
bool IsWholeNumber(const QString &text)
{
    QString bare = text;
    bare.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    if (bare.startsWith(QLatin1Char('-')) || bare.startsWith(QLatin1Char('+')))
        bare.remove(0, 1);
    return !bare.isEmpty() && std::all_of(bare.begin(), bare.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// A batch holds no more text than this, whatever its records' length.
constexpr qsizetype kBatchChars = 4 * 1024 * 1024;

} // namespace

void ImportCsv(const QString &path)
{
    QFile file;
    if (const platform::UserFileState state = platform::openUserFile(file, path);
        state != platform::UserFileState::Regular) {
        if (!RefusedAsUserFile(state, path))
            tellUnreadable(path);
        return;
    }
    // The source is read a batch at a time while the log is written; a
    // source that is the log itself is read whole before the log empties it.
    QBuffer whole;
    QIODevice *source = &file;
    const QString logPath = QDir::current().absoluteFilePath(QString::fromLatin1(kLogFileName));
    if (QFileInfo(path).canonicalFilePath() == QFileInfo(logPath).canonicalFilePath()) {
        whole.setData(file.readAll());
        whole.open(QIODevice::ReadOnly);
        file.close();
        source = &whole;
    }
    CsvRecordReader reader(*source);
    QList<CsvRecord> records;
    bool firstRecord = true;
    const auto loadBatch = [&](qsizetype most) {
        records.clear();
        qsizetype chars = 0;
        CsvRecord record;
        while (records.size() < most && chars < kBatchChars && reader.next(record)) {
            if (std::exchange(firstRecord, false) && record.kind == CsvRecord::Row && IsExportHeader(record.text))
                continue;
            chars += record.text.size();
            records << record;
        }
        return records.size();
    };

    ImportLog log(QDir::currentPath());
    if (tellLogBusy(log))
        return;
    EnsureDefaultPlace();
    QString previousType, previousSerie;
    const QString rejected = GetTaalTekst({77});
    const QString invalid = GetTaalTekst({835});
    const QString notStored = GetTaalTekst({837});

    const auto importRecord = [&](qsizetype index, QStringList &entries, QStringList &newTypes) {
        const CsvRecord &csv = records.at(index);
        const QString &record = csv.text;
        if (csv.kind == CsvRecord::TooLong) {
            entries << LineEntry(2151, csv.line, record);
            return false;
        }
        const CsvFields split = SplitCsvFields(record);
        if (csv.kind == CsvRecord::OpenQuote || !split.complete) {
            entries << LineEntry(2152, csv.line, record);
            return false;
        }
        if (HoldsControlCharacter(record)) {
            entries << LineEntry(2153, csv.line, record);
            return false;
        }
        QStringList f = split.fields;
        bool missing = false;
        for (int i : {0, 1, 2, 3, 4, 5, 7, 8})
            missing = missing || f.at(i).trimmed().isEmpty();
        if (missing) {
            entries << rejected + record;
            return false;
        }
        f[7] = f[7].toUpper();
        f[5] = f[5].toUpper();
        ExportRegel row;
        row.Lied = f[0];
        row.Uitvoerder = f[1];
        const qint64 zijde = NumericValue(f[2]);
        const qint64 nr = NumericValue(f[3]);
        row.Titel = f[4];
        row.SerieNR = f[5];
        const std::optional<double> tijd = ParseTijd(f[6]);
        row.Tijd = tijd.value_or(0.0);
        row.TypeText = f[7];
        row.PlaatsText = f[8];
        row.KoopDatum = ParseDatum(f[9]);
        if (!fits(row, zijde, nr)) {
            entries << invalid + record;
            return false;
        }
        row.Zijde = int(zijde);
        row.NR = int(nr);
        // What is stored otherwise than the file has it is said.
        if (!IsWholeNumber(f[2]))
            entries << UnreadableEntry(csv.line, 205, f[2], QString::number(zijde));
        if (!IsWholeNumber(f[3]))
            entries << UnreadableEntry(csv.line, 133, f[3], QString::number(nr));

        bool failed = false;
        try {
            if (row.TypeText != previousType) {
                previousType = row.TypeText;
                if (EnsureType(row.TypeText).added)
                    newTypes << row.TypeText;
            }
        } catch (const std::exception &e) {
            previousType.clear();
            entries << notStored + record;
            return EngineFailure(e);
        }
        if (row.SerieNR != previousSerie) {
            previousSerie = row.SerieNR;
            try {
                if (StoredCarrierTitle(row.SerieNR)) {
                    entries << CarrierPresentEntry(row.SerieNR, row.Titel);
                } else {
                    const qint32 plaatsNr = EnsurePlace(row.PlaatsText);
                    AddCarrier(row, TypeNumber(row.TypeText).value_or(0), plaatsNr);
                    if (!row.KoopDatum && !f[9].trimmed().isEmpty())
                        entries << UnreadableEntry(csv.line, 50, f[9], QString());
                }
            } catch (const std::exception &e) {
                // Its songs cannot be stored either; each is logged below.
                failed = EngineFailure(e);
            }
        }
        try {
            if (!AddSongUnlessPresent(row))
                entries << CsvSongPresentEntry(f.mid(0, 6));
            else if (!tijd && !f[6].trimmed().isEmpty())
                entries << UnreadableEntry(csv.line, 304, f[6], TijdForm(row.Tijd));
        } catch (const std::exception &e) {
            entries << notStored + record;
            failed = failed || EngineFailure(e);
        }
        return failed;
    };

    StoreInBatches(loadBatch, importRecord, [&]() -> std::function<void()> {
        return [&, type = previousType, serie = previousSerie] {
            previousType = type;
            previousSerie = serie;
        };
    }, log);
    finishImport(log);
}

void ImportXls(const QString &path)
{
    if (RefusedAsUserFile(platform::checkUserFile(path), path))
        return;
    ImportLog log(QDir::currentPath());
    if (tellLogBusy(log))
        return;
    ChooserProgress bar;
    bar.reading();
    const std::optional<SheetContent> sheet = ReadWorkbook(path, [&bar] { bar.reading(); });
    if (!sheet) {
        QFile::remove(log.path()); // still ours: nothing was written
        log.release();
        tellUnreadable(path);
        return;
    }
    const QList<int> rows = ExchangeDataRows(*sheet);
    QSet<int> failed;
    for (int row : rows) {
        const int column = FailingColumn(*sheet, row);
        if (column != 0) {
            log.add(CheckEntry(row + 1, column));
            failed.insert(row);
        }
    }
    EnsureDefaultPlace();
    const QString invalid = GetTaalTekst({836});
    const QString notStored = GetTaalTekst({837});
    qsizetype first = 0, next = 0; // the batch within rows
    const auto importRow = [&](qsizetype index, QStringList &entries, QStringList &newTypes) {
        Q_UNUSED(newTypes);
        const int row = rows.at(first + index);
        if (failed.contains(row))
            return false;
        const std::optional<ExportRegel> r = ExchangeRowFromSheet(*sheet, row);
        if (!r) {
            entries << invalid + NumberForm(row + 1);
            return false;
        }
        try {
            const qint32 plaatsNr = EnsurePlace(r->PlaatsText);
            const qint32 typeNr = EnsureType(r->TypeText).number;
            if (StoredCarrierTitle(r->SerieNR)) {
                // The title's serial number is that of its first carrier.
                if (GetSerieByTitel(r->Titel).toUpper() != r->SerieNR.toUpper())
                    entries << GetTaalTekst({167, 168});
            } else {
                AddCarrier(*r, typeNr, plaatsNr);
                CurSerieNR = r->SerieNR;
            }
            if (AddSongUnlessPresent(*r))
                CurSerieNR = r->SerieNR;
            else
                entries << WorkbookSongPresentEntry(row + 1);
        } catch (const std::exception &e) {
            entries << notStored + NumberForm(row + 1);
            return EngineFailure(e);
        }
        return false;
    };
    const auto loadBatch = [&](qsizetype most) {
        bar.stored(next, rows.size());
        first = next;
        next = qMin(rows.size(), first + most);
        return next - first;
    };
    StoreInBatches(loadBatch, importRow, [&]() -> std::function<void()> {
        return [&, serie = CurSerieNR] { CurSerieNR = serie; };
    }, log);
    finishImport(log);
}
