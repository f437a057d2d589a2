/*
 * Builds the proxy dialog by hand, with positions given in twips and divided by 15 into pixels,
 * and fills its boxes from the caller's settings. OK checks the port, reloads the stored settings,
 * overlays the four proxy fields, and saves them with the keep-password choice. It then copies
 * those four fields back into the caller's options and accepts. Cancel rejects and changes
 * nothing. Each button runs its handler through platform::guarded.
 */
#include "cd_lookup/proxy_info.h"

#include "cd_lookup/lookup_settings.h"
#include "cd_lookup/texts.h"
#include "platform/ui/message_service.h"
#include "shared/taal.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Twips to pixels at 96 dots an inch.
QRect tw(int l, int t, int w, int h) { return QRect(l / 15, t / 15, w / 15, h / 15); }
} // namespace

ProxyInfo::ProxyInfo(cddb::Settings &options, QWidget *owner) : QDialog(owner), options_(options)
{
    setObjectName(QStringLiteral("ProxyInfo"));
    setWindowTitle(QStringLiteral("Proxy Settings"));
    // 4680 by 3165 twips gives 312 by 211 pixels. The size is fixed, so every twip rectangle below
    // must fit inside it.
    setFixedSize(4680 / 15, 3165 / 15);
    auto label = [this](const char *name, const QString &text, QRect r) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        l->setGeometry(r);
        return l;
    };
    auto box = [this](const char *name, QRect r) {
        auto *b = new QLineEdit(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(r);
        return b;
    };
    // Labels only as high as their text, so they stay clear of the boxes.
    label("Label1", QStringLiteral("Proxy Host"), tw(240, 240, 1575, 240));
    host = box("host", tw(240, 480, 2415, 375));
    label("Label2", QStringLiteral("Port"), tw(3360, 240, 1095, 240));
    port = box("port", tw(3360, 480, 1095, 375));
    label("Label3", QStringLiteral("User Name"), tw(240, 1080, 1575, 240));
    username = box("username", tw(360, 1320, 1935, 375));
    label("Label4", QStringLiteral("Password"), tw(2520, 1080, 1575, 240));
    password = box("password", tw(2640, 1320, 1935, 375));
    password->setEchoMode(QLineEdit::Password);
    keepPassword = new QCheckBox(GetTaalTekst({cdlookup::kTextRememberPassword}), this);
    keepPassword->setObjectName(QStringLiteral("keepPassword"));
    keepPassword->setGeometry(tw(360, 1800, 4200, 315));
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(tw(960, 2460, 1215, 375));
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("Cancel"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(tw(2640, 2460, 1215, 375));
    setTabOrder(host, port);
    setTabOrder(port, username);
    setTabOrder(username, password);
    setTabOrder(password, keepPassword);
    setTabOrder(keepPassword, Command1);
    setTabOrder(Command1, Command2);

    connect(Command1, &QPushButton::clicked, this, [this] { platform::guarded([this] { Command1_Click(); }); });
    connect(Command2, &QPushButton::clicked, this, [this] { platform::guarded([this] { Command2_Click(); }); });
    Form_Load();
}

void ProxyInfo::Form_Load()
{
    host->setText(options_.proxyHost);
    username->setText(options_.proxyUser);
    port->setText(QString::number(options_.proxyPort));
    password->setText(options_.proxyPassword);
    keepPassword->setChecked(cdlookup::PasswordKept());
}

void ProxyInfo::Command1_Click()
{
    bool ok = false;
    const int p = port->text().trimmed().toInt(&ok);
    // Whole numbers from 0 to 65535 pass once the blanks are trimmed: " 8080 " gives 8080. "80a"
    // or "70000" shows the message and returns with the focus in the port box.
    if (!ok || p < 0 || p > 65535) {
        platform::MsgBox(GetTaalTekst({cdlookup::kTextPortNumber}), platform::vbOKOnly | platform::vbExclamation);
        port->setFocus();
        return;
    }
    // The values written besides the proxy fields are the stored ones, not whatever options_
    // holds.
    cddb::Settings s = cdlookup::LoadLookupSettings();
    s.proxyHost = host->text().trimmed();
    // The password and user name are kept untrimmed; only the host is trimmed.
    s.proxyPassword = password->text();
    s.proxyUser = username->text();
    s.proxyPort = p;
    cdlookup::SaveLookupSettings(s, keepPassword->isChecked());
    // The caller's options change only after the save, and only in these four fields.
    options_.proxyHost = s.proxyHost;
    options_.proxyPassword = s.proxyPassword;
    options_.proxyUser = s.proxyUser;
    options_.proxyPort = s.proxyPort;
    accept();
}

void ProxyInfo::Command2_Click() { reject(); }
