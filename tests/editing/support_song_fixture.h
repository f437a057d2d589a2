#pragma once
// A main window showing a small fixture catalogue, for the song editor's
// tests: one type, one place, and the carriers a test gives.

#include "tests/main_window/fixture.h"

#include <QList>
#include <QString>
#include <memory>

class FRMKlanto;

namespace songfix {

// A song row as read back from the catalogue.
struct Row {
    QString serie;
    int zijde = 0;
    int nr = 0;
    QString lied;
    QVariant uitvoerder;
    QVariant tijd;
};

class Window {
public:
    // The carriers go into a fresh catalogue that the window, with the song
    // editing installed, then shows (the first carrier in title order on
    // page 0).
    explicit Window(const QList<mwfix::Carrier> &carriers, const QString &name = QStringLiteral("Songs"));
    ~Window();

    FRMKlanto &w() { return *w_; }
    // Shows that carrier's songs on page 0 as the carriers list does.
    void showCarrier(const QString &serie);

private:
    std::unique_ptr<FRMKlanto> w_;
    std::unique_ptr<mwfix::Catalogue> c_;
};

// Every song of the catalogue in key order.
QList<Row> songs();
// The songs of one carrier in key order as "side-number title / performer".
QStringList songsOf(const QString &serie);
// Seconds of a stored time (-1 for no value).
int seconds(const QVariant &tijd);

} // namespace songfix
