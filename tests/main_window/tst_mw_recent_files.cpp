// The recent catalogues: how the stored list changes as catalogues are
// opened, and how the menu is built from it.

#include "main_window/recent_files.h"
#include "tests/main_window/start_up_support.h"

using namespace startfix;

namespace {

// The menu's state: entry k's caption while it is shown.
class FakeMenu final : public RecentFilesMenu {
public:
    // Entry 0 keeps its caption; only entries from 1 on are cleared, which emptyListShowsNothing
    // relies on.
    void removeRunTimeEntries() override
    {
        for (int k = 1; k < kRecentFileCount; ++k)
            shown[k].clear();
    }
    void showEntry(int k, const QString &caption) override { shown[k] = caption; }
    void hideEntry(int k) override { shown[k].clear(); }
    void showSeparator() override { separator = true; }

    // One caption per slot, where an empty string means hidden, so the whole menu compares
    // directly with a list() result.
    QStringList shown = QStringList(kRecentFileCount, QString());
    bool separator = false;
};

// Slots 0 to 9 as texts, "" for none.
QStringList list(std::initializer_list<const char *> entries)
{
    QStringList l;
    for (const char *e : entries)
        l << QString::fromLatin1(e);
    while (l.size() < kRecentFileCount)
        l << QString();
    return l;
}

// Writes only non-empty slots, so a blank in the list becomes a slot with no setting at all, as
// the gap case needs.
void store(const QStringList &entries)
{
    for (int k = 0; k < entries.size(); ++k)
        if (!entries[k].isEmpty())
            setReg(RecentFileValueName(k), entries[k]);
}

} // namespace

class TestRecentFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initProcess(); }
    // A fresh state before each row keeps one row's stored entries from reaching the next.
    void init() { freshState(); }

    void opening_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("first run") << list({}) << "/c/A.klt" << list({"/c/A.klt"});
        QTest::newRow("a new one goes first") << list({"/c/B.klt", "/c/C.klt"}) << "/c/A.klt"
                                              << list({"/c/A.klt", "/c/B.klt", "/c/C.klt"});
        QTest::newRow("one in the list moves to the head")
            << list({"/c/B.klt", "/c/C.klt", "/c/A.klt", "/c/D.klt"}) << "/c/A.klt"
            << list({"/c/A.klt", "/c/B.klt", "/c/C.klt", "/c/D.klt"});
        // The stored "/C/a.KLT" counts as the opened name, so it is dropped, and the head takes
        // the opened spelling.
        QTest::newRow("another case is the same; the head as opened")
            << list({"/c/B.klt", "/C/a.KLT"}) << "/c/A.klt" << list({"/c/A.klt", "/c/B.klt"});
        QTest::newRow("an eleventh drops the oldest")
            << list({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}) << "new"
            << list({"new", "0", "1", "2", "3", "4", "5", "6", "7", "8"});
        QTest::newRow("ten stored, the sixth opened: nine remain")
            << list({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}) << "5"
            << list({"5", "0", "1", "2", "3", "4", "6", "7", "8"});
        // The empty slot 1 is not kept: the entries after it move up behind the new head.
        QTest::newRow("a gap is closed") << list({"/c/A.klt", "", "/c/C.klt"}) << "/c/N.klt"
                                         << list({"/c/N.klt", "/c/A.klt", "/c/C.klt"});
        // The blanks around the stored name are gone after loading, and it still ranks behind the
        // opened one.
        QTest::newRow("blanks around a stored name") << list({" /c/A.klt ", "/c/B.klt"}) << "/c/B.klt"
                                                     << list({"/c/B.klt", "/c/A.klt"});
    }
    void opening()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, opened);
        QFETCH(QStringList, after);
        store(stored);
        FakeMenu menu;

        // Loading comes first, because AddToLastFiles builds on the list and menu as loaded.
        LoadLastFilesMenu(menu);
        AddToLastFiles(menu, opened);

        QCOMPARE(StoredRecentFiles(), after);
        QCOMPARE(menu.shown, after);
        QVERIFY(menu.separator);
    }

    void menuShowsADuplicateOnce()
    {
        // Slots 2 and 4 repeat slots 0 and 1 with another case, and slot 3 is empty, so only two
        // names survive.
        store(list({"/c/A.klt", "/c/B.klt", "/C/A.KLT", "", "/c/b.klt"}));
        FakeMenu menu;
        LoadLastFilesMenu(menu);
        QCOMPARE(menu.shown, list({"/c/A.klt", "/c/B.klt"}));
        // The later copies are gone from the settings as well.
        QCOMPARE(StoredRecentFiles(), list({"/c/A.klt", "/c/B.klt"}));
    }

    void emptyListShowsNothing()
    {
        FakeMenu menu;
        // A caption set beforehand shows that loading an empty store neither rewrites entry 0 nor
        // shows a separator.
        menu.shown[0] = QStringLiteral("as designed");
        LoadLastFilesMenu(menu);
        QCOMPARE(menu.shown[0], QStringLiteral("as designed"));
        QVERIFY(!menu.separator);
    }
};

PLATORIX_TEST_MAIN(TestRecentFiles)
#include "tst_mw_recent_files.moc"
