#pragma once
// The main window: six pages (songs of the current carrier, carriers, types,
// places, performer tree, song tree) with their lists, the four editors'
// fields, the menus and the popup menu.
//
// Controls carry the names the rest of the program knows them by. Every
// event handler runs inside platform::guarded, so an error is reported and
// the program goes on.

#include "catalogue/catalogue_window.h"
#include "shared/taal.h"

#include <QEvent>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QRectF>
#include <array>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTimeEdit;
class QTreeWidgetItem;
class DatePicker;

namespace platform {
class ListView;
class PageControl;
class TreeView;
} // namespace platform

// The Shift bit of a shift state (1 Shift, 2 Ctrl, 4 Alt).
inline constexpr int kShiftMask = 1;
int ShiftState(Qt::KeyboardModifiers modifiers);

class FRMKlanto : public QMainWindow, public TaalWindow, public CatalogueWindow {
    Q_OBJECT

public:
    explicit FRMKlanto(QWidget *parent = nullptr);
    ~FRMKlanto() override;

    // ---- Controls ----------------------------------------------------------
    platform::PageControl *Tab = nullptr;
    QWidget *page(int p) const { return pages_.at(p); }

    // L[0] to L[14] label the editors' fields, L[99] is the current carrier's
    // title above the songs list; the other elements are null.
    std::array<QLabel *, 100> L{};
    std::array<QPushButton *, 4> Upgrade{};
    std::array<QLineEdit *, 4> T1{}; // song title, performer, side, number
    QLineEdit *SN = nullptr;
    QLineEdit *Titel = nullptr;
    QLineEdit *Prijs = nullptr;
    QLineEdit *Omschrijving = nullptr;
    QLineEdit *TXTPlaats = nullptr;
    QLineEdit *TXTomschrPlaats = nullptr;
    std::array<QComboBox *, 2> Soort{}; // carrier's type choice, type name
    QComboBox *Plaats = nullptr;
    QCheckBox *Multi = nullptr;
    QCheckBox *Reeks = nullptr;
    QTimeEdit *dtpTijd = nullptr;
    DatePicker *DTPKoopDatum = nullptr;
    QListWidget *lstKiesUitvoerder = nullptr;

    platform::ListView *Plaat = nullptr;
    platform::ListView *Titels = nullptr;
    platform::ListView *Soorten = nullptr;
    platform::ListView *Plaatsen = nullptr;
    platform::ListView *ListPerformers = nullptr;
    platform::ListView *ListLiedjes = nullptr;
    platform::TreeView *TreePerformer = nullptr;
    platform::TreeView *TreeSongs = nullptr;

    // ---- Menus ---------------------------------------------------------------
    QMenu *Temp0 = nullptr;  // file
    QAction *Openen = nullptr;
    QAction *Nieuw = nullptr;
    QMenu *temp6 = nullptr; // print
    std::array<QAction *, 2> DrukTab{};
    QAction *DrukCassette = nullptr;
    QAction *DrukCD = nullptr;
    QAction *temp7 = nullptr; // separator shown with Shift
    QAction *WaarTeVinden = nullptr;
    QAction *DrukKies = nullptr;
    QMenu *Temp12 = nullptr; // import and export
    QAction *Import = nullptr;
    QMenu *Temp11 = nullptr; // export
    std::array<QAction *, 2> Export{};
    QAction *Temp01 = nullptr; // separator above the recent files
    std::array<QAction *, 10> LastFiles{};
    QAction *Einde = nullptr;

    QMenu *Temp2 = nullptr; // edit
    QAction *ControlMulti = nullptr;
    QAction *Wissen = nullptr;
    QAction *SpeciaalZoek = nullptr;
    QMenu *T11 = nullptr; // add
    QAction *Toevoegen = nullptr;
    QAction *CDDB = nullptr;
    QAction *VulTijdenIn = nullptr;
    QAction *SelectUitvoerders = nullptr;
    QAction *Temp10 = nullptr; // separator above Repair
    QAction *Repair = nullptr;
    QMenu *KiesTaal = nullptr;
    std::array<QAction *, 10> Taal{}; // entry 0 always, the others when loaded
    QAction *Standaardwaarden = nullptr;

    QMenu *temp9 = nullptr; // help
    QAction *Help = nullptr;
    QAction *ShowHelp = nullptr;
    QAction *About = nullptr;
    QAction *Credits = nullptr;
    QAction *KLT = nullptr;

    QMenu *Menu = nullptr; // the lists' popup menu
    QAction *Bewerken = nullptr;
    QAction *VoegToe = nullptr;
    QAction *WisZwevend = nullptr;
    QAction *Export2 = nullptr;
    QAction *temp8 = nullptr;

    // ---- Lists and trees -----------------------------------------------------
    void VulTitelLijst();
    // The song figures (total time, songs, sides) of one carrier's row of
    // Titels brought up to date, the other rows left as they are.
    void UpdateCarrierFigures(const QString &serie);
    // False when a pending edit's save refused: the list and the editors
    // are then left as they were.
    bool VulPlaatLijst(QString serieNr);
    void VulSoorten();
    void VulPlaatsen();
    void RefreshLists();
    void SelectCurrentTitel();
    void SelectLiedInPlaat(const QString &titel);
    void VulAlfabetBoom(platform::TreeView *tree, const QString &rootText);

    // Columns of the six lists with their start-up headers and widths.
    void SetUpLists();
    // The least width, in twips, that shows a column's header and typical value.
    int LeastColumnTwips(const platform::ListView *list, int column) const;
    // The types and the first carrier in title order with its songs; page 0.
    void ShowFirstCarrier();
    // Titels, ListLiedjes and ListPerformers ascending by their first column.
    void InitialSorts();

    // ---- Language ------------------------------------------------------------
    void ApplyTaalTeksten();

    // ---- Edit modes ----------------------------------------------------------
    void BeginEditLied(bool showUpdate);
    void BeginEditCdInfo(bool showUpdate);
    void BeginEditSoort(bool showUpdate);
    void BeginEditPlaats(bool showUpdate);
    void ResetEditors();
    // What Esc does: add mode off, pending edits dropped, every mode left.
    void EscapeKey();
    // True while one of the four editors shows its fields.
    bool EditorOpen() const;
    // A command that closed every editor ends the add mode with them: it
    // lives only while an editor is open for the new record.
    void EndAddModeWithoutEditor();

    // ---- Pages and keys ------------------------------------------------------
    void Tab_Click(int previousPage);
    void Special_Menu(int shift);
    // F6 (-1) and F7 (+1): the next page the user may choose, wrapping.
    void StepPage(int direction);

    // ---- Handlers (run by the events; public so that menus and tests can) ----
    void Form_KeyDown(int key, int shift);
    void Form_KeyPress(int character);
    void Form_KeyUp(int key, int shift, bool autoRepeat = false);
    void Plaat_DblClick();
    void Plaatsen_DblClick();
    void Titels_ItemClick();
    void Titels_ColumnClick(int column);
    void ListPerformers_ColumnClick(int column);
    void ListLiedjes_ColumnClick(int column);
    void Plaat_KeyDown(int key);
    void Plaat_KeyPress(int character);
    void ListPerformers_DblClick();
    void ListLiedjes_DblClick();
    void TreePerformer_NodeClick(QTreeWidgetItem *node);
    void TreeSongs_NodeClick(QTreeWidgetItem *node);
    void Bewerken_Click();

    // ---- Layout --------------------------------------------------------------
    // Lays the window out for its present size (the resize event).
    void Form_Resize();
    // The rules for an outer size W x H in twips.
    void LayOut(double W, double H);
    // The outer size in twips that the layout works with: the page control
    // fills the window's central area, which is W - 200 by H - 750.
    double outerWidthTwips() const;
    double outerHeightTwips() const;
    // A control's place on the page control in twips (fractions kept).
    QRectF twipsRect(const QWidget *control) const;
    void setTwipsRect(QWidget *control, const QRectF &rect);

    // ---- TaalWindow ----------------------------------------------------------
    int taalMenuCount() const override;
    bool hasTaalMenuEntry(int k) const override;
    void loadTaalMenuEntry(int k) override;
    void setTaalMenuCaption(int k, const QString &caption) override;
    void setTaalMenuChecked(int k, bool checked) override;
    void applyTaalTeksten() override { ApplyTaalTeksten(); }

    // ---- CatalogueWindow -----------------------------------------------------
    void vulAlfabetBoom(AlfabetBoom tree, const QString &rootText) override;
    void vulTitelLijst() override { VulTitelLijst(); }
    void setCaption(const QString &caption) override { setWindowTitle(caption); }

    // The title whose recordings ListLiedjes shows (empty when none).
    QString listedSongTitle() const { return listedTitle_; }

    // The fields of a page's editor (0 to 3) in Tab order, its update button
    // last, whether shown or not.
    QList<QWidget *> editorFields(int page) const;
    // The list of a page's editor (0 to 3); null for the other pages.
    QWidget *editorList(int page) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Tab and Shift+Tab go round the visible fields of the open editor.
    bool focusNextPrevChild(bool next) override;

private:
    void buildPages();
    void buildMenus();
    // Tab through each editor's fields as they stand on its page.
    void orderTabs();
    void connectEvents();
    void applyPixels(QWidget *control);
    void showPopup(platform::ListView *list, Qt::MouseButton button, QPoint position);
    void treeNodeClick(platform::TreeView *tree, QTreeWidgetItem *node);
    void fillGroup(platform::TreeView *tree, QTreeWidgetItem *group);
    void listName(platform::TreeView *tree, const QString &name);
    void goToSong(QString serie, QString titel);
    bool keyPreview(QObject *receiver, QKeyEvent *event);
    template <typename F>
    void handle(const char *where, F body);

    std::array<QWidget *, 6> pages_{};
    QHash<const QWidget *, QRectF> twips_;
    QString listedTitle_;
    // The key event last previewed and where it went, so that a key passed up
    // from a control to its parents is seen once.
    const QEvent *previewedEvent_ = nullptr;
    QPointer<QObject> previewedReceiver_;
    // Key events often reuse one address: the next key is told apart from
    // the one passed up by what it is.
    QEvent::Type previewedType_ = QEvent::None;
    int previewedKey_ = 0;
    quint64 previewedTime_ = 0;
    bool laying_ = false;
};

// Item data of a row of Plaat: the song's side and number as stored (the
// cells show them cut to four characters).
inline constexpr int kPlaatZijdeRole = Qt::UserRole + 1;
inline constexpr int kPlaatNrRole = Qt::UserRole + 2;

// The one main window while it exists.
FRMKlanto *MainWindow();

// A text kept with a control (the tag of TXTPlaats, for instance).
QString ControlTag(const QObject *control);
void SetControlTag(QObject *control, const QString &tag);
