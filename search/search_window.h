#pragma once
// The special search window: fourteen condition rows, a toolbar, a progress
// bar and the sortable result list. The rows' logic lives in search_rows,
// the statement in search_query; this class mirrors them in widgets and
// talks to the main window.

#include "search/search_query.h"
#include "search/search_rows.h"

#include <QDialog>
#include <QPointer>

#include <array>

class FRMKlanto;
class DatePicker;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTimeEdit;
class QToolBar;

namespace platform {
class ListView;
}

// Item data of a result row (column 0): the song's real keys.
enum SearchResultRole : int {
    kResultSerieRole = Qt::UserRole,
    kResultZijdeRole = Qt::UserRole + 1,
    kResultNrRole = Qt::UserRole + 2,
};

// The settings key of the window's layout.
inline constexpr const char *kZoekLayoutKey = "Software\\Quarn\\klanto\\Zoek";

class frmZoekSpeciaal : public QDialog {
    Q_OBJECT

public:
    // Builds the window and loads it (rows, value lists, texts, layout).
    explicit frmZoekSpeciaal(FRMKlanto &main, QWidget *parent = nullptr);
    ~frmZoekSpeciaal() override;

    // ---- Controls, indexed by row (element 0 unused; absent inputs null) ----
    std::array<QLabel *, 15> Label1{};
    std::array<QComboBox *, 15> Combo1{};
    std::array<QLineEdit *, 15> Text1{};
    std::array<QLineEdit *, 15> Text3{};
    std::array<QComboBox *, 15> Combo2{};
    std::array<QComboBox *, 15> Combo3{};
    std::array<QWidget *, 15> DTP1{}; // rows 5 (QTimeEdit) and 14 (DatePicker)
    std::array<QWidget *, 15> DTP2{};
    QTimeEdit *timePicker(int which) const;
    DatePicker *datePicker(int which) const;

    QToolBar *Toolbar = nullptr;
    std::array<QAction *, 10> ToolButton{}; // positions 1 to 9; the even ones are separators
    QProgressBar *Status = nullptr;
    platform::ListView *ListView1 = nullptr;
    QMenu *Zwevend = nullptr;
    QAction *Export = nullptr;
    QAction *Annuleer = nullptr;

    // ---- Public operations -------------------------------------------------
    void ButtonZoek();
    int VeldenOK();
    void BottonStop();

    // ---- Row state ---------------------------------------------------------
    SearchRows rowState() const;
    void setRowValues(const SearchRows &rows);
    QWidget *valueInput(int row, int which) const;

    // ---- Handlers (run by the events; public so that tests can) -------------
    void Combo1_Click(int r);
    void Combo1_KeyUp(int r, int key);
    void Combo2_Click(int r);
    void Text1_Change(int r);
    void Form_KeyPress(int character);
    void Form_Resize();
    void ListView1_ColumnClick(int column);
    void ListView1_DblClick();
    void ListView1_KeyPress(int character);
    void ListView1_MouseDown(Qt::MouseButton button, QPoint position);
    void Export_Click();
    void Toolbar_ButtonClick(int position);

    // Size of the window in twips, as the layout and its store see it.
    QSizeF sizeTwips() const;
    void setSizeTwips(QSizeF size);
    // Set when the stored layout asked for a maximised window.
    bool opensMaximised() const { return openMaximised_; }
    // False once the window was closed by its own operations.
    bool isLoaded() const { return loaded_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Load();
    void buildRows();
    void buildToolbar();
    void buildResultList();
    void fillList(QComboBox *a, QComboBox *b, const QString &table, const QString &index, const QString &field);
    void restoreLayout();
    void saveLayout();
    void applyStatusWidth();
    void unload();
    void setMarked(QWidget *input, bool marked);
    void place(QWidget *control, double left, double top);
    // A row's controls at their places for the window's width.
    void placeRow(int r);
    // Where a row's controls begin, and where it ends, from its half's left
    // edge in twips.
    struct RowLefts {
        double operatorList = 0;
        double firstValue = 0;
        double secondValue = 0;
        double end = 0;
    };
    RowLefts rowLefts(int r) const;
    // The widest row from its half's left edge, twips.
    double rowsWidthTwips() const;
    bool keyPreview(QObject *receiver, QKeyEvent *event);
    template <typename F>
    void handle(const char *where, F body);

    FRMKlanto &main_;
    bool openMaximised_ = false;
    bool loaded_ = true;
    bool laying_ = false;
    bool searching_ = false;
    const QEvent *previewedEvent_ = nullptr;
    QPointer<QObject> previewedReceiver_;
    int previewedKey_ = 0;
    quint64 previewedTime_ = 0;
};

// Connects the main window's menu entry SpeciaalZoek to the search window.
void InstallSearch(FRMKlanto &window);
