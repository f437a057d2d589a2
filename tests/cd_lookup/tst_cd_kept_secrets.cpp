// The remembered proxy password and its key are gone once "remember" is
// unticked: from the settings, and from a damaged settings file kept aside.

#include "cd_lookup/lookup_settings.h"
#include "platform/registry/registry_store.h"
#include "shared/regkeys.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>

using namespace platform::registry;

namespace {

// Reads one named value under the lookup settings key of the local-machine root; the checks below
// take an empty string to mean the value is absent.
QString setting(const char *name)
{
    return GetRegValue(HKEY_LOCAL_MACHINE, QString::fromLatin1(cdlookup::kLookupKey), QString::fromLatin1(name));
}

} // namespace

class TstCdKeptSecrets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { cdlookup::MarkSecretSettings(); }

    void init()
    {
        // Each row starts from an empty store directory, so a damaged file set aside by an earlier
        // row is not counted again by the check on the set-aside files.
        QDir(Store::defaultDirectory()).removeRecursively();
        cdlookup::ForgetSessionPassword();
    }

    void untickedLeavesNoSecret_data()
    {
        QTest::addColumn<bool>("damaged"); // the settings file holds an entry of the wrong shape
        QTest::newRow("sound settings") << false;
        QTest::newRow("damaged settings") << true;
    }
    void untickedLeavesNoSecret()
    {
        QFETCH(bool, damaged);
        cddb::Settings s;
        s.proxyHost = QStringLiteral("proxy.example");
        s.proxyUser = QStringLiteral("me");
        s.proxyPassword = QStringLiteral("hunter2-secret");
        cdlookup::SaveLookupSettings(s, true);
        // A save with remember ticked must write both values; they are kept so that the raw files
        // can be searched for them after the untick.
        const QString scrambled = setting("ProxyPassword");
        const QString key = setting("PasswordKey");
        QVERIFY(!scrambled.isEmpty());
        QVERIFY(!key.isEmpty());

        const QString file = Store::forEnvironment().fileOf(Root::LocalMachine);
        if (damaged) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            // The offset 11 is the length of "values": [ including both quotes, the colon and the
            // space, so the wrong-shaped entry and its ", " go in as the first element of the
            // array.
            const qsizetype values = bytes.indexOf("\"values\": [");
            QVERIFY(values > 0);
            bytes.insert(values + 11, R"({"name": "Bad", "type": "REG_DWORD", "number": -3}, )");
            // The file is emptied and then rewritten with the damaged content.
            QVERIFY(f.resize(0));
            f.write(bytes);
        }

        // Unticking must remove both values, even when the file no longer holds only entries of
        // the expected shape.
        cdlookup::SaveLookupSettings(s, false);

        QCOMPARE(setting("ProxyPassword"), QString());
        QCOMPARE(setting("PasswordKey"), QString());
        QStringList files{QFileInfo(file).fileName()};
        // A damaged file is expected beside the live one under a name containing ".damaged-":
        // exactly one in the damaged row and none in the sound row.
        const QStringList aside = QDir(QFileInfo(file).absolutePath()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files);
        QCOMPARE(aside.size(), damaged ? 1 : 0);
        files += aside;
        // Each file is searched byte for byte for the scrambled password and its key, and must
        // still hold the proxy host, so a file that is empty or truncated cannot pass.
        for (const QString &name : files) {
            QFile f(QFileInfo(file).absolutePath() + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            QVERIFY2(!bytes.contains(scrambled.toLatin1()), qPrintable(name));
            QVERIFY2(!bytes.contains(key.toLatin1()), qPrintable(name));
            QVERIFY(bytes.contains("proxy.example"));
        }
    }
};

PLATORIX_TEST_MAIN(TstCdKeptSecrets)
#include "tst_cd_kept_secrets.moc"
