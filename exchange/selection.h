#pragma once
// The rows of the main window's selection that the export writers take.

#include "exchange/exchange_row.h"

#include <QList>
#include <functional>

class FRMKlanto;

enum class ExportPage { Songs, Carriers, Other };

// Which page the main window shows, as the writers see it.
ExportPage CurrentExportPage(const FRMKlanto &window);

// The songs page: one row per selected song of the current carrier, top to
// bottom; the carriers page: the songs of every selected carrier, top to
// bottom, each carrier's in side and number order; any other page: none.
// CurSerieNR is left as it was.
QList<ExportRegel> GatherSelection(const FRMKlanto &window);

// The songs of one carrier joined with its type and place, as stored, in
// side and number order.
QList<ExportRegel> CarrierSongs(const QString &serie);
// The songs of several carriers, carrier after carrier in the order given.
QList<ExportRegel> CarriersSongs(const QStringList &series);

// Takes one row at a time; false stops the reading.
using ExportRowTaker = std::function<bool(const ExportRegel &)>;

// GatherSelection's rows in its order, handed over as they are read: the
// carriers page reads a batch of carriers at a time, so a selection of every
// carrier never stands in memory at once.
void ForEachSelectedRow(const FRMKlanto &window, const ExportRowTaker &take);
// CarriersSongs's rows, a batch of carriers per query.
void ForEachCarrierSong(const QStringList &series, const ExportRowTaker &take);
