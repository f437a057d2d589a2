/*
 * Prints the main window's current tab. The songs page becomes a sheet drawn here line by line;
 * any other list page goes through a list printer object from the quarnx library, which prints and
 * ends its own document. Every part runs as a PrintJob step. A failing list print first abandons
 * the document, which puts the font and orientation back, and only then asks whether to go on.
 * DrukKies opens the printer choice and shows text 2180 with the file the dialog reports.
 */
#include "printing/page_sheet.h"

#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"
#include "platform/ui/message_service.h"
#include "printing/print_job.h"
#include "quarn_x_dll/quarn_x_dll.h"
#include "shared/taal.h"

#include <QDir>
#include <QLabel>

namespace printing {

using platform::print::PagePrinter;
using platform::print::Sep;

namespace {

// The heading is centred on a 7000-wide sheet; the row columns start at 0, 300, 600, 3600 and
// 6600.
constexpr double kSheetWidth = 7000;
constexpr double kHeadingSize = 16;
constexpr double kRowSize = 8.16;
// A broken bar set before every column after the first, as a column rule.
const QString kBar = QStringLiteral("\u00A6");

// The list keeps its columns as title, performer, side, number, time; the sheet prints them as
// side, number, title, performer, time.
enum { ColTitle = 0, ColPerformer = 1, ColSide = 2, ColNumber = 3, ColTime = 4 };

// The list printer failed: its document goes, and with it what it left of
// underline and orientation.
struct ListPrintFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Page 0 is the songs sheet and is handled by DrukTab itself; any page above 5 yields null, and
// DrukTab then prints nothing but still shows text 35 and ends the document.
const platform::ListView *listOfPage(FRMKlanto &w, int page)
{
    switch (page) {
    case 1:
        return w.Titels;
    case 2:
        return w.Soorten;
    case 3:
        return w.Plaatsen;
    case 4:
        return w.ListPerformers;
    case 5:
        return w.ListLiedjes;
    default:
        return nullptr;
    }
}

} // namespace

void DrukLiedjesBlad(PrintJob &job, const QString &heading, const platform::ListContents &plaat)
{
    PagePrinter &p = job.printer();
    const bool headed = job.step([&] {
        p.setFontSize(kHeadingSize);
        p.setFontBold(true);
        p.setFontUnderline(true);
        // A 3000-wide heading starts at (7000 - 3000) / 2 = 2000.
        p.setCurrentX((kSheetWidth - p.textWidth(heading)) / 2);
        p.print(heading);
        p.setFontBold(false);
        p.setFontUnderline(false);
        p.print();
        p.setFontSize(kRowSize);
    });
    if (!headed)
        return;
    // After a failure above the rows still print in their own font.
    p.setFontBold(false);
    p.setFontUnderline(false);
    p.setFontSize(kRowSize);

    // Every row, selected or not, is its own step, so a Yes skips only the failing row.
    for (int r = 0; r < plaat.rowCount(); ++r) {
        const bool printed = job.step([&] {
            p.setCurrentX(0);
            p.print(plaat.text(r, ColSide), Sep::Semicolon);
            p.setCurrentX(300);
            p.print(kBar + plaat.text(r, ColNumber), Sep::Semicolon);
            p.setCurrentX(600);
            p.print(kBar + plaat.text(r, ColTitle), Sep::Semicolon);
            p.setCurrentX(3600);
            p.print(kBar + plaat.text(r, ColPerformer), Sep::Semicolon);
            p.setCurrentX(6600);
            p.print(kBar + plaat.text(r, ColTime), Sep::Semicolon);
            p.print();
        });
        if (!printed)
            return;
    }
}

namespace {

// A new list printer for a command; a missing library is a failure like any
// other (the songs sheet can still go on without it).
platform::com::ComPtr<quarnx::_DLL_LV_Printer> newListPrinter(PrintJob &job, bool *created)
{
    platform::com::ComPtr<quarnx::_DLL_LV_Printer> lister;
    *created = job.step([&] {
        platform::com::HRESULT hr = 0;
        QString error;
        lister = platform::com::createInstance<quarnx::_DLL_LV_Printer>(quarnx::CLSID_DLL_LV_Printer, &hr, &error);
        if (!lister)
            throw std::runtime_error(error.isEmpty() ? platform::com::describe(hr).toStdString() : error.toStdString());
    });
    return lister;
}

// Druk(list, all, -1): the list printer ends its own document.
bool drukLijst(PrintJob &job, quarnx::_DLL_LV_Printer *lister, const platform::ListContents &list, bool all)
{
    return job.step([&] {
        if (!lister)
            return;
        quarnx::Variant lv = quarnx::ListViewObject::variant(list);
        // -1 asks for every row and 0 for the selected rows only; Kop is always -1.
        std::int16_t a = all ? -1 : 0;
        std::int16_t kop = -1;
        quarnx::Variant result;
        const platform::com::HRESULT hr = lister->get_Druk(&lv, &a, &kop, &result);
        if (platform::com::FAILED(hr)) {
            // Abandoned before the throw, so when step asks its question the printer's font and
            // orientation are already back as they were.
            job.abandonDocument();
            throw ListPrintFailed(platform::com::describe(hr).toStdString());
        }
    });
}

} // namespace

void DrukTab(FRMKlanto &w, int index, PagePrinter &p)
{
    // Without a printer there is nothing to do, not even a question.
    if (p.deviceName().isEmpty())
        return;
    PrintJob job(p);
    bool created = false;
    const platform::com::ComPtr<quarnx::_DLL_LV_Printer> lister = newListPrinter(job, &created);
    if (!created)
        return;

    const int page = w.Tab->currentPage();
    if (page == 0) {
        DrukLiedjesBlad(job, w.L[99]->text(), *w.Plaat);
    } else if (const platform::ListView *list = listOfPage(w, page)) {
        // Every row, except on page 1 with index 0, where only the selected carriers print.
        const bool all = page != 1 || index == 1;
        if (!drukLijst(job, lister.get(), *list, all))
            return;
    }
    // After a No, the job has already ended the document and put the printer back, so no message
    // and no second endDoc follow.
    if (job.stopped())
        return;
    // The message comes before the document is ended.
    platform::MsgBox(GetTaalTekst({35}));
    job.step([&] { p.endDoc(); });
}

void DrukLijstAf(const platform::ListContents &list, PagePrinter &p)
{
    if (p.deviceName().isEmpty())
        return;
    PrintJob job(p);
    bool created = false;
    const platform::com::ComPtr<quarnx::_DLL_LV_Printer> lister = newListPrinter(job, &created);
    // Nothing ends a document here, because the list printer ends its own; nothing follows, so
    // drukLijst's result is not checked.
    if (created)
        drukLijst(job, lister.get(), list, true);
}

void DrukKies(FRMKlanto &w)
{
    platform::print::choosePrinter(&w, [](const QString &file) {
        // Text 2180 is followed by the file in the platform's own separators.
        platform::MsgBox(GetTaalTekst({2180}) + QLatin1Char(' ') + QDir::toNativeSeparators(file));
    });
}

} // namespace printing
