#include "platform/print/qt_page_printer.h"

#include "platform/files/open_here.h"
#include "platform/registry/registry_store.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinterInfo>

namespace platform::print {

namespace {

// Print metrics must not depend on which fonts a machine happens to have:
// the common Windows names map onto the metric-compatible Liberation fonts.
void installSubstitutions()
{
    static const bool done = [] {
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Helvetica"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
        QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
        return true;
    }();
    Q_UNUSED(done);
}

QFont toQFont(const Font &f)
{
    QFont q(f.name);
    q.setPointSizeF(f.size);
    q.setBold(f.bold);
    q.setUnderline(f.underline);
    q.setKerning(false);
    return q;
}

QPageLayout::Orientation toQt(Orientation o)
{
    return o == Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// A quarter inch all round, like the unprintable edge of most printers.
const QMarginsF kPdfMargins(6.35, 6.35, 6.35, 6.35);

} // namespace

QtPagePrinter::QtPagePrinter() { installSubstitutions(); }

QtPagePrinter::QtPagePrinter(const QString &pdfFile) : forcedPdf_(pdfFile) { installSubstitutions(); }

QtPagePrinter::~QtPagePrinter()
{
    if (painter_ && painter_->isActive())
        painter_->end();
}

QString QtPagePrinter::pdfFileSetting()
{
    using namespace platform::registry;
    const auto value = Store::forEnvironment().queryValue(Root::LocalMachine, QString::fromLatin1(kPrinterSettingsKey),
                                                          QString::fromLatin1(kPdfFileValue));
    if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ))
        return {};
    return QString::fromUtf8(value->data).section(QChar(0), 0, 0).trimmed();
}

void QtPagePrinter::refreshDevice() const
{
    // Never switch devices in the middle of a document.
    if (documentActive() || userChoice_)
        return;
    const QString pdf = forcedPdf_.isEmpty() ? pdfFileSetting() : forcedPdf_;
    if (!pdf.isEmpty()) {
        if (printer_.outputFormat() != QPrinter::PdfFormat || pdfBase_.isEmpty()) {
            printer_.setOutputFormat(QPrinter::PdfFormat);
            printer_.setPageSize(QPageSize(QPageSize::A4));
            printer_.setPageMargins(kPdfMargins, QPageLayout::Millimeter);
        }
        pdfBase_ = pdf;
        return;
    }
    pdfBase_.clear();
    if (printer_.outputFormat() != QPrinter::NativeFormat || printer_.printerName().isEmpty()) {
        const QString name = QPrinterInfo::defaultPrinterName();
        if (!name.isEmpty()) {
            printer_.setOutputFormat(QPrinter::NativeFormat);
            printer_.setPrinterName(name);
        }
    }
}

QString QtPagePrinter::deviceName() const
{
    refreshDevice();
    if (printer_.outputFormat() == QPrinter::PdfFormat)
        return userChoice_ ? chosenPdf_ : pdfBase_;
    return printer_.printerName();
}

double QtPagePrinter::toTwips(double deviceUnits) const
{
    return deviceUnits * 1440.0 / printer_.resolution();
}

double QtPagePrinter::toDevice(double twips) const
{
    return twips * printer_.resolution() / 1440.0;
}

QSizeF QtPagePrinter::pageSize(Orientation orientation) const
{
    refreshDevice();
    QPageLayout layout = printer_.pageLayout();
    layout.setOrientation(toQt(orientation));
    const QRectF inches = layout.paintRect(QPageLayout::Inch);
    return inches.size() * 1440.0;
}

const QFontMetricsF &QtPagePrinter::metrics(const Font &font) const
{
    if (!metrics_ || !(metricsFont_ == font) || metricsResolution_ != printer_.resolution()) {
        metrics_.emplace(toQFont(font), &printer_);
        metricsFont_ = font;
        metricsResolution_ = printer_.resolution();
    }
    return *metrics_;
}

QSizeF QtPagePrinter::measure(const Font &font, const QString &line) const
{
    const QFontMetricsF &fm = metrics(font);
    return QSizeF(toTwips(fm.horizontalAdvance(line)), toTwips(fm.lineSpacing()));
}

double QtPagePrinter::averageCharWidth(const Font &font) const
{
    return toTwips(metrics(font).averageCharWidth());
}

QString QtPagePrinter::nextPdfFile()
{
    const QString base = userChoice_ ? chosenPdf_ : pdfBase_;
    if (base != countedBase_) {
        countedBase_ = base;
        pdfCount_ = 0;
    }
    const QFileInfo info(base);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString stem = suffix.isEmpty() ? base : base.left(base.size() - suffix.size());
    for (;;) {
        ++pdfCount_;
        const QString name = pdfCount_ == 1 ? base : stem + QLatin1Char('-') + QString::number(pdfCount_) + suffix;
        // The file the user chose in the print dialog (which asked before
        // replacing it) is his; every other name is taken only while no
        // file has it, so a print never replaces what an earlier run or
        // another program left there. Made at once, so the name stays ours.
        if (userChoice_ && pdfCount_ == 1) {
            // Not a file the program has open (its catalogue): printed over, it would be gone.
            if (isOpenHere(name))
                throw PrintError(QStringLiteral("%1 is in use by this program").arg(name).toStdString());
            return name;
        }
        QFile claim(name);
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return name;
        if (claim.error() != QFileDevice::OpenError || !QFileInfo::exists(name))
            return name; // not for want of a free name: the print reports it
    }
}

void QtPagePrinter::beginDocument(Orientation orientation)
{
    refreshDevice();
    currentFile_.clear();
    if (printer_.outputFormat() == QPrinter::PdfFormat) {
        if ((userChoice_ ? chosenPdf_ : pdfBase_).isEmpty())
            throw PrintError("no output file for the PDF printer");
        currentFile_ = nextPdfFile();
        printer_.setOutputFileName(currentFile_);
    } else if (printer_.printerName().isEmpty()) {
        throw PrintError("no printer is installed");
    }
    printer_.setDocName(QStringLiteral("Platorix"));
    printer_.setPageOrientation(toQt(orientation));
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(&printer_)) {
        painter_.reset();
        if (!currentFile_.isEmpty() && QFileInfo(currentFile_).size() == 0)
            QFile::remove(currentFile_); // the name claimed for it
        const QString what = currentFile_.isEmpty() ? printer_.printerName() : currentFile_;
        throw PrintError(QStringLiteral("cannot print to %1").arg(what).toStdString());
    }
}

void QtPagePrinter::beginPage(Orientation orientation)
{
    if (!painter_)
        throw PrintError("no document under way");
    printer_.setPageOrientation(toQt(orientation));
    if (!printer_.newPage())
        throw PrintError("the printer refused a new page");
}

void QtPagePrinter::drawText(const QPointF &at, const Font &font, const QString &text)
{
    if (!painter_)
        throw PrintError("no document under way");
    painter_->setFont(toQFont(font));
    painter_->drawText(QPointF(toDevice(at.x()), toDevice(at.y()) + metrics(font).ascent()), text);
}

void QtPagePrinter::drawLine(const QPointF &from, const QPointF &to)
{
    if (!painter_)
        throw PrintError("no document under way");
    QPen pen(Qt::black);
    pen.setWidthF(printer_.resolution() / 150.0);
    painter_->setPen(pen);
    painter_->drawLine(QPointF(toDevice(from.x()), toDevice(from.y())), QPointF(toDevice(to.x()), toDevice(to.y())));
}

void QtPagePrinter::endDocument()
{
    if (!painter_)
        return;
    const bool ok = painter_->end();
    painter_.reset();
    if (!ok)
        throw PrintError("the document could not be finished");
    lastOutput_ = currentFile_;
}

void QtPagePrinter::abortDocument()
{
    if (!painter_)
        return;
    printer_.abort();
    painter_->end();
    painter_.reset();
    if (!currentFile_.isEmpty())
        QFile::remove(currentFile_);
}

// The dialog's OK tries the output file it names by opening it for appending and closing it
// again: for a file this program has open (the catalogue) that would drop the database's locks.
// Such a name is refused before that, and the dialog stays open on it. Qt offers no public
// hook before that check: the guard takes over the dialog's own (private) check by name.
bool refuseFilesOpenHere(QPrintDialog &dialog, const std::function<void(const QString &file)> &refused)
{
    static const char check[] = "_q_checkFields()";
    auto *file = dialog.findChild<QLineEdit *>(QStringLiteral("filename"));
    QDialogButtonBox *buttons = nullptr;
    if (file && dialog.metaObject()->indexOfMethod(check) >= 0)
        for (QDialogButtonBox *box : dialog.findChildren<QDialogButtonBox *>())
            if (!buttons && QObject::disconnect(box, SIGNAL(accepted()), &dialog, SLOT(_q_checkFields())))
                buttons = box;
    if (!buttons) {
        // Without the guard the catalogue could be named and its locks dropped: no file
        // output then, and the reason where a developer looks.
        qWarning("print dialog: the output file check could not be guarded; printing to a file is off");
        dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
        return false;
    }
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, file, refused] {
        if (file->isEnabled() && isOpenHere(file->text())) {
            if (refused)
                refused(file->text());
            else
                QApplication::beep();
            file->setFocus();
            file->selectAll();
            return;
        }
        if (!QMetaObject::invokeMethod(&dialog, "_q_checkFields")) {
            qWarning("print dialog: the output file check could not be called");
            dialog.reject();
        }
    });
    return true;
}

bool QtPagePrinter::choosePrinter(QWidget *parent, const std::function<void(const QString &file)> &refused)
{
    if (documentActive())
        return false;
    refreshDevice();
    if (printer_.outputFormat() == QPrinter::PdfFormat && !userChoice_)
        printer_.setOutputFileName(pdfBase_);
    QPrintDialog dialog(&printer_, parent);
    refuseFilesOpenHere(dialog, refused);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    userChoice_ = true;
    // Each document's own file name goes into the printer: the choice is kept apart.
    chosenPdf_ = printer_.outputFormat() == QPrinter::PdfFormat ? printer_.outputFileName() : QString();
    countedBase_.clear();
    return true;
}

} // namespace platform::print
