// Not a test: shows the search window over the sample catalogue, runs one
// search and grabs the window to PNG for a person to look at.
//   grab_search_window OUT.png [width height]

#include "catalogue/catalogue_state.h"
#include "main_window/frm_klanto.h"
#include "search/search_window.h"
#include "tests/main_window/fixture.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

int main(int argc, char **argv)
{
    testsupport::initEnvironment();
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("search.png");
    mwfix::openLanguageFile();
    FRMKlanto main;
    mwfix::Catalogue c(QStringLiteral("Grab"));
    mwfix::buildSample(c);
    mwfix::show(main, c, argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 0);
    frmZoekSpeciaal search(main);
    search.setWindowState(Qt::WindowNoState);
    search.resize(argc > 3 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000,
                  argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 650);
    search.show();
    search.Text1[2]->setText(QStringLiteral("*e*"));
    search.Combo1[3]->setCurrentIndex(OpBetween);
    search.Text1[3]->setText(QStringLiteral("1"));
    search.Text3[3]->setText(QStringLiteral("2"));
    search.Combo1[7]->setCurrentIndex(OpLess);
    search.Text1[7]->setText(QStringLiteral("M"));
    search.Toolbar_ButtonClick(1);
    QApplication::processEvents();
    search.grab().save(out);
    CloseCatalogus();
    return 0;
}
