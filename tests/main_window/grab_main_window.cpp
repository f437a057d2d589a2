// Grabs every page of the main window, showing a fixture catalogue, to PNG
// files, so that a person can look at them:
//   QT_QPA_PLATFORM=offscreen grab_main_window <output folder> [language ...]
// Languages are numbers (0 Dutch, 1 French, 2 English, 3 German); default 0 2.
//   grab_main_window --catalogue <folder>
// only writes the sample catalogue, Sample.klt, into that folder, for trying
// the program itself on it.

#include "main_window/first_display.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"
#include "platform/treeview/tree_view.h"
#include "tests/main_window/fixture.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <cstdio>

namespace {

// Emits the tree's own click signal for the node under key, so the window reacts as it would to a
// user's click. A key the tree has no node for is skipped, and the page stays as it was.
void clickNode(platform::TreeView *tree, const QString &key)
{
    if (QTreeWidgetItem *node = tree->node(key))
        emit tree->nodeClick(node);
}

void save(FRMKlanto &w, const QString &folder, const QString &name)
{
    // Lets pending layout and paint events run first, so the image shows the page just chosen and
    // not the one before it.
    QApplication::processEvents();
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    // A failed write is reported on stderr and the run goes on. Each file that was written has its
    // path printed to stdout.
    if (!w.grab().save(file))
        std::fprintf(stderr, "could not write %s\n", qPrintable(file));
    else
        std::printf("%s\n", qPrintable(file));
}

} // namespace

int main(int argc, char **argv)
{
    testsupport::initEnvironment();
    QApplication app(argc, argv);
    // Fixes the assumed screen resolution at 96 dots per inch, so font and widget sizes in the
    // images do not follow the screen of the machine that runs it.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: grab_main_window <output folder> [language ...]\n");
        return 2;
    }
    QString bin = qEnvironmentVariable("PLATORIX_BIN_DIR");
    // Without PLATORIX_BIN_DIR, the language file is looked for in ../bin beside this executable.
    if (bin.isEmpty())
        bin = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")).absolutePath();
    mwfix::openLanguageFile(bin);
    // Only "--catalogue" followed by exactly one folder takes this branch. "--catalogue" on its
    // own, or with two folders, is read as the output folder instead.
    if (args.first() == QStringLiteral("--catalogue") && args.size() == 2) {
        mwfix::Catalogue catalogue(QStringLiteral("Sample"), QDir(args.at(1)).absolutePath());
        mwfix::buildSample(catalogue);
        std::printf("%s\n", qPrintable(catalogue.path()));
        return 0;
    }

    const QString out = QDir(args.first()).absolutePath();
    QDir().mkpath(out);
    QList<int> languages;
    for (const QString &a : args.mid(1))
        languages << a.toInt();
    if (languages.isEmpty())
        languages = {0, 2};

    FRMKlanto w;
    mwfix::Catalogue catalogue(QStringLiteral("Sample"));
    mwfix::buildSample(catalogue);
    // The window is made before the catalogue is opened, because opening resets its trees.
    catalogue.open();
    w.resize(960, 640);
    w.show();

    for (int taal : languages) {
        TaalNr = taal;
        // Texts 301 and 300 of the language just set are read and the two alphabet trees are
        // refilled before the view loads, so each language's images show its own texts.
        w.VulAlfabetBoom(w.TreePerformer, GetTaalTekst({301}));
        w.VulAlfabetBoom(w.TreeSongs, GetTaalTekst({300}));
        LoadCatalogueView(w);
        const QString prefix = QStringLiteral("lang%1-").arg(taal);
        for (int p = 0; p < 6; ++p) {
            w.Tab->setCurrentPage(p);
            // On the two tree pages, groups are opened by key and then one name is clicked, so the
            // list beside the tree has rows in the image.
            if (p == 4) {
                for (const char *group : {"GA", "GE", "GT"})
                    clickNode(w.TreePerformer, QString::fromLatin1(group));
                clickNode(w.TreePerformer, QStringLiteral("NTHE BEATLES"));
            } else if (p == 5) {
                for (const char *group : {"G?", "G0-9", "GA"})
                    clickNode(w.TreeSongs, QString::fromLatin1(group));
                clickNode(w.TreeSongs, QStringLiteral("N1999"));
            }
            save(w, out, prefix + QStringLiteral("page%1").arg(p));
        }
        // Two editors open, to see their fields.
        w.Tab->setCurrentPage(0);
        // Row 1 is made both selected and current before the double-click handler runs, so the
        // song editor opens on it. Escape closes each editor before the next page switch.
        w.Plaat->setRowSelected(1, true);
        w.Plaat->setCurrentRow(1);
        w.Plaat_DblClick();
        save(w, out, prefix + QStringLiteral("edit-song"));
        w.EscapeKey();
        w.Tab->setCurrentPage(1);
        w.BeginEditCdInfo(true);
        save(w, out, prefix + QStringLiteral("edit-carrier"));
        w.EscapeKey();
    }
    // The smallest window the layout allows.
    w.Tab->setCurrentPage(1);
    // The window cannot shrink below its layout's minimum, so asking for 10 by 10 gives the
    // smallest size the layout allows.
    w.resize(10, 10);
    save(w, out, QStringLiteral("minimum-size"));
    return 0;
}
