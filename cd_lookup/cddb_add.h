#pragma once
// CDDBAdd: the disc entry window. Reads the table of contents of an audio
// CD (or a cue-sheet image), looks the disc up on a CDDB server, shows one
// row per track and stores the disc as a carrier with its songs.
//
// While it waits for the server or the drive the window paints and stays
// responsive, but its controls and menus are disabled and every handler
// returns at once, so no command starts while another one waits.

#include "platform/cddb/client.h"

#include <QDialog>
#include <QPointer>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class DatePicker;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollBar;
class QTimeEdit;
class QToolButton;

// The table of contents of the disc last read: frame offsets separated by
// blanks, the lead-out last; empty when no audio disc was found.
extern QString DiscToc;

class CDDBAdd : public QDialog {
    Q_OBJECT

public:
    explicit CDDBAdd(QWidget *owner = nullptr);
    ~CDDBAdd() override;

    // ---- Controls ------------------------------------------------------------
    QLineEdit *TTitel = nullptr;
    QComboBox *Tipe = nullptr;
    QLineEdit *TPrijs = nullptr;
    QComboBox *Plaats = nullptr;
    QLineEdit *TZijde = nullptr;
    QLineEdit *TSN = nullptr;
    QCheckBox *CMulti = nullptr;
    QCheckBox *CReeks = nullptr;
    DatePicker *DTP = nullptr;
    QFrame *Line1 = nullptr;
    QComboBox *Drive = nullptr; // a drive's device, or a cue sheet's path
    QToolButton *DriveKies = nullptr;
    std::array<QPushButton *, 2> LeesDisk{};
    QPushButton *Toevoegen = nullptr;
    QPushButton *Einde = nullptr;
    QFrame *Frame1 = nullptr;
    QScrollBar *VScroll1 = nullptr;
    std::array<QLabel *, 11> L2{}; // no L2[9]
    // The performer suggestions, under the performer box being typed in.
    QListWidget *lstKiesUitvoerder = nullptr;

    QMenuBar *Menu = nullptr;
    QMenu *Bestand = nullptr;
    QAction *Afsluiten = nullptr;
    QAction *Proxy = nullptr;
    std::array<QAction *, 3> Split{};
    QAction *Wissel = nullptr;
    QMenu *GracenoteWeb = nullptr;
    QAction *GracenoteReg = nullptr;
    QMenu *GracenoteS = nullptr;
    std::array<QAction *, 4> Gracenote{}; // 1 View, 2 Edit, 3 New
    QAction *GracenoteAbout = nullptr;

    // Track row k (1-based): number, title, performer, length.
    QLabel *Track(int k) const { return rows_.at(k - 1).track; }
    QLineEdit *Lied(int k) const { return rows_.at(k - 1).lied; }
    QLineEdit *Performer(int k) const { return rows_.at(k - 1).performer; }
    QTimeEdit *Tijd(int k) const { return rows_.at(k - 1).tijd; }
    // Rows built for the disc shown (0 when none).
    int rowCount() const { return rowCount_; }

    // ---- Set-up and closing --------------------------------------------------
    void Form_Load();
    void SetCDDBUserTaal();
    void Einde_Click();
    void Afsluiten_Click() { Einde_Click(); }
    void Proxy_Click();
    void GracenoteReg_Click();
    void GracenoteAbout_Click();

    // ---- Reading and looking up ----------------------------------------------
    void GetToc();
    void ControlsTonen(bool aan);
    void ZoekGegevens();
    void Submit();
    void LeesDisk_Click(int index);
    void Gracenote_Click(int index);

    // ---- Rows ----------------------------------------------------------------
    void LoadDiscInfo(const cddb::DiscRecord *record);
    void HideFields();

    // ---- Grid editing ----------------------------------------------------------
    void ZetControls();
    void VScroll1_Change();
    void Split_Click(int index);
    void Wissel_Click();
    void CMulti_Click();
    void Performer_Change(int k);
    void Performer_GotFocus(int k);
    // Puts the chosen suggestion into the performer box it was shown for.
    void lstKiesUitvoerder_DblClick();

    // ---- Carrier fields ----------------------------------------------------------
    void TSN_LostFocus();
    void TTitel_LostFocus();
    void TZijde_LostFocus();
    void Tipe_LostFocus();
    void Plaats_LostFocus();
    void GegevensDisk();

    // ---- Storing ---------------------------------------------------------------
    void Toevoegen_Click();

    // The lookup settings in force (the proxy window changes them).
    cddb::Settings &options() { return options_; }
    cddb::Client &client() { return *client_; }
    bool busy() const { return busy_ > 0; }
    // The disc record shown, and the disc id it belongs to.
    const std::optional<cddb::DiscRecord> &currentRecord() const { return record_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Row {
        QLabel *track = nullptr;
        QLineEdit *lied = nullptr;
        QLineEdit *performer = nullptr;
        QTimeEdit *tijd = nullptr;
    };
    void buildControls();
    void buildMenus();
    void addRow();
    // Removes rows 2 and up and hides row 1; the carrier fields stay.
    void removeRows();
    void watch(QWidget *control);
    bool isWindowShortcut(const QKeyEvent *event) const;
    void showSuggestions(int k);
    // Submits the held record for the disc of toc and says what came of it.
    void sendRecord(const cddb::Toc &toc, const QString &category, bool tellSubmitted);
    void placeRow(int k, int top);
    int rowOf(const QObject *control) const;
    bool gridKey(int k, QObject *watched, QKeyEvent *event);
    bool typedKey(QLineEdit *box, QKeyEvent *event, const std::function<int(int)> &rule);
    // The key rule of a text box of the carrier or the grid, for what is
    // typed and for text pasted, dropped or composed alike.
    std::function<int(int)> keyRule(QLineEdit *box) const;
    void pagingCheck();
    void fillFromCarrier(const QString &serie);
    void newName(QComboBox *box, bool type);
    void fillChoices(QComboBox *box, bool types);
    void setBusy(bool busy);
    // The disc record to show for the disc read now: the one held, when it
    // belongs to that disc.
    const cddb::DiscRecord *recordForDisc() const;
    void emptyRecordForDisc();
    template <typename F>
    void handle(F body);

    std::vector<Row> rows_;
    int rowCount_ = 0;
    cddb::Settings options_;
    std::unique_ptr<cddb::Client> client_;
    std::optional<cddb::DiscRecord> record_;
    // The held record as the server sent it (or as it was last submitted);
    // none for a record begun here.
    std::optional<cddb::DiscRecord> recordRead_;
    QString recordDiscId_;     // the disc the record was chosen for
    // False when the image last read cannot tell the pressed disc's layout:
    // nothing is submitted for it.
    bool tocLayoutKnown_ = true;
    QString titelFromRecord_;  // the carrier title a record put in TTitel
    int busy_ = 0;
    bool performerBusy_ = false;
    bool copying_ = false;
    int suggestionRow_ = 0; // the row lstKiesUitvoerder was filled for
    QWidget *content_ = nullptr;
    QWidget *rowsArea_ = nullptr;
    QString caption_;
};
