/*
 * Stands in for a real printer by turning each device call into an Event appended to one list, so
 * tests can read back what was drawn and where. Metrics come from the font size alone, so a test
 * can predict every coordinate. beginDocument and beginPage move the document and page counters
 * and the current orientation, and record stamps those onto every later event, including text and
 * lines. failNext arms a single throw for one kind of event, which record fires once before
 * appending that event. texts, lines and documentsEnded only filter the stored list.
 */
#include "platform/print/recording_printer.h"

namespace platform::print {

RecordingPrinter::RecordingPrinter(QSizeF portraitSize) : portrait_(portraitSize) {}

QList<RecordingPrinter::Event> RecordingPrinter::texts() const
{
    QList<Event> out;
    for (const Event &e : events_)
        if (e.kind == Kind::Text)
            out.append(e);
    return out;
}

QList<RecordingPrinter::Event> RecordingPrinter::lines() const
{
    QList<Event> out;
    for (const Event &e : events_)
        if (e.kind == Kind::Line)
            out.append(e);
    return out;
}

int RecordingPrinter::documentsEnded() const
{
    int n = 0;
    for (const Event &e : events_)
        n += e.kind == Kind::EndDocument;
    return n;
}

void RecordingPrinter::clear()
{
    events_.clear();
}

QSizeF RecordingPrinter::pageSize(Orientation orientation) const
{
    // Landscape swaps width and height: the default 11000 x 16000 becomes 16000 x 11000.
    return orientation == Landscape ? portrait_.transposed() : portrait_;
}

QSizeF RecordingPrinter::measure(const Font &font, const QString &line) const
{
    // Width is characters times size times 12: "abc" at 10 pt gives 3 x 10 x 12 = 360 twips wide
    // and 10 x 24 = 240 high.
    return QSizeF(double(line.size()) * font.size * 12.0, font.size * 24.0);
}

double RecordingPrinter::averageCharWidth(const Font &font) const { return font.size * 12.0; }

void RecordingPrinter::record(Event e)
{
    // The armed failure fires once and is disarmed before throwing, so the same kind records
    // normally afterwards; the failing event itself is not appended.
    if (failArmed_ && failing_ == e.kind) {
        failArmed_ = false;
        throw PrintError("recording printer: failure on request");
    }
    e.document = document_;
    e.page = page_;
    // The orientation passed by drawText, drawLine and the end calls is replaced here by the
    // current page's, set by the last begin call.
    e.orientation = pageOrientation_;
    events_.append(e);
}

void RecordingPrinter::beginDocument(Orientation orientation)
{
    // Counters move before recording, so the BeginDocument event already carries the new document
    // number and page 1.
    ++document_;
    page_ = 1;
    pageOrientation_ = orientation;
    record({Kind::BeginDocument, 0, 0, {}, {}, {}, {}, orientation});
}

void RecordingPrinter::beginPage(Orientation orientation)
{
    ++page_;
    pageOrientation_ = orientation;
    record({Kind::NewPage, 0, 0, {}, {}, {}, {}, orientation});
}

void RecordingPrinter::drawText(const QPointF &at, const Font &font, const QString &text)
{
    record({Kind::Text, 0, 0, at, {}, text, font, Portrait});
}

void RecordingPrinter::drawLine(const QPointF &from, const QPointF &to)
{
    record({Kind::Line, 0, 0, from, to, {}, {}, Portrait});
}

void RecordingPrinter::endDocument()
{
    record({Kind::EndDocument, 0, 0, {}, {}, {}, {}, Portrait});
}

void RecordingPrinter::abortDocument()
{
    record({Kind::AbortDocument, 0, 0, {}, {}, {}, {}, Portrait});
}

} // namespace platform::print
