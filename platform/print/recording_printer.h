#pragma once
// A page printer that keeps every output instead of printing, with fixed
// metrics so tests can state exact coordinates:
//   text width  = characters x size x 12 twips (120 per character at 10 pt)
//   line height = size x 24 twips (240 at 10 pt)
// and a printable area of 11,000 x 16,000 twips in portrait unless set.

#include "platform/print/page_printer.h"

#include <QList>

namespace platform::print {

class RecordingPrinter : public PagePrinter {
public:
    enum class Kind { BeginDocument, NewPage, Text, Line, EndDocument, AbortDocument };

    struct Event {
        Kind kind;
        int document = 0; // 1-based
        int page = 0;     // 1-based within the document
        QPointF at;       // text: top-left; line: start
        QPointF to;       // line: end
        QString text;
        Font font;
        Orientation orientation = Portrait; // of the page
    };

    explicit RecordingPrinter(QSizeF portraitSize = QSizeF(11000, 16000));

    QString deviceName() const override { return deviceName_; }
    void setDeviceName(const QString &name) { deviceName_ = name; }
    void setPortraitSize(QSizeF size) { portrait_ = size; }

    const QList<Event> &events() const { return events_; }
    QList<Event> texts() const; // Text events only, in order
    QList<Event> lines() const;
    int documentsEnded() const;
    void clear();

    // Makes the next device call of this kind throw PrintError.
    void failNext(Kind kind) { failing_ = kind; failArmed_ = true; }

protected:
    QSizeF pageSize(Orientation orientation) const override;
    QSizeF measure(const Font &font, const QString &line) const override;
    double averageCharWidth(const Font &font) const override;
    void beginDocument(Orientation orientation) override;
    void beginPage(Orientation orientation) override;
    void drawText(const QPointF &at, const Font &font, const QString &text) override;
    void drawLine(const QPointF &from, const QPointF &to) override;
    void endDocument() override;
    void abortDocument() override;

private:
    void record(Event e);

    QSizeF portrait_;
    QString deviceName_ = QStringLiteral("Recorder");
    QList<Event> events_;
    int document_ = 0;
    int page_ = 0;
    Orientation pageOrientation_ = Portrait;
    Kind failing_ = Kind::Text;
    bool failArmed_ = false;
};

} // namespace platform::print
