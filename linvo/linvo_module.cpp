/*
 * Holds the editor's shared recordset, numbers and flags, plus the routines that work on table
 * Linvo through RsLinvo, positioning it through the VolgNR index. Most routines seek first and
 * leave RsLinvo on the record they found or wrote, so a caller reading afterwards sees that row.
 * Database errors surface as dao::Error unless the work runs inside RunOrFail, which ends the
 * program through FailDatabase. OpenLinvoDatabase has to run first, because the other routines use
 * LinvoDB, RsLinvo and RsData as it leaves them.
 */
#include "linvo/linvo_module.h"

#include "platform/files/user_file.h"
#include "platform/ui/message_service.h"
#include "platform/ui/program_end.h"
#include "shared/data_folder.h"
#include "shared/text_util.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QStringDecoder>

namespace LinvoModule {

dao::Workspace *WS = nullptr;
dao::Recordset RsLinvo;
quint8 TaalNr = 0;
quint8 TaalAantal = 0;
qint32 CurVolgNR = 0;
bool RecordPending = false;
dao::Database SortDB;
dao::Recordset RsTemp;

namespace {

const QString kLinvoTable = QStringLiteral("Linvo");
const QString kVolgNR = QStringLiteral("VolgNR");

// The file system here minds case; the language file is looked for without,
// as the main program does, so both programs agree on which file it is.
QString findLanguageFile()
{
    // The exact name is tried first; after that, any file in the current folder whose name matches
    // without case. The result is empty when neither finds a file.
    const QString wanted = QString::fromLatin1(kLanguageFileName);
    if (IsDataFileFound(wanted))
        return wanted;
    const QStringList entries = QDir::current().entryList(QDir::Files);
    for (const QString &name : entries)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0 && IsDataFileFound(name))
            return name;
    return {};
}

void useNumberIndex()
{
    // The index is set only when it differs, compared without case, so repeated seeks do not reset
    // it.
    if (RsLinvo.index().compare(kVolgNR, Qt::CaseInsensitive) != 0)
        RsLinvo.setIndex(kVolgNR);
}

bool seekNumber(qint32 number)
{
    useNumberIndex();
    // An exact-match seek on VolgNR; noMatch tells whether the number has a record.
    RsLinvo.seek(u"=", {number});
    return !RsLinvo.noMatch();
}

qint64 currentNumber() { return RsLinvo.value(kVolgNR).toLongLong(); }

// Writes all ten columns, cleaned; the caller must already have called addNew or edit.
void writeTexts(const Texts &texts)
{
    for (int k = 0; k < kLanguageCount; ++k)
        RsLinvo.setValue(LangField(k), CleanText(texts[k]));
}

QString decodeText(const QByteArray &data)
{
    // Strict UTF-8 comes first. Any decoding error makes the whole file be read again as
    // windows-1252, or as Latin-1 when that codec is missing.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(data);
    if (!utf8.hasError())
        return text;
    // Older files were written in the Windows code page.
    QStringDecoder ansi("windows-1252");
    if (ansi.isValid())
        return ansi(data);
    return QString::fromLatin1(data);
}

} // namespace

void FailDatabase(const dao::Error &error)
{
    // Shows the engine's text, closes the recordsets and the database, then ends with code 1.
    platform::MsgBox(error.text(), platform::vbCritical, QString::fromLatin1(kTitle));
    CloseLinvoDatabase();
    platform::endProgram(1);
}

void RunOrFail(const std::function<void()> &body)
{
    // Only dao::Error is caught here; other exceptions pass through to the caller.
    try {
        body();
    } catch (const dao::Error &error) {
        FailDatabase(error);
    }
}

QString LangField(int k) { return QStringLiteral("Lang%1").arg(k); }

// Example: "  1 2a3" skips the leading blanks, takes 1, skips the blank, takes 2 and stops at 'a',
// giving 12. "-5" gives 0 because '-' stops the scan at once.
qint64 NumberOfText(QStringView text)
{
    constexpr qint64 kCeiling = 1000000000000000000LL;
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    qint64 number = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(' '))
            continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        // Once number reaches 10^17, any further digit jumps to the 10^18 ceiling; this keeps
        // number * 10 far below qint64 overflow.
        number = number >= kCeiling / 10 ? kCeiling : std::min(kCeiling, number * 10 + (c.unicode() - '0'));
    }
    return number;
}

// Example: 5000000000 becomes 2147483647; negative numbers stop at -2147483648.
qint32 ClampNumber(qint64 number) { return qint32(std::clamp<qint64>(number, -kMaxNumber - 1, kMaxNumber)); }

int CharCount(QStringView text)
{
    int count = 0;
    // A high surrogate followed by a low one counts as one character; a lone surrogate counts as
    // one by itself.
    for (qsizetype i = 0; i < text.size(); ++i, ++count)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return count;
}

QString LeftChars(const QString &text, int count)
{
    qsizetype i = 0;
    // Steps over a surrogate pair as one unit, so the cut never splits it. Example: "a😀b" with
    // count 2 ends at index 3 and gives "a😀". A count of 0 or less gives an empty string.
    for (int n = 0; n < count && i < text.size(); ++n)
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
    return text.left(i);
}

QString CleanText(const QString &text) { return LeftChars(TrimBlanks(text), kTextSize); }

// --- Opening and closing ------------------------------------------------------------

void OpenLinvoDatabase()
{
    // Changing into the data folder comes first, because findLanguageFile searches the current
    // folder.
    ChangeToDataFolder(QString::fromLatin1(kLanguageFileName), DataFolderFlavour::Linvo);
    WS = &dao::Workspace::defaultWorkspace();

    QString name = findLanguageFile();
    if (name.isEmpty()) {
        const int answer = platform::MsgBox(QString::fromLatin1(kLanguageFileName)
                                                + QStringLiteral(" niet gevonden\nNieuwe aanmaken?"),
                                            platform::vbOKCancel | platform::vbQuestion | platform::vbDefaultButton2,
                                            QStringLiteral("Fout"));
        // Any answer but OK ends the program with code 0; Cancel is the default button.
        if (answer != platform::vbOK)
            platform::endProgram(0);
        RunOrFail([] { CreateLinvoDatabase(); });
        // A newly created file is always opened under the exact name.
        name = QString::fromLatin1(kLanguageFileName);
    }
    // The path is checked before it is opened, so a folder or a device is refused with its own
    // message.
    if (platform::checkUserFile(name) == platform::UserFileState::NotRegular) {
        platform::MsgBox(name + QStringLiteral(" is geen gewoon bestand!"), platform::vbCritical, QStringLiteral("Fout"));
        platform::endProgram(1);
    }

    try {
        LinvoDB = WS->openDatabase(name, dao::OpenMode::Shared);
    } catch (const dao::Error &error) {
        // A file the engine does not recognise gets its own message; every other open error goes
        // through FailDatabase.
        if (error.number() != dao::err::NotOurDatabase)
            FailDatabase(error);
        platform::MsgBox(QStringLiteral("Format database niet herkend!"), platform::vbCritical, QStringLiteral("Fout"));
        platform::endProgram(1);
    }
    RunOrFail([] {
        RsLinvo = LinvoDB.openTable(kLinvoTable);
        RsLinvo.setIndex(kVolgNR);
        RsData = LinvoDB.openTable(QStringLiteral("Data"));
    });
    CheckPrintSettings();
}

bool ImportSwitchGiven(const QStringList &arguments)
{
    // Joins everything after the program name, so "/import" in any case and anywhere matches, even
    // inside a longer argument such as "x/IMPORTy".
    return arguments.mid(1).join(QLatin1Char(' ')).contains(QLatin1String("/IMPORT"), Qt::CaseInsensitive);
}

void EnsureHeaderRecord()
{
    if (seekNumber(0))
        return;
    // Only the first four languages get names. The other columns get zero-length texts, not Null,
    // so FindNextUntranslated and the overview treat them as plain empty.
    const QStringList names{QStringLiteral("Nederlands"), QStringLiteral("Français"), QStringLiteral("English"),
                            QStringLiteral("Deutsch")};
    RsLinvo.addNew();
    for (int k = 0; k < kLanguageCount; ++k)
        RsLinvo.setValue(LangField(k), k < names.size() ? names[k] : QString(QLatin1String("")));
    RsLinvo.setValue(kVolgNR, 0);
    RsLinvo.update();
    // Leaves RsLinvo on the first record.
    RsLinvo.moveFirst();
}

void EnsurePrintSettingsRecord()
{
    // An existing table keeps its values; RsLinvo is only placed on its first record.
    if (RsData.recordCount() > 0) {
        RsData.moveFirst();
        return;
    }
    RsData.addNew();
    // Only the first 22 field names are set to 0; any further fields keep what addNew gives them.
    for (const QString &field : printSettingsFieldNames().mid(0, 22))
        RsData.setValue(field, 0);
    RsData.update();
    // Leaves RsData on the new record.
    RsData.moveToLastModified();
}

Texts LanguageNames()
{
    // A missing record 0 gives ten empty names, so CountLanguages returns 0.
    return ReadTexts(0).value_or(Texts{});
}

quint8 CountLanguages(const Texts &names)
{
    quint8 count = 0;
    // Counting stops at the first empty name. Example: "Nederlands", "Français", "", "Deutsch"
    // gives 2.
    while (count < kLanguageCount && !names[count].isEmpty())
        ++count;
    return count;
}

void CloseLinvoDatabase()
{
    // The temporary sort recordset and database close first and the language database last, after
    // the recordsets opened on it.
    RsTemp.close();
    SortDB.close();
    RsLinvo.close();
    RsData.close();
    LinvoDB.close();
}

// --- One numbered text ----------------------------------------------------------------

std::optional<Texts> ReadTexts(qint32 number)
{
    if (!seekNumber(number))
        return std::nullopt;
    Texts texts;
    // A Null column comes back from toString as an empty text.
    for (int k = 0; k < kLanguageCount; ++k)
        texts[k] = RsLinvo.value(LangField(k)).toString();
    return texts;
}

SaveOutcome WriteTexts(qint32 number, const Texts &texts, const std::optional<Marks> &only)
{
    // The seek tells whether the record exists and, when it does, places RsLinvo on it for edit or
    // deleteRecord.
    const bool exists = seekNumber(number);
    QString joined;
    for (const QString &text : texts)
        joined += text;

    SaveOutcome outcome = SaveOutcome::Written;
    // The texts are joined raw and then trimmed, so a record counts as blank only when all ten
    // texts are blank.
    if (TrimBlanks(joined).isEmpty()) {
        if (!exists) {
            outcome = SaveOutcome::NoRecord;
        } else if (number == 0) {
            // Record 0 names the languages the main program offers.
            outcome = SaveOutcome::HeaderKept;
        } else {
            RsLinvo.deleteRecord();
            outcome = SaveOutcome::Deleted;
        }
    } else {
        if (exists)
            RsLinvo.edit();
        else
            RsLinvo.addNew();
        RsLinvo.setValue(kVolgNR, number);
        // The marks apply only to an existing record; a new record always gets all ten texts.
        if (exists && only) {
            for (int k = 0; k < kLanguageCount; ++k)
                if ((*only)[k])
                    RsLinvo.setValue(LangField(k), CleanText(texts[k]));
        } else {
            writeTexts(texts);
        }
        RsLinvo.update();
    }
    // The seek again leaves RsLinvo on the number; after a delete, or when no record was made, it
    // finds no match.
    seekNumber(number);
    return outcome;
}

bool SavePlan::anyMine() const { return std::find(mine.begin(), mine.end(), true) != mine.end(); }

// Example for one language: shown "kat", typed "poes", stored "kat" makes it mine, with text
// "poes" and no clash. If another program stored "hond" meanwhile, both sides changed to different
// texts, so clash is set. Had it stored "poes", there would be no clash. Texts not in mine take
// the stored value.
SavePlan PlanSave(const std::optional<Texts> &shown, const Texts &typed, const std::optional<Texts> &stored)
{
    const Texts before = shown.value_or(Texts{});
    const Texts now = stored.value_or(Texts{});
    SavePlan plan;
    // meanwhile compares the raw texts, including a record appearing or disappearing; mine and
    // clash compare them cleaned.
    plan.meanwhile = shown != stored;
    plan.deleted = shown && !stored;
    for (int k = 0; k < kLanguageCount; ++k) {
        plan.mine[k] = CleanText(typed[k]) != CleanText(before[k]);
        const bool theirs = CleanText(now[k]) != CleanText(before[k]);
        plan.texts[k] = plan.mine[k] ? typed[k] : now[k];
        if (plan.mine[k] && theirs && CleanText(typed[k]) != CleanText(now[k]))
            plan.clash = true;
    }
    // Typing into a record that is gone brings it back: the user says so.
    if (plan.deleted && plan.anyMine())
        plan.clash = true;
    return plan;
}

QStringList OverviewRows()
{
    // The columns are quoted and listed explicitly, so they arrive at indexes 0 (VolgNR) to 10
    // (Lang9).
    QString columns = QStringLiteral("\"VolgNR\"");
    for (int k = 0; k < kLanguageCount; ++k)
        columns += QStringLiteral(", \"%1\"").arg(LangField(k));
    dao::Recordset all = LinvoDB.openRecordset(
        QStringLiteral("SELECT %1 FROM \"Linvo\" ORDER BY \"VolgNR\"").arg(columns));

    QStringList rows;
    for (; !all.eof(); all.moveNext()) {
        const qint64 number = all.value(0).toLongLong();
        QString row = QString::number(number) + QStringLiteral(" / ");
        for (int k = 0; k < kLanguageCount; ++k) {
            const QVariant value = all.value(k + 1);
            // A Null text is written back as zero-length through RsLinvo, which moves that
            // recordset; the row still shows it as empty.
            if (value.isNull() && seekNumber(qint32(number))) {
                RsLinvo.edit();
                RsLinvo.setValue(LangField(k), QString(QLatin1String("")));
                RsLinvo.update();
            }
            // A row reads "12 / kat /chat /cat": " / " after the number, then " /" before each
            // text after the first.
            if (k > 0)
                row += QStringLiteral(" /");
            row += value.toString();
        }
        rows.append(row);
    }
    return rows;
}

// The scan stops at the '/', so "12 / kat" gives 12.
qint32 NumberOfRow(const QString &row) { return ClampNumber(NumberOfText(row)); }

// --- Finding and numbering ---------------------------------------------------------------

std::optional<qint32> FindNextUntranslated(qint64 from, int languages)
{
    // Without this guard, from + 1 would overflow the 32-bit number at kMaxNumber.
    if (languages <= 0 || from < 0 || from >= kMaxNumber)
        return std::nullopt;
    useNumberIndex();
    RsLinvo.seek(u">=", {qint32(from + 1)});
    for (; !RsLinvo.eof(); RsLinvo.moveNext()) {
        // Only the first `languages` columns are looked at, and never more than ten.
        for (int k = 0; k < languages && k < kLanguageCount; ++k) {
            const QVariant value = RsLinvo.value(LangField(k));
            if (!value.isNull() && value.toString().isEmpty())
                return qint32(currentNumber());
        }
    }
    return std::nullopt;
}

qint64 FindNextFree(qint64 from)
{
    useNumberIndex();
    // A `from` above the VolgNR range, or no number at or above it, gives the last number plus
    // one, or `from` itself on an empty table.
    if (from <= kMaxNumber)
        RsLinvo.seek(u">=", {ClampNumber(from)});
    if (from > kMaxNumber || RsLinvo.noMatch()) {
        if (RsLinvo.recordCount() == 0)
            return from;
        RsLinvo.moveLast();
        return currentNumber() + 1;
    }
    // Example: with 5, 6, 7 and 10 in use, from 6 gives 8. From 8 the seek lands on 10 and gives
    // 11, even though 8 is free. From 11 gives 11.
    qint64 last = currentNumber();
    for (RsLinvo.moveNext(); !RsLinvo.eof() && currentNumber() == last + 1; RsLinvo.moveNext())
        last = currentNumber();
    return last + 1;
}

std::optional<qint32> FindText(qint32 start, const QString &upperText)
{
    // Only stored texts are upper-cased, so the caller must pass upperText already in upper case;
    // Null columns never match.
    const auto matches = [&upperText] {
        for (int k = 0; k < kLanguageCount; ++k) {
            const QVariant value = RsLinvo.value(LangField(k));
            if (!value.isNull() && value.toString().toUpper().contains(upperText))
                return true;
        }
        return false;
    };
    useNumberIndex();
    // The first pass runs from after start to the end, the second from the first record up to
    // below start. Example: with 3, 5 and 9 and start 5, it checks 9 and then 3.
    RsLinvo.seek(u">", {start});
    for (; !RsLinvo.eof(); RsLinvo.moveNext())
        if (matches())
            return qint32(currentNumber());
    // An empty table would leave nothing for moveFirst to reach.
    if (RsLinvo.recordCount() == 0)
        return std::nullopt;
    for (RsLinvo.moveFirst(); !RsLinvo.eof() && currentNumber() < start; RsLinvo.moveNext())
        if (matches())
            return qint32(currentNumber());
    return std::nullopt;
}

bool MoveToNumber(qint32 from, qint32 to, const Texts &texts)
{
    // A taken `to` returns false before the transaction starts, so nothing is written.
    if (seekNumber(to))
        return false;
    // One transaction: cut short between the two writes, the text would
    // stay under both numbers, and the next try would find the new one taken.
    LinvoDB.beginTrans();
    try {
        RsLinvo.addNew();
        RsLinvo.setValue(kVolgNR, to);
        writeTexts(texts);
        RsLinvo.update();
        // Puts RsLinvo on the new record, so it stays there when `from` is 0 or has no record.
        RsLinvo.moveToLastModified();
        // Record 0 names the languages and is never taken away.
        if (from != 0 && seekNumber(from))
            RsLinvo.deleteRecord();
        LinvoDB.commitTrans();
    } catch (...) {
        try {
            if (RsLinvo.editMode() != dao::EditMode::None)
                RsLinvo.cancelUpdate();
        } catch (const dao::Error &) {
        }
        try {
            LinvoDB.rollback();
        } catch (const dao::Error &) {
        }
        throw;
    }
    return true;
}

bool DeleteNumber(qint32 number)
{
    if (!seekNumber(number))
        return false;
    RsLinvo.deleteRecord();
    return true;
}

std::optional<qint32> PagedNumber(qint64 current, int keyCode, int shiftMask)
{
    if (keyCode != 33 && keyCode != 34)
        return std::nullopt;
    qint64 step = 1;
    // The mask is clamped to 0..7. Example: Shift+Ctrl (3) steps by 1000; PageDown from 5 with
    // Shift gives 5 - 10, clamped to 1.
    for (int i = 0; i < std::clamp(shiftMask, 0, 7); ++i)
        step *= 10;
    const qint64 next = keyCode == 33 ? current + step : current - step;
    return qint32(std::clamp<qint64>(next, 1, kMaxNumber));
}

// --- CSV import --------------------------------------------------------------------------

CsvLine SplitCsvLine(const QString &line)
{
    // The appended comma ends the last field. Every comma ends a field, and text after the
    // eleventh field is dropped. Example: "7, kat ,cat" gives "7", "kat " and "cat"; CleanText
    // later trims "kat ".
    QString rest = TrimBlanks(line) + QLatin1Char(',');
    QString fields[kLanguageCount + 1];
    for (QString &field : fields) {
        const qsizetype comma = rest.indexOf(QLatin1Char(','));
        if (comma < 0)
            break;
        field = rest.left(comma);
        rest = TrimBlanks(rest.mid(comma + 1));
    }
    CsvLine result;
    result.numberField = fields[0];
    for (int k = 0; k < kLanguageCount; ++k)
        result.texts[k] = CleanText(fields[k + 1]);
    return result;
}

std::optional<ImportCount> ImportLinvoCsv(const QString &path)
{
    QFile file;
    // Anything but a regular file, or a file that cannot be opened, gives nullopt.
    if (platform::openUserFile(file, path) != platform::UserFileState::Regular)
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    file.close();

    // Splitting on '\n' and dropping the empty last piece means a final newline adds no line; an
    // empty file gives no lines at all.
    QStringList lines = decodeText(data).split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();

    ImportCount count;
    // When no transaction can be started, the import still runs and writes each line on its own.
    bool inTransaction = false;
    try {
        LinvoDB.beginTrans();
        inTransaction = true;
    } catch (const dao::Error &) {
    }
    for (QString line : std::as_const(lines)) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        ++count.lines;
        const CsvLine fields = SplitCsvLine(line);
        try {
            RsLinvo.addNew();
            RsLinvo.setValue(kVolgNR, NumberOfText(fields.numberField));
            writeTexts(fields.texts);
            RsLinvo.update();
            ++count.stored;
        } catch (const dao::Error &) {
            try {
                if (RsLinvo.editMode() != dao::EditMode::None)
                    RsLinvo.cancelUpdate();
            } catch (const dao::Error &) {
            }
        }
    }
    if (inTransaction) {
        // When the commit fails, everything is rolled back and stored is reported as 0, while
        // lines keeps its count.
        try {
            LinvoDB.commitTrans();
        } catch (const dao::Error &) {
            try {
                LinvoDB.rollback();
            } catch (const dao::Error &) {
            }
            count.stored = 0;
        }
    }
    return count;
}

} // namespace LinvoModule
