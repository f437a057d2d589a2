#pragma once
// The import log viewer: shows the log (the start of a very long one),
// deletes the file at once, prints the text on request.

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

// The text the viewer shows for the log's lines: each line preceded by a
// line end, so the text begins with an empty line.
QString LogViewText(const QStringList &lines);

// The lines of the log file (read without following a link), UTF-8 with
// CR LF or LF, as the viewer shows them (LogViewText); nullopt when it
// cannot be read, is no plain file or is not UTF-8. A log longer than
// kLogShownBytes or kLogShownLines gives its first lines and, last, the
// NotShownLine of the others, which are counted without being held.
std::optional<QString> ReadLogText(const QString &path);
inline constexpr qint64 kLogShownBytes = 16 * 1024 * 1024;
inline constexpr qint64 kLogShownLines = 200000;
// The viewer's last line when lines are not shown.
QString NotShownLine(qint64 lines);

class FRMLog : public QDialog {
    Q_OBJECT

public:
    // Reads the log at logPath and deletes it; without a readable file the
    // entries given are shown.
    FRMLog(const QString &logPath, const QStringList &entries, QWidget *parent = nullptr);

    QPushButton *Sluiten = nullptr;
    QPushButton *Drukken = nullptr;
    QPlainTextEdit *Text1 = nullptr;

    void Drukken_Click();
    void Sluiten_Click() { close(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};
