#pragma once
// The translation editor's state and the routines that work on the language
// file without the window: opening it, reading and writing one numbered text,
// the overview rows, the finding and numbering commands and the CSV import.

#include "platform/db/dao.h"
#include "shared/linvo_file.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace LinvoModule {

using Texts = std::array<QString, kLanguageCount>;

inline constexpr qint32 kMaxNumber = 2147483647;
inline constexpr const char *kTitle = "Linvo";
inline constexpr const char *kCsvFileName = "Linvo.csv";

extern dao::Workspace *WS;
extern dao::Recordset RsLinvo;  // table Linvo, index VolgNR
extern quint8 TaalNr;           // always 0
extern quint8 TaalAantal;       // languages in use, counted from record 0
extern qint32 CurVolgNR;        // the number the language boxes belong to
extern bool RecordPending;      // the language boxes hold an unsaved edit
extern dao::Database SortDB;    // only while a list is printed
extern dao::Recordset RsTemp;

// Ends the editor with the engine's text.
[[noreturn]] void FailDatabase(const dao::Error &error);
// Runs body; an unexpected database failure ends the editor.
void RunOrFail(const std::function<void()> &body);

// The name of language column k ("Lang0" ... "Lang9").
QString LangField(int k);

// The number a text begins with: leading blanks skipped, then digits (blanks
// between them ignored); 0 when no digit comes first. Saturates at 10^18.
qint64 NumberOfText(QStringView text);
// A number brought into the range of VolgNR.
qint32 ClampNumber(qint64 number);

// The text as stored: blanks removed at both ends, cut to 40 characters
// (characters, not UTF-16 units, so no pair is split).
QString CleanText(const QString &text);
QString LeftChars(const QString &text, int count);
int CharCount(QStringView text);

// --- Opening and closing ------------------------------------------------------

// Finds (data-folder rule), opens or, after asking, creates the language file
// and opens RsLinvo and RsData. Ends the program when the file is refused or
// cannot be opened.
void OpenLinvoDatabase();
// True when the command line asks for the hidden CSV import.
bool ImportSwitchGiven(const QStringList &arguments);
// Adds record 0 when it is missing.
void EnsureHeaderRecord();
// Adds a record of zeros to an empty table Data.
void EnsurePrintSettingsRecord();
// The names of the languages from record 0 (empty when it is missing).
Texts LanguageNames();
// Languages in use: names from language 0 up to the first empty one.
quint8 CountLanguages(const Texts &names);
void CloseLinvoDatabase();

// --- One numbered text ----------------------------------------------------------

// The texts of a number (Null read as empty); nullopt when it has no record.
// Leaves RsLinvo on that record.
std::optional<Texts> ReadTexts(qint32 number);

enum class SaveOutcome {
    Written,    // added or changed
    Deleted,    // all texts blank: the record is gone
    NoRecord,   // all texts blank and there was no record
    HeaderKept, // all texts blank on number 0: the language names stay
};
using Marks = std::array<bool, kLanguageCount>;
// Writes the texts under the number by the save rules. With `only`, an
// existing record takes just the marked texts; the others stay as stored.
SaveOutcome WriteTexts(qint32 number, const Texts &texts, const std::optional<Marks> &only = std::nullopt);

// The language file is opened shared: another program may change the
// record shown while the user types. A save writes the texts the user
// changed and keeps what another program stored in the others.
struct SavePlan {
    Marks mine{};               // texts the user changed since the show
    Texts texts;                // the record after the save: the user's text where mine, else the stored one
    bool meanwhile = false;     // the stored record is no longer the one shown (changed, added or deleted)
    bool deleted = false;       // it was shown and is gone
    bool clash = false;         // a text both changed, to different texts; or changes to a deleted record
    bool anyMine() const;
};
// shown: the texts the boxes were filled with (nullopt: no record then);
// typed: the boxes now; stored: the record now (nullopt: none). Texts are
// compared as they would be stored.
SavePlan PlanSave(const std::optional<Texts> &shown, const Texts &typed, const std::optional<Texts> &stored);

// The rows of the overview list, in number order; Null texts in the table
// become zero-length texts on the way.
QStringList OverviewRows();
// The number a row of the overview list stands for.
qint32 NumberOfRow(const QString &row);

// --- Finding and numbering -------------------------------------------------------

// The first number above `from` whose text in one of the languages in use is
// the zero-length text (Null does not count).
std::optional<qint32> FindNextUntranslated(qint64 from, int languages);
// The end of the run of used numbers that starts at the first number at or
// above `from`, plus one; beyond the range of VolgNR when the run ends there.
qint64 FindNextFree(qint64 from);
// The first number after `start`, wrapping round, one of whose ten texts
// contains `upperText` (compared in upper case); never `start` itself.
std::optional<qint32> FindText(qint32 start, const QString &upperText);
// Adds `to` with the texts (as saved) and removes `from`. False when `to`
// is in use (nothing changes).
bool MoveToNumber(qint32 from, qint32 to, const Texts &texts);
// Removes the record of a number; false when it has none.
bool DeleteNumber(qint32 number);

// PageUp (33) and PageDown (34) with the shift mask (Shift 1, Ctrl 2, Alt 4)
// step by 10^mask from `current`, within 1..kMaxNumber; other keys nullopt.
std::optional<qint32> PagedNumber(qint64 current, int keyCode, int shiftMask);

// --- CSV import --------------------------------------------------------------------

struct ImportCount {
    int lines = 0;
    int stored = 0;
    int skipped() const { return lines - stored; }
};
// The fields of one line: the number field and the ten texts (missing ones
// empty), as the import reads them.
struct CsvLine {
    QString numberField;
    Texts texts;
};
CsvLine SplitCsvLine(const QString &line);
// Reads the file into table Linvo; lines whose number is in use, or that
// cannot be written, are skipped. nullopt when the file cannot be read.
std::optional<ImportCount> ImportLinvoCsv(const QString &path);

} // namespace LinvoModule
