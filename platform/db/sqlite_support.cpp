/*
 * Provides the SQLite layer: identifier and literal quoting, a one-statement wrapper that maps
 * QVariant values in and out, translation of SQLite result codes into Error values, ICU-backed
 * collations and upper/lower/like functions registered per connection, two pattern matchers
 * (Jet-style and SQL LIKE), and an advisory flock on the database file. Errors from every path go
 * through sqliteError, which also turns "pxdb:" markers raised by the schema into numbered
 * messages. registerFunctions must run on each connection before SQL uses px_ collations or these
 * functions. File locks share a process-wide registry keyed by device and inode, so descriptors of
 * one file are closed only once no lock of this process still holds it.
 */
#include "platform/db/dao_internal.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/files/user_file.h"
#include "platform/text/collation.h"
#include <unicode/ucol.h>
#include <unicode/unorm2.h>

#include <string>

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace dao::internal {

// Doubles every double quote and wraps the result in double quotes, so any name, even one holding
// quotes or spaces, becomes one SQL identifier; my"tab becomes "my""tab".
QString quoted(const QString &identifier)
{
    QString q = identifier;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Same scheme for a string literal: single quotes are doubled, then the whole is wrapped, so
// O'Neil becomes 'O''Neil'.
QString sqlString(const QString &text)
{
    QString q = text;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// --- statements

Stmt::Stmt(sqlite3 *db, const QString &sql)
{
    // Compiles exactly one statement with the persistent hint, as statements are kept and rerun.
    // Text after the first statement may only be whitespace or semicolons; otherwise the compiled
    // statement is finalized and an error thrown, so "SELECT 1; DELETE FROM t" is refused rather
    // than silently cut short.
    const QByteArray utf8 = sql.toUtf8();
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, &tail);
    if (rc != SQLITE_OK)
        throwSqlite(db, rc);
    // Empty or comment-only text compiles successfully but yields a null statement.
    if (!stmt_)
        throw Error(err::InvalidArgument, QStringLiteral("The SQL text holds no statement."));
    for (; tail && *tail; ++tail) {
        if (!isspace(static_cast<unsigned char>(*tail)) && *tail != ';') {
            finalize();
            throw Error(err::InvalidArgument, QStringLiteral("Only one SQL statement at a time: '%1'.")
                                                  .arg(QString::fromUtf8(tail).left(60)));
        }
    }
}

// Parameter indexes are 1-based, as in SQLite. An invalid or null variant binds NULL; integer
// kinds bind as 64-bit integers; any type not listed in the switch throws TypeMismatch.
void Stmt::bind(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else if (isIntegerValue(value)) {
        // Beyond the engine's integers an unsigned value goes as the number it is.
        if (value.typeId() == QMetaType::ULongLong && value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            rc = sqlite3_bind_double(stmt_, index, value.toDouble());
        else
            rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
    } else {
        switch (value.typeId()) {
        case QMetaType::QString: {
            const QString s = value.toString();
            // bind_text16 takes a length in bytes, hence size times two; SQLITE_TRANSIENT makes
            // SQLite copy the text, since s dies at the end of this case.
            rc = sqlite3_bind_text16(stmt_, index, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::Bool:
            // True is stored as -1 and false as 0, not as 1 and 0.
            rc = sqlite3_bind_int64(stmt_, index, value.toBool() ? -1 : 0);
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt_, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            rc = sqlite3_bind_blob64(stmt_, index, b.constData(), quint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate:
            // Dates, times and date-times all go in as doubles through toDateValue, so column()
            // later returns them as plain doubles.
            rc = sqlite3_bind_double(stmt_, index, toDateValue(value.toDate()));
            break;
        case QMetaType::QTime:
            rc = sqlite3_bind_double(stmt_, index, toDateValue(value.toTime()));
            break;
        case QMetaType::QDateTime:
            rc = sqlite3_bind_double(stmt_, index, toDateValue(value.toDateTime()));
            break;
        case QMetaType::QChar: {
            const QString s(value.toChar());
            rc = sqlite3_bind_text16(stmt_, index, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        default:
            throw Error(err::TypeMismatch,
                        QStringLiteral("A value of type %1 cannot be passed to the database.").arg(value.typeName()));
        }
    }
    if (rc != SQLITE_OK)
        throwSqlite(sqlite3_db_handle(stmt_), rc);
}

// The number of values must equal the statement's parameter count exactly; value i goes to
// position i+1, so named parameters are bound by their position too.
void Stmt::bindAll(const QVariantList &values)
{
    const int count = sqlite3_bind_parameter_count(stmt_);
    if (values.size() != count)
        throw Error(err::InvalidArgument, QStringLiteral("The statement takes %1 parameters; %2 were given.")
                                              .arg(count)
                                              .arg(values.size()));
    for (int i = 0; i < count; ++i)
        bind(i + 1, values.at(i));
}

bool Stmt::step()
{
    // Returns true while a row is ready and false once the statement is done; any other code
    // becomes a thrown Error.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3 *db = sqlite3_db_handle(stmt_);
    // The error belongs to the step; reset would report it again.
    const Error e = sqliteError(db, rc);
    sqlite3_reset(stmt_);
    throw e;
}

// Maps the storage class back to a QVariant: integers always as qint64, NULL as an invalid
// QVariant. An unsigned value bound as a double above comes back as a double.
QVariant Stmt::column(int index) const
{
    switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt_, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt_, index));
    case SQLITE_TEXT:
        return QVariant(columnText(index));
    case SQLITE_BLOB: {
        const void *p = sqlite3_column_blob(stmt_, index);
        return QVariant(QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(stmt_, index)));
    }
    default:
        return QVariant();
    }
}

QString Stmt::columnText(int index) const
{
    // The text is fetched before its byte count, as SQLite requires, and the count is passed so
    // text holding NUL characters is kept whole.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, index));
    return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, index));
}

// --- errors

namespace {

// "pxdb:<number>:<a>[:<b>]" as our CHECK constraints and triggers word their refusals.
bool parseMarker(const QString &message, int &number, QStringList &parts)
{
    // Only the first "pxdb:" in the message counts; a message ending in "pxdb:3314:Name" gives
    // number 3314 and parts ["Name"]. False when the piece after the marker is not an integer.
    const int at = message.indexOf(QLatin1String("pxdb:"));
    if (at < 0)
        return false;
    parts = message.mid(at + 5).split(QLatin1Char(':'));
    bool ok = false;
    number = parts.value(0).toInt(&ok);
    // split always yields at least one element, so removing the number leaves just the fields
    // after it.
    parts.removeFirst();
    return ok;
}

// a is the field (or relation) name and b a table name; a non-empty context prefixes the field, so
// context "Orders" and a "Qty" give 'Orders.Qty'. Missing parts read as empty strings.
QString markerText(int number, const QStringList &parts, const QString &context)
{
    const QString a = parts.value(0);
    const QString b = parts.value(1);
    const QString field = context.isEmpty() ? a : context + QLatin1Char('.') + a;
    switch (number) {
    case err::Overflow:
        return QStringLiteral("Overflow: the value is outside the range of field '%1'.").arg(field);
    case err::ConversionError:
        return QStringLiteral("Data type conversion error: the value does not fit the type of field '%1'.").arg(field);
    case err::FieldTooSmall:
        return QStringLiteral("The field '%1' is too small to accept the amount of data you attempted to add.").arg(field);
    case 3314:
        return QStringLiteral("The field '%1' cannot contain a Null value because its Required property is True.")
            .arg(field);
    case 3315:
        return QStringLiteral("Field '%1' cannot be a zero-length string.").arg(field);
    case err::ParentRequired:
        // In relation messages the table comes first in the text, hence the swapped order b, a.
        return QStringLiteral("You cannot add or change a record because a related record is required in table "
                              "'%1' (relation '%2').")
            .arg(b, a);
    case err::ReferencedByChild:
        return QStringLiteral("The record cannot be deleted or changed because table '%1' includes related records "
                              "(relation '%2').")
            .arg(b, a);
    default:
        // Unknown numbers show the raw parts joined back with colons.
        return QStringLiteral("Refused: %1.").arg(parts.join(QLatin1Char(':')));
    }
}

} // namespace

// rc & 0xff reduces an extended code to its primary code, so both kinds select the same case. With
// a connection the message and extended code come from it; without one only the generic text for
// rc is available.
Error sqliteError(sqlite3 *db, int rc, const QString &context)
{
    const int extended = db ? sqlite3_extended_errcode(db) : rc;
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    int number = 0;
    QStringList parts;
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        // Schema markers take precedence; after them uniqueness and NOT NULL failures are
        // recognized from the extended code, and anything else keeps SQLite's message.
        if (parseMarker(message, number, parts))
            return Error(number, markerText(number, parts, context));
        if (extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY) {
            // SQLite words the failure as "UNIQUE constraint failed: t.a, t.b"; the text after the
            // first colon gives "t.a, t.b".
            QString fields = message.section(QLatin1Char(':'), 1).trimmed();
            return Error(err::Duplicate,
                         QStringLiteral("The changes you requested were not successful because they would create "
                                        "duplicate values in the index (%1).")
                             .arg(fields));
        }
        if (extended == SQLITE_CONSTRAINT_NOTNULL)
            return Error(3314, QStringLiteral("A required field cannot contain a Null value (%1).").arg(message));
        return Error(err::Generic, message);
    // BUSY and LOCKED both report CurrentlyLocked.
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Error(err::CurrentlyLocked,
                     QStringLiteral("Could not update; the database is currently locked by another user (%1).")
                         .arg(message));
    case SQLITE_READONLY:
        return Error(err::ReadOnly, QStringLiteral("Cannot update. Database or object is read-only (%1).").arg(message));
    case SQLITE_FULL:
        return Error(err::DiskFull, QStringLiteral("Not enough space on disk (%1).").arg(message));
    case SQLITE_IOERR: {
        // A write, or the growth of the log's shared memory, refused for want of room: the disk
        // or the user's quota full, or the file-size limit of the process met.
        const int system = db ? sqlite3_system_errno(db) : 0;
        // Without a connection the system error is 0, so the failure is reported as a disk error.
        if (system == ENOSPC || system == EDQUOT || system == EFBIG)
            return Error(err::DiskFull, QStringLiteral("Not enough space on disk (%1).").arg(message));
        return Error(err::DiskError, QStringLiteral("Disk or network error (%1).").arg(message));
    }
    case SQLITE_NOTADB:
        // SQLite's own message is dropped for this code.
        return Error(err::NotOurDatabase, QStringLiteral("Unrecognized database format."));
    case SQLITE_CORRUPT:
        return Error(err::Corrupt, QStringLiteral("The database is damaged (%1).").arg(message));
    case SQLITE_CANTOPEN:
        return Error(err::InvalidPath, QStringLiteral("Cannot open the database file (%1).").arg(message));
    default:
        return Error(err::Generic, message);
    }
}

void throwSqlite(sqlite3 *db, int rc, const QString &context)
{
    throw sqliteError(db, rc, context);
}

// Runs one or more statements with no row callback. SQLite's allocated message is freed at once;
// the Error is rebuilt from the connection, which still holds the same error.
void exec(sqlite3 *db, const QString &sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        throwSqlite(db, rc);
}

// --- collation

QString collationName(const QString &icuLocale)
{
    // collationNeeded strips this same three-character prefix, so both must change together; "de"
    // gives "px_de".
    return QStringLiteral("px_") + icuLocale;
}

// Reads the hexadecimal LANGID; its low ten bits are the primary language, so 0x0407 gives 0x07
// and "de", and 0x0C0C gives 0x0C and "fr". No LANGID, an unparsable number (id 0) or an unlisted
// language all give "root".
QString icuLocaleFor(const QString &jetLocale)
{
    static const QRegularExpression langId(QStringLiteral("LANGID=0x([0-9A-Fa-f]+)"));
    const QRegularExpressionMatch m = langId.match(jetLocale);
    if (!m.hasMatch())
        return QStringLiteral("root");
    bool ok = false;
    const uint id = m.captured(1).toUInt(&ok, 16);
    switch (id & 0x3ff) {
    case 0x06:
        return QStringLiteral("da");
    case 0x07:
        return QStringLiteral("de");
    case 0x09:
        return QStringLiteral("en");
    case 0x0a:
        return QStringLiteral("es");
    case 0x0b:
        return QStringLiteral("fi");
    case 0x0c:
        return QStringLiteral("fr");
    case 0x10:
        return QStringLiteral("it");
    case 0x13:
        return QStringLiteral("nl");
    case 0x14:
        return QStringLiteral("nb");
    case 0x16:
        return QStringLiteral("pt");
    case 0x1d:
        return QStringLiteral("sv");
    default:
        return QStringLiteral("root");
    }
}

namespace {

// Comparison callback handed to SQLite; the lengths are passed on because the UTF-8 strings are
// not NUL-terminated.
int compareUtf8(void *collator, int n1, const void *s1, int n2, const void *s2)
{
    return static_cast<const platform::text::Collator *>(collator)->compareUtf8(
        static_cast<const char *>(s1), n1, static_cast<const char *>(s2), n2);
}

// Destructor handed with the collator, so SQLite deletes it when the collation is replaced or the
// connection closes; the connection owns it.
void closeCollator(void *collator)
{
    delete static_cast<platform::text::Collator *>(collator);
}

// SQLite calls this when SQL names a collation not yet defined. Only px_ names are handled, the
// locale being the rest of the name. If the Collator is not valid nothing is registered and SQLite
// reports the collation as missing.
void collationNeeded(void *, sqlite3 *db, int, const char *name)
{
    const QString n = QString::fromUtf8(name);
    if (!n.startsWith(QLatin1String("px_")))
        return;
    auto *c = new platform::text::Collator(n.mid(3));
    if (!c->isValid()) {
        delete c;
        return;
    }
    sqlite3_create_collation_v2(db, name, SQLITE_UTF8, c, compareUtf8, closeCollator);
}

QString argText(sqlite3_value *v)
{
    // Non-text arguments are converted to text by SQLite, so upper(12) yields '12'.
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return QString::fromUtf8(p, sqlite3_value_bytes(v));
}

void resultText(sqlite3_context *ctx, const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    sqlite3_result_text64(ctx, utf8.constData(), quint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Replaces SQLite's ASCII-only upper with QString's Unicode mapping; a NULL argument gives NULL.
void upperFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    resultText(ctx, argText(argv[0]).toUpper());
}

// The lower-case counterpart of upperFunction, with the same NULL rule.
void lowerFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    resultText(ctx, argText(argv[0]).toLower());
}

// Note the order: jetlike takes the value first and the pattern second, the reverse of like().
void jetLikeFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, jetLike(argText(argv[0]), argText(argv[1])) ? 1 : 0);
}

// like(pattern, value[, escape]): what SQL's "value LIKE pattern [ESCAPE escape]" calls.
void likeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // Any NULL argument, escape included, makes the result NULL.
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return sqlite3_result_null(ctx);
    std::optional<char32_t> escape;
    if (argc == 3) {
        // The escape is counted in code points, so a character outside the BMP is accepted as one
        // character.
        const QList<uint> e = argText(argv[2]).toUcs4();
        if (e.size() != 1)
            return sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
        escape = char32_t(e.first());
    }
    // The pattern is usually one bound value for the whole statement: compiled once.
    auto *compiled = static_cast<LikePattern *>(sqlite3_get_auxdata(ctx, 0));
    // The cached pattern is reused only if it was compiled with the same escape; SQLite itself
    // discards it when argument 0 changes between rows.
    if (!compiled || compiled->escape != escape) {
        sqlite3_set_auxdata(ctx, 0, new LikePattern(compileLike(argText(argv[0]), escape)),
                            [](void *p) { delete static_cast<LikePattern *>(p); });
        // SQLite may have dropped it at once (a pattern that is no constant).
        compiled = static_cast<LikePattern *>(sqlite3_get_auxdata(ctx, 0));
        if (!compiled) {
            // Uncached fallback: the pattern is compiled for this one row only.
            const LikePattern once = compileLike(argText(argv[0]), escape);
            return sqlite3_result_int(ctx, likeMatches(argText(argv[1]), once) ? 1 : 0);
        }
    }
    sqlite3_result_int(ctx, likeMatches(argText(argv[1]), *compiled) ? 1 : 0);
}

} // namespace

QString collatorVersion(const QString &icuLocale)
{
    // Builds a throwaway Collator just to read its version for the given locale.
    return platform::text::Collator(icuLocale).version();
}

// Call on every new connection. DETERMINISTIC lets SQLite use these functions in indexes and fold
// constant calls; INNOCUOUS lets views and triggers call them.
void registerFunctions(sqlite3 *db)
{
    sqlite3_collation_needed(db, nullptr, collationNeeded);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(db, "upper", 1, flags, nullptr, upperFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "lower", 1, flags, nullptr, lowerFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "jetlike", 2, flags, nullptr, jetLikeFunction, nullptr, nullptr, nullptr);
    // SQLite's own LIKE folds ASCII letters only; texts compare by the collation everywhere else.
    sqlite3_create_function_v2(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    // The three-argument form is what an ESCAPE clause calls; both forms share likeFunction, which
    // reads argc.
    sqlite3_create_function_v2(db, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
}

// --- Jet's Like

namespace {

// Folds code point by code point with simple case folding, so the output has one entry per input
// code point.
QList<uint> folded(const QString &s)
{
    QList<uint> out = s.toUcs4();
    for (uint &c : out)
        c = QChar::toCaseFolded(char32_t(c));
    return out;
}

// Matches a bracket class at p[i] ('[' already seen at i); sets end past ']'. False when unclosed.
bool matchClass(const QList<uint> &p, qsizetype i, uint c, bool &matched, qsizetype &end)
{
    // '!' right after '[' negates the class; a ']' in the first position is literal; "a-z" is a
    // range by folded code point, and a '-' before ']' is literal. For "[!0-9]" and c 'x', the
    // range misses and negation gives matched true.
    qsizetype j = i + 1;
    bool negate = false;
    if (j < p.size() && p[j] == '!') {
        negate = true;
        ++j;
    }
    bool hit = false;
    bool first = true;
    for (; j < p.size(); ++j) {
        if (p[j] == ']' && !first)
            break;
        first = false;
        if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
            if (c >= p[j] && c <= p[j + 2])
                hit = true;
            j += 2;
        } else if (p[j] == c) {
            hit = true;
        }
    }
    // Running off the pattern means no closing ']', and the caller then treats '[' as a literal.
    if (j >= p.size())
        return false;
    end = j + 1;
    matched = hit != negate;
    return true;
}

} // namespace

// Jet wildcards: '*' any run, '?' one character, '#' one ASCII digit, '[...]' a class; both sides
// are case-folded. On a mismatch the last '*' swallows one more character and matching resumes
// after it. For value "abcab" and pattern "*ab", "ab" matches at 0 but leaves "cab"; retries from
// 1 and 2 fail, and from 3 "ab" ends both, giving true.
bool jetLike(const QString &value, const QString &pattern)
{
    const QList<uint> s = folded(value);
    const QList<uint> p = folded(pattern);
    qsizetype si = 0, pi = 0, starP = -1, starS = 0;
    while (si < s.size()) {
        bool advanced = false;
        if (pi < p.size()) {
            const uint pc = p[pi];
            if (pc == '*') {
                starP = pi++;
                starS = si;
                continue;
            }
            if (pc == '?') {
                ++si;
                ++pi;
                advanced = true;
            } else if (pc == '#') {
                // Only ASCII digits count, and the <128 guard keeps isdigit within its valid
                // range.
                if (s[si] < 128 && isdigit(int(s[si]))) {
                    ++si;
                    ++pi;
                    advanced = true;
                }
            } else if (pc == '[') {
                bool matched = false;
                qsizetype end = 0;
                if (matchClass(p, pi, s[si], matched, end)) {
                    if (matched) {
                        ++si;
                        pi = end;
                        advanced = true;
                    }
                } else if (s[si] == '[') {
                    ++si;
                    ++pi;
                    advanced = true;
                }
            } else if (pc == s[si]) {
                ++si;
                ++pi;
                advanced = true;
            }
        }
        if (advanced)
            continue;
        if (starP < 0)
            return false;
        pi = starP + 1;
        si = ++starS;
    }
    // Trailing stars match nothing, so "abc" matches "abc*" and an empty value matches a pattern
    // of stars only.
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

// --- SQL's Like

QList<char32_t> foldForLike(const QString &text)
{
    // A pure-ASCII text takes the fast path that lowers A to Z only; any character from 0x80 up
    // sends the whole text through ICU.
    QList<char32_t> out;
    out.reserve(text.size());
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        for (QChar c : text) {
            const char16_t u = c.unicode();
            out.append(u >= 'A' && u <= 'Z' ? char32_t(u + 32) : char32_t(u));
        }
        return out;
    }
    // Case, compatibility forms and ignorable characters folded away, accents kept: what the
    // collation's secondary strength tells apart, character by character.
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *folding = unorm2_getNFKCCasefoldInstance(&status);
    QString folded = text;
    if (U_SUCCESS(status)) {
        // The first buffer is a guess; on overflow n holds the needed length and one exact-sized
        // retry follows. If ICU fails either way, Qt's case folding is used, and folding may
        // change the length, as "ß" becomes "ss".
        std::u16string buffer(size_t(text.size()) * 3 + 8, u'\0');
        int n = unorm2_normalize(folding, reinterpret_cast<const UChar *>(text.utf16()), int(text.size()),
                                 reinterpret_cast<UChar *>(buffer.data()), int(buffer.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            status = U_ZERO_ERROR;
            buffer.assign(size_t(n), u'\0');
            n = unorm2_normalize(folding, reinterpret_cast<const UChar *>(text.utf16()), int(text.size()),
                                 reinterpret_cast<UChar *>(buffer.data()), int(buffer.size()), &status);
        }
        if (U_SUCCESS(status))
            folded = QString(reinterpret_cast<const QChar *>(buffer.data()), n);
        else
            folded = text.toCaseFolded();
    } else {
        folded = text.toCaseFolded();
    }
    for (uint c : folded.toUcs4())
        out.append(char32_t(c));
    return out;
}

// Splits the pattern into folded literal runs and AnyRun/AnyOne markers in one token list; "ab%c_"
// gives fold("ab"), AnyRun, fold("c"), AnyOne. Each literal run is folded as a whole, and flushing
// an empty run adds nothing.
LikePattern compileLike(const QString &pattern, std::optional<char32_t> escape)
{
    LikePattern compiled;
    compiled.escape = escape;
    QString literal;
    auto flush = [&] {
        compiled.tokens.append(foldForLike(literal));
        literal.clear();
    };
    const QList<uint> p = pattern.toUcs4();
    for (qsizetype i = 0; i < p.size(); ++i) {
        const char32_t c = char32_t(p[i]);
        // The character after the escape is always literal, wildcards and the escape itself
        // included; with escape '\', "50\%" matches the text "50%".
        if (escape && c == *escape) {
            if (++i == p.size()) {
                // A trailing escape makes the pattern match no value at all.
                compiled.matchesNothing = true; // an escape with nothing after it
                break;
            }
            literal.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&p[i]), 1));
        } else if (c == U'%' || c == U'_') {
            flush();
            compiled.tokens.append(c == U'%' ? LikePattern::AnyRun : LikePattern::AnyOne);
        } else {
            literal.append(QString::fromUcs4(&c, 1));
        }
    }
    flush();
    return compiled;
}

// The value is folded exactly as the literals were, then matched with the same star backtracking
// as jetLike, AnyRun acting as the star and AnyOne as any single code point.
bool likeMatches(const QString &value, const LikePattern &pattern)
{
    if (pattern.matchesNothing)
        return false;
    const QList<char32_t> s = foldForLike(value);
    const QList<char32_t> &p = pattern.tokens;
    qsizetype si = 0, pi = 0, starP = -1, starS = 0;
    while (si < s.size()) {
        if (pi < p.size()) {
            if (p[pi] == LikePattern::AnyRun) {
                starP = pi++;
                starS = si;
                continue;
            }
            if (p[pi] == LikePattern::AnyOne || p[pi] == s[si]) {
                ++si;
                ++pi;
                continue;
            }
        }
        if (starP < 0)
            return false;
        pi = starP + 1;
        si = ++starS;
    }
    while (pi < p.size() && p[pi] == LikePattern::AnyRun)
        ++pi;
    return pi == p.size();
}

bool sqlLike(const QString &value, const QString &pattern, std::optional<char32_t> escape)
{
    // Compiles on every call; repeated matching against one pattern should keep the result of
    // compileLike instead.
    return likeMatches(value, compileLike(pattern, escape));
}

// --- lock on the file itself

namespace {

// Closing any descriptor of a file drops every POSIX lock this process holds on it, SQLite's
// included. So a descriptor of ours is closed only once no lock of ours on that file is held,
// which means no connection of ours has it open any more.
struct OpenedFile {
    // held counts FileLocks that currently have a descriptor on this file; idle keeps descriptors
    // already released but still open until held drops to zero.
    int held = 0;
    std::vector<int> idle;
};

// Never destroyed: databases held in static objects release their locks at exit, in any order.
std::mutex &registryMutex()
{
    static auto *m = new std::mutex;
    return *m;
}

// Keyed by device and inode, so different paths to the same file share one entry.
std::map<std::pair<dev_t, ino_t>, OpenedFile> &openedFiles()
{
    static auto *files = new std::map<std::pair<dev_t, ino_t>, OpenedFile>;
    return *files;
}

bool onNetworkFileSystem(int fd)
{
    // A failing fstatfs counts as a local file system.
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
        return true;
    default:
        return false;
    }
}

} // namespace

FileLock::Result FileLock::acquire(const QString &path, bool exclusive)
{
    // Opens an existing file and takes a shared or an exclusive lock on it.
    return lockFile(path, exclusive, false);
}

FileLock::Result FileLock::create(const QString &path)
{
    // Creates the file exclusively; if the name already exists the open fails and the result is
    // Unavailable.
    return lockFile(path, true, true);
}

// Any lock held before is dropped first, so one object holds at most one. Each attempt opens,
// checks for a regular file, registers the descriptor, locks, and then confirms the path still
// names the locked inode; a replaced name means another attempt on the new file.
FileLock::Result FileLock::lockFile(const QString &path, bool exclusive, bool createNew)
{
    release();
    const QByteArray native = QFile::encodeName(path);
    // Someone may put another file in place of the name between our open and our lock (a
    // compaction does): only a lock on the file the name still leads to counts.
    constexpr int kBusyTries = 50;
    constexpr useconds_t kBusyPause = 2000;
    int busyTries = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        platform::UserFileState state;
        const int fd = createNew ? ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
                                 : platform::openRegularFile(path, state);
        if (fd < 0)
            return Result::Unavailable;
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            return Result::Unavailable;
        }
        const std::pair<dev_t, ino_t> id{held.st_dev, held.st_ino};
        {
            std::lock_guard guard(registryMutex());
            // Registered before locking, so every failure path below can go through release() and
            // the registry.
            ++openedFiles()[id].held;
        }
        fd_ = fd;
        id_ = id;
        int target = fd;
        if (onNetworkFileSystem(fd)) {
            // There flock is made of the server's record locks, which would meet SQLite's own:
            // lock a file beside the real one instead (one per file, though not per hard link).
            const QByteArray beside = QFile::encodeName(QFileInfo(path).canonicalFilePath() + QStringLiteral("-lock"));
            // The lock file is opened read-write, created if missing; read-only is the fallback,
            // as flock needs only a descriptor. If both fail the lock is Unavailable.
            target = ::open(beside.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (target < 0)
                target = ::open(beside.constData(), O_RDONLY | O_CLOEXEC);
            if (target < 0) {
                release();
                return Result::Unavailable;
            }
            besideFd_ = target;
        }
        // A short hold (someone opening or closing) is waited out on the same descriptor: each
        // new one would stay open as long as this process holds the file otherwise.
        int rc;
        // The busy budget is shared by all attempts: at most 50 non-blocking tries 2 ms apart,
        // about 100 ms in all. Creation never waits.
        while ((rc = ::flock(target, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB)) != 0 && errno == EWOULDBLOCK
               && !createNew && ++busyTries < kBusyTries)
            ::usleep(kBusyPause);
        if (rc != 0) {
            const int e = errno;
            release();
            // A lock refused on a file just created removes that file, so the name is free again,
            // and reports Busy.
            if (createNew) {
                ::unlink(native.constData());
                return Result::Busy;
            }
            return e == EWOULDBLOCK ? Result::Busy : Result::Unavailable;
        }
        struct stat named {};
        // Locked only when the path still leads to the same device and inode as the descriptor; a
        // failed stat also leads to a retry.
        if (::stat(native.constData(), &named) == 0 && held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            return Result::Locked;
        release();
        // In create mode a replaced name is not retried.
        if (createNew)
            return Result::Busy;
    }
    // Twenty replacements in a row end as Unavailable.
    return Result::Unavailable;
}

void FileLock::release()
{
    // Closing the lock file beside the real one drops its flock at once; it is never in the
    // registry.
    if (besideFd_ >= 0) {
        ::close(besideFd_);
        besideFd_ = -1;
    }
    if (fd_ < 0)
        return;
    ::flock(fd_, LOCK_UN);
    // The descriptor of the real file is unlocked but parked among the idle ones; all of them are
    // closed, outside the mutex, only when the held count reaches zero. A second call does nothing
    // once fd_ is -1.
    std::vector<int> toClose;
    {
        std::lock_guard guard(registryMutex());
        auto &files = openedFiles();
        auto it = files.find(id_);
        // A descriptor without a registry entry is closed at once.
        if (it == files.end()) {
            toClose.push_back(fd_);
        } else {
            it->second.idle.push_back(fd_);
            if (--it->second.held <= 0) {
                toClose.swap(it->second.idle);
                files.erase(it);
            }
        }
    }
    for (int fd : toClose)
        ::close(fd);
    fd_ = -1;
}

// True while any FileLock of this process has the file open, found by device and inode; a path
// that cannot be stat'ed gives false.
bool FileLock::heldHere(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    std::lock_guard guard(registryMutex());
    return openedFiles().count({st.st_dev, st.st_ino}) > 0;
}

// Both paths must exist and lead to the same device and inode; stat follows symbolic links, so a
// link and its target compare equal.
bool FileLock::sameFile(const QString &a, const QString &b)
{
    struct stat sa {};
    struct stat sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace dao::internal
