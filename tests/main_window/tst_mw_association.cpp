// The catalogue file type tied to the program, the desktop launcher, and
// the help and credits commands.

#include "main_window/desktop_shortcut.h"
#include "main_window/file_association.h"
#include "main_window/menu_commands.h"
#include "tests/main_window/fixture.h"
#include "tests/main_window/start_up_support.h"

#include <QAction>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QUrl>

using namespace startfix;

namespace {

// Returns an empty string when the file cannot be opened, so checks on a missing file fail by
// comparison and do not stop the run.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The Exec lines of a desktop entry, in file order.
QStringList execLines(const QString &path)
{
    // Keeps only what follows the five characters of "Exec=", so the results can be compared with
    // the expected command text directly.
    QStringList lines;
    for (const QString &line : readAll(path).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Exec=")))
            lines << line.mid(5);
    return lines;
}

// Reads the default (unnamed) value of a key under HKEY_CLASSES_ROOT, where the file type's
// registration is stored.
QString classesValue(const QString &key) { return GetRegValue(HKEY_CLASSES_ROOT, key, QString()); }

void touch(const QString &path, const QByteArray &text = "x")
{
    // Parent folders are made first, so a file can be placed in a desktop or program folder that
    // does not exist yet. Nothing is written if opening fails.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
}

} // namespace

// Covers the .klt file type registration (registry values, desktop entry, MIME package), the
// desktop launcher, where the desktop folder is found, help pages and the credits text.
class TestAssociation : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    // A new folder for each test, made in init, so every registration starts from an empty data
    // folder and none sees what another wrote.
    QString dataHome_;

    // Pairs a program path with this test's data folder, so registrations never touch the user's
    // real data folder.
    FileTypeTarget target(const QString &program) const { return {program, dataHome_}; }

private slots:
    void initTestCase()
    {
        // Program end becomes a caught exception, the connection reads as offline, and closing a
        // window does not quit the test process.
        initProcess();
        mwfix::openLanguageFile();
        TaalNr = 0;
    }

    void init()
    {
        freshState();
        answers_.clear();
        dataHome_ = testsupport::environment().newFolder(QStringLiteral("share"));
    }

    void cleanup()
    {
        // Every text the window asked for exists in the language in force.
        const QString missed = mwfix::takeMissedTexts();
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        // The user-dirs settings file is removed, so a desktop folder named by one test does not
        // carry over into the next.
        QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"));
        freshState();
    }

    // The exec column is how the desktop entry must quote the program. The whole path goes in
    // double quotes; in the last row each dollar sign and double quote gains two backslashes, a
    // backslash becomes four, and the percent sign is doubled.
    void registration_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec"); // as written in the desktop entry
        QTest::newRow("plain path") << "/opt/platorix/platorix" << "\"/opt/platorix/platorix\"";
        QTest::newRow("path with blanks") << "/home/an/Program Files/Plat orix/platorix"
                                          << "\"/home/an/Program Files/Plat orix/platorix\"";
        QTest::newRow("quote, dollar, backslash and percent") << "/opt/a b/$x\"y\\z%.bin"
                                                              << "\"/opt/a b/\\\\$x\\\\\"y\\\\\\\\z%%.bin\"";
    }
    void registration()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        const FileTypeTarget t = target(program);
        // A fresh data folder holds no registration, so the check must fail before
        // RegisterFileType runs.
        QVERIFY(!IsFileTypeRegistered(t));

        QVERIFY(RegisterFileType(t));

        // The registry values quote the program path but do not escape it, unlike the desktop
        // entry.
        const QString p = QLatin1Char('"') + program + QLatin1Char('"');
        QCOMPARE(classesValue(QStringLiteral(".klt")), QStringLiteral("Platorix"));
        QCOMPARE(classesValue(QStringLiteral("Platorix")), QStringLiteral("Platorix bestand"));
        QCOMPARE(classesValue(QStringLiteral("Platorix\\DefaultIcon")), p + QStringLiteral(", 0"));
        // The open command has two blanks before %1; the repair command has one blank and then
        // "repair:". The registeredCheck rows show that these exact spacings are what the check
        // compares.
        QCOMPARE(classesValue(QStringLiteral("Platorix\\shell\\open\\command")), p + QStringLiteral("  %1"));
        QCOMPARE(classesValue(QStringLiteral("Platorix\\shell\\Repareren\\command")), p + QStringLiteral(" repair: %1"));
        // Two Exec lines in file order, the open command first and the repair command second, each
        // passing the file as %f.
        QCOMPARE(execLines(t.desktopEntryFile()), (QStringList{exec + " %f", exec + " repair: %f"}));
        const QString mime = readAll(t.mimePackageFile());
        QVERIFY(mime.contains(QStringLiteral("<glob pattern=\"*.klt\"/>")));
        QVERIFY(mime.contains(QLatin1String(kCatalogueMimeType)));
        QVERIFY(readAll(t.desktopEntryFile()).contains(QStringLiteral("MimeType=") + kCatalogueMimeType));
        QVERIFY(IsFileTypeRegistered(t));
        // The MIME cache file is only expected when update-mime-database can be found on PATH.
        if (!QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty())
            QVERIFY2(QFileInfo::exists(dataHome_ + QStringLiteral("/mime/application/x-platorix-catalogue.xml")),
                     "the MIME database was not refreshed");
        // Another program file is not the one registered.
        QVERIFY(!IsFileTypeRegistered(target(program + QStringLiteral("2"))));
    }

    // Each row registers the program and then changes one piece. Letter case in the type name or
    // the program path still counts as registered; a change in spacing or description, or a
    // missing or foreign desktop entry or MIME package, does not. An empty key means a file is
    // changed instead of a registry value.
    void registeredCheck_data()
    {
        QTest::addColumn<QString>("key"); // "" touches a file instead
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("registered");
        const QString p = QStringLiteral("\"/opt/platorix/platorix\"");
        QTest::newRow("type name in lower case") << ".klt" << "platorix" << true;
        QTest::newRow("program path in another case") << "Platorix\\DefaultIcon" << p.toUpper() + ", 0" << true;
        QTest::newRow("one blank before %1") << "Platorix\\shell\\open\\command" << p + " %1" << false;
        QTest::newRow("no blank before repair:") << "Platorix\\shell\\Repareren\\command" << p + "repair: %1" << false;
        QTest::newRow("other description") << "Platorix" << "Platorix file" << false;
        QTest::newRow("desktop entry gone") << "" << "desktop" << false;
        QTest::newRow("MIME package gone") << "" << "mime" << false;
        QTest::newRow("desktop entry of another program") << "" << "other" << false;
    }
    void registeredCheck()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        const FileTypeTarget t = target(QStringLiteral("/opt/platorix/platorix"));
        QVERIFY(RegisterFileType(t));
        if (!key.isEmpty())
            SetRegValue(HKEY_CLASSES_ROOT, key, QString(), value);
        else if (value == QLatin1String("desktop"))
            QFile::remove(t.desktopEntryFile());
        else if (value == QLatin1String("mime"))
            QFile::remove(t.mimePackageFile());
        else
            touch(t.desktopEntryFile(), DesktopEntryText(QStringLiteral("/usr/bin/other")).toUtf8());
        QTEST(IsFileTypeRegistered(t), "registered");
    }

    void fileTypeCommand()
    {
        const QByteArray home = qgetenv("XDG_DATA_HOME");
        // The blocker is a plain file, so a data folder "share" below it can never be created, and
        // registration must fail.
        const QString blocker = testsupport::environment().newFolder(QStringLiteral("blocked")) + QStringLiteral("/file");
        touch(blocker);
        FRMKlanto w;
        InstallStartUp(w, QString(), QDir::currentPath());
        // Each message starts with text 191 followed by " *.KLT ", and ends with text 193 on
        // failure or text 192 on success.
        const QString head = GetTaalTekst({191}) + QStringLiteral(" *.KLT ");

        // A data folder that cannot be made: told, and the entry stays.
        qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + QStringLiteral("/share")));
        // The command is made visible first, so its later hiding is seen to come from a successful
        // registration.
        w.KLT->setVisible(true);
        w.KLT->trigger();
        QCOMPARE(answers_.texts(), QStringList{head + GetTaalTekst({193})});
        // A failed registration leaves the command in the menu for another attempt.
        QVERIFY(w.KLT->isVisible());
        QVERIFY(!IsFileTypeRegistered());

        // Once it can, a second attempt writes everything.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome_));
        answers_.clear();
        w.KLT->trigger();
        // The real data folder is restored before the checks, so a failing comparison does not
        // leave it pointing elsewhere.
        qputenv("XDG_DATA_HOME", home);
        QCOMPARE(answers_.texts(), QStringList{head + GetTaalTekst({192})});
        QCOMPARE(answers_.messages().first().title, QString());
        // After a successful registration the command is hidden from the menu.
        QVERIFY(!w.KLT->isVisible());
        QVERIFY(IsFileTypeRegistered(target(ProgramFile())));
    }

    void desktopLauncher()
    {
        const QString desktop = QDir::homePath() + QStringLiteral("/Bureaublad");
        // A settings file names Bureaublad under the home folder as the desktop, and DesktopFolder
        // must report it.
        touch(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"),
              "XDG_DESKTOP_DIR=\"$HOME/Bureaublad\"\n");
        QCOMPARE(DesktopFolder(), desktop);

        // No desktop folder: none is made for the launcher.
        CreateShortcut(QStringLiteral("/opt/p q/platorix"), desktop);
        QVERIFY(!QFileInfo::exists(desktop));

        QDir().mkpath(desktop);
        const QString launcher = desktop + QStringLiteral("/Platorix.desktop");
        CreateShortcut(QStringLiteral("/opt/p q/platorix"), desktop);
        // The launcher quotes its program in Exec, names the program's folder unquoted in Path,
        // and is executable by its owner.
        QCOMPARE(execLines(launcher), QStringList{"\"/opt/p q/platorix\""});
        QVERIFY(readAll(launcher).contains(QStringLiteral("Path=/opt/p q\n")));
        QVERIFY(QFileInfo(launcher).permissions() & QFileDevice::ExeOwner);

        // An existing launcher is never changed, whatever it starts.
        touch(launcher, "[Desktop Entry]\nExec=/somewhere/else\n");
        // Called with no arguments, on a launcher file that already exists: the file's bytes must
        // come out unchanged.
        CreateShortcut();
        QCOMPARE(readAll(launcher), QStringLiteral("[Desktop Entry]\nExec=/somewhere/else\n"));
    }

    void desktopFolderWithoutSettings()
    {
        // With no settings file, the desktop is the Desktop folder under the home folder.
        QCOMPARE(DesktopFolder(), QDir::homePath() + QStringLiteral("/Desktop"));
    }

    // Without xdg-user-dir the settings file is read as the tool reads it.
    void desktopFolderWithoutTheTool_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("folder"); // under the home folder; "/..." absolute
        QTest::newRow("no settings file") << QByteArray() << "Desktop";
        QTest::newRow("under home") << QByteArray("XDG_DESKTOP_DIR=\"$HOME/Bureaublad\"\n") << "Bureaublad";
        QTest::newRow("absolute") << QByteArray("XDG_DESKTOP_DIR=\"/srv/desk\"\n") << "/srv/desk";
        QTest::newRow("home itself") << QByteArray("XDG_DESKTOP_DIR=\"$HOME/\"\n") << "";
        QTest::newRow("the last one counts")
            << QByteArray("# XDG_DESKTOP_DIR=\"$HOME/Old\"\nXDG_DESKTOP_DIR=\"$HOME/A\"\n"
                          "XDG_MUSIC_DIR=\"$HOME/M\"\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n")
            << "Bureau";
        QTest::newRow("escaped characters") << QByteArray("XDG_DESKTOP_DIR=\"$HOME/a \\\"b\\\" \\$c\"\n")
                                            << "a \"b\" $c";
        QTest::newRow("a relative path is not taken") << QByteArray("XDG_DESKTOP_DIR=\"Desk\"\n") << "Desktop";
    }
    void desktopFolderWithoutTheTool()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, folder);
        const QByteArray path = qgetenv("PATH");
        // The guard puts PATH back however the test ends, including an early return from a failed
        // QCOMPARE.
        const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
        // PATH points at an empty folder, so xdg-user-dir cannot be found and DesktopFolder has to
        // read the settings file itself.
        qputenv("PATH", QFile::encodeName(testsupport::environment().newFolder(QStringLiteral("no-tools"))));
        QVERIFY(QStandardPaths::findExecutable(QStringLiteral("xdg-user-dir")).isEmpty());
        if (!settings.isEmpty())
            touch(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"), settings);
        const QString home = QDir::homePath();
        // A folder starting with a slash is taken as it stands, an empty one means the home
        // folder, and any other is placed under home. For example, "Bureau" becomes home +
        // "/Bureau".
        const QString expected = folder.startsWith(QLatin1Char('/')) ? folder
                                 : folder.isEmpty()                 ? home
                                                                    : home + QLatin1Char('/') + folder;
        // Both sides are cleaned, so the trailing slash of "$HOME/" does not make the home-itself
        // row differ.
        QCOMPARE(QDir::cleanPath(DesktopFolder()), QDir::cleanPath(expected));
    }

    // A desktop that is the home folder itself means the user has none: the
    // home folder gets no launcher, by whichever name it is reached.
    void noLauncherInTheHomeFolder_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::newRow("home") << QString();
        QTest::newRow("home with a slash") << QStringLiteral("/");
        QTest::newRow("home through a link") << QStringLiteral("link");
    }
    void noLauncherInTheHomeFolder()
    {
        QFETCH(QString, desktop);
        const QString home = QDir::homePath();
        QDir().mkpath(home);
        // An empty or "/" suffix reaches the home folder directly; the link row replaces this with
        // a symbolic link to home kept elsewhere.
        QString folder = home + desktop;
        if (desktop == QStringLiteral("link")) {
            folder = testsupport::environment().newFolder(QStringLiteral("links")) + QStringLiteral("/home");
            QVERIFY(QFile::link(home, folder));
        }
        CreateShortcut(QStringLiteral("/opt/platorix"), folder);
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/Platorix.desktop")));
        // Neither a launcher file nor a link named like one may appear in the home folder.
        QVERIFY(!QFileInfo(home + QStringLiteral("/Platorix.desktop")).isSymLink());
    }

    // A first start with no desktop folder makes none and no launcher.
    void firstStartWithoutADesktop()
    {
        const QString home = QDir::homePath();
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/Desktop")));
        // With no Desktop folder under home, CreateShortcut with no arguments must neither make
        // that folder nor write a launcher.
        CreateShortcut();
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/Desktop")));
        QDir().mkpath(home + QStringLiteral("/Desktop"));
        CreateShortcut();
        QVERIFY(QFileInfo::exists(home + QStringLiteral("/Desktop/Platorix.desktop")));
        // The folder is removed so later tests again start with no desktop.
        QVERIFY(QDir(home + QStringLiteral("/Desktop")).removeRecursively());
    }

    void helpPage_data()
    {
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<int>("taal");
        QTest::addColumn<QString>("opened");
        // The page for the language in force is preferred, and another language's page is taken
        // when it is missing. Names match in any letter case, and only a one-character number
        // after "Klanto_" counts.
        QTest::newRow("the language's own page") << QStringList{"Klanto_0.html", "Klanto_2.html"} << 2 << "Klanto_2.html";
        QTest::newRow("another language's page") << QStringList{"Klanto_0.html"} << 2 << "Klanto_0.html";
        QTest::newRow("found in another case") << QStringList{"KLANTO_3.HTML"} << 3 << "KLANTO_3.HTML";
        QTest::newRow("two-character names do not count") << QStringList{"Klanto_10.html"} << 1 << "";
        QTest::newRow("no page") << QStringList{} << 0 << "";
    }
    void helpPage()
    {
        QFETCH(QStringList, pages);
        QFETCH(int, taal);
        QFETCH(QString, opened);
        const QString folder = testsupport::environment().newFolder(QStringLiteral("program"));
        for (const QString &page : pages)
            touch(folder + QLatin1Char('/') + page);
        // An empty opened column means HelpPageFor must return a null string.
        QCOMPARE(HelpPageFor(folder, taal), opened.isEmpty() ? QString() : folder + QLatin1Char('/') + opened);
    }

    // Without a browser to start, the user is told where the page is.
    void helpPageWithoutAViewer()
    {
        const QString folder = testsupport::environment().newFolder(QStringLiteral("program"));
        touch(folder + QStringLiteral("/Klanto_0.html"));
        // No program the desktop could start is found.
        const QByteArray path = qgetenv("PATH");
        // An empty folder as PATH leaves no opener program to find, so the user must be told where
        // the page is.
        qputenv("PATH", testsupport::environment().newFolder(QStringLiteral("empty")).toLocal8Bit());
        const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
        OpenHelpPage(HelpPageFor(folder, 0));
        QCOMPARE(answers_.messages().size(), 1);
        // The message is text 2172, a line break, and the page's full path.
        QCOMPARE(answers_.messages().first().text, GetTaalTekst({2172}) + "\n" + folder + "/Klanto_0.html");
        answers_.clear();
        // No page at all: nothing to say, as before.
        OpenHelpPage(HelpPageFor(testsupport::environment().newFolder(QStringLiteral("bare")), 0));
        QVERIFY(answers_.messages().isEmpty());
    }

    // An opener that is there but ends with a failure (no browser behind it)
    // is told as a missing one; one that succeeds says nothing. It is given
    // the page's address as one argument.
    void helpPageWithAnOpener_data()
    {
        QTest::addColumn<QByteArray>("ending");
        QTest::addColumn<bool>("told");
        QTest::newRow("no browser: status 3") << QByteArray("exit 3") << true;
        QTest::newRow("killed") << QByteArray("kill -9 $$") << true;
        QTest::newRow("shown") << QByteArray("exit 0") << false;
    }
    void helpPageWithAnOpener()
    {
        QFETCH(QByteArray, ending);
        QFETCH(bool, told);
        const QString folder = testsupport::environment().newFolder(QStringLiteral("help pages"));
        const QString page = folder + QStringLiteral("/Klanto_0.html");
        touch(page);
        const QString bin = testsupport::environment().newFolder(QStringLiteral("opener"));
        const QString seen = bin + QStringLiteral("/seen");
        // The fake xdg-open writes its first argument, a bar and its argument count into seen,
        // then ends as the row says. In a folder with a blank, the expected text looks like
        // ".../help%20pages/Klanto_0.html|1".
        touch(bin + QStringLiteral("/xdg-open"), "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$#\" > '" + QFile::encodeName(seen) + "'\n" + ending + "\n");
        QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // The folder with the fake opener comes first on PATH, so it is found before any real
        // xdg-open.
        qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
        const auto restore = qScopeGuard([&] { qputenv("PATH", path); });

        OpenHelpPage(HelpPageFor(folder, 0));
        // The opener runs in the background, so the comparison is retried until the file appears
        // or the wait runs out.
        QTRY_COMPARE(readAll(seen), QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded) + QStringLiteral("|1"));
        if (told) {
            QTRY_COMPARE(answers_.messages().size(), 1);
            QCOMPARE(answers_.messages().first().text, GetTaalTekst({2172}) + "\n" + page);
        } else {
            // The opener's end arrives through the event loop: given time, still nothing.
            QTest::qWait(300);
            QVERIFY(answers_.messages().isEmpty());
        }
        answers_.clear();
    }

    void shippedHelpPages()
    {
        // Languages 0 to 3 each need a shipped page that contains a heading.
        for (int taal = 0; taal <= 3; ++taal) {
            const QString page = qEnvironmentVariable("PLATORIX_BIN_DIR") + QStringLiteral("/Klanto_%1.html").arg(taal);
            QVERIFY2(readAll(page).contains(QStringLiteral("<h1>")), qPrintable(page));
        }
    }

    void credits()
    {
        // Four lines joined by CR LF: the heading line, then one line per person ending in their
        // role.
        const QStringList lines = CreditsText().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.first(), QStringLiteral("Thanks to:"));
        QVERIFY(lines[1].endsWith(QStringLiteral(", Vertaler")));
        QVERIFY(lines[2].endsWith(QStringLiteral(", Tester")));
        QVERIFY(lines[3].endsWith(QStringLiteral(", Tester")));
    }
};

PLATORIX_TEST_MAIN(TestAssociation)
#include "tst_mw_association.moc"
