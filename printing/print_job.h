#pragma once
// One print command's hold on the page printer: its steps run one by one,
// and a failing step asks the user whether to go on. Stopping (or a failure
// nobody can go on from) leaves the page printer clean for the next command:
// the document ended or discarded, the font and orientation as they were
// when the command began.

#include "platform/print/page_printer.h"

#include <functional>

namespace printing {

class PrintJob {
public:
    explicit PrintJob(platform::print::PagePrinter &printer);

    platform::print::PagePrinter &printer() const { return printer_; }

    // Runs one step. A failure asks "go on printing?" (Yes/No, No the
    // default): Yes returns true and the command goes on with its next step;
    // No stops the job and returns false. After a stop every step is skipped.
    bool step(const std::function<void()> &body);
    bool stopped() const { return stopped_; }

    // Discards the document under way and puts back the font and
    // orientation found at the start (a list print that failed half-way).
    void abandonDocument();
    // Ends the document under way (discarding it when the printer refuses)
    // and puts back the font and orientation found at the start.
    void stop();

private:
    void restore();

    platform::print::PagePrinter &printer_;
    platform::print::Font font_;
    platform::print::Orientation orientation_;
    bool stopped_ = false;
};

// The question a failing print step asks; true for Yes.
bool AskGoOnPrinting();

} // namespace printing
