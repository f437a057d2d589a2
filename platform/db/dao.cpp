/*
 * Gives the dao types their bodies: case-blind look-ups over a TableDef's own field and index
 * lists, the process-wide default Workspace, and the copy and move plumbing of the Database and
 * Recordset handles, whose copies share one impl object through a shared_ptr. Every other
 * Workspace, Database and Recordset member calls notYet(), which throws an Error with
 * err::Generic. The exceptions are isOpen(), which reports false, and close(), which does nothing,
 * so callers can test and close any handle without a throw.
 */
#include "platform/db/dao.h"

// Placeholder bodies so that callers can build against the API while it is written.

namespace dao {

namespace detail {
// Both impl structs have no members; handles built with them carry no state beyond the shared
// pointer.
struct DatabaseImpl {};
struct RecordsetImpl {};
} // namespace detail

namespace {
// Marked [[noreturn]] so the value-returning members below, whose only statement is a call to it,
// need no return statement.
[[noreturn]] void notYet()
{
    throw Error(err::Generic, QStringLiteral("not implemented yet"));
}
} // namespace

// Linear scan in creation order; the first name that matches wins, so with both "Name" and "NAME"
// present, findField("name") returns the earlier one. The pointer points into fields and is valid
// only until that list is changed.
const Field *TableDef::findField(const QString &n) const
{
    for (const Field &f : fields)
        if (f.name.compare(n, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}
// Same scan as the const overload, but it returns a mutable pointer so a caller can edit the
// stored Field in place.
Field *TableDef::findField(const QString &n)
{
    for (Field &f : fields)
        if (f.name.compare(n, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}
// Only a const overload exists; findIndex("pk") matches an index stored as "PK".
const Index *TableDef::findIndex(const QString &n) const
{
    for (const Index &i : indexes)
        if (i.name.compare(n, Qt::CaseInsensitive) == 0)
            return &i;
    return nullptr;
}
// Built on findField(), so it uses the same matching rules; a miss throws err::ItemNotFound, with
// the name quoted as the caller spelled it.
const Field &TableDef::field(const QString &n) const
{
    if (const Field *f = findField(n))
        return *f;
    throw Error(err::ItemNotFound, QStringLiteral("Item not found in this collection: field '%1'.").arg(n));
}
// Mirrors field() for indexes, using findIndex() and the same error number.
const Index &TableDef::index(const QString &n) const
{
    if (const Index *i = findIndex(n))
        return *i;
    throw Error(err::ItemNotFound, QStringLiteral("Item not found in this collection: index '%1'.").arg(n));
}

// A function-local static: it is built on the first call, its initialisation is thread-safe under
// C++11, and every caller gets the same object until the program exits.
Workspace &Workspace::defaultWorkspace()
{
    static Workspace ws;
    return ws;
}
// All five Workspace operations throw through notYet(), whatever the arguments.
Database Workspace::createDatabase(const QString &, const QString &, const CreateOptions &) { notYet(); }
Database Workspace::openDatabase(const QString &, OpenMode) { notYet(); }
void Workspace::compactDatabase(const QString &, const QString &) { notYet(); }
void Workspace::compactAndReplace(const QString &, const QString &) { notYet(); }
bool Workspace::deleteDatabaseFiles(const QString &) { notYet(); }

Database::Database() = default;
Database::~Database() = default;
// Defaulted copies copy the shared_ptr, so two handles refer to one impl; a moved-from handle is
// left with an empty d.
Database::Database(const Database &) = default;
Database &Database::operator=(const Database &) = default;
Database::Database(Database &&) noexcept = default;
Database &Database::operator=(Database &&) noexcept = default;
// Takes over the caller's pointer by moving it, without touching the reference count.
Database::Database(std::shared_ptr<detail::DatabaseImpl> impl) : d(std::move(impl)) {}
// Reports false whatever d holds; close() does nothing, so it is harmless on any handle.
bool Database::isOpen() const { return false; }
void Database::close() {}
// From here to transactionDepth() every member throws err::Generic.
QString Database::name() const { notYet(); }
QString Database::filePath() const { notYet(); }
bool Database::isReadOnly() const { notYet(); }
QString Database::locale() const { notYet(); }
QString Database::collationLocale() const { notYet(); }
QList<TableDef> Database::tableDefs() const { notYet(); }
TableDef Database::tableDef(const QString &) const { notYet(); }
bool Database::hasTableDef(const QString &) const { notYet(); }
void Database::appendTableDef(const TableDef &) { notYet(); }
void Database::deleteTableDef(const QString &) { notYet(); }
void Database::appendField(const QString &, const Field &) { notYet(); }
void Database::appendIndex(const QString &, const Index &) { notYet(); }
void Database::deleteIndex(const QString &, const QString &) { notYet(); }
bool Database::hasIndex(const QString &, const QString &) const { notYet(); }
QList<Relation> Database::relations() const { notYet(); }
Relation Database::relation(const QString &) const { notYet(); }
bool Database::hasRelation(const QString &) const { notYet(); }
void Database::appendRelation(const Relation &) { notYet(); }
void Database::deleteRelation(const QString &) { notYet(); }
QList<Property> Database::properties(const QString &, const QString &) const { notYet(); }
Property Database::property(const QString &, const QString &, const QString &) const { notYet(); }
void Database::appendProperty(const QString &, const QString &, const Property &) { notYet(); }
void Database::setPropertyValue(const QString &, const QString &, const QString &, const QVariant &) { notYet(); }
void Database::deleteProperty(const QString &, const QString &, const QString &) { notYet(); }
Recordset Database::openTable(const QString &) { notYet(); }
Recordset Database::openRecordset(const QString &, const QVariantList &) { notYet(); }
qint64 Database::execute(const QString &, const QVariantList &) { notYet(); }
void Database::beginTrans() { notYet(); }
void Database::commitTrans() { notYet(); }
void Database::rollback() { notYet(); }
int Database::transactionDepth() const { notYet(); }

Recordset::Recordset() = default;
Recordset::~Recordset() = default;
// Same sharing as Database: copies share one RecordsetImpl, and a moved-from handle is empty.
Recordset::Recordset(const Recordset &) = default;
Recordset &Recordset::operator=(const Recordset &) = default;
Recordset::Recordset(Recordset &&) noexcept = default;
Recordset &Recordset::operator=(Recordset &&) noexcept = default;
Recordset::Recordset(std::shared_ptr<detail::RecordsetImpl> impl) : d(std::move(impl)) {}
// Like Database::isOpen(), always false; close() has no effect.
bool Recordset::isOpen() const { return false; }
void Recordset::close() {}
// Every member from type() to lastModified() throws err::Generic through notYet().
RecordsetType Recordset::type() const { notYet(); }
QString Recordset::tableName() const { notYet(); }
QString Recordset::index() const { notYet(); }
void Recordset::setIndex(const QString &) { notYet(); }
void Recordset::seek(QStringView, const QVariantList &) { notYet(); }
bool Recordset::noMatch() const { notYet(); }
void Recordset::moveFirst() { notYet(); }
void Recordset::moveLast() { notYet(); }
void Recordset::moveNext() { notYet(); }
void Recordset::movePrevious() { notYet(); }
bool Recordset::bof() const { notYet(); }
bool Recordset::eof() const { notYet(); }
int Recordset::recordCount() const { notYet(); }
int Recordset::fieldCount() const { notYet(); }
QStringList Recordset::fieldNames() const { notYet(); }
int Recordset::fieldIndex(const QString &) const { notYet(); }
bool Recordset::hasField(const QString &) const { notYet(); }
QList<Field> Recordset::fields() const { notYet(); }
QVariant Recordset::value(const QString &) const { notYet(); }
QVariant Recordset::value(int) const { notYet(); }
void Recordset::addNew() { notYet(); }
void Recordset::edit() { notYet(); }
void Recordset::setValue(const QString &, const QVariant &) { notYet(); }
void Recordset::setValue(int, const QVariant &) { notYet(); }
void Recordset::update() { notYet(); }
void Recordset::cancelUpdate() { notYet(); }
void Recordset::deleteRecord() { notYet(); }
EditMode Recordset::editMode() const { notYet(); }
Bookmark Recordset::bookmark() const { notYet(); }
void Recordset::setBookmark(Bookmark) { notYet(); }
Bookmark Recordset::lastModified() const { notYet(); }

} // namespace dao
