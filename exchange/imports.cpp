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
#include "shared/failure_text.h"
#include "shared/taal.h"
#include "platform/steps/write_steps.h"
#include "shared/text_util.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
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

// stopped: the import told already why it stopped part-way, so no
// "no problems" message follows and a failure of the refresh is not told again.
void finishImport(ImportLog &log, bool stopped = false)
{
    log.close();
    {
        const ArrowCursor arrow;
        // The log is held until it is read and deleted, not while the user reads.
        if (log.count() == 0) {
            QFile::remove(log.path());
            log.release();
            if (!stopped)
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
    }
    log.release();
    if (FRMImport *chooser = FRMImport::openChooser())
        chooser->done(0);
    try {
        CheckMultiFlags();
    } catch (const std::exception &e) {
        if (!stopped)
            platform::MsgBox(FailureText(e));
    }
    if (FRMKlanto *w = MainWindow()) {
        w->RefreshLists();
        w->ResetEditors();
    }
}

bool fits(const ExportRegel &r, qint64 zijde, qint64 nr)
{
    return TextsFit(r) && zijde >= 0 && zijde <= 255 && nr >= -32768 && nr <= 32767;
}

void addTypeToChoices(const QString &name)
{
    if (FRMKlanto *w = MainWindow())
        for (QComboBox *box : w->Soort)
            if (box)
                box->addItem(name);
}

bool RefusedByRulesOnly(const std::exception &e)
{
    const auto *error = dynamic_cast<const dao::Error *>(&e);
    return error && RefusedByRules(*error);
}

// An hourglass while the import waits for the catalogue.
struct WaitCursor {
    const bool shown = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    WaitCursor()
    {
        if (shown)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (shown)
            QGuiApplication::restoreOverrideCursor();
    }
};

// Between two attempts on a held catalogue; each attempt waits by itself
// as long as the database layer waits for a lock.
constexpr unsigned long kHeldPauseMs = 100;
int catalogueWait = kCatalogueWaitMs;

// What one record of an import gave: its log entries, the new type names
// and whether its song was stored.
struct RecordOutput {
    QStringList entries;
    QStringList newTypes;
    qsizetype songsAdded = 0;

    void append(const RecordOutput &other)
    {
        entries << other.entries;
        newTypes << other.newTypes;
        songsAdded += other.songsAdded;
    }
};

struct BatchImport {
    // Makes the next records (at most its argument) the batch; their count, 0 at the end.
    std::function<qsizetype(qsizetype)> load;
    // Stores the batch's record at that index. What the catalogue's rules
    // refuse goes to the log; any other failure is thrown.
    std::function<void(qsizetype, RecordOutput &)> importOne;
    // How the log names the record at that index.
    std::function<QString(qsizetype)> name;
    // What puts the import's own state back as it is now.
    std::function<std::function<void()>()> saveState;
};

struct StoreResult {
    qsizetype songsStored = 0;
    // Why the import stopped part-way, in the interface's words; empty when it did not.
    QString stopped;
};

void logOutput(const RecordOutput &out, ImportLog &log, StoreResult &result)
{
    for (const QString &entry : out.entries)
        log.add(entry);
    for (const QString &type : out.newTypes)
        addTypeToChoices(type);
    result.songsStored += out.songsAdded;
}

// Stores the records a batch per transaction: one commit per row made an
// import crawl. A catalogue another program holds is waited for; a full
// disk, or a catalogue held beyond the wait, stops the import with the rows
// of the batches before it stored. Any other failure inside a batch has the
// batch stored again record by record, each in a transaction of its own, so
// the log names exactly the records not stored, each with its reason.
constexpr qsizetype kBatch = 1000;
StoreResult StoreInBatches(const BatchImport &import, ImportLog &log)
{
    StoreResult result;
    const QString notStored = GetTaalTekst({kTextNotStoredReason});
    for (qsizetype to = import.load(kBatch); to > 0; to = import.load(kBatch)) {
        RecordOutput out;
        const std::function<void()> restore = import.saveState();
        try {
            InCatalogueTransaction(
                [&] {
                    for (qsizetype i = 0; i < to; ++i)
                        import.importOne(i, out);
                },
                [&] {
                    restore();
                    out = {};
                });
        } catch (const std::exception &e) {
            if (StorageFailureOf(e) != StorageFailure::Other) {
                result.stopped = FailureText(e);
                return result;
            }
            for (qsizetype i = 0; i < to; ++i) {
                RecordOutput one;
                const std::function<void()> restoreOne = import.saveState();
                try {
                    InCatalogueTransaction([&] { import.importOne(i, one); },
                                           [&] {
                                               restoreOne();
                                               one = {};
                                           });
                } catch (const std::exception &failure) {
                    if (StorageFailureOf(failure) != StorageFailure::Other) {
                        logOutput(out, log, result);
                        result.stopped = FailureText(failure);
                        return result;
                    }
                    one.entries << notStored + QStringLiteral(" [") + FailureText(failure) + QStringLiteral("] ")
                                       + import.name(i);
                }
                out.append(one);
                platform::steps::reach("import: record stored");
            }
        }
        logOutput(out, log, result);
        platform::steps::reach("import: batch stored");
    }
    return result;
}

// The user is told once why the import stopped and how many songs it stored.
void tellStopped(const StoreResult &result)
{
    const ArrowCursor arrow;
    platform::MsgBox(result.stopped + QLatin1Char('\n') + GetTaalTekst({kTextImportStopped}) + QLatin1Char(' ')
                         + QString::number(result.songsStored),
                     platform::vbExclamation);
}

// The place "?" an empty catalogue gets before the first record; false,
// with the user told, when it cannot be stored.
bool defaultPlaceStored()
{
    try {
        // Only an empty places table is written: no wait for the catalogue otherwise.
        if (OpenCursor(RsPlaatsen).recordCount() > 0)
            return true;
        InCatalogueTransaction([] { EnsureDefaultPlace(); }, {});
        return true;
    } catch (const std::exception &e) {
        tellStopped({0, FailureText(e)});
        return false;
    }
}

} // namespace

void SetLogShower(LogShower s) { shower() = std::move(s); }

int CatalogueWaitMs() { return catalogueWait; }
void SetCatalogueWaitMs(int ms) { catalogueWait = ms > 0 ? ms : kCatalogueWaitMs; }

namespace {

// Waits a little before the next attempt on a held catalogue: false once
// the wait is over.
class HeldWait {
public:
    // The wait counts from the first attempt, whose own wait for the lock is part of it.
    HeldWait() : until_(CatalogueWaitMs()) {}

    bool again()
    {
        if (until_.hasExpired())
            return false;
        if (!hourglass_)
            hourglass_.emplace();
        platform::steps::reach("import: waiting for the catalogue");
        QThread::msleep(kHeldPauseMs);
        return true;
    }

private:
    QDeadlineTimer until_;
    std::optional<WaitCursor> hourglass_;
};

} // namespace

bool RefusedAsUserFile(platform::UserFileState state, const QString &path)
{
    // A folder keeps the words of a file that cannot be read.
    if (state != platform::UserFileState::NotRegular || QFileInfo(path).isDir())
        return false;
    platform::MsgBox(GetTaalTekst({kTextNotRegularFile}) + QLatin1Char(' ') + QDir::toNativeSeparators(path));
    return true;
}

void BeginCatalogueTransaction(dao::Database &db)
{
    HeldWait wait;
    for (;;) {
        try {
            db.beginTrans();
            return;
        } catch (const std::exception &e) {
            if (StorageFailureOf(e) != StorageFailure::Held || !wait.again())
                throw;
        }
    }
}

void InCatalogueTransaction(const std::function<void()> &body, const std::function<void()> &undo)
{
    dao::Database &db = OpenCatalogusDB();
    HeldWait wait;
    for (;;) {
        try {
            db.beginTrans();
            body();
            db.commitTrans();
            return;
        } catch (const std::exception &e) {
            try {
                if (db.transactionDepth() > 0)
                    db.rollback();
            } catch (const std::exception &) {
            }
            if (undo)
                undo();
            if (StorageFailureOf(e) != StorageFailure::Held || !wait.again())
                throw;
        }
    }
}

namespace {

// The ten column headers the export writes, in any language of the
// language file: a first line that begins with them is not a song, whatever
// columns the user added after them (the row reader takes the first ten).
bool IsExportHeader(const QString &record)
{
    const std::shared_ptr<TextSource> texts = textSource();
    const CsvFields split = SplitCsvFields(record);
    if (!texts || !split.complete)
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

// "Rejected (part of a rejected line), line": a line within a quoted field
// that opened on a refused line; "Rejected (carriage return), line": a CR
// alone outside quotes, in a file whose lines end otherwise.
constexpr int kTextInRefusedQuote = 2240;
constexpr int kTextBareLineBreak = 2241;
// "Rejected (field missing), line": a record over lines that lacks a
// required field.
constexpr int kTextFieldMissingOnLine = 2320;

// "Not imported: fields are separated by", then ForeignSeparatorText and
// kTextNotByCommas, followed by the file's name on a line of its own.
constexpr int kTextOtherSeparator = 2420;

// "Rejected (unreadable character), line": a record holding U+FFFD, the
// mark of a character lost in reading or before.
constexpr int kTextUnreadableCharacter = 2606;

// "No exchange rows on the first sheet:", followed by the sheet's name.
constexpr int kTextNoExchangeRows = 2242;

// A sheet of the exchange layout without songs: nothing below a header of
// texts in row 1 (or nothing at all), which imports nothing unsaid.
bool HeaderOnly(const SheetRows &sheet)
{
    if (sheet.size() == 0)
        return true;
    if (sheet.size() > 1 || sheet.row(0) > 0)
        return false;
    // Columns the user added beside the header are no songs either.
    for (const SheetCell &c : sheet.cells(0))
        if (c.kind != SheetCell::Text && c.kind != SheetCell::Empty)
            return false;
    return true;
}

// A batch holds no more text than this, whatever its records' length.
constexpr qsizetype kBatchChars = 4 * 1024 * 1024;

} // namespace

namespace {

void importCsv(const QString &path)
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
    // On a month-first desktop the file's own dates tell their order: all
    // of them are looked at before the first is read.
    FileDateOrder dates;
    if (FileDateOrder::asked()) {
        CsvRecordReader scan(*source);
        for (CsvRecord record; !dates.settled() && scan.next(record);)
            dates.see(record);
        if (!source->seek(0)) {
            tellUnreadable(path);
            return;
        }
    }
    CsvRecordReader reader(*source);
    // The first records tell a file whose fields another separator parts:
    // every line of it would be refused, each for a field missing, so it
    // is refused whole, with the reason, before anything is stored.
    QList<CsvRecord> ahead;
    if (const QChar separator = ForeignSeparatorAhead(reader, ahead); !separator.isNull()) {
        platform::MsgBox(GetTaalTekst({kTextOtherSeparator, ForeignSeparatorText(separator), kTextNotByCommas})
                         + QLatin1Char('\n') + QDir::toNativeSeparators(path));
        return;
    }
    const auto nextRecord = [&](CsvRecord &record) {
        if (ahead.isEmpty())
            return reader.next(record);
        record = ahead.takeFirst();
        return true;
    };
    QList<CsvRecord> records;
    bool firstRecord = true;
    const auto loadBatch = [&](qsizetype most) {
        records.clear();
        qsizetype chars = 0;
        CsvRecord record;
        while (records.size() < most && chars < kBatchChars && nextRecord(record)) {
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
    if (!defaultPlaceStored()) {
        finishImport(log, true);
        return;
    }
    QString previousType, previousSerie;
    // A file whose dates show no order has the first date read that fits both told.
    bool orderTold = false;
    const dao::Database &catalogue = OpenCatalogusDB();
    const QString rejected = GetTaalTekst({77});
    const QString invalid = GetTaalTekst({835});
    const QString notStored = GetTaalTekst({837});

    const auto importRecord = [&](qsizetype index, RecordOutput &out) {
        QStringList &entries = out.entries;
        const CsvRecord &csv = records.at(index);
        const QString &record = csv.text;
        if (csv.kind == CsvRecord::TooLong) {
            entries << LineEntry(2151, csv.line, record);
            return;
        }
        if (csv.kind == CsvRecord::InRefusedQuote) {
            entries << LineEntry(kTextInRefusedQuote, csv.line, record);
            return;
        }
        // Its quote closed: what the whole record lacks is the reason.
        if (csv.kind == CsvRecord::Refused) {
            const bool bare = SplitCsvFields(csv.whole).bareLineBreak;
            entries << LineEntry(bare ? kTextBareLineBreak : kTextFieldMissingOnLine, csv.line, record);
            return;
        }
        if (csv.kind == CsvRecord::OpenQuote) {
            entries << LineEntry(2152, csv.line, record);
            return;
        }
        const CsvFields split = SplitCsvFields(record);
        if (!split.complete) {
            entries << LineEntry(2152, csv.line, record);
            return;
        }
        // A CR alone where lines end otherwise: no line end, and no text
        // of a field either unless quoted.
        if (split.bareLineBreak) {
            entries << LineEntry(kTextBareLineBreak, csv.line, record);
            return;
        }
        if (HoldsControlCharacter(record)) {
            entries << LineEntry(2153, csv.line, record);
            return;
        }
        if (record.contains(QChar(kUnreadableCharacter))) {
            entries << LineEntry(kTextUnreadableCharacter, csv.line, record);
            return;
        }
        QStringList f = split.fields;
        // A quoted field may run over lines; the fields it fills show one.
        for (QString &field : f)
            field = OneLineText(field);
        bool missing = false;
        for (int i : {0, 1, 2, 3, 4, 5, 7, 8})
            missing = missing || f.at(i).trimmed().isEmpty();
        if (missing) {
            entries << rejected + record;
            return;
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
        row.KoopDatum = dates.read(f[9]);
        if (!fits(row, zijde, nr)) {
            entries << invalid + record;
            return;
        }
        row.Zijde = int(zijde);
        row.NR = int(nr);
        // What is stored otherwise than the file has it is said.
        if (!IsWholeNumber(f[2]))
            entries << UnreadableEntry(csv.line, 205, f[2], QString::number(zijde));
        if (!IsWholeNumber(f[3]))
            entries << UnreadableEntry(csv.line, 133, f[3], QString::number(nr));

        // What the catalogue's rules refuse is logged; any other failure
        // is the caller's.
        try {
            if (!catalogue.sameText(row.TypeText, previousType)) {
                previousType = row.TypeText;
                if (EnsureType(row.TypeText).added)
                    out.newTypes << row.TypeText;
            }
        } catch (const std::exception &e) {
            if (!RefusedByRulesOnly(e))
                throw;
            previousType.clear();
            entries << notStored + record;
            return;
        }
        if (!catalogue.sameText(row.SerieNR, previousSerie)) {
            previousSerie = row.SerieNR;
            try {
                if (StoredCarrierTitle(row.SerieNR)) {
                    entries << CarrierPresentEntry(row.SerieNR, row.Titel);
                } else {
                    const qint32 plaatsNr = EnsurePlace(row.PlaatsText);
                    AddCarrier(row, TypeNumber(row.TypeText).value_or(0), plaatsNr);
                    if (!row.KoopDatum && !f[9].trimmed().isEmpty()) {
                        entries << UnreadableEntry(csv.line, 50, f[9], QString());
                    } else if (const FileDateOrder::Tell tell = dates.tell(f[9]);
                               tell == FileDateOrder::Tell::Each || (tell == FileDateOrder::Tell::Once && !orderTold)) {
                        orderTold = true;
                        entries << DateOrderEntry(tell == FileDateOrder::Tell::Once ? kTextDatesFitBothOrders
                                                                                    : kTextDateFitsBothOrders,
                                                  csv.line, f[9], *row.KoopDatum);
                    }
                }
            } catch (const std::exception &e) {
                // Its songs cannot be stored either; each is logged below.
                if (!RefusedByRulesOnly(e))
                    throw;
            }
        }
        try {
            if (!AddSongUnlessPresent(row)) {
                entries << CsvSongPresentEntry(f.mid(0, 6));
            } else {
                ++out.songsAdded;
                if (!tijd && !f[6].trimmed().isEmpty())
                    entries << UnreadableEntry(csv.line, 304, f[6], TijdForm(row.Tijd));
            }
        } catch (const std::exception &e) {
            if (!RefusedByRulesOnly(e))
                throw;
            entries << notStored + record;
        }
    };

    const StoreResult result = StoreInBatches(
        {loadBatch, importRecord, [&](qsizetype index) { return records.at(index).text; },
         [&]() -> std::function<void()> {
             return [&, type = previousType, serie = previousSerie, told = orderTold] {
                 previousType = type;
                 previousSerie = serie;
                 orderTold = told;
             };
         }},
        log);
    if (!result.stopped.isEmpty())
        tellStopped(result);
    finishImport(log, !result.stopped.isEmpty());
}

// Reads, checks and stores the workbook's rows, logging what it leaves out:
// whether the import stopped, or nullopt when the file could not be read
// (the user is told). The rows are let go on return, before the log is
// shown: a long log's viewer needs what they held.
std::optional<bool> storeWorkbookRows(const QString &path, ImportLog &log, ChooserProgress &bar)
{
    WorkbookReadFailure failure = WorkbookReadFailure::None;
    const std::optional<SheetRows> sheet = ReadWorkbookRows(path, [&bar] { bar.reading(); }, &failure);
    if (!sheet) {
        QFile::remove(log.path()); // still ours: nothing was written
        log.release();
        if (failure == WorkbookReadFailure::TooMuchText)
            platform::MsgBox(GetTaalTekst({kTextTooMuchText}) + QLatin1Char(' ') + QDir::toNativeSeparators(path));
        else
            tellUnreadable(path);
        return std::nullopt;
    }
    const QList<qsizetype> rows = ExchangeDataRows(*sheet);
    // Whether each of rows failed the check.
    std::vector<bool> failed(size_t(rows.size()), false);
    bool anySong = false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int column = FailingColumn(sheet->cells(rows.at(i)));
        failed[size_t(i)] = column != 0;
        anySong = anySong || column == 0;
    }
    // The sheet read is named when none of its rows is a song: the songs may
    // be on another. An empty sheet of the exchange layout alone in its
    // workbook is no problem.
    if (!anySong && (!HeaderOnly(*sheet) || sheet->sheetCount > 1))
        log.add(GetTaalTekst({kTextNoExchangeRows}) + QStringLiteral(" \"") + sheet->sheetName + QLatin1Char('"'));
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (failed[size_t(i)]) {
            const qsizetype at = rows.at(i);
            log.add(CheckEntry(sheet->row(at) + 1, FailingColumn(sheet->cells(at))));
        }
    if (!defaultPlaceStored())
        return true;
    QSet<QByteArray> titleTold; // carriers whose other title is logged, as the catalogue compares them
    const dao::Database &catalogue = OpenCatalogusDB();
    const QString invalid = GetTaalTekst({836});
    const QString notStored = GetTaalTekst({837});
    qsizetype first = 0, next = 0; // the batch within rows
    const auto importRow = [&](qsizetype index, RecordOutput &out) {
        if (failed[size_t(first + index)])
            return;
        const int row = sheet->row(rows.at(first + index));
        const RowCells cells = sheet->cells(rows.at(first + index));
        // A control character refuses the row, as it refuses a CSV record:
        // dropped, it would make two values one.
        for (const SheetCell &cell : cells)
            if (cell.kind == SheetCell::Text && HoldsControlCharacter(cell.text)) {
                out.entries << LineEntry(2153, row + 1, cell.text);
                return;
            }
        const std::optional<ExportRegel> r = ExchangeRowFromCells(cells);
        if (!r) {
            out.entries << invalid + NumberForm(row + 1);
            return;
        }
        try {
            const qint32 plaatsNr = EnsurePlace(r->PlaatsText);
            const qint32 typeNr = EnsureType(r->TypeText).number;
            if (const std::optional<QString> stored = StoredCarrierTitle(r->SerieNR)) {
                // Told once per carrier, however many of its rows follow.
                if (!catalogue.sameText(stored->trimmed(), r->Titel) && !titleTold.contains(catalogue.textKey(r->SerieNR))) {
                    titleTold.insert(catalogue.textKey(r->SerieNR));
                    out.entries << OtherTitleEntry(row + 1, r->SerieNR, *stored, r->Titel);
                }
            } else {
                AddCarrier(*r, typeNr, plaatsNr);
                CurSerieNR = r->SerieNR;
            }
            if (AddSongUnlessPresent(*r)) {
                CurSerieNR = r->SerieNR;
                ++out.songsAdded;
            } else {
                out.entries << WorkbookSongPresentEntry(row + 1);
            }
        } catch (const std::exception &e) {
            if (!RefusedByRulesOnly(e))
                throw;
            out.entries << notStored + NumberForm(row + 1);
        }
    };
    const auto loadBatch = [&](qsizetype most) {
        bar.stored(next, rows.size());
        first = next;
        next = qMin(rows.size(), first + most);
        return next - first;
    };
    const StoreResult result = StoreInBatches(
        {loadBatch, importRow, [&](qsizetype index) { return NumberForm(sheet->row(rows.at(first + index)) + 1); },
         [&]() -> std::function<void()> {
             return [&, serie = CurSerieNR, told = titleTold] {
                 CurSerieNR = serie;
                 titleTold = told;
             };
         }},
        log);
    if (!result.stopped.isEmpty())
        tellStopped(result);
    return !result.stopped.isEmpty();
}

void importXls(const QString &path)
{
    if (RefusedAsUserFile(platform::checkUserFile(path), path))
        return;
    ImportLog log(QDir::currentPath());
    if (tellLogBusy(log))
        return;
    ChooserProgress bar;
    bar.reading();
    if (const std::optional<bool> stopped = storeWorkbookRows(path, log, bar))
        finishImport(log, *stopped);
}

// No failure leaves an import: what the steps above do not tell is told here.
void importGuarded(const std::function<void()> &import)
{
    // The texts of the log's entries, one or two for each row, are looked
    // up once; the language does not change while an import runs.
    const HeldTexts held;
    try {
        import();
    } catch (const std::exception &e) {
        const ArrowCursor arrow;
        platform::MsgBox(FailureText(e), platform::vbExclamation);
    }
}

} // namespace

void ImportCsv(const QString &path)
{
    importGuarded([&] { importCsv(path); });
}

void ImportXls(const QString &path)
{
    importGuarded([&] { importXls(path); });
}
