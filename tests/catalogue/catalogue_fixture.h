#pragma once
// Helpers for the catalogue tests: language texts, a window that records
// what it is asked, catalogues with rows, and readable snapshots of a file.

#include "catalogue/catalogue.h"
#include "shared/taal.h"
#include "tests/support/test_support.h"

#include <QMap>
#include <QStringList>
#include <QVariant>

namespace catfix {

// The texts the catalogue uses, in Dutch (0) and English (2), marked so a
// test sees which language a text came from.
class Texts final : public TextSource {
public:
    std::optional<QString> text(int number, int language) override;
    // The text as GetTaalTekst gives it in that language.
    static QString of(int number, int language = 0);
    static void install(); // also sets TaalNr 0
};

// Every message box of the process is answered by one scripted answerer;
// an Answers object starts a fresh record of them.
class Answers {
public:
    Answers();
    QStringList texts() const;
    const QList<platform::MessageRequest> &messages() const;
    static testsupport::ScriptedAnswerer &answerer();
};

// For every test's init: texts installed (language 0), messages answered.
void initTest();

class RecordingWindow final : public CatalogueWindow {
public:
    QStringList calls;
    void vulAlfabetBoom(AlfabetBoom tree, const QString &rootText) override;
    void vulTitelLijst() override;
    void setCaption(const QString &caption) override;
};

// A new empty catalogue in a new folder; returns its absolute path.
QString newCatalogue(const QString &folderName, const QString &fileName = QStringLiteral("A.klt"));

dao::Database openDb(const QString &path);

void addType(dao::Database &db, int nr, const QString &text);
void addPlace(dao::Database &db, int nr, const QString &text);
void addCarrier(dao::Database &db, const QString &serie, const QString &titel, int typeNr = 0, int plaatsNr = 0,
                bool multi = false);
void addSong(dao::Database &db, const QString &serie, int zijde, int nr, const QString &lied,
             const QVariant &uitvoerder);

// One line per table, field, index, relation and property, in stored order.
QStringList schemaOf(dao::Database &db);
// One line per row of every table, in insertion order.
QStringList rowsOf(dao::Database &db);
// Both, of the file at path (opened and closed here).
QStringList contentsOf(const QString &path);

// The values of one field of a table in insertion order ("<null>" for Null).
QStringList column(dao::Database &db, const QString &table, const QString &field);

// File names in a folder, sorted.
QStringList filesIn(const QString &folder);

// Closes the catalogue and forgets the current one, between tests.
void resetCatalogue();

} // namespace catfix
