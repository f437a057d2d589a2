/*
 * Writes the disc entry form to the catalogue and reads back what the window needs from it.
 * StoreDisc cleans the form's texts, checks the required fields, asks before overwriting a stored
 * carrier and turns the type and place names into numbers; only then does it write the carrier and
 * its songs inside one Transaction, which rolls back on any way out that does not reach commit.
 * FindCarrier and StoredSongs read a stored carrier and one side's songs. The name functions check
 * and extend the type and place tables through addName, which numbers each new name with
 * NextNumber.
 */
#include "cd_lookup/disc_store.h"

#include "cd_lookup/grid_rules.h"
#include "cd_lookup/texts.h"
#include "catalogue/catalogue_state.h"
#include "catalogue/lookups.h"
#include "catalogue/next_number.h"
#include "platform/text/characters.h"
#include "platform/ui/message_service.h"
#include "shared/failure_text.h"
#include "shared/taal.h"
#include "shared/text_util.h"

namespace cdlookup {

using namespace platform;

// Returns at the first empty text in this fixed order, so with titel and plaats both empty the
// answer is Titel; prijs, the check boxes, the date and the rows are never required.
RequiredField FirstEmptyField(const DiscForm &f)
{
    if (f.titel.isEmpty())
        return RequiredField::Titel;
    if (f.type.isEmpty())
        return RequiredField::Type;
    if (f.zijde.isEmpty())
        return RequiredField::Zijde;
    if (f.serie.isEmpty())
        return RequiredField::Serie;
    if (f.plaats.isEmpty())
        return RequiredField::Plaats;
    return RequiredField::None;
}

namespace {

// Ends an open transaction on every way out.
class Transaction {
public:
    explicit Transaction(dao::Database &db) : db_(db) { db_.beginTrans(); }
    // Rolls back whenever commit was not reached, also while an exception unwinds the scope;
    // errors from the rollback are swallowed because an exception leaving a destructor during
    // unwinding would end the program.
    ~Transaction()
    {
        if (open_) {
            try {
                db_.rollback();
            } catch (...) {
            }
        }
    }
    // open_ is cleared only after commitTrans returns, so a commit that throws still leaves the
    // rollback to the destructor.
    void commit()
    {
        db_.commitTrans();
        open_ = false;
    }

private:
    dao::Database &db_;
    bool open_ = true;
};

void tellFailure(const QString &detail)
{
    MsgBox(GetTaalTekst({kTextStoreFailed}) + QLatin1Char(' ') + detail, vbOKOnly | vbExclamation);
}

// Fills the row the cursor is editing or adding; the caller calls edit or addNew before and update
// after. The price text goes through PriceOf, so text without a leading number stores 0, and an
// invalid date stores null.
void writeCarrierFields(dao::Recordset &rs, const DiscForm &f, int typeNr, int plaatsNr)
{
    rs.setValue(QStringLiteral("Titel"), platform::LeftCharacters(f.titel, kTitelSize));
    rs.setValue(QStringLiteral("TypeNR"), typeNr);
    rs.setValue(QStringLiteral("Multi"), f.multi);
    rs.setValue(QStringLiteral("Reeks"), f.reeks);
    rs.setValue(QStringLiteral("Prijs"), PriceOf(f.prijs));
    rs.setValue(QStringLiteral("PlaatsNR"), plaatsNr);
    rs.setValue(QStringLiteral("KoopDatum"), f.koopDatum.isValid() ? QVariant(dao::toDateValue(f.koopDatum)) : QVariant());
}

} // namespace

StoreResult StoreDisc(const DiscForm &typed)
{
    // Whatever way a text came into a box, no control character or line
    // break is stored.
    DiscForm f = typed;
    for (QString *text : {&f.serie, &f.titel, &f.type, &f.plaats, &f.zijde})
        *text = OneLineText(*text);
    for (DiscRow &row : f.rows) {
        row.lied = OneLineText(row.lied);
        row.performer = OneLineText(row.performer);
    }
    StoreResult result;
    result.missing = FirstEmptyField(f);
    if (result.missing != RequiredField::None) {
        MsgBox(GetTaalTekst({315}));
        result.outcome = StoreOutcome::MissingField;
        return result;
    }
    result.serie = f.serie;

    dao::Recordset &carriers = OpenCursor(RsCdInfo);
    dao::Recordset &songs = OpenCursor(RsKlanto);
    carriers.setIndex(QStringLiteral("SerieNR"));
    carriers.seek(u"=", {f.serie});
    const bool exists = !carriers.noMatch();
    if (exists) {
        // Takes the serial number as the catalogue holds it, so the later seek and the songs use
        // the stored spelling rather than the typed one.
        result.serie = carriers.value(QStringLiteral("SerieNR")).toString();
        if (MsgBox(GetTaalTekst({316, 317}), vbYesNo | vbDefaultButton1) != vbYes) {
            result.outcome = StoreOutcome::Declined;
            return result;
        }
    }

    // A name the catalogue does not hold would break the carrier's relation
    // to its type or place: refuse before anything is written.
    const QString typeNr = GetTypeNr(f.type);
    const qint32 plaatsNr = GetPlaatsNr(f.plaats);
    // Both names are checked before the transaction starts, so a refusal writes nothing.
    if (typeNr == QLatin1String("?") || plaatsNr < 0) {
        MsgBox(GetTaalTekst({kTextUnknownTypeOrPlace}), vbOKOnly | vbExclamation);
        result.outcome = StoreOutcome::Failed;
        return result;
    }
    const int zijde = f.zijde.toInt();

    try {
        Transaction trans(OpenCatalogusDB());
        carriers.setIndex(QStringLiteral("SerieNR"));
        // Seeks again inside the transaction, so adding or editing is decided on the cursor's
        // position now rather than on the earlier seek.
        carriers.seek(u"=", {result.serie});
        if (carriers.noMatch()) {
            carriers.addNew();
            carriers.setValue(QStringLiteral("SerieNR"), result.serie);
        } else {
            carriers.edit();
        }
        writeCarrierFields(carriers, f, typeNr.toInt(), plaatsNr);
        carriers.update();

        songs.setIndex(QStringLiteral("Serie_Zijde_NR"));
        for (const DiscRow &row : f.rows) {
            // A row without a title adds and changes no song, so a stored song under that number
            // keeps its old text.
            if (row.lied.isEmpty())
                continue;
            // Songs are keyed by serial number, side and track number, so storing the same disc on
            // the same side again overwrites it song by song.
            songs.seek(u"=", {result.serie, zijde, row.nr});
            if (songs.noMatch()) {
                songs.addNew();
                songs.setValue(QStringLiteral("SerieNR"), result.serie);
                songs.setValue(QStringLiteral("Zijde"), zijde);
                songs.setValue(QStringLiteral("NR"), row.nr);
            } else {
                songs.edit();
            }
            songs.setValue(QStringLiteral("Tijd"), dao::toDateValue(row.tijd.isValid() ? row.tijd : QTime(0, 0)));
            songs.setValue(QStringLiteral("Lied"), platform::LeftCharacters(row.lied, kLiedSize));
            songs.setValue(QStringLiteral("Uitvoerder"), platform::LeftCharacters(row.performer, kUitvoerderSize));
            songs.update();
        }
        trans.commit();
    } catch (const dao::Error &e) {
        // The Transaction is already destroyed and rolled back when this runs; an addNew or edit
        // still pending on a shared cursor is cancelled, and a failing cancel is ignored so the
        // user still gets the message.
        for (dao::Recordset *rs : {&carriers, &songs}) {
            try {
                if (rs->isOpen() && rs->editMode() != dao::EditMode::None)
                    rs->cancelUpdate();
            } catch (...) {
            }
        }
        tellFailure(FailureText(e));
        result.outcome = StoreOutcome::Failed;
        return result;
    }
    result.outcome = StoreOutcome::Stored;
    return result;
}

std::optional<StoredCarrier> FindCarrier(const QString &serie)
{
    dao::Recordset &rs = OpenCursor(RsCdInfo);
    rs.setIndex(QStringLiteral("SerieNR"));
    rs.seek(u"=", {serie});
    if (rs.noMatch())
        return std::nullopt;
    StoredCarrier c;
    c.titel = rs.value(QStringLiteral("Titel")).toString();
    // A null price leaves prijs empty, so the box can tell no price from a price of zero.
    const QVariant prijs = rs.value(QStringLiteral("Prijs"));
    if (!prijs.isNull())
        c.prijs = prijs.toDouble();
    const QVariant plaats = rs.value(QStringLiteral("PlaatsNR"));
    const QVariant type = rs.value(QStringLiteral("TypeNR"));
    const QVariant datum = rs.value(QStringLiteral("KoopDatum"));
    if (!datum.isNull())
        c.koopDatum = dao::dateOf(datum.toDouble());
    // The name lookups move the cursors; read the row first.
    if (!plaats.isNull())
        c.plaats = GetPlaatsText(plaats.toDouble());
    if (!type.isNull())
        c.type = GetTypeText(type.toDouble());
    return c;
}

QList<StoredSong> StoredSongs(const QString &serie, int zijde)
{
    QList<StoredSong> list;
    // Opens its own recordset, so the shared RsKlanto cursor stays where it was.
    dao::Recordset rs = OpenCatalogusDB().openRecordset(
        QStringLiteral("SELECT \"NR\", \"Lied\", \"Uitvoerder\" FROM \"Klanto\" WHERE \"SerieNR\" = ? AND \"Zijde\" = ? "
                       "ORDER BY \"Zijde\", \"NR\""),
        {serie, zijde});
    for (; !rs.eof(); rs.moveNext())
        list.append(StoredSong{rs.value(QStringLiteral("NR")).toInt(), rs.value(QStringLiteral("Lied")).toString(),
                               rs.value(QStringLiteral("Uitvoerder")).toString()});
    return list;
}

namespace {

bool nameExists(dao::Recordset &cursor, const char *index, const QString &name)
{
    return SeekName(OpenCursor(cursor), OpenCatalogusDB(), QString::fromLatin1(index), name);
}

// A name longer than kNaamSize is refused before the table is touched; a type also gets an empty
// description, a place (null descriptionField) none. On a dao::Error a pending addNew is cancelled
// and false means nothing was added.
bool addName(dao::Recordset &cursor, const char *numberIndex, const char *numberField, const char *textField,
             const char *descriptionField, const QString &name)
{
    if (!platform::FitsCharacters(name, kNaamSize)) {
        MsgBox(GetTaalTekst({kTextNameNotAdded, kTextNameTooLong}), vbOKOnly | vbExclamation);
        return false;
    }
    dao::Recordset &rs = OpenCursor(cursor);
    try {
        const qint64 next = NextNumber(rs, QString::fromLatin1(numberIndex), QString::fromLatin1(numberField));
        rs.addNew();
        rs.setValue(QString::fromLatin1(numberField), next);
        rs.setValue(QString::fromLatin1(textField), name);
        if (descriptionField)
            rs.setValue(QString::fromLatin1(descriptionField), QString());
        rs.update();
    } catch (const dao::Error &e) {
        try {
            if (rs.editMode() != dao::EditMode::None)
                rs.cancelUpdate();
        } catch (...) {
        }
        MsgBox(GetTaalTekst({kTextNameNotAdded}) + QLatin1Char(' ') + FailureText(e), vbOKOnly | vbExclamation);
        return false;
    }
    return true;
}

} // namespace

bool TypeExists(const QString &name) { return nameExists(RsTypes, "TypeText", name); }
bool PlaatsExists(const QString &name) { return nameExists(RsPlaatsen, "PlaatsText", name); }

bool AddType(const QString &name) { return addName(RsTypes, "TypeNR", "TypeNR", "TypeText", "Omschrijving", name); }
bool AddPlaats(const QString &name)
{
    return addName(RsPlaatsen, "PlaatsNR", "PlaatsNR", "PlaatsText", nullptr, name);
}

} // namespace cdlookup
