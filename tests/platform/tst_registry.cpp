/*
 * Tests the settings store that keeps registry-style keys and values in JSON files, reached
 * through SetRegValue, GetRegValue, DeleteRegValue and DeleteRegKey or through a Store from
 * forEnvironment. Each case starts from an empty store folder, writes and reads values, then
 * checks the bytes on disk, the Store::fileWrites and Store::fileReads counters, or the sync and
 * rename calls recorded by syncrecord. A file that is damaged or has entries of the wrong shape
 * must be copied aside under a ".damaged-" name before it is written again. RegBatch holds writes
 * back until the outermost batch ends. Cases that involve other processes run the registry_writer
 * helper from the test binary's folder and rely on its exit code and its "ready" line.
 */
#include "platform/registry/registry_store.h"
#include "shared/regkeys.h"
#include "tests/support/recorded_syncs.h"
#include "tests/support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// Whether calls holds wanted in this order, other calls between.
bool inOrder(const QStringList &calls, const QStringList &wanted)
{
    // Matches wanted greedily as a subsequence: at counts the wanted entries found so far and
    // moves on only when a call equals the next one. For calls [a, x, b, c] and wanted [a, b], at
    // becomes 1 at a and 2 at b, so the result is true. An empty wanted list is always true.
    qsizetype at = 0;
    for (const QString &call : calls)
        if (at < wanted.size() && call == wanted.at(at))
            ++at;
    return at == wanted.size();
}

} // namespace

using namespace platform::registry;

// Qt Test runs each private slot as a case, calls init before every case, and feeds the rows of
// each _data slot to the slot of the same name.
class TestRegistry : public QObject {
    Q_OBJECT

private slots:
    // Removing the whole folder also removes files left by helper processes or by a failed case,
    // so no case depends on the order in which cases run.
    void init()
    {
        // Every case starts from an empty store.
        QDir(Store::defaultDirectory()).removeRecursively();
    }

    // Each row gives the text written and the text expected back; roundTrip reports a successful
    // write for every row, even where the read gives nothing.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read");
        QTest::newRow("plain") << "Klanto.klt" << "Klanto.klt";
        // An empty text is stored so that it reads back as a single blank, not as an empty value.
        QTest::newRow("empty is one blank") << "" << " ";
        QTest::newRow("blank") << " " << " ";
        QTest::newRow("non-ASCII") << "Café Müller/ß" << "Café Müller/ß";
        QTest::newRow("1023 bytes") << QString(1023, 'x') << QString(1023, 'x');
        // 1023 bytes is the longest text that reads back; from 1024 bytes on, the read gives an
        // empty text.
        QTest::newRow("1024 bytes is too long") << QString(1024, 'x') << "";
        QTest::newRow("1100 characters") << QString(1100, 'y') << "";
        // 600 two-byte characters are 1,200 bytes: the limit counts bytes.
        QTest::newRow("limit counts UTF-8 bytes") << QString(600, QChar(0xE9)) << "";
        // The read stops at the first zero character, so only "abc" comes back.
        QTest::newRow("embedded zero cuts") << QStringLiteral("abc") + QChar(0) + QStringLiteral("def") << "abc";
    }
    // Every row uses the same key and value name; this works only because init empties the store
    // before each row.
    void roundTrip()
    {
        QFETCH(QString, written);
        QFETCH(QString, read);
        QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\klanto", "LastFile", written));
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\klanto", "LastFile"), read);
    }

    // kind picks the value that typedValues builds: 0 and 1 are dwords, 2 is binary data, and 3 is
    // an expandable string.
    void typedValues_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("read");
        QTest::newRow("dword 300") << 0 << "300";
        // GetRegValue shows a dword as a signed decimal, so 4294967295 (all 32 bits set) reads as
        // -1.
        QTest::newRow("dword all ones is -1") << 1 << "-1";
        QTest::newRow("binary reads empty") << 2 << "";
        // The %HOME% stays as written: the text is returned as stored, not expanded.
        QTest::newRow("expand_sz not expanded") << 3 << "%HOME%\\x";
    }
    void typedValues()
    {
        QFETCH(int, kind);
        QFETCH(QString, read);
        Store s = Store::forEnvironment();
        QVERIFY(s.createKey(Root::LocalMachine, "Software\\Quarn"));
        // The chained conditional turns kind into one Value. dwordValue, binaryValue and textValue
        // build typed values, which the text-only SetRegValue cannot write.
        const Value v = kind == 0 ? dwordValue("X", 300)
            : kind == 1           ? dwordValue("X", 4294967295u)
            : kind == 2           ? binaryValue("X", QByteArray("ab\0c", 4))
                                  : textValue("X", "%HOME%\\x", REG_EXPAND_SZ);
        QVERIFY(s.setValue(Root::LocalMachine, "Software\\Quarn", v));
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn", "X"), read);
    }

    // Settings kept elsewhere (a dotfiles folder) through a link: a save
    // writes the file the link leads to, and the link stays.
    void linkedStoreStaysALink()
    {
        // The first write creates the root's file, so there is something to move behind a link.
        Store s = Store::forEnvironment();
        QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn", "Taal", "1"));
        const QString link = s.fileOf(Root::LocalMachine);
        const QString dotfiles = QFileInfo(s.directory()).absolutePath() + QStringLiteral("/dotfiles");
        QDir(dotfiles).removeRecursively();
        QVERIFY(QDir().mkpath(dotfiles));
        const QString target = dotfiles + QStringLiteral("/HKEY_LOCAL_MACHINE.json");
        QVERIFY(QFile::rename(link, target));
        // The store's file name now becomes a symbolic link to the moved file.
        QVERIFY(QFile::link(target, link));

        // This write must go through the link: the link must remain a link to the same target, and
        // the target must get the new contents.
        QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn", "Taal", "2"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("\"Taal\""));
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn", "Taal"), QStringLiteral("2"));
        // Only the target remains in the dotfiles folder, so the write leaves no other file beside
        // it.
        QCOMPARE(QDir(dotfiles).entryList(QDir::Files), QStringList{QStringLiteral("HKEY_LOCAL_MACHINE.json")});
        QDir(dotfiles).removeRecursively();
    }

    // Reading or deleting under keys that do not exist must not create those keys or even the
    // root's file.
    void missingKeysCreateNothing()
    {
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Nope\\Deeper", "V"), QString());
        DeleteRegValue(HKEY_LOCAL_MACHINE, "Software\\Nope", "V");
        Store s = Store::forEnvironment();
        QVERIFY(!s.keyExists(Root::LocalMachine, "Software\\Nope"));
        QVERIFY(!QFile::exists(s.fileOf(Root::LocalMachine)));

        // Writing two levels below an absent key creates every missing parent key on the way.
        QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Nope\\Deeper", "V", "1"));
        QVERIFY(s.keyExists(Root::LocalMachine, "Software"));
        QVERIFY(s.keyExists(Root::LocalMachine, "Software\\Nope"));
        QCOMPARE(s.subkeys(Root::LocalMachine, "Software\\Nope"), QStringList{"Deeper"});
    }

    // Key paths and value names are matched without regard to case, and the first spelling written
    // is the one kept.
    void namesIgnoreCase()
    {
        QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\klanto", "LastFile", "a"));
        // The code joins "Software\Quarn" with "\Klanto" and spells values freely.
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\quarn" "\\Klanto", "lastfile"), QString("a"));
        // Every part spelled in other letter case still reaches the same value, so it is
        // overwritten rather than added.
        QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, "software\\QUARN\\KLANTO", "LASTFILE", "b"));
        Store s = Store::forEnvironment();
        const auto values = s.values(Root::LocalMachine, "Software\\Quarn\\klanto");
        QCOMPARE(values.size(), 1);
        QCOMPARE(values.first().name, QString("LastFile")); // first spelling kept
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\klanto", "LastFile"), QString("b"));
        // The two roots are separate.
        QCOMPARE(GetRegValue(HKEY_CLASSES_ROOT, "Software\\Quarn\\klanto", "LastFile"), QString());
        // An unknown root handle reads empty and writes nothing.
        QVERIFY(!SetRegValue(0x80000001u, "Software", "V", "x"));
    }

    // Deleting a value is idempotent. Deleting a key fails while it has subkeys, and succeeds once
    // they are gone.
    void deleteValueAndKey()
    {
        QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\klanto", "Left", "10"));
        QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\klanto\\tab1", "W1", "900"));
        DeleteRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\klanto", "Left");
        DeleteRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\klanto", "Left"); // already gone: no effect
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\klanto", "Left"), QString());

        // A key with subkeys stays; without them it goes with its values.
        QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\klanto", "Top", "5"));
        // This fails because tab1 is still below klanto; the Top value must survive the refused
        // delete.
        QVERIFY(!DeleteRegKey(HKEY_LOCAL_MACHINE, "Software\\Quarn\\klanto"));
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\klanto", "Top"), QString("5"));
        QVERIFY(DeleteRegKey(HKEY_LOCAL_MACHINE, "Software\\Quarn\\klanto\\tab1"));
        // Once tab1 is gone, klanto can go, and its Top value goes with it.
        QVERIFY(DeleteRegKey(HKEY_LOCAL_MACHINE, "Software\\Quarn\\klanto"));
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\klanto", "Top"), QString());
        QVERIFY(Store::forEnvironment().keyExists(Root::LocalMachine, "Software\\Quarn"));
        // The key no longer exists, so a second delete also reports failure.
        QVERIFY(!DeleteRegKey(HKEY_LOCAL_MACHINE, "Software\\Quarn\\klanto"));
    }

    // A file that is not JSON reads as holding no values. The first write replaces it, after its
    // exact bytes are copied to one ".damaged-" file in the same folder.
    void damagedStoreIsKeptAside()
    {
        Store s = Store::forEnvironment();
        QVERIFY(QDir().mkpath(s.directory()));
        QFile f(s.fileOf(Root::LocalMachine));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{ this is not json");
        f.close();

        // Reading the damaged file gives an empty value rather than an error, and it creates no
        // copy.
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn", "Taal"), QString());
        QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn", "Taal", "2"));
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn", "Taal"), QString("2"));
        const QStringList aside = QDir(s.directory()).entryList({"*.damaged-*"}, QDir::Files);
        // Exactly one copy is made, even though the case both reads and writes.
        QCOMPARE(aside.size(), 1);
        QFile kept(s.directory() + "/" + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("{ this is not json"));
    }

    // A power cut at any moment leaves the old settings or the new ones: the
    // new file (and the damaged one's copy) is on the disk, whole, before it
    // takes the name, and the folder's new entry after.
    void writeReachesTheDiskBeforeItReplaces_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("a store read well") << false;
        QTest::newRow("a damaged store kept aside") << true;
    }
    // Records the file-system calls made by a single write and checks their order: any damaged
    // copy is synced first, then the temporary file is synced, renamed over the store file, and
    // finally the folder is synced.
    void writeReachesTheDiskBeforeItReplaces()
    {
        QFETCH(bool, damaged);
        Store s = Store::forEnvironment();
        QVERIFY(QDir().mkpath(s.directory()));
        const QString file = s.fileOf(Root::LocalMachine);
        QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn", "Taal", "1"));
        if (damaged) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("{ this is not json");
        }
        // Recording covers only the second write, so the calls made by the setup above are not
        // included.
        syncrecord::start();
        const bool written = SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn", "Taal", "2");
        const QStringList calls = syncrecord::stop();
        QVERIFY(written);
        // Sync entries are compared by the folder's canonical path, while the rename is compared
        // by the store's own file paths.
        const QString folder = QFileInfo(s.directory()).canonicalFilePath();
        const QString name = QFileInfo(file).fileName();
        QStringList wanted;
        if (damaged) {
            const QStringList aside = QDir(s.directory()).entryList({"*.damaged-*"}, QDir::Files);
            QCOMPARE(aside.size(), 1);
            // 18 is the byte length of the damaged text written above, the size the kept copy must
            // have when it is synced.
            wanted << syncrecord::syncOf(folder + "/" + aside.first(), 18);
        }
        // The temporary file must be synced at the full size of the finished file. Only then may
        // it take the store file's name, and after that the folder is synced.
        wanted << syncrecord::syncOf(folder + "/" + name + ".tmp", QFileInfo(file).size())
               << syncrecord::renameOf(file + ".tmp", file) << syncrecord::syncOf(folder, -1);
        // Other calls may come between the wanted ones. On failure, the full list of recorded
        // calls is printed.
        QVERIFY2(inOrder(calls, wanted), qPrintable(calls.join('\n')));
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn", "Taal"), QString("2"));
    }

    // A damaged file is kept aside without the texts of values that hold
    // secrets, whether it still parses or not; the rest stays as it was.
    void damagedStoreKeptAsideWithoutSecrets_data()
    {
        // content is written as the damaged store file; expected is the byte-exact copy that
        // should be kept aside.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("expected"); // the copy kept aside
        // This parses as JSON, but the negative dword makes it the wrong shape. The secret names
        // are matched here without regard to case ("proxypassword"), and also when "text" comes
        // before "name".
        const QByteArray wrongShape =
            R"({"keys": [{"path": "Software\\Quarn\\klanto\\CDDB", "values": [)"
            R"({"name": "ProxyUser", "type": "REG_SZ", "text": "me"}, )"
            R"({"name": "proxypassword", "type": "REG_SZ", "text": "c2VjcmV0"}, )"
            R"({"text": "00112233aabbccdd", "type": "REG_SZ", "name": "PasswordKey"}, )"
            R"({"name": "Bad", "type": "REG_DWORD", "number": -3}]}]})";
        QByteArray wrongShapeKept = wrongShape;
        // Only the two secret texts are emptied; every other byte, including ProxyUser's text,
        // stays.
        wrongShapeKept.replace("c2VjcmV0", "").replace("00112233aabbccdd", "");
        QTest::newRow("wrong shape") << wrongShape << wrongShapeKept;
        // This text is cut off and is not JSON, yet the secret's text must still be emptied.
        const QByteArray broken = R"({"keys": [{"path": "x", "values": [{"name": "ProxyPassword", "text": "c2VjcmV0", )";
        // An escaped quote inside the secret does not end it early.
        const QByteArray escaped = "{\"keys\": [{\"path\": \"x\", \"values\": [{\"name\": \"ProxyPassword\", "
                                   "\"type\": \"REG_SZ\", \"text\": \"se\\\"cr\\\"et\\\\\"}, "
                                   "{\"name\": \"Other\", \"text\": \"kept\""; // cut off: not JSON
        QTest::newRow("escaped quotes in the secret")
            << escaped
            << QByteArray("{\"keys\": [{\"path\": \"x\", \"values\": [{\"name\": \"ProxyPassword\", "
                          "\"type\": \"REG_SZ\", \"text\": \"\"}, {\"name\": \"Other\", \"text\": \"kept\"");
        QTest::newRow("not JSON, cut off") << broken << QByteArray(R"({"keys": [{"path": "x", "values": [{"name": "ProxyPassword", "text": "", )");
    }
    void damagedStoreKeptAsideWithoutSecrets()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, expected);
        // The secret names are set only for the one write that makes the copy.
        setSecretValueNames({QStringLiteral("ProxyPassword"), QStringLiteral("PasswordKey")});
        Store s = Store::forEnvironment();
        QVERIFY(QDir().mkpath(s.directory()));
        QFile f(s.fileOf(Root::LocalMachine));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();

        const bool written = SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn", "Taal", "2");
        // The names are reset before the QVERIFY, because a failing QVERIFY returns at once and
        // would leave them set for later cases.
        setSecretValueNames({});
        QVERIFY(written);
        const QStringList aside = QDir(s.directory()).entryList({"*.damaged-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(s.directory() + "/" + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), expected);
        // The kept copy must not be readable by the group or by others.
        QCOMPARE(kept.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }

    // A damaged file whose copy cannot be kept aside (every name it could
    // take is there already, and is not to be replaced) is not written over.
    void damagedStoreWithoutRoomForItsCopyStays()
    {
        // The only name the copy could take is already occupied. The write must then fail and
        // change neither the store file nor the other file.
        Store s = Store::forEnvironment();
        QVERIFY(QDir().mkpath(s.directory()));
        const QString file = s.fileOf(Root::LocalMachine);
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{ this is not json");
        }
        // The copy's name carries the time to the millisecond; the store is
        // given its time, so the name it will try is known and taken.
        const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 34, 56, 789), Qt::UTC);
        Store::setClock([now] { return now; });
        // The guard restores the real clock on every exit, including a failed QVERIFY.
        const auto systemClock = qScopeGuard([] { Store::setClock({}); });
        const QString taken = file + QStringLiteral(".damaged-20260301123456789");
        {
            QFile other(taken);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("someone else's");
        }
        const bool written = SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn", "Taal", "2");
        // The write is refused rather than replacing a damaged file that has no copy.
        QVERIFY(!written);
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("{ this is not json"));
        QFile other(taken);
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("someone else's"));
        // Still one ".damaged-" file, hidden ones included, so no copy was made under some other
        // name.
        QCOMPARE(QDir(s.directory()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files | QDir::Hidden).size(), 1);
    }

    // A start and close of the program: the layout read twice, the last
    // catalogue and the recent list written back as they were, then the
    // layout saved with only the window moved.
    void startAndCloseWriteLittle()
    {
        // A run counts fileWrites and fileReads over a second start and a close. Only Left changes
        // between the two layouts, so exactly one file write is expected.
        const QString key = QStringLiteral("Software\\Quarn\\klanto");
        // layout writes 6 tabs × 12 columns × 2 values, which is 144 values, plus Top, Width,
        // Height and Left. A failing QVERIFY inside the lambda only leaves the lambda; the failure
        // is still recorded.
        auto layout = [&](int left) {
            for (int tab = 1; tab <= 6; ++tab)
                for (int c = 1; c <= 12; ++c) {
                    QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, key + QStringLiteral("\\tab%1").arg(tab), QStringLiteral("W%1").arg(c),
                                        QString::number(900 + c)));
                    QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, key + QStringLiteral("\\tab%1").arg(tab), QStringLiteral("P%1").arg(c),
                                        QString::number(c)));
                }
            for (const char *name : {"Top", "Width", "Height"})
                QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, key, QString::fromLatin1(name), QStringLiteral("4000")));
            QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("Left"), QString::number(left)));
        };
        // start reads the layout widths twice and writes back LastFile, ten recent entries and
        // LastCheck, each with the text it already has.
        auto start = [&] {
            QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn", "Taal"), QString("2"));
            const QString last = GetRegValue(HKEY_LOCAL_MACHINE, key, "LastFile");
            QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, key, "LastFile", last));
            for (int pass = 0; pass < 2; ++pass)
                for (int tab = 1; tab <= 6; ++tab)
                    for (int c = 1; c <= 12; ++c)
                        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, key + QStringLiteral("\\tab%1").arg(tab), QStringLiteral("W%1").arg(c)),
                                 QString::number(900 + c));
            for (int i = 0; i < 10; ++i)
                QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("LastFile%1").arg(i), QStringLiteral("/m/%1.klt").arg(i)));
            QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, key, "LastCheck", "01.03.0112"));
        };
        QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn", "Taal", "2"));
        QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, key, "LastFile", "/m/A.klt"));
        // This first layout and start create every value, so the counted pass below starts from a
        // store that already holds them all.
        layout(100);
        start();

        const quint64 writes = Store::fileWrites();
        const quint64 reads = Store::fileReads();
        start();
        layout(250);
        // One write for the one value that changed; nothing read, as only this process wrote.
        QCOMPARE(Store::fileWrites() - writes, quint64(1));
        // No reads, because the copy held in memory stayed current while only this process wrote.
        QCOMPARE(Store::fileReads() - reads, quint64(0));
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, key, "Left"), QString("250"));
    }

    // What another process writes is read once, at the next use.
    void anotherProcessIsSeen()
    {
        // The write and read put the file's contents in memory before the counter is taken, so the
        // helper's write is the only change to notice.
        QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\race\\x", "V0", "mine"));
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\race\\x", "V0"), QString("mine"));
        const quint64 reads = Store::fileReads();
        QProcess writer;
        // With tag "x" and count 1, the helper writes V0 = "x-0" under the key race\x and exits
        // with 0.
        writer.start(QCoreApplication::applicationDirPath() + "/registry_writer", {"x", "1"});
        QVERIFY(writer.waitForFinished(30000));
        QCOMPARE(writer.exitCode(), 0);
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\race\\x", "V0"), QString("x-0"));
        // The second read is served from memory: across both reads the file is read exactly once.
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\race\\x", "V0"), QString("x-0"));
        QCOMPARE(Store::fileReads() - reads, quint64(1));
    }

    // Entries of the wrong shape are not dropped unseen: the file is kept
    // aside before it is written again, and the sound entries stay.
    void wrongShapeIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::newRow("text as a number") << QByteArray(R"({"name": "Bad", "type": "REG_SZ", "number": 5})");
        QTest::newRow("unknown type") << QByteArray(R"({"name": "Bad", "type": "REG_QWORD", "number": 5})");
        QTest::newRow("value not an object") << QByteArray(R"("Bad")");
        QTest::newRow("number out of range") << QByteArray(R"({"name": "Bad", "type": "REG_DWORD", "number": -3})");
    }
    // A file holding one row's bad entry, a sound Taal entry and a key object with no path.
    // Reading serves Taal; the first write keeps the file aside unchanged, then writes the sound
    // entries back together with the new value.
    void wrongShapeIsKeptAside()
    {
        QFETCH(QByteArray, entry);
        Store s = Store::forEnvironment();
        QVERIFY(QDir().mkpath(s.directory()));
        // The second key object has no "path", so every row holds two faulty entries.
        const QByteArray content = R"({"keys": [{"path": "Software\\Quarn", "values": [)" + entry
                                   + R"(, {"name": "Taal", "type": "REG_SZ", "text": "3"}]}, {"values": []}]})";
        QFile f(s.fileOf(Root::LocalMachine));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();

        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn", "Taal"), QString("3"));
        QVERIFY(QDir(s.directory()).entryList({"*.damaged-*"}, QDir::Files).isEmpty()); // reading changes nothing
        QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn", "LastCheck", "01.03.0112"));
        const QStringList aside = QDir(s.directory()).entryList({"*.damaged-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(s.directory() + "/" + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The copy holds the file byte for byte, bad entries included.
        QCOMPARE(kept.readAll(), content);
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn", "Taal"), QString("3"));
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn", "LastCheck"), QString("01.03.0112"));
        // Written sound, it is not kept aside again.
        QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn", "LastCheck", "01.03.0113"));
        QCOMPARE(QDir(s.directory()).entryList({"*.damaged-*"}, QDir::Files).size(), 1);
    }

    // A first start saves the whole layout into an empty store: six lists
    // of up to twelve columns, the window's bounds and the search window's.
    void batchWritesOnce()
    {
        // One outer batch, with a nested one inside it, writes 144 tab values, four bounds and
        // nine search widths. Nothing reaches the disk until the outer batch ends, and then it
        // takes one write.
        const QString key = QStringLiteral("Software\\Quarn\\klanto");
        Store s = Store::forEnvironment();
        const quint64 writes = Store::fileWrites();
        {
            // The batch's destructor at the closing brace is what performs the single write.
            RegBatch batch;
            for (int tab = 1; tab <= 6; ++tab)
                for (int c = 1; c <= 12; ++c) {
                    const QString tabKey = key + QStringLiteral("\\tab%1").arg(tab);
                    QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, tabKey, QStringLiteral("W%1").arg(c), QString::number(900 + c)));
                    QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, tabKey, QStringLiteral("P%1").arg(c), QString::number(c)));
                }
            for (const char *name : {"Left", "Top", "Width", "Height"})
                QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, key, QString::fromLatin1(name), QStringLiteral("4000")));
            {
                RegBatch inner; // joins the outer one
                for (int c = 1; c <= 9; ++c)
                    QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, key + QStringLiteral("\\Zoek"), QStringLiteral("W%1").arg(c), "1200"));
            }
            // Held back, yet read at once; a value written twice is written once.
            QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, key, "Left", "250"));
            QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, key, "Left"), QString("250"));
            QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, key + "\\tab6", "W12"), QString("912"));
            QVERIFY(s.keyExists(Root::LocalMachine, key + "\\Zoek"));
            QVERIFY(!DeleteRegKey(HKEY_LOCAL_MACHINE, key)); // has subkeys, as without a batch
            // While the outer batch is open, nothing has been written; the store's file does not
            // even exist yet.
            QCOMPARE(Store::fileWrites() - writes, quint64(0));
            QVERIFY(!QFile::exists(s.fileOf(Root::LocalMachine)));
        }
        // Exactly one write when the outer batch ends, including the values written by the inner
        // one.
        QCOMPARE(Store::fileWrites() - writes, quint64(1));

        // What the file holds, as another process reads it.
        QFile f(s.fileOf(Root::LocalMachine));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.contains("\"912\""));
        // Each of the 72 P values is in the file exactly once: writing Left twice did not
        // duplicate anything.
        QCOMPARE(bytes.count("\"name\": \"P"), 6 * 12);
        // Nine texts of "1200", one for each search-window width W1 to W9.
        QCOMPARE(bytes.count("\"text\": \"1200\""), 9);
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, key, "Left"), QString("250"));
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, key + "\\Zoek", "W9"), QString("1200"));

        // The same layout again writes nothing; a batch that changes nothing neither.
        {
            // Both values already hold these texts, so the batch ends without writing.
            RegBatch batch;
            QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, key, "Left", "250"));
            QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, key + "\\tab1", "W1", "901"));
        }
        QCOMPARE(Store::fileWrites() - writes, quint64(1));
    }

    // Another process writes while a batch is open: its values are read at
    // once and kept when the batch writes its own.
    void batchKeepsAnotherProcessWrite()
    {
        // The store has a file and a race key before the batch. Old checks that values written
        // before the batch survive the batch's write.
        QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\race\\x", "V0", "mine"));
        QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\race\\mine", "Old", "1"));
        const quint64 writes = Store::fileWrites();
        {
            RegBatch batch;
            QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\race\\mine", "A", "a"));
            QProcess writer;
            // The helper writes V0 to V4 under race\x, replacing this process's "mine" in V0,
            // while the batch here still holds A.
            writer.start(QCoreApplication::applicationDirPath() + "/registry_writer", {"x", "5"});
            QVERIFY(writer.waitForFinished(30000));
            QCOMPARE(writer.exitCode(), 0);
            QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\race\\x", "V4"), QString("x-4"));
            QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\race\\mine", "A"), QString("a"));
            QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\race\\mine", "B", "b"));
        }
        // One write when the batch ends. The checks below show it merged the held A and B into the
        // file as the helper left it.
        QCOMPARE(Store::fileWrites() - writes, quint64(1));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\race\\x", QStringLiteral("V%1").arg(i)),
                     QStringLiteral("x-%1").arg(i));
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\race\\mine", "Old"), QString("1"));
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\race\\mine", "A"), QString("a"));
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\race\\mine", "B"), QString("b"));
    }

    // A process killed with a batch open, or inside the batch's write,
    // leaves the file as it was; the next write goes through.
    void killInsideBatch_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("values held back") << "held";
        QTest::newRow("inside the final write") << "writing";
    }
    // Runs the helper with 150 values in batch mode and kills it once it prints "ready". In "held"
    // mode it is waiting inside the batch; in "writing" mode the store's write pause has stopped
    // it inside the final write.
    void killInsideBatch()
    {
        QFETCH(QString, mode);
        QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\klanto", "LastFile", "/m/A.klt"));
        Store s = Store::forEnvironment();
        QFile f(s.fileOf(Root::LocalMachine));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // These bytes are the reference the file must still match after the kill.
        const QByteArray before = f.readAll();
        f.close();

        QProcess writer;
        writer.start(QCoreApplication::applicationDirPath() + "/registry_writer", {"k", "150", mode});
        QVERIFY(writer.waitForReadyRead(30000));
        QCOMPARE(writer.readLine(), QByteArray("ready\n"));
        // kill() sends SIGKILL, so the helper runs no destructors, and no batch write completes.
        writer.kill();
        QVERIFY(writer.waitForFinished(30000));

        QVERIFY(f.open(QIODevice::ReadOnly));
        // The store file is byte-for-byte what it was before the helper ran.
        QCOMPARE(f.readAll(), before);
        f.close();
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\klanto", "LastFile"), QString("/m/A.klt"));
        // None of the helper's 150 values reached the store, not even the key that would hold
        // them.
        QVERIFY(!s.keyExists(Root::LocalMachine, "Software\\Quarn\\race\\k"));
        QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\klanto", "LastFile", "/m/B.klt"));
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quarn\\klanto", "LastFile"), QString("/m/B.klt"));
        // Whatever the killed helper left behind is not treated as damage: no copy is made.
        QVERIFY(QDir(s.directory()).entryList({"*.damaged-*"}, QDir::Files).isEmpty());
    }

    // Numbers a person typed into the file: a whole number in range reads as
    // it stands; a fraction, a number out of range or text is of the wrong
    // shape, read as no value (never converted past its range).
    void handEditedNumbers_data()
    {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<bool>("readable");
        QTest::newRow("plain") << QByteArray("1440") << true;
        QTest::newRow("fraction") << QByteArray("0.57") << false;
        QTest::newRow("negative") << QByteArray("-1") << false;
        QTest::newRow("huge") << QByteArray("5e300") << false;
        QTest::newRow("huge negative") << QByteArray("-5e300") << false;
        QTest::newRow("text") << QByteArray("\"12\"") << false;
    }
    // Writes a store file by hand with one dword whose number is the row's raw JSON text, then
    // reads it through queryValue. queryValue gives nullopt for every row except the whole number
    // in range.
    void handEditedNumbers()
    {
        QFETCH(QByteArray, number);
        QFETCH(bool, readable);
        Store s = Store::forEnvironment();
        QVERIFY(QDir().mkpath(s.directory()));
        QFile f(s.fileOf(Root::LocalMachine));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The number is pasted in unquoted, except in the "text" row, where it is a JSON string.
        f.write(R"({"keys":[{"path":"Software","values":[{"name":"N","type":"REG_DWORD","number":)" + number + "}]}]}");
        f.close();
        const std::optional<Value> v = s.queryValue(Root::LocalMachine, "Software", "N");
        QCOMPARE(bool(v), readable);
        if (v)
            QCOMPARE(v->data, dwordValue("N", 1440).data);
    }

    // Three helpers write 150 values each into the same file at the same time; no value of any
    // process may be lost.
    void twoProcessesWriteAtOnce()
    {
        const QString writer = QCoreApplication::applicationDirPath() + "/registry_writer";
        QVERIFY(QFile::exists(writer));
        constexpr int perProcess = 150;
        QList<QProcess *> procs;
        for (const char *tag : {"a", "b", "c"}) {
            // Parented to the test object, the processes are deleted along with it.
            auto *p = new QProcess(this);
            p->start(writer, {tag, QString::number(perProcess)});
            procs.append(p);
        }
        for (QProcess *p : procs) {
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        Store s = Store::forEnvironment();
        for (const char *tag : {"a", "b", "c"}) {
            // All 150 values of every tag are present, so no process's write overwrote another's.
            const auto values = s.values(Root::LocalMachine, QString("Software\\Quarn\\race\\") + tag);
            QCOMPARE(values.size(), perProcess);
            QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, QString("Software\\Quarn\\race\\") + tag, "V77"),
                     QString("%1-77").arg(tag));
        }
        // No ".damaged-" copy or ".tmp" file is left after the concurrent writes.
        QVERIFY(QDir(s.directory()).entryList({"*.damaged-*", "*.tmp"}, QDir::Files).isEmpty());
    }
};

PLATORIX_TEST_MAIN(TestRegistry)
#include "tst_registry.moc"
