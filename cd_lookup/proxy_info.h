#pragma once
// ProxyInfo: the proxy through which the disc lookup reaches its server.
// Captions are fixed texts, as on the lookup component's own window.

#include "platform/cddb/client.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

class ProxyInfo : public QDialog {
    Q_OBJECT

public:
    // options: the lookup settings the window shows and, on OK, changes.
    ProxyInfo(cddb::Settings &options, QWidget *owner);

    QLineEdit *host = nullptr;
    QLineEdit *port = nullptr;
    QLineEdit *username = nullptr;
    QLineEdit *password = nullptr;
    QCheckBox *keepPassword = nullptr;
    QPushButton *Command1 = nullptr; // OK
    QPushButton *Command2 = nullptr; // Cancel

    void Form_Load();
    // OK: writes the boxes into the settings, keeps them, closes. A port
    // that is not a whole number is told and nothing changes.
    void Command1_Click();
    void Command2_Click();

private:
    cddb::Settings &options_;
};
