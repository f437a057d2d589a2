/*
 * Offers performers the catalogue already holds. PerformersBeginningWith feeds the typing
 * suggestions, and PerformersOfTitle feeds ZoekUitvoerderBijLied, which fills in a single
 * candidate and asks KiesUitvoerder about several. KiesUitvoerder either hands the question to an
 * installed answerer or runs one modal window. That window is registered in the shared chooser
 * pointer while it runs, so UnloadKiesUitvoerder and KiesUitvoerderLoaded can reach it.
 */
#include "editing/performer_choice.h"

#include "catalogue/catalogue_state.h"
#include "editing/kies_uitvoerder_window.h"
#include "main_window/frm_klanto.h"
#include "shared/taal.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>

namespace {

KiesUitvoerderAnswerer &answerer()
{
    static KiesUitvoerderAnswerer a;
    return a;
}

// The chooser while a call has it loaded.
QPointer<KiesUitvoerderWindow> &chooser()
{
    // A QPointer turns null when its window is destroyed, so a stale window is never returned.
    static QPointer<KiesUitvoerderWindow> w;
    return w;
}

// Set while ZoekUitvoerderBijLied runs, so a nested call, for example one made while its chooser
// is open, returns at once.
bool UitvoerderBusy = false;

QString textOf(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

} // namespace

QString LikePrefixPattern(const QString &prefix)
{
    QString pattern;
    pattern.reserve(prefix.size() + 4);
    // For the prefix "A*b" the pattern becomes "A[*]b*": the bracketed star matches only a star,
    // and the trailing one matches any rest.
    for (const QChar c : prefix) {
        // The pattern characters stand for themselves inside brackets.
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('#') || c == QLatin1Char('['))
            pattern += QLatin1Char('[') + c + QLatin1Char(']');
        else
            pattern += c;
    }
    return pattern + QLatin1Char('*');
}

QStringList PerformersBeginningWith(const QString &prefix)
{
    dao::Recordset rs = OpenCatalogusDB().openRecordset(
        QStringLiteral("SELECT \"Uitvoerder\" FROM \"Klanto\" WHERE jetlike(\"Uitvoerder\", ?)"
                       " GROUP BY \"Uitvoerder\" ORDER BY \"Uitvoerder\""),
        {LikePrefixPattern(prefix)});
    QStringList performers;
    while (!rs.eof()) {
        performers << textOf(rs.value(0));
        rs.moveNext();
    }
    return performers;
}

QStringList PerformersOfTitle(const QString &titel)
{
    dao::Recordset rs = OpenCatalogusDB().openRecordset(
        QStringLiteral("SELECT \"Uitvoerder\" FROM \"Klanto\" WHERE \"Lied\" = ? ORDER BY \"Uitvoerder\""), {titel});
    QStringList offered;
    bool first = true;
    QString last;
    // One performer as the catalogue compares texts, blanks around it aside.
    const dao::Database &catalogue = OpenCatalogusDB();
    // Rows come sorted by performer, so equal names sit next to each other and only the first row
    // of each run counts. For example, "Abba", "Abba " and "Beatles" offer "Abba" and "Beatles".
    while (!rs.eof()) {
        // A song without any performer value counts as one with an empty one.
        const QString performer = textOf(rs.value(0));
        const QString key = performer.trimmed();
        if (first || !catalogue.sameText(key, last)) {
            first = false;
            last = key;
            if (!performer.isEmpty() && performer != QLatin1String("??"))
                offered << performer;
        }
        rs.moveNext();
    }
    return offered;
}

void ShowUitvoerderSuggesties(QLineEdit *box, QListWidget *list)
{
    FRMKlanto *w = MainWindow();
    // On an early return the earlier suggestions stay in the list untouched.
    if (!box || !w || box->text().isEmpty() || !w->SelectUitvoerders->isChecked())
        return;
    if (!list)
        list = w->lstKiesUitvoerder;
    // A prefix without matches leaves the list empty, though not hidden.
    list->clear();
    const QStringList performers = PerformersBeginningWith(box->text());
    if (performers.isEmpty())
        return;
    list->addItems(performers);
    // The caret is saved before the list is shown and put back after deselecting, so the user
    // keeps typing at the same place.
    const int caret = box->cursorPosition();
    list->show();
    list->raise();
    box->deselect();
    box->setCursorPosition(caret);
}

void ZoekUitvoerderBijLied(QLineEdit *songBox, QLineEdit *performerBox)
{
    if (UitvoerderBusy || !songBox || !performerBox)
        return;
    UitvoerderBusy = true;
    struct Free {
        ~Free() { UitvoerderBusy = false; }
    } release;

    // A performer the user typed is kept.
    if (!performerBox->text().isEmpty() && performerBox->text() != QLatin1String("??"))
        return;
    const QStringList offered = PerformersOfTitle(songBox->text());
    if (offered.isEmpty())
        return;
    if (offered.size() == 1) {
        performerBox->setText(offered.first());
        return;
    }
    const QString label = GetTaalTekst({127, 128}) + QLatin1Char('\n') + songBox->text();
    // If the box is destroyed while the chooser runs, the pointer reads null and nothing is
    // written.
    QPointer<QLineEdit> box(performerBox);
    const std::optional<QString> chosen = KiesUitvoerder(offered, label, performerBox->window());
    if (chosen && box)
        box->setText(*chosen);
}

std::optional<QString> KiesUitvoerder(const QStringList &candidates, const QString &label, QWidget *owner)
{
    const QString shown = label.isEmpty() ? KiesUitvoerderWindow::loadLabel() : label;
    if (answerer())
        return answerer()(candidates, shown);
    // Shown already: a second modal show cannot start from here.
    if (chooser())
        return std::nullopt;

    KiesUitvoerderWindow window(owner);
    chooser() = &window;
    // Declared after the window, so it is destroyed first and clears the registration before the
    // window goes away, on every return.
    struct Unload {
        ~Unload() { chooser() = nullptr; }
    } unload;
    window.Uitvoerder->addItems(candidates);
    window.Opmerking->setText(shown);
    window.exec();
    // A window left through Einde, Esc or closeEvent has no current row, so nullopt is returned.
    QListWidgetItem *item = window.Uitvoerder->currentItem();
    if (window.Uitvoerder->currentRow() < 0 || !item || !item->isSelected())
        return std::nullopt;
    return item->text();
}

void setKiesUitvoerderAnswerer(KiesUitvoerderAnswerer a) { answerer() = std::move(a); }

void UnloadKiesUitvoerder()
{
    // close() passes through closeEvent, which clears the selection, so the running KiesUitvoerder
    // returns nullopt.
    if (KiesUitvoerderWindow *w = chooser())
        w->close();
}

bool KiesUitvoerderLoaded() { return !chooser().isNull(); }
