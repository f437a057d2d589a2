/*
 * Builds the main catalogue window in code: its menus, the six pages of the page control and their
 * controls. Each control is placed by a design rectangle in twips, and the pixel geometry is
 * recomputed when a page or the central widget resizes. Every list, tree and menu signal reaches
 * its handler through handle, which runs the body inside platform::guarded under the handler's
 * name. Record-editing commands are passed on to the editingHooks. The window filters events for
 * the whole application, so it previews keys before the focused control and drives Escape, F6/F7
 * and the Shift-only menu entries. It also keeps its own tab chain through each editor page.
 */
#include "main_window/frm_klanto.h"

#include "main_window/date_picker.h"
#include "main_window/edit_modes.h"
#include "platform/listview/list_view.h"
#include "platform/listview/twips.h"
#include "platform/tabs/page_control.h"
#include "platform/treeview/tree_view.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/message_service.h"
#include "platform/ui/picker_keys.h"
#include "platform/ui/wheel_rules.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTimeEdit>
#include <algorithm>

namespace {
// The window made last; the destructor clears it only while it still points at that window.
FRMKlanto *theWindow = nullptr;
// Name of the dynamic property that holds a control's tag.
const char *const kTagProperty = "platorixTag";
} // namespace

FRMKlanto *MainWindow() { return theWindow; }

// A null control or a control without the property gives an empty string.
QString ControlTag(const QObject *control) { return control ? control->property(kTagProperty).toString() : QString(); }

void SetControlTag(QObject *control, const QString &tag)
{
    if (control)
        control->setProperty(kTagProperty, tag);
}

// Bits: Shift 1, Ctrl 2, Alt 4, so Ctrl+Shift gives 3.
int ShiftState(Qt::KeyboardModifiers modifiers)
{
    int shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= 1;
    if (modifiers & Qt::ControlModifier)
        shift |= 2;
    if (modifiers & Qt::AltModifier)
        shift |= 4;
    return shift;
}

template <typename F>
void FRMKlanto::handle(const char *where, F body)
{
    // The handler's name goes to platform::guarded, in Latin-1, along with the body.
    platform::guarded([&] { body(); }, QString::fromLatin1(where));
}

FRMKlanto::FRMKlanto(QWidget *parent) : QMainWindow(parent)
{
    // Before the key preview below, which still sees the keys the pickers refuse.
    platform::InstallPickerKeyRules();
    // Also where the window is made without the program's application.
    platform::InstallWheelRules();
    setObjectName(QStringLiteral("FRMKlanto"));
    // Menus and pages must exist before connectEvents connects to them and before resize reads the
    // menu bar's height.
    buildMenus();
    buildPages();
    connectEvents();
    // The design size: the page control's 11055 x 7695 twips below the menus.
    resize(platform::twipsToPixels(11055, this),
           platform::twipsToPixels(7695, this) + menuBar()->sizeHint().height());
    // Key preview: the window sees every key before the control that has
    // the focus.
    qApp->installEventFilter(this);
    // The window is published only once it is fully built.
    theWindow = this;
    setCatalogueWindow(this);
}

FRMKlanto::~FRMKlanto()
{
    // The filter is removed first, so no event reaches a window that is half destroyed.
    qApp->removeEventFilter(this);
    if (catalogueWindow() == this)
        setCatalogueWindow(nullptr);
    if (theWindow == this)
        theWindow = nullptr;
}

// ---- Construction ---------------------------------------------------------------

void FRMKlanto::buildPages()
{
    Tab = new platform::PageControl(this);
    Tab->setObjectName(QStringLiteral("Tab"));
    setCentralWidget(new QWidget(this));
    // The window's size less its menu bar is what the layout follows.
    centralWidget()->installEventFilter(this);
    // The page control lives in the central widget, whose resizes drive Form_Resize through the
    // filter.
    Tab->setParent(centralWidget());
    for (int p = 0; p < 6; ++p) {
        pages_[p] = new QWidget;
        pages_[p]->setObjectName(QStringLiteral("page%1").arg(p));
        // A page's resize re-applies the pixel geometry of its children, in eventFilter.
        pages_[p]->installEventFilter(this);
        Tab->addTab(pages_[p], QString::number(p));
    }
    Tab->setCurrentPage(0);

    // Each label is stored in L under its index. The calls below fill every index from 0 to 14 and
    // 99, the ones ResetEditors and the design table use.
    const auto label = [this](int index, int p) {
        auto *l = new QLabel(pages_[p]);
        l->setObjectName(QStringLiteral("L(%1)").arg(index));
        l->setTextFormat(Qt::PlainText); // some show catalogue fields
        L[index] = l;
        return l;
    };
    const auto lineEdit = [this](const char *name, int p) {
        auto *e = new QLineEdit(pages_[p]);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    const auto list = [this](const char *name, int p, bool multi) {
        auto *l = new platform::ListView(pages_[p]);
        l->setObjectName(QString::fromLatin1(name));
        l->setMultiSelect(multi);
        return l;
    };
    // The button is stored in Upgrade under its index, which is also the number of its page.
    const auto button = [this](int index, int p) {
        auto *b = new QPushButton(pages_[p]);
        b->setObjectName(QStringLiteral("Upgrade(%1)").arg(index));
        Upgrade[index] = b;
    };

    // Page 0: songs of the current carrier.
    QLabel *caption = label(99, 0);
    QFont big = caption->font();
    big.setBold(true);
    big.setPointSize(24);
    caption->setFont(big);
    for (int i = 0; i < 5; ++i)
        label(i, 0);
    T1[0] = lineEdit("T1(0)", 0);
    T1[1] = lineEdit("T1(1)", 0);
    T1[2] = lineEdit("T1(2)", 0);
    T1[3] = lineEdit("T1(3)", 0);
    dtpTijd = new QTimeEdit(pages_[0]);
    dtpTijd->setObjectName(QStringLiteral("dtpTijd"));
    // The hour shown too: a song of an hour or more is no shorter one.
    dtpTijd->setDisplayFormat(QStringLiteral("H:mm:ss"));
    // The song length runs from 0:00:00 to 1:59:59.
    dtpTijd->setTimeRange(QTime(0, 0, 0), QTime(1, 59, 59));
    button(0, 0);
    Plaat = list("Plaat", 0, true);
    // Shares almost the same rectangle as Plaat and starts hidden. ResetEditors hides it again and
    // shows Plaat.
    lstKiesUitvoerder = new QListWidget(pages_[0]);
    lstKiesUitvoerder->setObjectName(QStringLiteral("lstKiesUitvoerder"));
    lstKiesUitvoerder->hide();

    // Page 1: carriers.
    for (int i : {5, 6, 7, 8, 9, 12})
        label(i, 1);
    Titel = lineEdit("Titel", 1);
    SN = lineEdit("SN", 1);
    button(1, 1);
    Soort[0] = new platform::ComboBox(pages_[1]);
    Soort[0]->setObjectName(QStringLiteral("Soort(0)"));
    Reeks = new QCheckBox(pages_[1]);
    Reeks->setObjectName(QStringLiteral("Reeks"));
    Multi = new QCheckBox(pages_[1]);
    Multi->setObjectName(QStringLiteral("Multi"));
    Prijs = lineEdit("Prijs", 1);
    DTPKoopDatum = new DatePicker(pages_[1]);
    DTPKoopDatum->setObjectName(QStringLiteral("DTPKoopDatum"));
    Plaats = new platform::ComboBox(pages_[1]);
    Plaats->setObjectName(QStringLiteral("Plaats"));
    Titels = list("Titels", 1, true);

    // Page 2: carrier types.
    label(10, 2);
    label(11, 2);
    Soort[1] = new platform::ComboBox(pages_[2]);
    Soort[1]->setObjectName(QStringLiteral("Soort(1)"));
    Omschrijving = lineEdit("Omschrijving", 2);
    button(2, 2);
    Soorten = list("Soorten", 2, false);

    // Page 3: storage places.
    label(14, 3);
    label(13, 3);
    TXTPlaats = lineEdit("TXTPlaats", 3);
    TXTomschrPlaats = lineEdit("TXTomschrPlaats", 3);
    button(3, 3);
    Plaatsen = list("Plaatsen", 3, false);

    // Pages 4 and 5: the alphabet trees with their lists.
    TreePerformer = new platform::TreeView(pages_[4]);
    TreePerformer->setObjectName(QStringLiteral("TreePerformer"));
    ListPerformers = list("ListPerformers", 4, true);
    TreeSongs = new platform::TreeView(pages_[5]);
    TreeSongs->setObjectName(QStringLiteral("TreeSongs"));
    ListLiedjes = list("ListLiedjes", 5, true);

    // Design geometry, then the window at its design size.
    struct Design {
        QWidget *control;
        double left, top, width, height;
    };
    // The rectangles are left, top, width and height in twips, relative to each control's page.
    // setTwipsRect stores them, and the pixels follow on each resize.
    const Design design[] = {
        {L[99], 120, 660, 10695, 615},
        {L[0], 120, 1320, 1740, 195},
        {T1[0], 120, 1620, 5055, 495},
        {L[1], 5280, 1260, 2295, 195},
        {T1[1], 5280, 1620, 5655, 495},
        {L[2], 120, 2100, 825, 195},
        {T1[2], 120, 2340, 855, 495},
        {L[3], 1080, 2100, 945, 195},
        {T1[3], 1080, 2340, 975, 495},
        {L[4], 2160, 2100, 855, 195},
        {dtpTijd, 2160, 2340, 1095, 495},
        {Upgrade[0], 9000, 360, 1815, 375},
        {Plaat, 120, 2880, 10815, 4575},
        {lstKiesUitvoerder, 120, 2880, 10815, 4545},
        {L[6], 120, 360, 1500, 195},
        {Titel, 120, 600, 3495, 375},
        {L[5], 3840, 360, 1500, 255},
        {SN, 3840, 600, 3615, 375},
        {Upgrade[1], 9120, 360, 1815, 375},
        {L[7], 120, 1080, 1500, 195},
        {Soort[0], 120, 1320, 1455, 315},
        {Reeks, 1920, 1320, 975, 400},
        {Multi, 3600, 1320, 1095, 400},
        {L[8], 6360, 1080, 1500, 255},
        {Prijs, 6360, 1320, 1095, 375},
        {L[12], 7800, 1080, 1500, 255},
        {DTPKoopDatum, 7800, 1320, 1575, 375},
        {L[9], 9720, 1080, 1500, 255},
        {Plaats, 9720, 1320, 1095, 315},
        {Titels, 120, 1920, 10815, 5655},
        {L[10], 120, 360, 1500, 255},
        {Soort[1], 120, 600, 1695, 315},
        {L[11], 1920, 360, 1500, 255},
        {Omschrijving, 1920, 600, 7095, 375},
        {Upgrade[2], 9120, 600, 1815, 375},
        {Soorten, 120, 1080, 10815, 6375},
        {L[14], 120, 360, 1500, 255},
        {TXTPlaats, 120, 600, 1695, 375},
        {L[13], 1920, 360, 1500, 255},
        {TXTomschrPlaats, 1920, 600, 7095, 375},
        {Upgrade[3], 9120, 600, 1815, 375},
        {Plaatsen, 120, 1080, 10815, 6375},
        {TreePerformer, 120, 480, 3495, 6975},
        {ListPerformers, 3600, 480, 7335, 6975},
        {TreeSongs, 120, 480, 3495, 6975},
        {ListLiedjes, 3720, 480, 7095, 7095},
    };
    for (const Design &d : design)
        setTwipsRect(d.control, QRectF(d.left, d.top, d.width, d.height));
    setTwipsRect(Tab, QRectF(0, 0, 11055, 7695));
    // Runs last, because editorFields sorts by the twips rectangles set just above.
    orderTabs();
}

QList<QWidget *> FRMKlanto::editorFields(int page) const
{
    // Only pages 0 to 3 have an editor; any other page has no fields.
    if (page < 0 || page > 3)
        return {};
    const std::array<QList<QWidget *>, 4> fields{{
        {T1[0], T1[1], T1[2], T1[3], dtpTijd},
        {SN, Titel, Soort[0], Reeks, Multi, Prijs, DTPKoopDatum, Plaats},
        {Soort[1], Omschrijving},
        {TXTPlaats, TXTomschrPlaats},
    }};
    // Line by line, left to right, as the fields stand on the page.
    QList<QWidget *> line = fields[size_t(page)];
    // The sort is by top, then left, and stable for equal positions. Page 1 is listed starting
    // with SN, yet comes out as Titel, SN, Soort(0), Reeks, Multi, Prijs, the picker, Plaats.
    std::stable_sort(line.begin(), line.end(), [this](QWidget *a, QWidget *b) {
        const QRectF ra = twipsRect(a), rb = twipsRect(b);
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
    });
    QList<QWidget *> chain;
    for (QWidget *field : line) {
        // The picker's check box and its date are two stops.
        if (auto *picker = qobject_cast<DatePicker *>(field))
            chain << picker->checkBox() << picker->dateEdit();
        else
            chain << field;
    }
    // The page's update button always closes the chain; orderTabs then adds the list after it.
    chain << Upgrade[size_t(page)];
    return chain;
}

QWidget *FRMKlanto::editorList(int page) const
{
    const std::array<QWidget *, 4> lists{Plaat, Titels, Soorten, Plaatsen};
    // A null list marks a page without an editor.
    return page >= 0 && page <= 3 ? lists[size_t(page)] : nullptr;
}

void FRMKlanto::orderTabs()
{
    for (int p = 0; p < 4; ++p) {
        QList<QWidget *> chain = editorFields(p);
        chain << editorList(p);
        // Each neighbouring pair is linked, so a chain of n widgets gets n−1 links. Pages 4 and 5
        // keep Qt's default order.
        for (int i = 1; i < chain.size(); ++i)
            QWidget::setTabOrder(chain[i - 1], chain[i]);
    }
}

bool FRMKlanto::focusNextPrevChild(bool next)
{
    QWidget *focus = focusWidget();
    const int page = Tab->currentPage();
    QWidget *list = editorList(page);
    // A non-null list means the page is 0 to 3, so indexing pages_ is in range.
    if (!focus || !list || !pages_[size_t(page)]->isAncestorOf(focus))
        return QMainWindow::focusNextPrevChild(next);
    // A field the program hides hands the focus to the list, not along the
    // chain to whatever control comes next (a picker would take the next
    // digit typed); while the list is still shut the reset does so.
    if (!focus->isVisible()) {
        if (list->isVisible() && list->isEnabled())
            list->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // Only fields that can take the focus now are cycled; the page's list is not among them.
    QList<QWidget *> fields;
    for (QWidget *field : editorFields(page))
        if (field->isVisible() && field->isEnabled() && (field->focusPolicy() & Qt::TabFocus))
            fields << field;
    if (fields.isEmpty())
        return QMainWindow::focusNextPrevChild(next);
    qsizetype at = -1;
    // An ancestor match counts too, so a focused child inside a field, such as the date box's
    // editor, finds its field.
    for (qsizetype i = 0; i < fields.size() && at < 0; ++i)
        if (fields[i] == focus || fields[i]->isAncestorOf(focus))
            at = i;
    // A control the program shuts (the list, when its editor opens) lets Qt
    // move the focus on as it always did.
    if (at < 0 && !focus->isEnabled())
        return QMainWindow::focusNextPrevChild(next);
    const qsizetype n = fields.size();
    // The cycle wraps: with three fields, Tab from the last, (2 + 1) % 3, goes to the first, and
    // Backtab from the first, (0 + 2) % 3, goes to the last. Focus outside the fields jumps to the
    // first or the last field.
    QWidget *to = at < 0 ? (next ? fields.first() : fields.last()) : fields[(at + (next ? 1 : n - 1)) % n];
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void FRMKlanto::buildMenus()
{
    // Entries get text here only where one is passed; the others start empty.
    const auto action = [this](QMenu *menu, const char *name, const QString &text = {}) {
        auto *a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        menu->addAction(a);
        return a;
    };
    const auto separator = [](QMenu *menu, const char *name) {
        QAction *a = menu->addSeparator();
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    const auto submenu = [this](QMenu *parent, const char *name) {
        auto *m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(name));
        // The submenu's action gets the same object name, so a lookup by name finds it from either
        // side.
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        if (parent)
            parent->addMenu(m);
        else
            menuBar()->addMenu(m);
        return m;
    };

    Temp0 = submenu(nullptr, "Temp0");
    Openen = action(Temp0, "Openen");
    Nieuw = action(Temp0, "Nieuw");
    Temp0->addSeparator();
    temp6 = submenu(Temp0, "temp6");
    DrukTab[0] = action(temp6, "DrukTab(0)", QStringLiteral("Huidig Selectie afdrukken"));
    DrukTab[1] = action(temp6, "DrukTab(1)");
    DrukCassette = action(temp6, "DrukCassette");
    DrukCD = action(temp6, "DrukCD");
    temp7 = separator(temp6, "temp7");
    WaarTeVinden = action(temp6, "WaarTeVinden");
    temp6->addSeparator();
    DrukKies = action(temp6, "DrukKies");
    Temp12 = submenu(Temp0, "Temp12");
    Import = action(Temp12, "Import");
    Temp11 = submenu(Temp12, "Temp11");
    Export[0] = action(Temp11, "Export(0)");
    Export[1] = action(Temp11, "Export(1)");
    Temp01 = separator(Temp0, "Temp01");
    // Starts hidden, like the ten LastFiles entries below.
    Temp01->setVisible(false);
    for (int k = 0; k < 10; ++k) {
        // Each entry is created under the shared name and then renamed LastFiles(0) to
        // LastFiles(9); only the first gets a text.
        LastFiles[k] = action(Temp0, "LastFiles", k == 0 ? QStringLiteral("LastFiles") : QString());
        LastFiles[k]->setObjectName(QStringLiteral("LastFiles(%1)").arg(k));
        LastFiles[k]->setVisible(false);
    }
    Temp0->addSeparator();
    Einde = action(Temp0, "Einde");

    Temp2 = submenu(nullptr, "Temp2");
    ControlMulti = action(Temp2, "ControlMulti");
    Wissen = action(Temp2, "Wissen");
    SpeciaalZoek = action(Temp2, "SpeciaalZoek");
    T11 = submenu(Temp2, "T11");
    Toevoegen = action(T11, "Toevoegen");
    // Checkable, because it marks add mode; EscapeKey and EndAddModeWithoutEditor uncheck it.
    Toevoegen->setCheckable(true);
    CDDB = action(T11, "CDDB");
    VulTijdenIn = action(Temp2, "VulTijdenIn");
    SelectUitvoerders = action(Temp2, "SelectUitvoerders");
    SelectUitvoerders->setCheckable(true);
    Temp10 = separator(Temp2, "Temp10");
    Repair = action(Temp2, "Repair");
    KiesTaal = submenu(Temp2, "KiesTaal");
    // Only entry 0 is built here; loadTaalMenuEntry adds entries 1 to 9 when they are needed.
    Taal[0] = action(KiesTaal, "Taal(0)");
    Taal[0]->setCheckable(true);
    Standaardwaarden = action(Temp2, "Standaardwaarden");

    temp9 = submenu(nullptr, "temp9");
    Help = action(temp9, "Help");
    ShowHelp = action(temp9, "ShowHelp", QStringLiteral("Contents"));
    About = action(temp9, "About", QStringLiteral("About"));
    Credits = action(temp9, "Credits");
    KLT = action(temp9, "KLT");

    // A popup menu that is never added to the menu bar.
    Menu = new QMenu(this);
    Menu->setObjectName(QStringLiteral("Menu"));
    Bewerken = action(Menu, "Bewerken");
    VoegToe = action(Menu, "VoegToe");
    WisZwevend = action(Menu, "WisZwevend", QStringLiteral("Wissen"));
    Export2 = action(Menu, "Export2", QStringLiteral("Export"));
    Menu->addSeparator();
    temp8 = action(Menu, "temp8");
}

void FRMKlanto::connectEvents()
{
    connect(Tab, &platform::PageControl::pageClick, this,
            [this](int previous) { handle("Tab_Click", [&] { Tab_Click(previous); }); });
    // Moving the mouse over the page control refreshes the Shift-only entries from the modifiers
    // held.
    connect(Tab, &platform::PageControl::mouseMove, this, [this](Qt::MouseButtons, Qt::KeyboardModifiers m, QPoint) {
        handle("Tab_MouseMove", [&] { Special_Menu(ShiftState(m)); });
    });

    connect(Plaat, &platform::ListView::dblClick, this, [this] { handle("Plaat_DblClick", [&] { Plaat_DblClick(); }); });
    connect(Plaatsen, &platform::ListView::dblClick, this,
            [this] { handle("Plaatsen_DblClick", [&] { Plaatsen_DblClick(); }); });
    connect(Titels, &platform::ListView::dblClick, this, [this] {
        handle("Titels_DblClick", [&] {
            if (editingHooks().titelsDblClick)
                editingHooks().titelsDblClick();
        });
    });
    connect(Soorten, &platform::ListView::dblClick, this, [this] {
        handle("Soorten_DblClick", [&] {
            if (editingHooks().soortenDblClick)
                editingHooks().soortenDblClick();
        });
    });
    connect(ListPerformers, &platform::ListView::dblClick, this,
            [this] { handle("ListPerformers_DblClick", [&] { ListPerformers_DblClick(); }); });
    connect(ListLiedjes, &platform::ListView::dblClick, this,
            [this] { handle("ListLiedjes_DblClick", [&] { ListLiedjes_DblClick(); }); });
    connect(Titels, &platform::ListView::itemClick, this, [this](int) { Titels_ItemClick(); });
    connect(Titels, &platform::ListView::columnClick, this,
            [this](int c) { handle("Titels_ColumnClick", [&] { Titels_ColumnClick(c); }); });
    connect(ListPerformers, &platform::ListView::columnClick, this,
            [this](int c) { handle("ListPerformers_ColumnClick", [&] { ListPerformers_ColumnClick(c); }); });
    connect(ListLiedjes, &platform::ListView::columnClick, this,
            [this](int c) { handle("ListLiedjes_ColumnClick", [&] { ListLiedjes_ColumnClick(c); }); });
    connect(Plaat, &platform::ListView::keyDown, this, [this](int key, Qt::KeyboardModifiers) {
        handle("Plaat_KeyDown", [&] { Plaat_KeyDown(key); });
    });
    connect(Plaat, &platform::ListView::keyPress, this,
            [this](QChar c) { handle("Plaat_KeyPress", [&] { Plaat_KeyPress(c.unicode()); }); });
    // The four editor lists share one popup handler; the captured list tells which one was
    // clicked.
    for (platform::ListView *list : {Plaat, Titels, Soorten, Plaatsen})
        connect(list, &platform::ListView::mouseUp, this,
                [this, list](Qt::MouseButton b, Qt::KeyboardModifiers, QPoint p) {
                    handle("MouseUp", [&] { showPopup(list, b, p); });
                });
    connect(TreePerformer, &platform::TreeView::nodeClick, this, [this](QTreeWidgetItem *node) {
        handle("TreePerformer_NodeClick", [&] { TreePerformer_NodeClick(node); });
    });
    connect(TreeSongs, &platform::TreeView::nodeClick, this,
            [this](QTreeWidgetItem *node) { handle("TreeSongs_NodeClick", [&] { TreeSongs_NodeClick(node); }); });

    // Menu entries whose commands are this window's own.
    connect(Bewerken, &QAction::triggered, this, [this] { handle("Bewerken_Click", [&] { Bewerken_Click(); }); });
    // The pointer to member picks the hook, and the hook is read at click time, so hooks installed
    // after construction still take effect. An unset hook makes the command do nothing.
    const auto hook = [this](QAction *a, std::function<void()> EditingHooks::*member, const char *where) {
        connect(a, &QAction::triggered, this, [this, member, where] {
            handle(where, [&] {
                if (editingHooks().*member)
                    (editingHooks().*member)();
            });
        });
    };
    // The menu command and the popup command share a hook, as do the two delete commands below.
    hook(Toevoegen, &EditingHooks::toevoegenClick, "Toevoegen_Click");
    hook(VoegToe, &EditingHooks::toevoegenClick, "VoegToe_Click");
    hook(Wissen, &EditingHooks::wissenClick, "Wissen_Click");
    hook(WisZwevend, &EditingHooks::wissenClick, "WisZwevend_Click");
    connect(Taal[0], &QAction::triggered, this, [this] { handle("Taal_Click", [&] { SetTaal(0, *this); }); });
    connect(Einde, &QAction::triggered, this, &QWidget::close);
}

// ---- Language menu ----------------------------------------------------------------

int FRMKlanto::taalMenuCount() const
{
    // Counts the entries loaded so far, not the highest index.
    int n = 0;
    for (QAction *a : Taal)
        if (a)
            ++n;
    return n;
}

bool FRMKlanto::hasTaalMenuEntry(int k) const { return k >= 0 && k < 10 && Taal[k]; }

void FRMKlanto::loadTaalMenuEntry(int k)
{
    // Entry 0 is built with the menus; an index out of range or already loaded is ignored.
    if (k <= 0 || k >= 10 || Taal[k])
        return;
    auto *a = new QAction(this);
    a->setObjectName(QStringLiteral("Taal(%1)").arg(k));
    a->setCheckable(true);
    // In number order among the entries loaded so far.
    QAction *before = nullptr;
    // The new entry goes before the next higher loaded entry. With 0 and 5 loaded, entry 3 lands
    // before 5; entry 7 finds none and insertAction with null appends it.
    for (int j = k + 1; j < 10 && !before; ++j)
        before = Taal[j];
    KiesTaal->insertAction(before, a);
    Taal[k] = a;
    connect(a, &QAction::triggered, this, [this, k] { handle("Taal_Click", [&] { SetTaal(k, *this); }); });
}

void FRMKlanto::setTaalMenuCaption(int k, const QString &caption)
{
    if (hasTaalMenuEntry(k))
        Taal[k]->setText(caption);
}

void FRMKlanto::setTaalMenuChecked(int k, bool checked)
{
    if (hasTaalMenuEntry(k))
        Taal[k]->setChecked(checked);
}

// ---- Catalogue interface ------------------------------------------------------

void FRMKlanto::vulAlfabetBoom(AlfabetBoom tree, const QString &rootText)
{
    VulAlfabetBoom(tree == AlfabetBoom::Performers ? TreePerformer : TreeSongs, rootText);
}

// ---- Keys -------------------------------------------------------------------------

bool FRMKlanto::eventFilter(QObject *watched, QEvent *event)
{
    // Runs for every object of the application, because the filter is installed on qApp.
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        if (keyPreview(watched, static_cast<QKeyEvent *>(event)))
            return true;
    } else if (type == QEvent::Resize && watched == centralWidget()) {
        Form_Resize();
    } else if (type == QEvent::Resize) {
        // A page's size is known only once the page control has laid it out.
        for (QWidget *p : pages_)
            if (watched == p)
                for (QObject *child : p->children())
                    if (child->isWidgetType() && twips_.contains(static_cast<QWidget *>(child)))
                        applyPixels(static_cast<QWidget *>(child));
    }
    return QMainWindow::eventFilter(watched, event);
}

bool FRMKlanto::keyPreview(QObject *receiver, QKeyEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(receiver);
    // Keys meant for another window, such as a dialog, are not previewed.
    if (!widget || widget->window() != this)
        return false;
    // A key a control leaves alone travels up to its parents: the same event,
    // each parent an ancestor of the control before it. (A widget this window
    // also filters for itself sees the event twice.)
    if (event == previewedEvent_ && event->type() == previewedType_ && event->key() == previewedKey_
        && event->timestamp() == previewedTime_ && previewedReceiver_ && previewedReceiver_->isWidgetType()) {
        auto *before = static_cast<QWidget *>(previewedReceiver_.data());
        if (widget == before || widget->isAncestorOf(before)) {
            previewedReceiver_ = widget;
            return false;
        }
    }
    // Fingerprint of the event previewed last, compared when the same event object comes back.
    previewedEvent_ = event;
    previewedReceiver_ = widget;
    previewedType_ = event->type();
    previewedKey_ = event->key();
    previewedTime_ = event->timestamp();

    int shift = ShiftState(event->modifiers());
    // The modifier key itself: pressed counts as held, released as let go.
    if (event->key() == Qt::Key_Shift)
        shift = event->type() == QEvent::KeyPress ? (shift | kShiftMask) : (shift & ~kShiftMask);
    if (event->type() == QEvent::KeyPress) {
        handle("Form_KeyDown", [&] { Form_KeyDown(event->key(), shift); });
        // Escape gives 27; any other key gives the first character of its text. Keys without text,
        // such as arrows or F keys, produce no KeyPress call.
        int character = 0;
        if (event->key() == Qt::Key_Escape)
            character = 27;
        else if (!event->text().isEmpty())
            character = event->text().at(0).unicode();
        if (character != 0)
            handle("Form_KeyPress", [&] { Form_KeyPress(character); });
    } else {
        handle("Form_KeyUp", [&] { Form_KeyUp(event->key(), shift, event->isAutoRepeat()); });
    }
    // The preview never consumes a key, so the focused control still receives it.
    return false;
}

void FRMKlanto::Form_KeyDown(int, int shift) { Special_Menu(shift); }

void FRMKlanto::Form_KeyPress(int character)
{
    if (character == 27)
        EscapeKey();
}

void FRMKlanto::Form_KeyUp(int key, int shift, bool autoRepeat)
{
    // Auto-repeat releases are ignored, so holding F6 or F7 steps one page per real release.
    if (autoRepeat)
        return;
    if (key == Qt::Key_F6)
        StepPage(-1);
    else if (key == Qt::Key_F7)
        StepPage(+1);
    Special_Menu(shift);
}

void FRMKlanto::Special_Menu(int shift)
{
    // Both entries are visible only while the Shift bit is set.
    const bool on = (shift & kShiftMask) != 0;
    temp7->setVisible(on);
    WaarTeVinden->setVisible(on);
}
