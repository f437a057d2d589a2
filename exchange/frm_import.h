#pragma once
// The import file chooser: folders, drives and the importable files of the
// chosen folder; OK or a double-click imports the selected file by its
// extension. Its progress bar PB is there for the catalogue import.

#include <QDialog>
#include <functional>

class QComboBox;
class QListWidget;
class QProgressBar;
class QPushButton;

class FRMImport : public QDialog {
    Q_OBJECT

public:
    explicit FRMImport(QWidget *parent = nullptr);
    ~FRMImport() override;

    QListWidget *Dir1 = nullptr;
    QComboBox *Drive1 = nullptr;
    QListWidget *File1 = nullptr;
    QProgressBar *PB = nullptr;
    QPushButton *OK = nullptr;
    QPushButton *Einde = nullptr;

    // The folder the file list shows.
    QString path() const { return path_; }
    // Goes to the folder; one that cannot be opened is told to the user, and
    // the lists are filled again from the folder shown.
    void setPath(const QString &folder);
    // Selects the file of that name in the file list; false when it is not listed.
    bool selectFile(const QString &name);

    void Drive1_Change();
    void File1_DblClick();
    void OK_Click() { File1_DblClick(); }
    void Einde_Click() { close(); }

    // The chooser while one is open (the imports close it when they end).
    static FRMImport *openChooser();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showFolder();
    void fill();
    QString path_;
};

// Patterns of the importable files, matched without regard to case.
QStringList ImportFilePatterns();

// Replaces the chooser's import of another catalogue (.klt, .mdb), for
// tests; unset, the chooser runs ImportMdb.
std::function<void(const QString &path)> &ImportMdbHook();
