/*
 * Builds the modal performer chooser and decides how it ends. The constructor lays out the list,
 * two buttons and the label, with sizes given in twips and converted to pixels. Each click or
 * double-click is routed through platform::guarded under its handler's name. The caller reads the
 * choice after the window hides. OK hides only when a current row is selected, while Einde, Esc
 * and a close from outside first clear the row and the selection, so an empty selection means
 * nothing was chosen.
 */
#include "editing/kies_uitvoerder_window.h"

#include "platform/listview/twips.h"
#include "platform/ui/message_service.h"
#include "shared/taal.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

KiesUitvoerderWindow::KiesUitvoerderWindow(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("KiesUitvoerder"));
    setWindowTitle(QStringLiteral("KiesUitvoerder"));
    // A fixed dialog border: no system menu, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    const auto px = [this](double twips) { return platform::twipsToPixels(twips, this); };
    const auto place = [&](QWidget *w, double l, double t, double width, double height) {
        w->setGeometry(px(l), px(t), px(width), px(height));
    };
    setFixedSize(px(4980), px(4755));

    // Created in tab order.
    Uitvoerder = new QListWidget(this);
    Uitvoerder->setObjectName(QStringLiteral("Uitvoerder"));
    // Candidates stay in the order the caller adds them.
    Uitvoerder->setSortingEnabled(false);
    place(Uitvoerder, 0, 1560, 3615, 3180);

    OK = new QPushButton(QStringLiteral("&Ok"), this);
    OK->setObjectName(QStringLiteral("OK"));
    OK->setDefault(true);
    OK->setAutoDefault(true);
    place(OK, 3720, 1800, 1215, 495);

    Einde = new QPushButton(QStringLiteral("&Einde"), this);
    Einde->setObjectName(QStringLiteral("Einde"));
    Einde->setAutoDefault(false);
    place(Einde, 3720, 4200, 1215, 495);

    Opmerking = new QLabel(this);
    Opmerking->setObjectName(QStringLiteral("Opmerking"));
    Opmerking->setTextFormat(Qt::PlainText);
    Opmerking->setWordWrap(true);
    Opmerking->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(Opmerking, 120, 120, 4815, 1335);
    Opmerking->setText(loadLabel());

    // Each handler runs inside platform::guarded, labelled with the handler name it is given.
    const auto guarded = [](const char *where, auto body) {
        platform::guarded(body, QString::fromLatin1(where));
    };
    connect(OK, &QPushButton::clicked, this, [this, guarded] { guarded("KiesUitvoerder.OK_Click", [this] { OK_Click(); }); });
    connect(Einde, &QPushButton::clicked, this,
            [this, guarded] { guarded("KiesUitvoerder.Einde_Click", [this] { Einde_Click(); }); });
    connect(Uitvoerder, &QListWidget::itemDoubleClicked, this,
            [this, guarded] { guarded("KiesUitvoerder.Uitvoerder_DblClick", [this] { Uitvoerder_DblClick(); }); });
}

QString KiesUitvoerderWindow::loadLabel()
{
    QString label;
    for (int n : {125, 126, 127, 128})
        label += QLatin1Char('\n') + GetTaalTekst({n});
    return label;
}

void KiesUitvoerderWindow::OK_Click()
{
    // Without a selected current item the click does nothing and the window stays open. Hiding
    // ends the modal exec, and KiesUitvoerder then applies these same three tests to read the
    // choice.
    if (Uitvoerder->currentRow() >= 0 && Uitvoerder->currentItem() && Uitvoerder->currentItem()->isSelected())
        hide();
}

void KiesUitvoerderWindow::Einde_Click()
{
    // An unset current row together with an empty selection is what tells the caller that no
    // performer was chosen.
    Uitvoerder->setCurrentRow(-1);
    Uitvoerder->clearSelection();
    hide();
}

void KiesUitvoerderWindow::Uitvoerder_DblClick() { OK_Click(); }

void KiesUitvoerderWindow::keyPressEvent(QKeyEvent *event)
{
    // Enter is the OK button's (unless Einde has the focus), Esc the Einde
    // button's.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return on a focused Einde ends with no choice. Anywhere else it acts as OK, so Enter
        // with nothing selected leaves the window open.
        if (Einde->hasFocus())
            platform::guarded([this] { Einde_Click(); }, QStringLiteral("KiesUitvoerder.Einde_Click"));
        else
            platform::guarded([this] { OK_Click(); }, QStringLiteral("KiesUitvoerder.OK_Click"));
        return;
    case Qt::Key_Escape:
        platform::guarded([this] { Einde_Click(); }, QStringLiteral("KiesUitvoerder.Einde_Click"));
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void KiesUitvoerderWindow::closeEvent(QCloseEvent *event)
{
    // Without a control box the window is left only through its buttons;
    // a close from outside (the program unloading it) takes none.
    Uitvoerder->setCurrentRow(-1);
    Uitvoerder->clearSelection();
    QDialog::closeEvent(event);
}
