#pragma once
// The performer chooser: a small modal window with a list of performers from
// which the user takes one (OK, Enter, double-click) or none (Einde, Esc).

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

class KiesUitvoerderWindow final : public QDialog {
    Q_OBJECT

public:
    explicit KiesUitvoerderWindow(QWidget *owner = nullptr);

    QListWidget *Uitvoerder = nullptr;
    QPushButton *OK = nullptr;
    QPushButton *Einde = nullptr;
    QLabel *Opmerking = nullptr;

    // The explanation the window starts with: texts 125 to 128, each on a
    // line of its own below an empty first line.
    static QString loadLabel();

    void OK_Click();
    void Einde_Click();
    void Uitvoerder_DblClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};
