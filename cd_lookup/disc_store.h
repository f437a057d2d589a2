#pragma once
// What the disc entry window reads from and writes to the catalogue: the
// disc stored as a carrier with its songs, the carrier and songs already
// stored under a serial number, and new types and places.

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>
#include <optional>

namespace cdlookup {

struct DiscRow {
    int nr = 0; // the track's number, kept as the song's NR
    QString lied;
    QString performer;
    QTime tijd;
};

struct DiscForm {
    QString serie;
    QString titel;
    QString type;
    QString plaats;
    QString zijde;
    QString prijs;
    bool multi = false;
    bool reeks = false;
    QDate koopDatum; // null: no date
    QList<DiscRow> rows;
};

// The required fields in the order the focus goes to the first empty one.
enum class RequiredField { None, Titel, Type, Zijde, Serie, Plaats };
RequiredField FirstEmptyField(const DiscForm &form);

enum class StoreOutcome {
    MissingField, // text 315 shown; nothing written
    Stored,
    Declined,     // "No" to overwriting; nothing written
    Failed,       // the user was told; nothing written
};

struct StoreResult {
    StoreOutcome outcome = StoreOutcome::Failed;
    RequiredField missing = RequiredField::None;
    // The carrier's serial number as the catalogue holds it (or as typed for
    // a new one); empty when a required field was missing.
    QString serie;
};

// Stores the form in one transaction: a carrier that exists is edited in
// place after the overwrite question (its serial number stays as stored);
// a song of the carrier, side and row number is overwritten, otherwise
// added; rows without a title are passed over. Asks and tells through
// platform::MsgBox; shows no "stored" message itself.
StoreResult StoreDisc(const DiscForm &form);

// A stored carrier's fields for the carrier boxes.
struct StoredCarrier {
    QString titel;
    std::optional<double> prijs;
    QString plaats; // "" when the row has no place number
    QString type;   // "" when the row has no type number
    QDate koopDatum;
};
std::optional<StoredCarrier> FindCarrier(const QString &serie);

struct StoredSong {
    int nr = 0;
    QString lied;
    QString uitvoerder;
};
// The songs of a carrier's side in number order.
QList<StoredSong> StoredSongs(const QString &serie, int zijde);

// Adds a type (or place) with the next free number; the user is told when
// the catalogue refuses the name. True when added.
bool AddType(const QString &name);
bool AddPlaats(const QString &name);
bool TypeExists(const QString &name);
bool PlaatsExists(const QString &name);

} // namespace cdlookup
