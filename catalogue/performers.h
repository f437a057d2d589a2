#pragma once
// Performer data derived from the songs: the several-performers flag of the
// carriers and the "??" that stands for a missing performer.

#include <QString>

// True when a song of that carrier has a performer other than its first
// song's, both as the catalogue compares texts (case aside). A song without
// any performer value counts as "".
bool IsMulti(const QString &serie);

// Recomputes Multi of every carrier, writing only the rows that differ, then
// refills the carriers list and shows text 337. Does nothing without carriers.
void CheckMultiFlags();

// Gives every song of the carrier CurSerieNR (ignoring case) that performer.
void SetUitvoerderForSerie(const QString &uitvoerder);

// Gives every song whose performer is the empty text the performer "??";
// songs without any performer value stay as they are.
void VulLegeUitvoerdersIn();
