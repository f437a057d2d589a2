/*
 * Tests the language module's text lookup and language choice against a MapSource text source and
 * a FakeWindow menu, with no database. init installs a new source with records 0, 10, 12, 20 and
 * 21, clears the missed numbers, sets TaalNr to 0 and deletes the stored settings, so each test
 * starts with no stored language. The tests cover lookups held by HeldTexts, joining and trimming
 * of texts, missed numbers, the first choice of language from the locale variables, stored values
 * and the language menu.
 */
#include "shared/regkeys.h"
#include "shared/taal.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QMap>

namespace {

// Texts by (number, language).
class MapSource : public TextSource {
public:
    QMap<QPair<int, int>, QString> texts;
    QList<int> records;
    int asked = 0;
    // Returns nullopt for a number without a record, and an empty string for a language a record
    // was not given; asked counts every call, hits and misses alike.
    std::optional<QString> text(int number, int language) override
    {
        ++asked;
        if (!records.contains(number))
            return std::nullopt;
        return texts.value({number, language});
    }
    void add(int number, const QStringList &perLanguage)
    {
        records.append(number);
        for (int k = 0; k < perLanguage.size(); ++k)
            texts.insert({number, k}, perLanguage[k]);
    }
};

class FakeWindow : public TaalWindow {
public:
    // Entry 0 exists from the start with the caption "design"; loadTaalMenuEntry adds entries with
    // an empty caption, and applied counts calls to applyTaalTeksten.
    QMap<int, QString> captions{{0, "design"}};
    QMap<int, bool> checked;
    int applied = 0;
    int taalMenuCount() const override { return int(captions.size()); }
    bool hasTaalMenuEntry(int k) const override { return captions.contains(k); }
    void loadTaalMenuEntry(int k) override { captions.insert(k, QString()); }
    void setTaalMenuCaption(int k, const QString &c) override { captions[k] = c; }
    void setTaalMenuChecked(int k, bool c) override { checked[k] = c; }
    void applyTaalTeksten() override { ++applied; }
};

// Settings key under which InitTaal and SetTaal store the chosen language as the value "Taal".
const QString kQuarn = "Software\\Quarn";

} // namespace

class TestTaal : public QObject {
    Q_OBJECT

    std::shared_ptr<MapSource> source;

private slots:
    void init()
    {
        source = std::make_shared<MapSource>();
        source->add(0, {"Nederlands", "Français", "English", "Deutsch"});
        source->add(10, {"tien", "dix", "ten", "zehn"});
        source->add(12, {"twaalf", "douze", "twelve", "zwölf"});
        // Record 20 has leading blanks, which lookups trim away; record 21 is empty in every
        // language, which counts as a miss.
        source->add(20, {"  voor", " avant", "  lead", " vor"});
        source->add(21, {"", "", "", ""});
        setTextSource(source);
        clearMissedTextNumbers();
        TaalNr = 0;
        // Clears any language stored by an earlier test, so InitTaal sees a first start unless a
        // test stores a value.
        QDir(testsupport::environment().root() + "/home/.config/Quarn").removeRecursively();
    }

    // Held texts are asked of the source once per number and language, a
    // missing one too, and still counted as missed; once the last holder
    // goes, the source is asked again and a changed text shows.
    void heldTextsAreAskedOnce()
    {
        {
            const HeldTexts held;
            for (int i = 0; i < 3; ++i) {
                const HeldTexts nested;
                QCOMPARE(GetTaalTekst({10, 11}), QStringLiteral("tien"));
            }
            // Three nested holds asking for 10 and 11 call the source twice, once per number,
            // although 11 has no record.
            QCOMPARE(source->asked, 2);
            TaalNr = 2;
            QCOMPARE(GetTaalTekst({10}), QStringLiteral("ten"));
            QCOMPARE(source->asked, 3);
            // Number 11 is listed once, even though it was asked three times.
            QCOMPARE(missedTextNumbers(), QList<int>{11});
            source->texts[{10, 2}] = QStringLiteral("TEN");
            // While held, a changed text in the source stays unseen.
            QCOMPARE(GetTaalTekst({10}), QStringLiteral("ten"));
        }
        QCOMPARE(GetTaalTekst({10}), QStringLiteral("TEN"));
        QCOMPARE(GetTaalTekst({10}), QStringLiteral("TEN"));
        // Once the last hold is gone, each lookup asks the source again: two more calls, from 3 to
        // 5.
        QCOMPARE(source->asked, 5);
    }

    void lookup_data()
    {
        QTest::addColumn<int>("taal");
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QList<int>>("missed");
        QTest::newRow("one") << 2 << QList<int>{10} << "ten" << QList<int>{};
        QTest::newRow("joined by blanks") << 0 << QList<int>{10, 12} << "tien twaalf" << QList<int>{};
        // Number 11 gives an empty part between two joining blanks: "ten" + " " + "" + " " +
        // "twelve".
        QTest::newRow("missing middle leaves two blanks") << 2 << QList<int>{10, 11, 12} << "ten  twelve" << QList<int>{11};
        QTest::newRow("single missing") << 2 << QList<int>{11} << "" << QList<int>{11};
        QTest::newRow("none") << 2 << QList<int>{} << "" << QList<int>{};
        QTest::newRow("leading blanks trimmed") << 2 << QList<int>{20} << "lead" << QList<int>{};
        QTest::newRow("empty text is a miss") << 3 << QList<int>{10, 21} << "zehn" << QList<int>{21};
        // Language 12 gives an empty result and records no miss.
        QTest::newRow("language above 9 yields nothing") << 12 << QList<int>{10, 12} << "" << QList<int>{};
        // Language 5 was given to no record; its empty text is no miss, while record 21's empty
        // text in language 3 is one.
        QTest::newRow("unused language is no miss") << 5 << QList<int>{10} << "" << QList<int>{};
    }
    void lookup()
    {
        QFETCH(int, taal);
        QFETCH(QList<int>, numbers);
        QFETCH(QString, expected);
        QFETCH(QList<int>, missed);
        TaalNr = taal;
        QCOMPARE(GetTaalTekst(numbers), expected);
        QCOMPARE(missedTextNumbers(), missed);
    }

    void lookupWithoutLanguageFileFails()
    {
        setTextSource(nullptr);
        // With no source installed, a lookup throws rather than returning an empty string.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, GetTaalTekst({10}));
    }

    void firstStartFromDesktop_data()
    {
        QTest::addColumn<QString>("var");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("taal");
        QTest::newRow("Dutch") << "LANG" << "nl_NL.UTF-8" << 0;
        QTest::newRow("French") << "LC_ALL" << "fr_FR" << 1;
        // In a LANGUAGE list, the first entry, German, decides.
        QTest::newRow("German by LANGUAGE list") << "LANGUAGE" << "de_DE:en" << 3;
        // Only the country forms tested for Dutch, French and German choose those languages;
        // Belgian Dutch, Swiss German and no variable at all fall back to language 2.
        QTest::newRow("Belgian Dutch") << "LANG" << "nl_BE.UTF-8" << 2;
        QTest::newRow("Swiss German") << "LC_MESSAGES" << "de_CH" << 2;
        QTest::newRow("none") << "" << "" << 2;
    }
    void firstStartFromDesktop()
    {
        QFETCH(QString, var);
        QFETCH(QString, value);
        QFETCH(int, taal);
        const QByteArray vars[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
        QMap<QByteArray, QByteArray> saved;
        for (const auto &v : vars) {
            saved.insert(v, qgetenv(v.constData()));
            qunsetenv(v.constData());
        }
        if (!var.isEmpty())
            qputenv(var.toLatin1().constData(), value.toUtf8());

        FakeWindow w;
        InitTaal(w);
        // The variables are restored right after InitTaal, before any check, so a failing
        // comparison cannot leave the environment changed.
        for (const auto &v : vars)
            qputenv(v.constData(), saved.value(v));

        QCOMPARE(TaalNr, taal);
        // The first start stores the chosen number and applies the texts once.
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, kQuarn, "Taal"), QString::number(taal));
        QCOMPARE(w.applied, 1);
        // The second start reads the stored choice and applies nothing itself.
        TaalNr = 7;
        FakeWindow again;
        InitTaal(again);
        QCOMPARE(TaalNr, taal);
        QCOMPARE(again.applied, 0);
    }

    void storedLanguage_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("taal");
        QTest::newRow("one digit") << "3" << 3;
        // "12" is taken as it is, although lookups give nothing in languages above 9.
        QTest::newRow("twelve kept") << "12" << 12;
        QTest::newRow("blank leaves it") << " " << 5;
        QTest::newRow("not a number leaves it") << "x" << 5;
        QTest::newRow("too large leaves it") << "300" << 5;
    }
    void storedLanguage()
    {
        QFETCH(QString, stored);
        QFETCH(int, taal);
        QVERIFY(SetRegValue(HKEY_LOCAL_MACHINE, kQuarn, "Taal", stored));
        TaalNr = 5;
        FakeWindow w;
        InitTaal(w);
        QCOMPARE(TaalNr, taal);
        // A stored value, valid or not, never applies the texts.
        QCOMPARE(w.applied, 0);
    }

    void menuOfFourLanguages()
    {
        FakeWindow w;
        TaalNr = 2;
        LoadTaalMenu(w);
        QCOMPARE(TaalNr, 2);
        // Captions come from record 0; the designed entry 0 is renamed and entries 1 to 3 are
        // added.
        QCOMPARE(w.captions, (QMap<int, QString>{{0, "Nederlands"}, {1, "Français"}, {2, "English"}, {3, "Deutsch"}}));
        LoadTaalMenu(w); // built once per window
        QCOMPARE(w.captions.size(), 4);

        SetTaal(1, w);
        QCOMPARE(TaalNr, 1);
        // SetTaal checks only the chosen entry, applies once, stores the number and switches
        // lookups to that language.
        QCOMPARE(w.checked, (QMap<int, bool>{{0, false}, {1, true}, {2, false}, {3, false}}));
        QCOMPARE(w.applied, 1);
        QCOMPARE(GetRegValue(HKEY_LOCAL_MACHINE, kQuarn, "Taal"), QString("1"));
        QCOMPARE(GetTaalTekst({10}), QString("dix"));
    }

    void menuWithGap()
    {
        source->texts.insert({0, 1}, "");
        FakeWindow w;
        LoadTaalMenu(w);
        // Language 1 has an empty name in record 0, so it gets no menu entry, and the others keep
        // their numbers.
        QCOMPARE(w.captions.keys(), (QList<int>{0, 2, 3}));
    }
};

PLATORIX_TEST_MAIN(TestTaal)
#include "tst_taal.moc"
