#pragma once
// The list-print dialog: which columns a printed line shows, in which order,
// and by which columns (up to six) the list is sorted. Ok stores the choice
// and prints the list; Stop closes it without storing.

#include <QDialog>
#include <functional>

class QListWidget;
class QListWidgetItem;
class QPushButton;

class LijstDrukken : public QDialog {
    Q_OBJECT

public:
    // saveRecord runs before the list is read, showRecord after (the
    // printing moves the editor's cursor).
    LijstDrukken(QWidget *parent, std::function<void()> saveRecord, std::function<void()> showRecord);

    QListWidget *AK = nullptr; // not printed
    QListWidget *AV = nullptr; // printed, in order
    QListWidget *SK = nullptr; // not a key
    QListWidget *SV = nullptr; // keys, in order
    QPushButton *Ok = nullptr;
    QPushButton *Einde = nullptr;

    // Moves the selected entry: 1 AK to AV, 2 AV to AK, 3 SK to SV, 4 SV to SK.
    void transfer(int index);
    void okClick();

private:
    std::function<void()> saveRecord_;
    std::function<void()> showRecord_;
};
