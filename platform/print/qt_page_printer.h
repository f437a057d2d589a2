#pragma once
// The page printer over QPrinter/QPainter.
//
// Where output goes, decided afresh for every document:
// 1. the printer the user chose in the print dialog (kept for the run);
// 2. else a PDF file when the settings value PdfFile under
//    HKEY_LOCAL_MACHINE "Software\Quarn\klanto\Printer" names one (users
//    without a printer, tests);
// 3. else the system's default printer; with none, the device name is
//    empty and a document cannot begin.
// Several documents to one PDF setting go to "name.pdf", "name-2.pdf",
// "name-3.pdf", ..., each to the next name no file has yet: a print never
// replaces a file this run did not write (an earlier run's, another
// program's). Only the file chosen in the print dialog is written as chosen.

#include "platform/print/page_printer.h"

#include <QFontMetricsF>
#include <QPrinter>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QPrintDialog;

namespace platform::print {

// Guards Qt's print dialog (as choosePrinter below shows it) against a file this program has
// open named as the file to print to; false, with printing to a file turned off in the
// dialog, when this Qt's dialog cannot be guarded.
bool refuseFilesOpenHere(QPrintDialog &dialog, const std::function<void(const QString &file)> &refused);

inline constexpr const char *kPrinterSettingsKey = "Software\\Quarn\\klanto\\Printer";
inline constexpr const char *kPdfFileValue = "PdfFile";

class QtPagePrinter : public PagePrinter {
public:
    QtPagePrinter();
    // Always to this PDF file (numbered as above), whatever the settings say.
    explicit QtPagePrinter(const QString &pdfFile);
    ~QtPagePrinter() override;

    QString deviceName() const override;
    // Qt's print dialog. A file this program has open (its catalogue) named as the file to
    // print to is refused, the dialog staying open: refused, when given, tells the user.
    bool choosePrinter(QWidget *parent, const std::function<void(const QString &file)> &refused = {});
    // The PDF file the last finished document went to; empty for a printer.
    QString lastOutputFile() const { return lastOutput_; }

    // The PdfFile setting, trimmed; empty when not set.
    static QString pdfFileSetting();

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
    void refreshDevice() const;
    QString nextPdfFile();
    double toTwips(double deviceUnits) const;
    double toDevice(double twips) const;
    const QFontMetricsF &metrics(const Font &font) const;

    mutable QPrinter printer_{QPrinter::HighResolution};
    std::unique_ptr<QPainter> painter_;
    QString forcedPdf_;
    mutable QString pdfBase_;
    bool userChoice_ = false;
    QString chosenPdf_; // the PDF file chosen in the print dialog
    int pdfCount_ = 0;
    QString countedBase_;
    QString currentFile_;
    QString lastOutput_;
    // Lists measure every cell several times in one font.
    mutable Font metricsFont_;
    mutable int metricsResolution_ = 0;
    mutable std::optional<QFontMetricsF> metrics_;
};

} // namespace platform::print
