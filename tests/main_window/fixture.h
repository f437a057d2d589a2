#pragma once
// Fixture catalogues for the main window: made through the catalogue
// routines, filled through the database layer, opened as the program does.

#include "catalogue/catalogue.h"

#include <QList>
#include <QString>
#include <QTime>
#include <QVariant>

class DatePicker;
class FRMKlanto;

namespace mwfix {

// Opens the language file built beside the programs ($PLATORIX_BIN_DIR, or
// the folder given) as the source of every text.
void openLanguageFile(const QString &binDir = {});

// A song time as the catalogue stores it.
QVariant tijd(int h, int m, int s);
QVariant datum(int y, int m, int d);

struct Song {
    int zijde;
    int nr;
    QString lied;
    QVariant uitvoerder;
    QVariant tijd;
    // The serial number the song is stored under when not its carrier's
    // own spelling (another form the catalogue takes for the same).
    QString serie = {};
};

struct Carrier {
    QString serie;
    QString titel;
    int typeNr = 0;
    int plaatsNr = 0;
    QVariant prijs;
    QVariant koopDatum;
    bool reeks = false;
    bool multi = false;
    QList<Song> songs;
};

// A new empty catalogue file in a new folder under folder (a fresh test
// folder when empty); rows are added straight into the file.
class Catalogue {
public:
    explicit Catalogue(const QString &name, const QString &folder = {});
    ~Catalogue();

    const QString &path() const { return path_; }
    Catalogue &type(int nr, const QString &text, const QVariant &omschrijving = {});
    Catalogue &place(int nr, const QString &text, const QVariant &omschrijving = {});
    Catalogue &carrier(const Carrier &c);
    // Closes the fixture's connection and opens the file as the program does
    // (OpenCatalogus, which also adds the default type and place when none).
    void open();

private:
    QString path_;
    dao::Database db_;
};


// Opens the catalogue for the window in a language and loads it as the
// start-up does; the window must exist first (opening resets its trees).
void show(FRMKlanto &window, Catalogue &c, int taal = 0);

// The catalogue the page grabber and several tests show: seven carriers of four
// types in three places, songs with and without times, accented, one-letter,
// numeric and signed names.
void buildSample(Catalogue &c);

// The text numbers the window asked for that the language in force lacks,
// as "missing texts: 12, 35" (empty when none); the record starts afresh.
QString takeMissedTexts();

// Whether a date picker's box shows its whole text: the text and the edit's
// own margins within the edit inside the box.
bool showsWholeDate(const DatePicker *picker);

// Rows for a name test: a name stored (existing), a name typed for a new
// record (typed), and whether the catalogue takes them for one type or
// place name (inUse): as its unique index compares (case counts not,
// accents do, a text compares as it reads: composed or not, ignorable
// marks left out), blanks at either end aside.
void namesInUseData();

// The carriers a catalogue file holds, read from the file itself.
int carriersIn(const QString &path);

} // namespace mwfix
