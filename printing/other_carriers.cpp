/*
 * For every selected row of the songs list, looks up the same title and performer on carriers
 * other than serie. When one is found, it prints the title and performer once, then each other
 * carrier's title on a line of its own; otherwise it prints the song as the list shows it. Each
 * row is one PrintJob step, so a failing lookup asks whether to go on. The font size is 12 for the
 * list and is put back before the document is ended and text 35 shown.
 */
#include "printing/other_carriers.h"

#include "catalogue/catalogue_state.h"
#include "catalogue/lookups.h"
#include "platform/ui/message_service.h"
#include "printing/print_job.h"
#include "shared/taal.h"

#include <QVariant>

namespace printing {

using platform::print::PagePrinter;
using platform::print::Sep;

namespace {

// Performer column at 3000 and carrier titles at 6000 from the left.
constexpr double kFontSize = 12;
constexpr double kPerformerX = 3000;
constexpr double kCarrierX = 6000;

QString textOf(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

} // namespace

void WaarTeVinden(PagePrinter &p, const platform::ListContents &plaat, const QString &serie)
{
    PrintJob job(p);
    const double found = p.fontSize();
    p.setFontSize(kFontSize);

    // Unselected rows are skipped without a step, so they cannot raise the question.
    for (int r = 0; r < plaat.rowCount(); ++r) {
        if (!plaat.isRowSelected(r))
            continue;
        const QString lied = plaat.text(r, 0);
        const QString uitvoerder = plaat.text(r, 1);
        const bool printed = job.step([&] {
            // The columns' collation makes the comparisons blind to case.
            dao::Recordset rs = OpenCatalogusDB().openRecordset(
                QStringLiteral(R"(SELECT "Lied", "Uitvoerder", "SerieNR" FROM "Klanto")"
                               R"( WHERE "Lied" = ? AND "Uitvoerder" = ? AND "SerieNR" <> ?)"),
                {lied, uitvoerder, serie});
            if (rs.recordCount() > 0) {
                // Title and performer come from the first row found; the loop below then walks
                // every row found, that first one included.
                p.print(textOf(rs.value(QStringLiteral("Lied"))), Sep::Semicolon);
                p.setCurrentX(kPerformerX);
                p.print(textOf(rs.value(QStringLiteral("Uitvoerder"))), Sep::Semicolon);
                while (!rs.eof()) {
                    p.setCurrentX(kCarrierX);
                    p.print(GetTitelBySerie(textOf(rs.value(QStringLiteral("SerieNR")))));
                    rs.moveNext();
                }
            } else {
                p.print(lied, Sep::Semicolon);
                p.setCurrentX(kPerformerX);
                p.print(uitvoerder);
            }
            // An empty line separates one song from the next.
            p.print();
        });
        if (!printed)
            return;
    }

    // Put back before the endDoc step, so it is restored even when ending fails.
    p.setFontSize(found);
    if (!job.step([&] { p.endDoc(); }))
        return;
    platform::MsgBox(GetTaalTekst({35}));
}

} // namespace printing
