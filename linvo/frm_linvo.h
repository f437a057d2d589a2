#pragma once
// The editor window: a number box, ten language boxes with their labels and
// the overview list, with the Bestand and Edit menus. Controls and menu
// entries carry their names as object names (Volgnummer, T0..T9, L0..L9,
// List1, WisIngave, ...).

#include "linvo/linvo_module.h"

#include <QMainWindow>
#include <array>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;

class FRMLinvo : public QMainWindow {
    Q_OBJECT

public:
    explicit FRMLinvo(QWidget *parent = nullptr);
    ~FRMLinvo() override;

    // Opens the language file (asking to create a missing one; the program
    // ends when that is refused or the file cannot be used) and shows the
    // first number. `arguments` is the command line, program name first.
    void load(const QStringList &arguments);

    // Shows the number that the number box holds.
    void ShowRecord();
    // Writes the language boxes under the shown number when an edit is
    // pending. False when the user chose to stay on the number (the record
    // changed meanwhile and the stored one is shown, or editing goes on):
    // the caller then moves nowhere.
    bool SaveRecord();
    void VulOverzicht();
    // PageUp (33) and PageDown (34) with the shift mask (Shift 1, Ctrl 2, Alt 4).
    void BrowseRecordByPageKey(int keyCode, int shiftMask);

    QLineEdit *numberBox() const { return Volgnummer; }
    QLineEdit *languageBox(int k) const { return T[k]; }
    QLabel *languageLabel(int k) const { return L[k]; }
    QListWidget *overview() const { return List1; }
    QAction *menuEntry(const QString &name) const;
    const QString &searchText() const { return ZoekTekst; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The texts the boxes were filled with by the last show (nullopt: the
    // number had no record then).
    std::optional<LinvoModule::Texts> shown_;

    void buildControls();
    void buildMenus();
    // Runs a command; an unexpected database failure ends the editor.
    void command(const std::function<void()> &body);
    QLineEdit *activeBox() const;
    LinvoModule::Texts boxTexts() const;
    bool isMenuShortcut(const QKeyEvent *key) const;
    bool numberBoxKey(QKeyEvent *key);
    bool languageBoxKey(QLineEdit *box, QKeyEvent *key);

    void List1_DblClick();
    void Undo_Click();
    void Copy_Click();
    void Plakken_Click();
    void Knippen_Click();
    void WisIngave_Click();
    void NieuwNummer_Click();
    void InVoegenCSV_Click();
    void Zoeken_Click(int index);
    void Nietvertaald_Click();
    void VolgendeVrij_Click();
    void LijstAfdrukken_Click();
    void Info_Click();
    void KiesPrinter_Click();

    QLabel *LVN = nullptr;
    QLineEdit *Volgnummer = nullptr;
    std::array<QLabel *, LinvoModule::kLanguageCount> L{};
    std::array<QLineEdit *, LinvoModule::kLanguageCount> T{};
    QListWidget *List1 = nullptr;
    QString ZoekTekst;
    bool centred_ = false;
    bool closed_ = false;
};
