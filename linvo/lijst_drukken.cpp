/*
 * Builds the list-print dialog from twip coordinates and moves entries between four lists: AK and
 * AV choose the printed columns, SK and SV the sort keys. The constructor fills the lists from the
 * stored print choice, and the arrow buttons and double-clicks both call transfer with an index
 * from 1 to 4. okClick clears the stored choice and sets the printer font, requires at least one
 * printed column and one key, then stores the new choice. It runs saveRecord before printing and
 * showRecord after, and accepts the dialog only when printing raised no error.
 */
#include "linvo/lijst_drukken.h"

#include "linvo/sorted_list.h"
#include "platform/listview/twips.h"
#include "platform/ui/message_service.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

using namespace LinvoModule;

namespace {

// Collects the item texts in row order; for AV and SV that order is the print order and the sort
// order.
QStringList entries(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

// Gives an empty string when nothing is selected; with single selection the first selected item is
// the only one.
QString selectedEntry(const QListWidget *list)
{
    const QList<QListWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

} // namespace

LijstDrukken::LijstDrukken(QWidget *parent, std::function<void()> saveRecord, std::function<void()> showRecord)
    : QDialog(parent), saveRecord_(std::move(saveRecord)), showRecord_(std::move(showRecord))
{
    setObjectName(QStringLiteral("LijstDrukken"));
    setWindowTitle(QStringLiteral("Afdrukken van een lijst"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The editor's small font, so that all eleven entries fit a list.
    setAttribute(Qt::WA_WindowPropagation);
    if (parent)
        setFont(parent->font());

    // place turns both edges into pixels and takes the difference, so controls that meet in twips
    // also meet in pixels after rounding.
    const double dpi = platform::logicalDpi(this);
    const auto px = [dpi](double twips) { return platform::twipsToPixels(twips, dpi); };
    const auto place = [&px](QWidget *w, double left, double top, double width, double height) {
        w->setGeometry(px(left), px(top), px(left + width) - px(left), px(top + height) - px(top));
    };
    setFixedSize(px(6270), px(3510));

    const auto label = [&](const QString &text, double left, double top) {
        auto *l = new QLabel(text, this);
        place(l, left, top, 3015, 255);
    };
    label(QStringLiteral("Afdrukken"), 0, 0);
    label(QStringLiteral("Sorteren"), 3240, 0);
    label(QStringLiteral("Keuze"), 0, 360);
    label(QStringLiteral("Volgorde"), 1800, 360);
    label(QStringLiteral("Keuze"), 3240, 360);
    label(QStringLiteral("Volgorde"), 5040, 360);

    // Only the choice lists AK and SK sort themselves; AV and SV keep the order in which entries
    // were added, because that order is what gets printed and sorted.
    const auto list = [&](const char *name, double left, bool sorted) {
        auto *l = new QListWidget(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->setSortingEnabled(sorted);
        place(l, left, 720, 1215, 2205);
        return l;
    };
    AK = list("AK", 0, true);
    AV = list("AV", 1800, false);
    SK = list("SK", 3240, true);
    SV = list("SV", 5040, false);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    // A 30-twip sunken line centred on x 3120, running the full height between the print half and
    // the sort half.
    place(line, 3120 - 15, 0, 30, 3510);

    QPushButton *arrows[4];
    const double arrowTop[4] = {960, 2160, 960, 2040};
    const double arrowLeft[4] = {1200, 1200, 4440, 4440};
    // Even i gives a ">" button that moves left to right (1: AK to AV, 3: SK to SV); odd i gives
    // "<" and moves back (2, 4).
    for (int i = 0; i < 4; ++i) {
        arrows[i] = new QPushButton(i % 2 == 0 ? QStringLiteral(">") : QStringLiteral("<"), this);
        arrows[i]->setObjectName(QStringLiteral("transfer%1").arg(i + 1));
        // Without autoDefault the arrows never take over Enter, which stays with Ok as the default
        // button.
        arrows[i]->setAutoDefault(false);
        place(arrows[i], arrowLeft[i], arrowTop[i], 615, 495);
        connect(arrows[i], &QPushButton::clicked, this, [this, i] { transfer(i + 1); });
    }

    Ok = new QPushButton(QStringLiteral("&Ok"), this);
    Ok->setObjectName(QStringLiteral("Ok"));
    Ok->setDefault(true);
    place(Ok, 960, 3000, 1215, 495);
    connect(Ok, &QPushButton::clicked, this, [this] { okClick(); });

    Einde = new QPushButton(QStringLiteral("&Stop"), this);
    Einde->setObjectName(QStringLiteral("Einde"));
    Einde->setAutoDefault(false);
    place(Einde, 4320, 3000, 1215, 495);
    connect(Einde, &QPushButton::clicked, this, &QDialog::reject);

    QWidget::setTabOrder(AK, AV);
    QWidget::setTabOrder(AV, SK);
    QWidget::setTabOrder(SK, SV);
    QWidget::setTabOrder(SV, Ok);
    QWidget::setTabOrder(Ok, Einde);
    QWidget::setTabOrder(Einde, arrows[0]);
    for (int i = 1; i < 4; ++i)
        QWidget::setTabOrder(arrows[i - 1], arrows[i]);

    // A double-click moves the list's selected entry to its partner, using the same index as that
    // list's arrow.
    const QListWidget *sources[4] = {AK, AV, SK, SV};
    for (int i = 0; i < 4; ++i)
        connect(sources[i], &QListWidget::itemDoubleClicked, this, [this, i] { transfer(i + 1); });

    // A database failure while reading the stored choice ends the editor.
    RunOrFail([this] {
        const PrintChoice choice = ReadPrintChoice();
        AK->addItems(choice.notPrinted);
        AV->addItems(choice.printed);
        SK->addItems(choice.notKeys);
        SV->addItems(choice.keys);
    });
}

void LijstDrukken::transfer(int index)
{
    // Any other index does nothing.
    if (index < 1 || index > 4)
        return;
    QListWidget *const sources[4] = {AK, AV, SK, SV};
    QListWidget *const targets[4] = {AV, AK, SV, SK};
    QListWidget *source = sources[index - 1];
    QListWidget *target = targets[index - 1];

    // Only adding a sort key is checked. The refusals are tried in order: too many keys, the
    // number entry when other keys exist, and any other key when the number entry is already a
    // key. So with SV empty the number entry is accepted, but once SV holds one other key it is
    // refused.
    if (index == 3) {
        const QString chosen = selectedEntry(SK);
        const QString refusal = SV->count() >= kMaxSortKeys ? QStringLiteral("Maximum 6 indexen selecteren")
            : chosen == NumberEntry() && SV->count() > 0
            ? QStringLiteral("Kan nummer niet toevoegen er zijn reeds andere lijnen!")
            : chosen != NumberEntry() && SV->count() > 0 && entries(SV).contains(NumberEntry())
            ? QStringLiteral("Bij nummer kan geen andere tekst toegevoegd worden!")
            : QString();
        if (!refusal.isEmpty()) {
            platform::MsgBox(refusal, platform::vbCritical, QStringLiteral("Linvo"));
            return;
        }
    }

    const QList<QListWidgetItem *> selected = source->selectedItems();
    if (selected.isEmpty())
        return;
    const QString text = selected.first()->text();
    // takeItem hands the item over and delete frees it; only its text goes to the end of the
    // target, and AK or SK re-sorts it.
    delete source->takeItem(source->row(selected.first()));
    target->addItem(text);
    // Clearing the selection and the current row means the next arrow click moves nothing until
    // the user selects again.
    source->clearSelection();
    source->setCurrentRow(-1);
}

void LijstDrukken::okClick()
{
    platform::print::PagePrinter &printer = platform::print::pagePrinter();
    // The stored choice is cleared and the font set before the lists are checked.
    RunOrFail([&] {
        ClearPrintChoice();
        printer.setFont(PrintFont());
    });

    const QStringList printed = entries(AV);
    const QStringList keys = entries(SV);
    // When both lists are empty, the message about the printed list is the one shown.
    if (printed.isEmpty() || keys.isEmpty()) {
        platform::MsgBox(printed.isEmpty() ? QStringLiteral("Selecteer eerst een lijn om af te drukken!")
                                           : QStringLiteral("Selecteer eerst een lijn om af te sorteren!"),
                         platform::vbOKOnly, QStringLiteral("Fout"));
        return;
    }
    RunOrFail([&] {
        StorePrintChoice(printed, keys);
        // What the user typed is saved first, so the list has it and the
        // showing afterwards does not drop it.
        if (saveRecord_)
            saveRecord_();
    });

    // Both error kinds end up as text in failure, so the wait cursor is restored whether printing
    // succeeded or not.
    QString failure;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        PrintSortedList(printed, keys, printer);
    } catch (const dao::Error &error) {
        failure = error.text();
    } catch (const platform::print::PrintError &error) {
        failure = QString::fromUtf8(error.what());
    }
    QApplication::restoreOverrideCursor();
    // showRecord runs even after a failed print, so the editor shows its record again either way.
    if (showRecord_)
        RunOrFail(showRecord_);

    if (!failure.isEmpty()) {
        platform::MsgBox(QStringLiteral("De lijst is niet afgedrukt:\n") + failure, platform::vbCritical,
                         QStringLiteral("Fout"));
        return;
    }
    // Accepts only when printing worked; after a failure the dialog stays open with the user's
    // choice.
    accept();
}
