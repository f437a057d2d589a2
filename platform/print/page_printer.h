#pragma once
// The program's page printer: text and lines placed in twips from the
// top-left corner of the printable area (X right, Y down).
//
// A document begins with the first output (Print, Line, NewPage) and goes
// to the device at EndDoc; an EndDoc with nothing output since the last one
// does nothing. Print moves the position like a line printer and begins a
// new page by itself when a line does not fit below the last one.
//
// Devices implement the protected primitives: QtPagePrinter (a real printer
// or a PDF file) and RecordingPrinter (every call kept, for tests).
// A failing device throws PrintError from the call that failed.

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <stdexcept>

class QWidget;

namespace platform::print {

class PrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum Orientation : int { Portrait = 1, Landscape = 2 };

struct Font {
    QString name = QStringLiteral("Arial");
    double size = 10.0; // points
    bool bold = false;
    bool underline = false;
    bool operator==(const Font &) const = default;
};

// One item of a Print call and what follows it.
enum class Sep {
    End,       // end the line (only after the last item; elsewhere like Semicolon)
    Semicolon, // stay just behind the text
    Comma,     // move to the next print zone of the line
};

struct PrintItem {
    QString text;
    Sep sep = Sep::End;
};

class PagePrinter {
public:
    PagePrinter();
    virtual ~PagePrinter();
    PagePrinter(const PagePrinter &) = delete;
    PagePrinter &operator=(const PagePrinter &) = delete;

    // --- Font ----------------------------------------------------------------
    const Font &font() const { return font_; }
    void setFont(const Font &font) { font_ = font; }
    QString fontName() const { return font_.name; }
    void setFontName(const QString &name) { font_.name = name; }
    // Points; fractions are kept and read back as set.
    double fontSize() const { return font_.size; }
    void setFontSize(double points);
    bool fontBold() const { return font_.bold; }
    void setFontBold(bool on) { font_.bold = on; }
    bool fontUnderline() const { return font_.underline; }
    void setFontUnderline(bool on) { font_.underline = on; }

    // --- Position and page (twips) ------------------------------------------
    double currentX() const { return x_; }
    double currentY() const { return y_; }
    void setCurrentX(double twips) { x_ = twips; }
    void setCurrentY(double twips) { y_ = twips; }
    // Printable width and height in the orientation set now.
    double width() const;
    double height() const;
    Orientation orientation() const { return orientation_; }
    // Takes effect from the next page when a document is under way.
    // Values other than 1 and 2 are ignored.
    void setOrientation(int orientation);
    // The device output goes to; empty when there is none.
    virtual QString deviceName() const = 0;

    // --- Measuring, in the current font -------------------------------------
    // The widest line of the text, and the height of all its lines.
    double textWidth(const QString &text) const;
    double textHeight(const QString &text = QString()) const;

    // --- Output ----------------------------------------------------------------
    // A line between two absolute points; the position moves to its end.
    void line(double x1, double y1, double x2, double y2);
    // Without items: ends the line.
    void print(const QList<PrintItem> &items = {});
    void print(const QString &text, Sep sep = Sep::End) { print(QList<PrintItem>{{text, sep}}); }
    void newPage();
    void endDoc();
    // Discards the document under way (nothing is sent).
    void killDoc();

    bool documentActive() const { return active_; }
    // Pages of the document under way; 0 when none.
    int pageNumber() const { return page_; }
    // Width of a print zone for "," in the current font.
    double zoneWidth() const;

protected:
    // Printable area in twips for an orientation.
    virtual QSizeF pageSize(Orientation orientation) const = 0;
    // Width and line height of one line of text, twips.
    virtual QSizeF measure(const Font &font, const QString &line) const = 0;
    virtual double averageCharWidth(const Font &font) const = 0;
    virtual void beginDocument(Orientation orientation) = 0;
    virtual void beginPage(Orientation orientation) = 0;
    // Top-left corner of the text's line box.
    virtual void drawText(const QPointF &at, const Font &font, const QString &text) = 0;
    virtual void drawLine(const QPointF &from, const QPointF &to) = 0;
    virtual void endDocument() = 0;
    virtual void abortDocument() = 0;

private:
    void ensureDocument();
    void output(const QString &text);

    Font font_;
    Orientation orientation_ = Portrait;
    double x_ = 0;
    double y_ = 0;
    bool active_ = false;
    int page_ = 0;
};

// The program's page printer: the one installed, else a QtPagePrinter made
// on first use. One per process (this library is shared, so the program
// and the libraries it loads print on the same one).
PagePrinter &pagePrinter();
// Installs a printer (not owned); nullptr returns to the default.
void setPagePrinter(PagePrinter *printer);

// Lets the user choose the printer in Qt's print dialog; the choice stays
// the program's printer. False when cancelled or when the page printer is
// not a Qt printer. A file the program has open, named as the file to print
// to, is refused there (closing the dialog's test of it would drop the
// database's locks on it): refused, when given, tells the user.
bool choosePrinter(QWidget *parent = nullptr, const std::function<void(const QString &file)> &refused = {});

} // namespace platform::print
