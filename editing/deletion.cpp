/*
 * Carries out the Delete command for the page the tab control shows: tag 0 songs, 1 carriers, 2
 * types, 3 places. Wissen_Click first saves pending edits, restores the song selection, then calls
 * one routine for that page. Each routine finds its record by an index seek on the matching
 * catalogue cursor and deletes it. It then refills or updates its list and resets the editors.
 * Carriers, types and places are confirmed twice. Songs are confirmed one at a time through a
 * quarnx question object, and answer 2 stops the questions for the rest of the run.
 */
#include "editing/deletion.h"

#include "catalogue/catalogue_state.h"
#include "editing/carrier_editor.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"
#include "platform/ui/message_service.h"
#include "quarn_x_dll/quarn_x_dll.h"
#include "shared/taal.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidgetItem>
#include <algorithm>

namespace editing {

namespace {

using platform::com::ComPtr;

// Both confirmations; true when the user pressed OK twice.
bool confirmed(const QString &name)
{
    const unsigned style = platform::vbOKCancel | platform::vbQuestion;
    // The second question comes only after OK to the first; any other button ends with nothing
    // deleted.
    if (platform::MsgBox(GetTaalTekst({330}) + name, style, GetTaalTekst({137})) != platform::vbOK)
        return false;
    return platform::MsgBox(GetTaalTekst({331}) + name, style, GetTaalTekst({137})) == platform::vbOK;
}

void refused(int why) { platform::MsgBox(GetTaalTekst({332, why}), platform::vbOKOnly, GetTaalTekst({137})); }

// Deletes the cursor's current row; false when the catalogue refused it.
bool deleted(dao::Recordset &cursor)
{
    // The catalogue's refusal arrives as an exception and becomes false, so the caller can show
    // its own message.
    try {
        cursor.deleteRecord();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// False when the list is empty and the command ends at once.
bool deleteSongs(FRMKlanto &w, quarnx::_DLL_Vraagje *question, const QString &failure)
{
    if (w.Plaat->rowCount() == 0)
        return false;
    const QStringList knoppen{GetTaalTekst({101}), GetTaalTekst({102}), GetTaalTekst({207}), GetTaalTekst({9})};
    QList<int> rows = w.Plaat->selectedRows();
    // Sorting makes the questions follow the list's order.
    std::sort(rows.begin(), rows.end());
    // After the message the selection is dropped, so the loop deletes nothing, yet true is
    // returned and the caller still refills the lists.
    if (!rows.isEmpty() && !question) {
        // Without the question nothing may go.
        platform::MsgBox(failure, platform::vbOKOnly | platform::vbCritical, GetTaalTekst({137}));
        rows.clear();
    }
    int antwoord = 0;
    for (int row : rows) {
        const QString titel = w.Plaat->text(row, 0);
        const QString uitvoerder = w.Plaat->text(row, 1);
        // The row's song by its key as stored: the cells show side and number cut to four.
        const QTreeWidgetItem *item = w.Plaat->rowItem(row);
        const QVariant zijde = item->data(0, kPlaatZijdeRole);
        const QVariant nr = item->data(0, kPlaatNrRole);
        // Once a row was answered 2, every later selected row is deleted without a question.
        if (antwoord != 2) {
            QString t = GetTaalTekst({209});
            QString v = GetTaalTekst({330}) + titel + QStringLiteral(", ") + uitvoerder;
            std::uint8_t knop = 1;
            platform::com::Variant opties = platform::com::Variant::fromStrings(knoppen);
            std::uint8_t answer = 0;
            const platform::com::HRESULT hr = question->get_VraagGegevens(&t, &v, &knop, &opties, &answer);
            if (platform::com::FAILED(hr)) {
                platform::MsgBox(GetTaalTekst({332, 2173}), platform::vbOKOnly | platform::vbCritical,
                                 GetTaalTekst({137}));
                break;
            }
            antwoord = answer;
            // Only the four buttons exist; anything else deletes nothing more.
            if (antwoord == 3 || antwoord > 3)
                break;
            // Answers 0 and 2 delete this row; 1 keeps it and moves on to the next.
            if (antwoord == 1)
                continue;
        }
        dao::Recordset &songs = OpenCursor(RsKlanto);
        songs.setIndex(QStringLiteral("Serie_Zijde_NR"));
        // The song is sought under the current carrier CurSerieNR; when no record matches, the row
        // is passed over silently.
        songs.seek(u"=", {CurSerieNR, zijde, nr});
        if (!songs.noMatch())
            songs.deleteRecord();
    }
    return true;
}

void deleteCarrier(FRMKlanto &w)
{
    if (w.Titels->rowCount() == 0)
        return;
    // With no row selected the command ends without a question.
    const int row = SelectedRow(w.Titels);
    if (row < 0)
        return;
    // Column 1, the serial number, is the key sought in the carrier table.
    const QString serie = w.Titels->text(row, 1);
    if (!confirmed(w.Titels->text(row, 0) + QStringLiteral(", ") + serie))
        return;
    dao::Recordset &cd = OpenCursor(RsCdInfo);
    cd.setIndex(QStringLiteral("SerieNR"));
    cd.seek(u"=", {serie});
    if (!cd.noMatch()) {
        if (!deleted(cd)) {
            refused(333);
        } else {
            w.Titels->removeRow(row);
            const int n = w.Titels->rowCount();
            if (n > 0) {
                // The selection moves to the row that took the deleted one's place, or to the new
                // last row: deleting row 4 of rows 0 to 4 selects row 3.
                const int next = qMin(row, n - 1);
                w.Titels->clearSelection();
                w.Titels->setRowSelected(next, true);
                w.Titels->setCurrentRow(next);
                w.Titels->ensureRowVisible(next);
            }
        }
    }
    // The editor is emptied even when no record matched or the delete was refused.
    w.SN->clear();
    w.Titel->clear();
    w.ResetEditors();
}

void deleteType(FRMKlanto &w)
{
    if (w.Soorten->rowCount() == 0)
        return;
    const int row = SelectedRow(w.Soorten);
    if (row < 0)
        return;
    const QString name = w.Soorten->text(row, 0);
    if (!confirmed(name + QStringLiteral(", ") + w.Soorten->text(row, 1)))
        return;
    dao::Recordset &types = OpenCursor(RsTypes);
    types.setIndex(QStringLiteral("TypeText"));
    types.seek(u"=", {name});
    // A refused delete shows its message; the list is refilled either way.
    if (!types.noMatch() && !deleted(types))
        refused(334);
    w.VulSoorten();
    w.Omschrijving->clear();
    w.Soort[1]->setCurrentText(QString());
    w.ResetEditors();
}

void deletePlace(FRMKlanto &w)
{
    if (w.Plaatsen->rowCount() == 0)
        return;
    const int row = SelectedRow(w.Plaatsen);
    if (row < 0)
        return;
    const QString name = w.Plaatsen->text(row, 0);
    if (!confirmed(name))
        return;
    dao::Recordset &places = OpenCursor(RsPlaatsen);
    places.setIndex(QStringLiteral("PlaatsText"));
    places.seek(u"=", {name});
    if (!places.noMatch() && !deleted(places))
        refused(334);
    w.VulPlaatsen();
    w.TXTPlaats->clear();
    w.ResetEditors();
}

} // namespace

void Wissen_Click(FRMKlanto &w)
{
    // The deletion refills the lists and resets the editors: a pending edit
    // is saved first, and one its save refuses keeps anything from going.
    // The songs chosen stay chosen through the refill of the song save.
    QList<QPair<QVariant, QVariant>> chosen;
    for (int r : w.Plaat->selectedRows())
        chosen.append({w.Plaat->rowItem(r)->data(0, kPlaatZijdeRole), w.Plaat->rowItem(r)->data(0, kPlaatNrRole)});
    if (!SavePendingEdits())
        return;
    // Rows are chosen again only when the save lost the selection; each row whose side and number
    // were chosen is selected, and the last of them becomes current.
    if (!chosen.isEmpty() && w.Plaat->selectedRows().isEmpty()) {
        for (int r = 0; r < w.Plaat->rowCount(); ++r) {
            const QTreeWidgetItem *item = w.Plaat->rowItem(r);
            if (chosen.contains(QPair<QVariant, QVariant>{item->data(0, kPlaatZijdeRole), item->data(0, kPlaatNrRole)})) {
                w.Plaat->setRowSelected(r, true);
                w.Plaat->setCurrentRow(r);
            }
        }
    }
    // One question object for the whole run, released when it ends.
    ComPtr<quarnx::_DLL_Vraagje> question = platform::com::createInstance<quarnx::_DLL_Vraagje>(quarnx::CLSID_DLL_Vraagje);
    // The tag names the page as text; any tag other than 0 to 3 deletes nothing.
    const QString page = w.Tab->tag();
    if (page == QLatin1String("0")) {
        // Why the library failed is no text for the user: what it means for him is.
        const QString failure = GetTaalTekst({332, 2173});
        // False means an empty song list, and nothing is rebuilt. Otherwise both alphabet trees,
        // the song list of CurSerieNR and the carrier's figures are rebuilt, even when every
        // question was declined.
        if (!deleteSongs(w, question.get(), failure))
            return;
        w.VulAlfabetBoom(w.TreePerformer, GetTaalTekst({301}));
        w.VulAlfabetBoom(w.TreeSongs, GetTaalTekst({300}));
        w.VulPlaatLijst(CurSerieNR);
        w.ResetEditors();
        w.UpdateCarrierFigures(CurSerieNR);
    } else if (page == QLatin1String("1")) {
        deleteCarrier(w);
    } else if (page == QLatin1String("2")) {
        deleteType(w);
    } else if (page == QLatin1String("3")) {
        deletePlace(w);
    }
}

} // namespace editing
