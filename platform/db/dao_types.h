#pragma once
// Value types, storage forms and errors of the database layer (see dao.h).
//
// Values cross the API as QVariant:
//   Null                    QVariant() (invalid); reading never gives another form of Null.
//   Text(n), Memo           QString; n counts characters (code points). "" is not Null.
//   Byte, Integer, Long     int (0..255, -32768..32767, 32-bit).
//   Currency                double on the API; exact on disk (see below).
//   Single, Double          double.
//   Date/Time               double: days since 1899-12-30, time of day as the fraction
//                           (a song time of 3:30 is 3.5/1440). Writes also take QDate, QTime
//                           (a time alone is day 0) and QDateTime; helpers below convert.
//   Boolean                 bool. Never Null: Null and an unset field store false.
//   Binary (properties)     QByteArray.
// Writes convert like Jet does: numbers and numeric text into number fields (rounding
// half to even), numbers into text; what does not convert is refused (3421), what does not
// fit is refused (6 for numbers, 3163 for text longer than the field).
//
// Storage forms in the file (what SQL statements see and must bind):
//   Text, Memo        TEXT with the collation of the file (case-blind, accent-sensitive)
//   Byte/Integer/Long INTEGER
//   Currency          INTEGER, the amount times 10,000 (12.34 is 123400)
//   Single/Double     REAL
//   Date/Time         REAL days since 1899-12-30 (so SUM of times is a time)
//   Boolean           INTEGER -1 (true) or 0 (false)
// Parameters bound to SQL: bool binds -1/0, QDate/QTime/QDateTime bind days, QString text,
// integers INTEGER, double REAL, QByteArray BLOB, Null NULL. Bind a currency amount through
// currencyToStorage(). Result columns that are plain table columns come back as API values
// (Currency as double, Boolean as bool); computed columns come back as SQLite gives them
// (qlonglong, double, QString, QByteArray).

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

#include <exception>

namespace dao {

// Numbers follow DAO's data type constants.
enum class DataType {
    Boolean = 1,
    Byte = 2,
    Integer = 3,
    Long = 4,
    Currency = 5,
    Single = 6,
    Double = 7,
    Date = 8,
    Binary = 9, // user properties only
    Text = 10,
    Memo = 12,
};

QString dataTypeName(DataType type);

// Whether a value is of one of QVariant's integer kinds (int, long, char and
// the rest, signed or not): the one list every path that binds or stores a
// value reads. Bool is no integer kind here.
bool isIntegerValue(const QVariant &value);

// The Jet error numbers the layer raises. Code above compares Error::number() with these.
namespace err {
enum : int {
    Overflow = 6,                 // number outside the field's range
    TypeMismatch = 13,            // a value of a kind the operation cannot use at all
    Generic = 3000,               // any other failure; the text says what
    InvalidArgument = 3001,       // bad seek operator, too many key values, bad option
    TableExists = 3010,           // appendTableDef with a name in use
    ObjectExists = 3012,          // appendProperty with a name in use on that field
    NoIndex = 3019,               // seek without a current index
    UpdateWithoutEdit = 3020,     // update/cancelUpdate without addNew/edit
    NoCurrentRecord = 3021,       // read, edit, delete or move with no current row
    Duplicate = 3022,             // unique index broken (write, or index creation on data)
    FileNotFound = 3024,          // open of a missing file
    ReadOnly = 3027,              // write through a read-only database or SQL recordset
    DiskFull = 3026,              // no room left on the disk (or the file may grow no further)
    NotInTransaction = 3034,      // commit/rollback without beginTrans
    DiskError = 3043,             // disk or file system failure
    InvalidPath = 3044,           // folder missing, or file cannot be created there
    FolderNotWritable = 3051,     // this user may not make files in the folder (compaction)
    OtherNames = 3052,            // the file has other names (hard links): not compacted
    Corrupt = 3049,               // the file is damaged
    TableNotFound = 3078,         // a table named by an operation does not exist
    InvalidName = 3125,           // empty name, leading blank, . ! ` [ ] or control chars,
                                  // "pxdb_..."/"sqlite_...", or a field named rowid/oid/_rowid_
    FieldTooSmall = 3163,         // text longer than the field size
    RecordDeleted = 3167,         // the current row was deleted by someone else
    DuplicateFieldName = 3191,    // two fields with one name
    DatabaseExists = 3204,        // createDatabase or compaction onto an existing file
    ReferencedByChild = 3200,     // parent deleted or its key changed while children refer to it
    ParentRequired = 3201,        // child written without a parent; also relation creation on such data
    CurrentlyLocked = 3218,       // another connection holds the write lock too long
    InvalidOperation = 3219,      // operation not valid in this state
    NotSupported = 3251,          // table-cursor operation on an SQL recordset
    InvalidFieldType = 3259,      // field type or size not allowed
    NoFields = 3264,              // table or index without fields
    ItemNotFound = 3265,          // no field/index/relation/table def of that name
    PropertyNotFound = 3270,      // no user property of that name
    IndexExists = 3284,           // appendIndex with a name in use on that table
    InRelationship = 3303,        // deleteTableDef of a table that a relation names
    NotOurDatabase = 3343,        // unrecognised format: not a database of this layer
    ExclusivelyHeld = 3356,       // file held exclusively elsewhere, or exclusive use refused
    RelationNoFields = 3366,      // appendRelation without fields
    RelationExists = 3367,        // appendRelation with a name in use
    RelationFieldMismatch = 3368, // related fields of different types
    ObjectClosed = 3420,          // use of a closed database or recordset
    ConversionError = 3421,       // value cannot convert to the field's type
    CriteriaMismatch = 3464,      // seek key that cannot compare with the key field
};
} // namespace err

// The one error type of the layer: a Jet error number and a readable text.
class Error : public std::exception {
public:
    Error(int number, QString text);
    int number() const noexcept { return number_; }
    const QString &text() const noexcept { return text_; }
    // "text (number)" in UTF-8.
    const char *what() const noexcept override { return what_.constData(); }

private:
    int number_;
    QString text_;
    QByteArray what_;
};

// Date/Time values: days since 1899-12-30; the fraction is the time of day, also for
// days before the epoch (-1.25 is 1899-12-29 06:00, as in Jet).
double toDateValue(const QDate &date);
double toDateValue(const QTime &time); // day 0 plus the time: a duration or time of day
double toDateValue(const QDate &date, const QTime &time);
double toDateValue(const QDateTime &dateTime); // the local date and time as written, no zone shift
QDate dateOf(double value);                    // the day part
QTime timeOf(double value);                    // the time part, rounded to the second

// Currency: amount <-> stored INTEGER (amount * 10,000, rounded half to even).
constexpr qint64 currencyScale = 10000;
qint64 currencyToStorage(double amount);
double currencyFromStorage(qint64 stored);

// Converts a value for a field of that type to its storage form, with the same checks as
// a write (throws 3421, 6, 3163 when size > 0 and a text is longer). Null stays Null, except
// Boolean, which stores false.
QVariant toStorage(DataType type, const QVariant &value, int size = 0);
// The API value of a stored value of that type (Null stays Null, Boolean Null reads false).
QVariant fromStorage(DataType type, const QVariant &stored);

} // namespace dao
