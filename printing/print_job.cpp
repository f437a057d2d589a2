/*
 * Runs one print command's steps and turns any exception into the go-on question. On a stop, it
 * ends the document (or kills it when ending throws) and puts back the font and orientation
 * captured when the job was made.
 */
#include "printing/print_job.h"

#include "platform/ui/message_service.h"
#include "shared/taal.h"

#include <exception>

namespace printing {

using platform::print::PagePrinter;

bool AskGoOnPrinting()
{
    // No is the default button, so accepting the default stops the printing.
    return platform::MsgBox(GetTaalTekst({155}), platform::vbYesNo | platform::vbCritical | platform::vbDefaultButton2)
        == platform::vbYes;
}

PrintJob::PrintJob(PagePrinter &printer)
    : printer_(printer), font_(printer.font()), orientation_(printer.orientation())
{
}

bool PrintJob::step(const std::function<void()> &body)
{
    // After a stop, no body runs again.
    if (stopped_)
        return false;
    try {
        body();
        return true;
    } catch (const std::exception &) {
    } catch (...) {
    }
    // Yes counts as a success: true is returned even though the body failed part-way.
    if (AskGoOnPrinting())
        return true;
    stop();
    return false;
}

void PrintJob::restore()
{
    printer_.setFont(font_);
    printer_.setOrientation(orientation_);
}

void PrintJob::abandonDocument()
{
    try {
        printer_.killDoc();
    } catch (const std::exception &) {
        // The page printer has forgotten the document all the same.
    }
    restore();
}

void PrintJob::stop()
{
    stopped_ = true;
    try {
        printer_.endDoc();
    } catch (const std::exception &) {
        // On this path, the font and orientation are put back twice, once by abandonDocument and
        // once below.
        abandonDocument();
    }
    restore();
}

} // namespace printing
