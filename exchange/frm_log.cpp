#include "exchange/frm_log.h"

#include "platform/files/user_file.h"
#include "platform/listview/twips.h"
#include "platform/print/page_printer.h"
#include "platform/ui/message_service.h"
#include "shared/taal.h"

#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QStringDecoder>

#include <unistd.h>

QString LogViewText(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += QLatin1Char('\n') + line;
    return text;
}

std::optional<QString> ReadLogText(const QString &path)
{
    // The program writes the log itself: a link in its place is not followed.
    platform::UserFileState state;
    const int fd = platform::openRegularFile(path, state, platform::Links::Refuse);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // The start of a long log is shown; the lines after it are counted, never held.
    QByteArray shown = file.read(kLogShownBytes);
    qint64 notShown = 0;
    char last = 0;
    for (QByteArray block = file.read(64 * 1024); !block.isEmpty(); block = file.read(64 * 1024)) {
        notShown += block.count('\n');
        last = block.back();
    }
    if (last != 0) {
        if (last != '\n')
            ++notShown;
        shown.truncate(shown.lastIndexOf('\n') + 1); // the line cut short is among those not shown
    }
    file.close();
    // The text box holds a layout for every line it shows: the lines, too,
    // are bounded.
    qsizetype at = 0;
    for (qint64 n = 0; n < kLogShownLines && at >= 0; ++n)
        if ((at = shown.indexOf('\n', at)) >= 0)
            ++at;
    if (at > 0 && at < shown.size()) {
        const QByteArrayView rest = QByteArrayView(shown).sliced(at);
        notShown += rest.count('\n') + (rest.back() != '\n' ? 1 : 0);
        shown.truncate(at);
    }
    // The import writes UTF-8; anything else is no longer its log, and the
    // entries it kept are shown instead. Decoded behind the line end that
    // begins the text and its line ends changed in place: a full log is
    // held once, not in copies.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text(utf8.requiredSpace(shown.size()) + 1, Qt::Uninitialized);
    text[0] = QLatin1Char('\n');
    const QChar *end = utf8.appendToBuffer(text.data() + 1, shown);
    if (utf8.hasError())
        return std::nullopt;
    text.truncate(end - text.constData());
    const bool anyShown = !shown.isEmpty();
    shown = QByteArray();
    if (!anyShown && notShown == 0)
        return QString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (anyShown && text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    if (notShown > 0)
        text += (anyShown ? QStringLiteral("\n") : QString()) + NotShownLine(notShown);
    return text;
}

QString NotShownLine(qint64 lines) { return GetTaalTekst({2156}) + QLatin1Char(' ') + QString::number(lines); }

FRMLog::FRMLog(const QString &logPath, const QStringList &entries, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FRMLog"));
    setModal(true);
    const auto px = [](double twips) { return int(platform::twipsToPixels(twips)); };
    Sluiten = new QPushButton(this);
    Sluiten->setObjectName(QStringLiteral("Sluiten"));
    Sluiten->setGeometry(0, 0, px(1215), px(495));
    Sluiten->setDefault(true);
    Drukken = new QPushButton(this);
    Drukken->setObjectName(QStringLiteral("Drukken"));
    Drukken->setGeometry(px(1320), 0, px(1215), px(495));
    Drukken->setAutoDefault(false);
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(0, px(480), px(15135), px(10575));
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed(QStringLiteral("monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    Text1->setFont(fixed); // the log's print zones line up
    setTabOrder(Text1, Sluiten);
    setTabOrder(Sluiten, Drukken);

    setWindowTitle(GetTaalTekst({41}));
    Sluiten->setText(GetTaalTekst({36}));
    Drukken->setText(GetTaalTekst({56}));
    // Captions longer than the buttons in some languages widen them.
    Sluiten->resize(qMax(Sluiten->width(), Sluiten->sizeHint().width()), Sluiten->height());
    Drukken->move(Sluiten->geometry().right() + 1 + px(105), 0);
    Drukken->resize(qMax(Drukken->width(), Drukken->sizeHint().width()), Drukken->height());

    {
        const std::optional<QString> text = logPath.isEmpty() ? std::nullopt : ReadLogText(logPath);
        if (!logPath.isEmpty())
            QFile::remove(logPath);
        Text1->setPlainText(text ? *text : LogViewText(entries));
    }
    Text1->setFocus();
    // Enter closes the window, as its default button, also from the text.
    Text1->installEventFilter(this);

    connect(Sluiten, &QPushButton::clicked, this,
            [this] { platform::guarded([&] { Sluiten_Click(); }, QStringLiteral("FRMLog.Sluiten_Click")); });
    connect(Drukken, &QPushButton::clicked, this,
            [this] { platform::guarded([&] { Drukken_Click(); }, QStringLiteral("FRMLog.Drukken_Click")); });
    setWindowState(windowState() | Qt::WindowMaximized);
}

bool FRMLog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            Sluiten->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FRMLog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The text fills the window below the buttons, however large.
    const int top = Text1->y();
    Text1->resize(qMax(width(), 1), qMax(height() - top, 1));
}

void FRMLog::Drukken_Click()
{
    platform::print::PagePrinter &printer = platform::print::pagePrinter();
    printer.setFontSize(12);
    const QStringList lines = Text1->toPlainText().split(QLatin1Char('\n'));
    for (const QString &line : lines)
        printer.print(line);
    printer.endDoc();
}
