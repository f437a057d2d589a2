// Performer suggestions while typing, the performer proposed from earlier
// songs with the same title, and the modal chooser.

#include "editing/kies_uitvoerder_window.h"
#include "editing/performer_choice.h"
#include "main_window/frm_klanto.h"
#include "tests/editing/support_song_fixture.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

using mwfix::Carrier;
using mwfix::Song;

namespace {

// Texts of the list's items, top to bottom.
QStringList items(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// A song on side 1 with a fixed time; the performer is a QVariant, so a test can give no value at
// all, as song 7 does.
Song song(int nr, const char *lied, const QVariant &uitvoerder)
{
    return {1, nr, QString::fromUtf8(lied), uitvoerder, mwfix::tijd(0, 3, 0)};
}

QList<Carrier> catalogue()
{
    return {
        {"A1", "First", 0, 0, {}, {}, false, true,
         {song(1, "Yesterday", "The Beatles"), song(2, "Yesterday", "Ray Charles"), song(3, "Dancing Queen", "ABBA"),
          song(4, "Waterloo", "Abba"), song(5, "Unknown", "??"), song(6, "Unknown", ""),
          song(7, "Nobody", QVariant()), song(8, "Star", "A*Teens"), song(9, "Starlight", "AB Teens"),
          song(10, "Percent", "100% Pure"), song(11, "Under", "1_0 Band"), song(12, "Bracket", "[Brackets]"),
          song(13, "Hash", "#1 Hits"), song(14, "Query", "Who?"), song(15, "Query2", "Whom"),
          song(16, "Brackets", "[A] Team")}},
        {"A2", "Second", 0, 0, {}, {}, false, false,
         {song(1, "Dancing Queen", "ABBA"), song(2, "Mixed", "Elvis"), song(3, "Mixed", "elvis "),
          song(4, "Mixed", "Presley")}},
    };
}

} // namespace

class TestPerformerChoice : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    std::unique_ptr<songfix::Window> f_;
    // One entry per chooser call: the names offered and the label shown.
    QList<QPair<QStringList, QString>> asked_;
    // What the chooser answerer returns; left empty, it means no performer was chosen.
    std::optional<QString> reply_;

    FRMKlanto &w() { return f_->w(); }

private slots:
    void initTestCase() { mwfix::openLanguageFile(); }

    void init()
    {
        answers_.clear();
        asked_.clear();
        reply_.reset();
        f_ = std::make_unique<songfix::Window>(catalogue());
        // The chooser is replaced by this answerer, so no modal window opens in these tests; each
        // call is recorded and answered with reply_.
        setKiesUitvoerderAnswerer([this](const QStringList &c, const QString &label) {
            asked_.append({c, label});
            return reply_;
        });
    }

    void cleanup()
    {
        // The answerer is taken away before the checks, so chooserWindow and any test that follows
        // find the real window.
        setKiesUitvoerderAnswerer(nullptr);
        const QString missed = mwfix::takeMissedTexts();
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        // No test here may bring up a message box.
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        f_.reset();
    }

    // The typed text is a literal prefix: the pattern characters of the
    // query match only themselves, and case is ignored.
    void suggestions_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        // "ab" finds AB Teens together with ABBA and Abba, which count as one performer, so two
        // entries in all.
        QTest::newRow("case variants are one") << "ab" << QStringList{"AB Teens", "ABBA"};
        QTest::newRow("star literal") << "A*" << QStringList{"A*Teens"};
        QTest::newRow("percent literal") << "100%" << QStringList{"100% Pure"};
        QTest::newRow("underscore literal") << "1_" << QStringList{"1_0 Band"};
        QTest::newRow("bracket literal") << "[b" << QStringList{"[Brackets]"};
        // Were "[a]" read as a character class, every performer starting with A would show; only
        // "[A] Team" does.
        QTest::newRow("bracket pair literal, no character class") << "[a]" << QStringList{"[A] Team"};
        QTest::newRow("hash literal") << "#" << QStringList{"#1 Hits"};
        // Were "?" to match any one character, "Whom" would show as well; only "Who?" does.
        QTest::newRow("question mark literal") << "Who?" << QStringList{"Who?"};
        // The blank at the end is part of the prefix, so "Elvis" without one is left out.
        QTest::newRow("trailing blank kept") << "elvis " << QStringList{"elvis "};
    }
    void suggestions()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        w().SelectUitvoerders->setChecked(true);
        QLineEdit box;
        box.setText(typed);
        ShowUitvoerderSuggesties(&box);
        QStringList got = items(w().lstKiesUitvoerder);
        // One entry per performer, whichever spelling the group shows.
        if (typed == QLatin1String("ab")) {
            QCOMPARE(got.size(), 2);
            QCOMPARE(got.at(0), QStringLiteral("AB Teens"));
            QCOMPARE(got.at(1).toUpper(), QStringLiteral("ABBA"));
        } else {
            QCOMPARE(got, shown);
        }
        QVERIFY(!w().lstKiesUitvoerder->isHidden());
        // Showing suggestions leaves no text selected in the box being typed in.
        QVERIFY(!box.hasSelectedText());
    }

    void suggestionsNeedTheOptionAndText()
    {
        QLineEdit box;
        box.setText(QStringLiteral("A"));
        ShowUitvoerderSuggesties(&box);
        // With SelectUitvoerders unchecked nothing is looked up: the list stays hidden and empty.
        QVERIFY(w().lstKiesUitvoerder->isHidden());
        QCOMPARE(w().lstKiesUitvoerder->count(), 0);

        w().SelectUitvoerders->setChecked(true);
        ShowUitvoerderSuggesties(&box);
        QVERIFY(!w().lstKiesUitvoerder->isHidden());
        const int count = w().lstKiesUitvoerder->count();
        QVERIFY(count > 0);

        // An empty box asks nothing: the list keeps what it had.
        box.clear();
        ShowUitvoerderSuggesties(&box);
        QCOMPARE(w().lstKiesUitvoerder->count(), count);
        QVERIFY(!w().lstKiesUitvoerder->isHidden());

        // No performer begins with it: emptied, still visible.
        box.setText(QStringLiteral("Zz"));
        ShowUitvoerderSuggesties(&box);
        QCOMPARE(w().lstKiesUitvoerder->count(), 0);
        QVERIFY(!w().lstKiesUitvoerder->isHidden());
    }

    void proposalByTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("performer");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("after");
        // Titles match without case: "dancing queen" finds ABBA on both carriers, one performer,
        // so the box is filled and nothing is asked.
        QTest::newRow("one performer on two carriers fills silently") << "dancing queen" << "" << QStringList{}
                                                                       << "ABBA";
        QTest::newRow("?? is replaced") << "Dancing Queen" << "??" << QStringList{} << "ABBA";
        QTest::newRow("only ?? and empty: nothing") << "Unknown" << "" << QStringList{} << "";
        QTest::newRow("no performer value: nothing") << "Nobody" << "??" << QStringList{} << "??";
        QTest::newRow("unknown title") << "Never Heard" << "" << QStringList{} << "";
        QTest::newRow("one question mark is a name") << "Dancing Queen" << "?" << QStringList{} << "?";
        QTest::newRow("a name is kept") << "Dancing Queen" << "Someone" << QStringList{} << "Someone";
        // Two different performers bring the chooser; they are offered sorted, Ray Charles before
        // The Beatles, and with no reply the box stays empty.
        QTest::newRow("several: the chooser") << "Yesterday" << "" << QStringList{"Ray Charles", "The Beatles"} << "";
        // "Elvis" and "elvis " count as one performer, offered once as Elvis, next to Presley.
        QTest::newRow("case and blank variants are one") << "Mixed" << "" << QStringList{"Elvis", "Presley"} << "";
    }
    void proposalByTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, performer);
        QFETCH(QStringList, offered);
        QFETCH(QString, after);
        QLineEdit song, perf;
        song.setText(title);
        perf.setText(performer);
        ZoekUitvoerderBijLied(&song, &perf);
        QCOMPARE(perf.text(), after);
        if (offered.isEmpty()) {
            QVERIFY(asked_.isEmpty());
        } else {
            QCOMPARE(asked_.size(), 1);
            QCOMPARE(asked_.first().first, offered);
            // The label is the language text, a line break and then the title as typed.
            QCOMPARE(asked_.first().second, GetTaalTekst({127, 128}) + QLatin1Char('\n') + title);
        }
        // The chooser window must not remain loaded after a lookup.
        QVERIFY(!KiesUitvoerderLoaded());
    }

    void chooserAnswerFillsTheBox()
    {
        QLineEdit song, perf;
        song.setText(QStringLiteral("Yesterday"));
        reply_ = QStringLiteral("Ray Charles");
        ZoekUitvoerderBijLied(&song, &perf);
        QCOMPARE(perf.text(), QStringLiteral("Ray Charles"));
        // A second lookup is a fresh one, not held by the first.
        perf.clear();
        // With no reply the second lookup must ask again and leave the box empty, so nothing of
        // the first answer is carried over.
        reply_.reset();
        ZoekUitvoerderBijLied(&song, &perf);
        QCOMPARE(asked_.size(), 2);
        QCOMPARE(perf.text(), QString());
    }

    void lookupDoesNotRunTwiceAtOnce()
    {
        QLineEdit song, perf, inner;
        song.setText(QStringLiteral("Yesterday"));
        int nested = 0;
        // The answerer itself starts a second lookup, as a handler running while the chooser shows
        // could.
        setKiesUitvoerderAnswerer([&](const QStringList &, const QString &) -> std::optional<QString> {
            // A focus handler firing while the chooser shows.
            ZoekUitvoerderBijLied(&song, &inner);
            ++nested;
            return QStringLiteral("The Beatles");
        });
        ZoekUitvoerderBijLied(&song, &perf);
        // Had the inner lookup asked too, this answerer would have run inside itself again without
        // end; nested stays at 1 and inner stays empty, so the inner lookup returned without
        // asking.
        QCOMPARE(nested, 1);
        QCOMPARE(inner.text(), QString());
        QCOMPARE(perf.text(), QStringLiteral("The Beatles"));
    }

    // The window itself, driven as a user does.
    void chooserWindow_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("OK with a selection") << "select1 ok" << "Two";
        QTest::newRow("double-click") << "dbl2" << "Three";
        // Enter and OK with no row selected must leave the window open, which stillShownAfterFirst
        // records.
        QTest::newRow("Enter without a selection does nothing, Esc takes none") << "enter esc" << "<none>";
        QTest::newRow("OK without a selection does nothing, Einde takes none") << "ok einde" << "<none>";
        QTest::newRow("Einde after a selection takes none") << "select0 einde" << "<none>";
        QTest::newRow("Enter with a selection") << "select0 enter" << "One";
        QTest::newRow("unloaded from outside") << "unload" << "<none>";
    }
    void chooserWindow()
    {
        QFETCH(QString, script);
        QFETCH(QString, chosen);
        // The real chooser window is used here, so the steps must run from the event loop it
        // starts.
        setKiesUitvoerderAnswerer(nullptr);
        QStringList seenLabel;
        bool stillShownAfterFirst = false;
        // The single shot fires once KiesUitvoerder is blocking in its modal window; any other
        // modal widget found then is hidden and no script is run.
        QTimer::singleShot(0, this, [&] {
            auto *win = qobject_cast<KiesUitvoerderWindow *>(QApplication::activeModalWidget());
            if (!win) {
                QWidget *m = QApplication::activeModalWidget();
                if (m)
                    m->hide();
                return;
            }
            // seenLabel gets the label text and then the names listed, joined with commas.
            seenLabel << win->Opmerking->text() << items(win->Uitvoerder).join(QLatin1Char(','));
            const QStringList steps = script.split(QLatin1Char(' '));
            for (int i = 0; i < steps.size(); ++i) {
                const QString &s = steps.at(i);
                if (s.startsWith(QLatin1String("select")))
                    win->Uitvoerder->setCurrentRow(s.mid(6).toInt());
                else if (s == QLatin1String("ok"))
                    QTest::mouseClick(win->OK, Qt::LeftButton);
                else if (s == QLatin1String("einde"))
                    QTest::mouseClick(win->Einde, Qt::LeftButton);
                else if (s == QLatin1String("enter"))
                    QTest::keyClick(win->Uitvoerder, Qt::Key_Return);
                else if (s == QLatin1String("esc"))
                    QTest::keyClick(win->Uitvoerder, Qt::Key_Escape);
                else if (s.startsWith(QLatin1String("dbl"))) {
                    const int row = s.mid(3).toInt();
                    win->Uitvoerder->setCurrentRow(row);
                    // The signal is emitted by hand on the row just made current, as a real
                    // double-click would do.
                    emit win->Uitvoerder->itemDoubleClicked(win->Uitvoerder->item(row));
                } else if (s == QLatin1String("unload"))
                    UnloadKiesUitvoerder();
                // Visibility is recorded after the first step only when more steps follow.
                if (i == 0 && steps.size() > 1)
                    stillShownAfterFirst = win->isVisible();
            }
        });
        // An empty label makes the window show its own label, loadLabel().
        const std::optional<QString> got = KiesUitvoerder({"One", "Two", "Three"}, {}, &w());
        QCOMPARE(got.value_or(QStringLiteral("<none>")), chosen);
        QCOMPARE(seenLabel.value(0), KiesUitvoerderWindow::loadLabel());
        // The window's own label begins with a line break and holds four in all.
        QCOMPARE(seenLabel.value(0).count(QLatin1Char('\n')), 4);
        QVERIFY(seenLabel.value(0).startsWith(QLatin1Char('\n')));
        QCOMPARE(seenLabel.value(1), QStringLiteral("One,Two,Three"));
        if (script == QLatin1String("enter esc") || script == QLatin1String("ok einde"))
            QVERIFY(stillShownAfterFirst);
        // However the window ended, it must not remain loaded.
        QVERIFY(!KiesUitvoerderLoaded());
    }

    void chooserLabelReplaced()
    {
        setKiesUitvoerderAnswerer(nullptr);
        QString label;
        QTimer::singleShot(0, this, [&] {
            auto *win = qobject_cast<KiesUitvoerderWindow *>(QApplication::activeModalWidget());
            QVERIFY(win);
            label = win->Opmerking->text();
            QCOMPARE(win->windowTitle(), QStringLiteral("KiesUitvoerder"));
            // Clicking Einde ends the modal window so that KiesUitvoerder returns.
            win->Einde->click();
        });
        // A label that is not empty replaces the window's own label.
        KiesUitvoerder({"One"}, QStringLiteral("Pick one"), &w());
        QCOMPARE(label, QStringLiteral("Pick one"));
    }
};

PLATORIX_TEST_MAIN(TestPerformerChoice)
#include "tst_performer_choice.moc"
