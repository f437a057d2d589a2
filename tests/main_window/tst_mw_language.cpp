// The window's texts in the four languages and the switch between them.

#include "main_window/date_picker.h"
#include "main_window/frm_klanto.h"
#include "main_window/klanto_start_window.h"
#include "platform/listview/list_view.h"
#include "platform/registry/registry_store.h"
#include "platform/tabs/page_control.h"
#include "platform/ui/message_service.h"
#include "platform/ui/qt_translations.h"
#include "tests/main_window/fixture.h"
#include "shared/regkeys.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLibraryInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTimeEdit>
#include <QTimer>

namespace {

// Every text the window shows, one line each.
QStringList snapshot(FRMKlanto &w)
{
    // The caption and the global AppTitel lead the list, so a switch that leaves either of them
    // unchanged shows up when two snapshots are compared.
    QStringList s{"caption " + w.windowTitle(), "AppTitel " + AppTitel};
    // Tabs are read by index from 0 to 5, so Tab must hold at least six pages.
    for (int p = 0; p < 6; ++p)
        s << QStringLiteral("tab %1 ").arg(p) + w.Tab->tabText(p);
    for (int i = 0; i < 4; ++i)
        s << QStringLiteral("Upgrade(%1) ").arg(i) + w.Upgrade[i]->text();
    // The labels L(0) to L(14) inclusive, fifteen in all.
    for (int i = 0; i <= 14; ++i)
        s << QStringLiteral("L(%1) ").arg(i) + w.L[i]->text();
    s << "Multi " + w.Multi->text() << "Reeks " + w.Reeks->text();
    // Each header line carries the list's objectName and column index, so equal header texts in
    // two lists or columns still give distinct lines.
    for (platform::ListView *list : {w.Plaat, w.Titels, w.Soorten, w.Plaatsen, w.ListPerformers, w.ListLiedjes})
        for (int c = 0; c < list->columnCount(); ++c)
            s << list->objectName() + QStringLiteral(" header %1 ").arg(c) + list->columnText(c);
    // Separators, and actions whose object names start with Taal( or LastFiles(, are left out, so
    // their texts never enter the comparison between languages.
    for (QAction *a : w.findChildren<QAction *>())
        if (!a->isSeparator() && !a->objectName().startsWith("Taal(") && !a->objectName().startsWith("LastFiles("))
            s << "menu " + a->objectName() + " " + a->text();
    // Only widgets with a non-empty tooltip add a line, so a tooltip that is set in one language
    // and empty in another adds or drops a line.
    for (QWidget *field : w.findChildren<QWidget *>())
        if (!field->toolTip().isEmpty())
            s << "tooltip " + field->objectName() + " " + field->toolTip();
    // Sorting removes the dependence on the order findChildren returns, so two snapshots can be
    // compared whole with QCOMPARE.
    s.sort();
    return s;
}

// The buttons of the modal dialog that `open` shows, as the user reads them
// (shortcut marks left out); the dialog is then cancelled.
QStringList dialogButtons(const std::function<void()> &open)
{
    QStringList texts;
    // open() blocks inside the dialog's own event loop, and this timer still fires inside that
    // loop; polling every 5 ms finds the dialog once it is the active modal widget.
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // Until the dialog is up there is nothing to read, and polling goes on.
        if (!dialog)
            return;
        // The timer is stopped before the dialog is rejected, so only the first modal dialog is
        // read and texts is filled once.
        look.stop();
        if (auto *box = dialog->findChild<QDialogButtonBox *>())
            for (QAbstractButton *b : box->buttons())
                texts << b->text().remove(QLatin1Char('&'));
        // Rejecting ends the modal loop, so open() returns and the collected texts can be handed
        // back.
        dialog->reject();
    });
    look.start();
    open();
    // Empty when no modal dialog appeared, or when it had no QDialogButtonBox.
    return texts;
}

// The texts of the language file, less some numbers.
class WithoutTexts final : public TextSource {
public:
    WithoutTexts(std::shared_ptr<TextSource> real, QSet<int> missing) : real_(std::move(real)), missing_(missing) {}
    // Numbers in missing_ answer nullopt for every language, as if the language file lacked them;
    // every other number is passed to real_ unchanged.
    std::optional<QString> text(int number, int language) override
    {
        if (missing_.contains(number))
            return std::nullopt;
        return real_->text(number, language);
    }

private:
    std::shared_ptr<TextSource> real_;
    QSet<int> missing_;
};

} // namespace

// Each test gets a fresh FRMKlanto that shows a sample catalogue and has its language menu loaded,
// while answers_ records the message boxes shown; the global TaalNr and the text source are put
// back after every test.
class TestMainWindowLanguage : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    // Loaded once for the whole run, so tests that swap in another source can restore the real
    // one.
    std::shared_ptr<TextSource> languageFile_;
    std::unique_ptr<FRMKlanto> w_;
    std::unique_ptr<mwfix::Catalogue> c_;

    FRMKlanto &w() { return *w_; }

private slots:
    void initTestCase()
    {
        mwfix::openLanguageFile();
        languageFile_ = textSource();
    }

    void init()
    {
        answers_.clear();
        // Reinstalled before each test, since missingTextsLeaveTheLiteralPieces replaces the
        // global source.
        setTextSource(languageFile_);
        w_ = std::make_unique<FRMKlanto>();
        c_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Sample"));
        mwfix::buildSample(*c_);
        mwfix::show(w(), *c_);
        // The language menu is loaded after the window is shown; tests trigger its Taal[k]
        // actions.
        LoadTaalMenu(w());
    }

    void cleanup()
    {
        // Any message box a test did not clear fails here, with all recorded texts joined by " | "
        // so the failure names them.
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        setTextSource(languageFile_);
        // TaalNr is global; resetting it to 0 makes the next test start in language 0 again.
        TaalNr = 0;
        CloseCatalogus();
        w_.reset();
        c_.reset();
    }

    void noTextMissingInAnyLanguage_data()
    {
        QTest::addColumn<int>("taal");
        // One row for each of the languages 0 to 3.
        for (int taal = 0; taal < 4; ++taal)
            QTest::addRow("language %d", taal) << taal;
    }
    void noTextMissingInAnyLanguage()
    {
        QFETCH(int, taal);
        // Only the lookups made for this row's language count.
        clearMissedTextNumbers();
        TaalNr = taal;
        // The lists, both alphabet trees and all captions are built while TaalNr holds the
        // language, so every number the window asks for goes through GetTaalTekst in that
        // language.
        w().SetUpLists();
        w().VulAlfabetBoom(w().TreePerformer, GetTaalTekst({301}));
        w().VulAlfabetBoom(w().TreeSongs, GetTaalTekst({300}));
        w().ApplyTaalTeksten();
        // An empty list means every number asked for was found.
        QCOMPARE(missedTextNumbers(), QList<int>{});
        // The language menu names the four languages.
        QCOMPARE(w().taalMenuCount(), 4);
        for (int k = 0; k < 4; ++k)
            QVERIFY(!w().Taal[k]->text().isEmpty());
    }

    // A settings folder that takes no more writes: the window still switches,
    // and the user is told once, in the language chosen, what is not kept;
    // the settings file keeps what it held.
    void languageChoiceThatCannotBeSavedIsTold_data()
    {
        QTest::addColumn<bool>("diskFull"); // else a name in the way of the new file
        QTest::newRow("full disk") << true;
        QTest::newRow("new file cannot be made") << false;
    }
    void languageChoiceThatCannotBeSavedIsTold()
    {
        QFETCH(bool, diskFull);
        // The scope guard restores XDG_CONFIG_HOME on every exit, including the early return of a
        // failed QVERIFY.
        const QByteArray home = qgetenv("XDG_CONFIG_HOME");
        const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", home); });
        // The settings store is pointed at a fresh folder, so the test never writes to the real
        // user settings.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(testsupport::environment().newFolder(QStringLiteral("config"))));
        // Taal is written as 0 first, so the file exists with known contents to compare after the
        // failed saves.
        QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Quarn"), QStringLiteral("Taal"), QStringLiteral("0")));
        const auto store = platform::registry::Store::forEnvironment();
        const QString file = store.fileOf(platform::registry::Root::LocalMachine);
        const auto contents = [&file] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray before = contents();
        // Without content here, the final comparison would pass trivially on an empty or absent
        // file.
        QVERIFY(!before.isEmpty());
        {
            // The limit, or the blocking folder, is in force only inside this block, so the file
            // is read back after it has been lifted.
            std::optional<testsupport::FileSizeLimit> full;
            if (diskFull)
                full.emplace(1);
            else
                QVERIFY(QDir().mkdir(file + QStringLiteral(".tmp")));

            // The switch itself still happens although the choice cannot be written.
            w().Taal[2]->trigger();
            QCOMPARE(TaalNr, 2);
            // In the language chosen, which is English.
            QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({2270, 2271, 2272}) + QChar(13) + GetTaalTekst({2276})
                                                   + QLatin1Char(' ') + store.directory()});
            // A literal English phrase, so the check does not merely compare GetTaalTekst with
            // itself.
            QVERIFY(answers_.texts().constFirst().contains(QLatin1String("the language choice")));

            // Told once, not at every write.
            w().Taal[3]->trigger();
            w().Taal[2]->trigger();
            QCOMPARE(answers_.messages().size(), 1);
        }
        // Removed after the block; in the full-disk row there is no such folder and rmdir just
        // fails.
        QDir().rmdir(file + QStringLiteral(".tmp"));
        // The failed writes left the file byte for byte as it was.
        QCOMPARE(contents(), before);
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Quarn"), QStringLiteral("Taal")), QStringLiteral("0"));
        // The expected message is cleared, so cleanup's check passes.
        answers_.clear();
    }

    void switchingReTextsTheWholeWindow()
    {
        // Taken in language 0, the language every test starts in.
        const QStringList dutch = snapshot(w());
        // Kept to show below that the count header really changes.
        const QString countHeader = w().Titels->columnText(10);
        SetTaal(2, w());
        const QStringList english = snapshot(w());
        QVERIFY(w().Taal[2]->isChecked());
        QVERIFY(!w().Taal[0]->isChecked());

        // Each kind of element, in the new language.
        const auto contains = [&](const QString &line) {
            QVERIFY2(english.contains(line), qPrintable(line));
            QVERIFY2(!dutch.contains(line), qPrintable(line));
        };
        // Caption and AppTitel are only checked for presence, so they pass even if text 137 reads
        // the same in language 0.
        QVERIFY(english.contains("caption " + GetTaalTekst({137}) + ": " + CatalogusPath));
        QVERIFY(english.contains("AppTitel " + GetTaalTekst({137})));
        contains("tab 0 " + GetTaalTekst({344}));
        contains("tab 3 " + GetTaalTekst({343}));
        contains("Upgrade(3) " + GetTaalTekst({342}));
        contains("L(14) " + GetTaalTekst({324}));
        contains("Multi " + GetTaalTekst({307}));
        contains("Plaat header 0 " + GetTaalTekst({2}));
        contains("Titels header 7 " + GetTaalTekst({50}));
        contains("ListLiedjes header 0 " + GetTaalTekst({181}));
        // The Temp12 title joins two texts with a literal " / ".
        contains("menu Temp12 " + GetTaalTekst({308}) + " / " + GetTaalTekst({349}));
        contains("menu VulTijdenIn " + GetTaalTekst({186, 187}));
        contains("menu KLT " + GetTaalTekst({191}) + " KLT " + GetTaalTekst({137}));
        contains("menu temp8 " + GetTaalTekst({9}));
        // Only the text part is translated; the range after it, including its "en", stays literal
        // in every language.
        contains("tooltip T1(2) " + GetTaalTekst({325}) + " > 0 en < 2");
        contains("tooltip Omschrijving " + GetTaalTekst({325}) + " >= 0 en < 50");
        // The format part of these tooltips is fixed, and only presence is checked.
        QVERIFY(english.contains("tooltip dtpTijd " + GetTaalTekst({327}) + "hh:mm:ss"));
        QVERIFY(english.contains("tooltip Prijs " + GetTaalTekst({327}) + " ####.##"));
        // What no language texts keeps its design caption.
        QVERIFY(english.contains("menu About About"));
        QVERIFY(english.contains("menu WisZwevend Wissen"));
        // The carriers list's counts too, and its hidden sort key stays without a header.
        QCOMPARE(w().Titels->columnText(10), GetTaalTekst({64, 2}));
        QCOMPARE(w().Titels->columnText(11), GetTaalTekst({64, 222}));
        QVERIFY(w().Titels->columnText(10) != countHeader);
        // Column 9 stays without a header in every language.
        QCOMPARE(w().Titels->columnText(9), QString());

        // A second pass changes nothing.
        w().ApplyTaalTeksten();
        QCOMPARE(snapshot(w()), english);
        // Switching back gives exactly the first snapshot, so nothing in a switch is one-way.
        SetTaal(0, w());
        QCOMPARE(snapshot(w()), dutch);
    }

    // Switching to a language gives every list the headers a start in that
    // language gives it, whichever language the lists were built in.
    void switchedHeadersEqualAStartInTheLanguage_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("taal");
        // Every ordered pair of different languages: twelve rows.
        for (int from = 0; from < 4; ++from)
            for (int taal = 0; taal < 4; ++taal)
                if (from != taal)
                    QTest::addRow("%d to %d", from, taal) << from << taal;
    }
    void switchedHeadersEqualAStartInTheLanguage()
    {
        QFETCH(int, from);
        QFETCH(int, taal);
        const auto headers = [this] {
            QStringList s;
            for (platform::ListView *list :
                 {w().Plaat, w().Titels, w().Soorten, w().Plaatsen, w().ListPerformers, w().ListLiedjes})
                for (int c = 0; c < list->columnCount(); ++c)
                    s << list->objectName() + QStringLiteral(" %1 ").arg(c) + list->columnText(c);
            return s;
        };
        // The reference headers come from lists built directly in the target language.
        TaalNr = taal;
        w().SetUpLists();
        w().ApplyTaalTeksten();
        const QStringList started = headers();
        // The lists are then rebuilt in the other language before switching, so any header left
        // over from that language would show.
        TaalNr = from;
        w().SetUpLists();
        w().ApplyTaalTeksten();
        SetTaal(taal, w());
        QCOMPARE(headers(), started);
    }

    // Qt's own buttons and dialogs follow the language menu; a language Qt
    // has no translation for keeps them in English.
    void qtDialogsSpeakTheLanguage_data()
    {
        QTest::addColumn<int>("taal");
        QTest::addColumn<QStringList>("question");
        QTest::addColumn<QStringList>("fileDialog");
        QTest::addColumn<QString>("january");
        QTest::newRow("Dutch") << 0 << QStringList{"Ja", "Nee"} << QStringList{"Opslaan", "Annuleren"} << "januari";
        QTest::newRow("French") << 1 << QStringList{"Oui", "Non"} << QStringList{"Enregistrer", "Annuler"}
                                << "janvier";
        QTest::newRow("English") << 2 << QStringList{"Yes", "No"} << QStringList{"Save", "Cancel"} << "January";
        QTest::newRow("German") << 3 << QStringList{"Ja", "Nein"} << QStringList{"Speichern", "Abbrechen"}
                                << "Januar";
        // Language number 5 is not among the four; with no Qt translation the dialogs are expected
        // in English.
        QTest::newRow("no translation") << 5 << QStringList{"Yes", "No"} << QStringList{"Save", "Cancel"}
                                        << "January";
    }
    void qtDialogsSpeakTheLanguage()
    {
        QFETCH(int, taal);
        QFETCH(QStringList, question);
        QFETCH(QStringList, fileDialog);
        QFETCH(QString, january);
        // The row is skipped when Qt's qtbase translation file for the code is not installed;
        // English and an empty code need no file.
        const QString code = QtLanguageCode(taal);
        if (!code.isEmpty() && code != "en"
            && !QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_" + code + ".qm"))
            QSKIP("Qt's translation for this language is not installed (qt6-translations-l10n)");
        KlantoStartWindow *adapter = InstallStartUp(w(), QString(), QDir::currentPath());
        // From another language, so the switch itself is what is seen.
        SetTaal(taal == 2 ? 0 : 2, w());
        SetTaal(taal, w());
        // The message handler is unhooked while the two dialogs run, so dialogButtons can read and
        // cancel them, and it is hooked back before the comparisons so cleanup still checks
        // answers_.
        platform::setMessageHandler(nullptr);
        const QStringList asked = dialogButtons([] { platform::MsgBox("?", platform::vbYesNo); });
        const QStringList chooser =
            dialogButtons([adapter] { adapter->chooseCatalogueFile(CatalogueDialog::New); });
        platform::setMessageHandler(&answers_);
        QCOMPARE(asked, question);
        QCOMPARE(chooser, fileDialog);
        // The purchase date's calendar names the months in the language too.
        QCOMPARE(w().DTPKoopDatum->dateEdit()->calendarWidget()->locale().monthName(1), january);
        // The Qt language is global and not reset in cleanup, so it is put back to language 0
        // here.
        TaalNr = 0;
        ApplyQtLanguage();
    }

    // The help page of each language says what PageUp and PageDown do in
    // each editor: one item per key and editor, its key named in it.
    void helpPagesTellWhatThePageKeysDo_data()
    {
        QTest::addColumn<int>("taal");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("says");
        QTest::addColumn<QStringList>("never");
        // One set of words per language, indexed by taal.
        struct Words {
            QString pageUp, pageDown, next, previous, close;
        };
        // Some words are stems, such as "ferm", "nächst", "vorig" and "schließ", so that inflected
        // forms still match through contains.
        const Words words[4] = {{"PageUp", "PageDown", "volgende", "vorige", "sluit"},
                                {"PageUp", "PageDown", "suivant", "précédent", "ferm"},
                                {"Page Up", "Page Down", "next", "previous", "close"},
                                {"Bild auf", "Bild ab", "nächst", "vorig", "schließ"}};
        for (int taal = 0; taal < 4; ++taal) {
            const Words &w = words[taal];
            const auto row = [&](const char *item, const QString &key, const QStringList &says,
                                 const QStringList &never) {
                // Row names join language and item, for example "2 pageup-songs".
                QTest::addRow("%d %s", taal, item) << taal << QString::fromLatin1(item) << key << says << never;
            };
            // Songs: PageUp shows the next song and stays; PageDown closes.
            row("pageup-songs", w.pageUp, {w.next}, {w.previous, w.close});
            row("pagedown-songs", w.pageDown, {w.close}, {w.next});
            // Carriers and types: PageUp the next, PageDown the previous.
            row("pageup-carriers", w.pageUp, {w.next}, {w.previous});
            row("pagedown-carriers", w.pageDown, {w.previous}, {w.next});
            row("pageup-types", w.pageUp, {w.next}, {w.previous});
            row("pagedown-types", w.pageDown, {w.previous}, {w.next});
        }
    }
    void helpPagesTellWhatThePageKeysDo()
    {
        QFETCH(int, taal);
        QFETCH(QString, item);
        QFETCH(QString, key);
        QFETCH(QStringList, says);
        QFETCH(QStringList, never);
        // The page is read from the source tree named by PLATORIX_SOURCE_DIR, one file per
        // language number.
        QFile page(qEnvironmentVariable("PLATORIX_SOURCE_DIR") + QStringLiteral("/main_window/help/Klanto_%1.html").arg(taal));
        QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
        const QString html = QString::fromUtf8(page.readAll());
        // The lazy (.*?) stops at the first closing li, and DotMatchesEverythingOption lets an
        // item span several lines.
        const QRegularExpression li(QStringLiteral("<li id=\"%1\">(.*?)</li>").arg(item),
                                    QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch m = li.match(html);
        QVERIFY2(m.hasMatch(), qPrintable(item));
        QString text = m.captured(1);
        // Tags are stripped, so "<b>Page Up</b> shows" becomes "Page Up shows" and the key test
        // sees the words only.
        text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        QVERIFY2(text.startsWith(key), qPrintable(text));
        // Case-insensitive, so a word that starts a sentence with a capital still matches.
        for (const QString &word : says)
            QVERIFY2(text.contains(word, Qt::CaseInsensitive), qPrintable(word + " | " + text));
        for (const QString &word : never)
            QVERIFY2(!text.contains(word, Qt::CaseInsensitive), qPrintable(word + " | " + text));
    }

    // The help page of each language names the menu that holds Repair
    // catalogue, as the window in that language captions it and no other
    // menu; and says that F5 and F8 step from the carrier selected on the
    // carriers page, naming that page by its tab.
    void helpPagesSayWhereAndWhen_data()
    {
        QTest::addColumn<int>("taal");
        QTest::addColumn<QString>("selected");
        QTest::addRow("nl") << 0 << "gekozen";
        QTest::addRow("fr") << 1 << QString::fromUtf8("sélectionné");
        QTest::addRow("en") << 2 << "selected";
        QTest::addRow("de") << 3 << QString::fromUtf8("ausgewählt");
    }
    void helpPagesSayWhereAndWhen()
    {
        QFETCH(int, taal);
        QFETCH(QString, selected);
        // The window is captioned in the page's language, so the page is checked against what a
        // user of that language sees.
        TaalNr = taal;
        w().ApplyTaalTeksten();
        QFile page(qEnvironmentVariable("PLATORIX_SOURCE_DIR") + QStringLiteral("/main_window/help/Klanto_%1.html").arg(taal));
        QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
        const QString html = QString::fromUtf8(page.readAll());
        const auto item = [&](const char *id) {
            // The backreference \1 makes the closing tag match the opening li or p; captured(2) is
            // the inner text, and a missing id yields an empty string that fails the later checks.
            const QRegularExpression element(QStringLiteral("<(li|p) id=\"%1\">(.*?)</\\1>").arg(QLatin1String(id)),
                                             QRegularExpression::DotMatchesEverythingOption);
            QString text = element.match(html).captured(2);
            return text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        };
        // Shortcut ampersands are removed from captions before they are searched for in the page
        // text.
        const auto plain = [](QString caption) { return caption.remove(QLatin1Char('&')); };

        const QString repair = item("repair");
        QVERIFY2(repair.contains(plain(w().Repair->text())), qPrintable(repair));
        const QList<QAction *> menus = w().menuBar()->actions();
        bool held = false;
        for (QAction *menuAction : menus) {
            QMenu *menu = menuAction->menu();
            // Actions without a submenu, or with an empty title, are skipped.
            if (!menu || plain(menu->title()).isEmpty())
                continue;
            const bool holds = menu->actions().contains(w().Repair);
            held = held || holds;
            // A menu's title must appear in the repair item exactly when that menu holds Repair,
            // so naming another menu fails as well.
            QVERIFY2(repair.contains(plain(menu->title())) == holds, qPrintable(menu->title() + " | " + repair));
        }
        // At least one menu must hold Repair, otherwise the loop above proves nothing.
        QVERIFY(held);

        const QString keys = item("f5-f8");
        QVERIFY2(keys.startsWith(QStringLiteral("F5/F8")), qPrintable(keys));
        // Tab 1 is the page the comment above calls the carriers page, named by its current
        // caption.
        QVERIFY2(keys.contains(plain(w().Tab->tabText(1))), qPrintable(keys));
        QVERIFY2(keys.contains(selected, Qt::CaseInsensitive), qPrintable(keys));
    }

    void missingTextsLeaveTheLiteralPieces()
    {
        // Texts 308 and 187 are withheld; every other number still comes from the language file.
        setTextSource(std::make_shared<WithoutTexts>(languageFile_, QSet<int>{308, 187}));
        // With an empty path the caption ends in ": " and nothing else.
        CatalogusPath.clear();
        w().ApplyTaalTeksten();
        // Without text 308 only the literal " / " and text 349 remain in the title.
        QCOMPARE(w().Temp12->title(), " / " + GetTaalTekst({349}));
        // Without text 187 the caption holds text 186 alone.
        QCOMPARE(w().VulTijdenIn->text(), GetTaalTekst({186}));
        QCOMPARE(w().windowTitle(), GetTaalTekst({137}) + ": ");
        // Both withheld numbers were recorded as missed, so the record is cleared.
        clearMissedTextNumbers();
    }
};

PLATORIX_TEST_MAIN(TestMainWindowLanguage)
#include "tst_mw_language.moc"
