// Every text of the main window in the current language, in one pass.

#include "catalogue/catalogue_state.h"
#include "catalogue/field_sizes.h"
#include "main_window/date_picker.h"
#include "main_window/frm_klanto.h"
#include "main_window/help_file.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"
#include "shared/data_folder.h"
#include "shared/taal.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimeEdit>

namespace {

// Looks the numbers up through GetTaalTekst; a list of several numbers gives one caption, as for
// ControlMulti and the count columns of Titels.
QString t(std::initializer_list<int> numbers) { return GetTaalTekst(numbers); }

// The tooltip of a field with a length limit.
QString limit(int n) { return t({325}) + QStringLiteral(" > 0 en < ") + QString::number(n); }

// Sets the column captions from column 0 onward in the order given; for example Plaat gets
// captions in columns 0 to 4, and any column past the list keeps its text.
void headers(platform::ListView *list, std::initializer_list<int> numbers)
{
    int column = 0;
    for (int n : numbers)
        list->setColumnText(column++, t({n}));
}

} // namespace

// The help page in force; ApplyTaalTeksten replaces it only when the current language has a page
// of its own, so it may stay empty until one is found.
QString AppHelpFile;

// The help page for a language number sits in the program folder; language 2, for example, gives
// Klanto_2.html there.
QString HelpFileFor(int taal)
{
    return QDir(ProgramFolder()).filePath(QStringLiteral("Klanto_%1.html").arg(taal));
}

// Sets every caption, header, menu text and tooltip in one pass, so it can run again after each
// change of TaalNr; the window title also shows the open catalogue's path.
void FRMKlanto::ApplyTaalTeksten()
{
    setWindowTitle(t({137}) + QStringLiteral(": ") + CatalogusPath);

    // The captions of pages 0 to 5, in page order.
    const int tabTexts[] = {344, 174, 305, 343, 181, 2};
    for (int p = 0; p < 6; ++p)
        Tab->setTabText(p, t({tabTexts[p]}));
    for (QPushButton *b : Upgrade)
        b->setText(t({342}));

    // Page 0
    L[0]->setText(t({300}));
    L[1]->setText(t({301}));
    L[2]->setText(t({302}));
    L[3]->setText(t({303}));
    L[4]->setText(t({304}));
    headers(Plaat, {2, 181, 205, 133, 304});
    // Page 1
    L[5]->setText(t({32}));
    L[6]->setText(t({38}));
    Multi->setText(t({307}));
    Reeks->setText(t({306}));
    L[7]->setText(t({33}));
    L[8]->setText(t({323}));
    L[9]->setText(t({324}));
    L[12]->setText(t({50}));
    // These are columns 0 to 8; column 9 is left without a caption.
    headers(Titels, {174, 322, 305, 306, 307, 323, 324, 50, 304});
    // The counts; the hidden date sort key before them has no header.
    Titels->setColumnText(10, t({64, 2}));
    Titels->setColumnText(11, t({64, 222}));
    // Page 2
    L[10]->setText(t({33}));
    L[11]->setText(t({321}));
    headers(Soorten, {305, 321});
    // Page 3
    L[14]->setText(t({324}));
    L[13]->setText(t({321}));
    headers(Plaatsen, {324, 321});
    // Pages 4 and 5
    headers(ListPerformers, {2, 174, 133, 205, 322, 304, 305});
    headers(ListLiedjes, {181, 174, 133, 205, 322, 304, 305});

    // Menus
    Temp0->setTitle(t({10}));
    Openen->setText(t({173}));
    Nieuw->setText(t({175}));
    temp6->setTitle(t({7}));
    DrukTab[1]->setText(t({19}));
    DrukCassette->setText(t({196}));
    DrukCD->setText(t({197}));
    WaarTeVinden->setText(t({221}));
    DrukKies->setText(t({28}));
    Temp12->setTitle(t({308}) + QStringLiteral(" / ") + t({349}));
    Import->setText(t({308}));
    Temp11->setTitle(t({349}));
    Export[0]->setText(t({177}));
    Export[1]->setText(t({180}));
    Einde->setText(t({18}));
    Temp2->setTitle(t({11}));
    ControlMulti->setText(t({309, 310}));
    Wissen->setText(t({203}));
    SpeciaalZoek->setText(t({210}));
    T11->setTitle(t({40}));
    Toevoegen->setText(t({40}));
    CDDB->setText(t({345}));
    VulTijdenIn->setText(t({186, 187}));
    SelectUitvoerders->setText(t({182}));
    Repair->setText(t({346}));
    KiesTaal->setTitle(t({347}));
    Standaardwaarden->setText(t({188}));
    temp9->setTitle(t({21}));
    Help->setText(t({21}));
    Credits->setText(t({31}));
    KLT->setText(t({191}) + QStringLiteral(" KLT ") + t({137}));
    Bewerken->setText(t({11}));
    VoegToe->setText(t({40}));
    temp8->setText(t({9}));

    // Tooltips of the editors' fields
    T1[0]->setToolTip(limit(kLiedSize));
    T1[1]->setToolTip(limit(kUitvoerderSize));
    T1[2]->setToolTip(limit(2));
    T1[3]->setToolTip(limit(4));
    dtpTijd->setToolTip(t({327}) + QStringLiteral("hh:mm:ss"));
    Titel->setToolTip(limit(kTitelSize));
    // The description alone may be empty, hence ">= 0" instead of limit's "> 0".
    Omschrijving->setToolTip(t({325}) + QStringLiteral(" >= 0 en < ") + QString::number(kOmschrijvingSize));
    Soort[0]->setToolTip(limit(kNaamSize));
    Soort[1]->setToolTip(limit(kNaamSize));
    SN->setToolTip(limit(kSerieNrSize));
    Plaats->setToolTip(limit(kNaamSize));
    TXTPlaats->setToolTip(limit(kNaamSize));
    Prijs->setToolTip(t({327}) + QStringLiteral(" ####.##"));
    TXTomschrPlaats->setToolTip(limit(kOmschrijvingSize));

    // AppTitel follows the language as well, so any caption built from it later takes the new
    // text.
    AppTitel = t({137});
    // Captions, boxes and buttons take the room their new texts need.
    Form_Resize();
    // A language without its own help page keeps the page in force.
    const QString help = HelpFileFor(TaalNr);
    if (QFileInfo::exists(help))
        AppHelpFile = help;
}
