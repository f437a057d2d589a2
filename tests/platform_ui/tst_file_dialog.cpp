// The save dialog: a name typed without an extension gets the chosen
// filter's. Every file dialog lists a folder without opening its files.

#include "platform/db/dao.h"
#include "platform/print/qt_page_printer.h"
#include "platform/ui/file_dialog.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QAbstractItemView>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

namespace {

// A database open in folder, written once: the engine holds record locks on
// the file and on its -shm file.
struct OpenDatabase {
    explicit OpenDatabase(const QString &folder) : path(folder + QStringLiteral("/Klanto.klt"))
    {
        db = dao::Workspace::defaultWorkspace().createDatabase(path);
        dao::TableDef table(QStringLiteral("T"));
        table.appendField(dao::Field(QStringLiteral("A"), dao::DataType::Long));
        db.appendTableDef(table);
        rs = db.openTable(QStringLiteral("T"));
        rs.addNew();
        rs.setValue(QStringLiteral("A"), 1);
        rs.update();
    }
    ~OpenDatabase()
    {
        rs.close();
        db.close();
    }
    QStringList files() const { return {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}; }

    QString path;
    dao::Database db;
    dao::Recordset rs;
};

} // namespace

class TestFileDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // As the programs' application does.
        platform::ListFilesByNameOnly(*qApp);
    }

    void extension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("result");
        const QString klanto = QStringLiteral("Klanto (*.klt *.KLT)");
        QTest::newRow("no extension") << "/d/Tweede" << klanto << "/d/Tweede.klt";
        QTest::newRow("an extension of its own") << "/d/Tweede.csv" << klanto << "/d/Tweede.csv";
        QTest::newRow("a dot in a folder only") << "/d.x/Tweede" << klanto << "/d.x/Tweede.klt";
        QTest::newRow("padded description") << "/d/Lijst" << "Comma delimited     (*.csv)" << "/d/Lijst.csv";
        QTest::newRow("a filter without an extension") << "/d/Lijst" << "All (*)" << "/d/Lijst";
        QTest::newRow("no filter") << "/d/Lijst" << "" << "/d/Lijst";
        QTest::newRow("cancelled") << "" << klanto << "";
    }

    void extension()
    {
        QFETCH(QString, name);
        QFETCH(QString, filter);
        QFETCH(QString, result);
        QCOMPARE(platform::WithFilterExtension(name, filter), result);
    }

    // Through the dialog itself: the second filter chosen, a name typed bare.
    void throughTheDialog()
    {
        const QString folder = testsupport::environment().newFolder(QStringLiteral("dialog"));
        bool typed = false;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->selectNameFilter(QStringLiteral("Comma delimited (*.csv)"));
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("Tweede"));
            QMetaObject::invokeMethod(dialog, "accept");
            typed = true;
        });
        const QString chosen = platform::GetSaveFileName(nullptr, QStringLiteral("Export"), folder,
                                                         QStringLiteral("Klanto (*.klt);;Comma delimited (*.csv)"),
                                                         QFileDialog::DontConfirmOverwrite | QFileDialog::DontUseNativeDialog);
        QVERIFY(typed);
        QCOMPARE(chosen, folder + QStringLiteral("/Tweede.csv"));
    }

    // The print dialog's file name completes through a file system model Qt
    // makes itself: typed into, it lists the folder, and what it shows of
    // each file comes from the name too.
    void printDialogCompleterKeepsTheLocks()
    {
        const QString folder = testsupport::environment().newFolder(QStringLiteral("held-print"));
        OpenDatabase open(folder);
        QVERIFY(testsupport::recordLocksHeld(open.path) > 0);
        QVERIFY(testsupport::recordLocksHeld(open.path + QStringLiteral("-shm")) > 0);

        bool listed = false;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            const auto cancel = qScopeGuard([dialog] { dialog->reject(); });
            auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
            auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
            QVERIFY(printers && file && file->completer());
            printers->setCurrentIndex(printers->count() - 1); // to a PDF file
            auto *model = qobject_cast<QFileSystemModel *>(file->completer()->model());
            QVERIFY(model);
            file->setFocus();
            file->clear();
            QTest::keyClicks(file, folder + QStringLiteral("/K"));
            const QModelIndex root = model->index(folder);
            QTRY_COMPARE(model->rowCount(root), 3);
            // What the popup shows of each entry: its type and icon.
            QTRY_VERIFY(file->completer()->popup()->isVisible());
            for (int row = 0; row < 3; ++row) {
                const QModelIndex entry = model->index(row, 0, root);
                QTRY_VERIFY2(!model->type(entry).isEmpty(), qPrintable(model->fileName(entry)));
                model->fileIcon(entry);
            }
            listed = true;
        });
        platform::print::QtPagePrinter printer(folder + QStringLiteral("/out.pdf"));
        printer.choosePrinter(nullptr);
        QVERIFY(listed);

        // Still held (lines not counted: the engine's ranges join and split).
        QVERIFY(testsupport::recordLocksHeld(open.path) > 0);
        QVERIFY(testsupport::recordLocksHeld(open.path + QStringLiteral("-shm")) > 0);
    }

    // A database open in the folder the dialog lists: its icons and types
    // come from the names, so the engine's record locks on the file and on
    // its -shm file stay. Closing any descriptor the dialog opened on them
    // would drop those locks, and another program would then fold the log
    // into the file and delete it while this one still writes.
    void listingKeepsTheLocks_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("open") << "open";
        QTest::newRow("save") << "save";
        QTest::newRow("one Qt makes itself") << "Qt";
    }
    void listingKeepsTheLocks()
    {
        QFETCH(QString, dialog);
        const QString folder = testsupport::environment().newFolder(QStringLiteral("held-") + dialog);
        const QString path = folder + QStringLiteral("/Klanto.klt");
        dao::Database db = dao::Workspace::defaultWorkspace().createDatabase(path);
        dao::TableDef table(QStringLiteral("T"));
        table.appendField(dao::Field(QStringLiteral("A"), dao::DataType::Long));
        db.appendTableDef(table);
        dao::Recordset rs = db.openTable(QStringLiteral("T"));
        rs.addNew();
        rs.setValue(QStringLiteral("A"), 1);
        rs.update();
        const QStringList files{path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
        QList<int> before;
        for (const QString &file : files)
            before << testsupport::recordLocksHeld(file);
        QVERIFY(before.at(0) > 0 && before.at(2) > 0);

        bool listed = false;
        QTimer::singleShot(0, this, [&] {
            auto *shown = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(shown);
            shown->setViewMode(QFileDialog::Detail);
            auto *model = shown->findChild<QFileSystemModel *>();
            QVERIFY(model);
            const QModelIndex root = model->index(folder);
            // Listed with each file's type worked out: the step that read the files.
            QTRY_COMPARE(model->rowCount(root), 3);
            for (int row = 0; row < 3; ++row) {
                const QModelIndex file = model->index(row, 0, root);
                QTRY_VERIFY2(!model->type(file).isEmpty(), qPrintable(model->fileName(file)));
                QVERIFY(!model->fileIcon(file).isNull());
            }
            listed = true;
            shown->reject();
        });
        const QString filters = QStringLiteral("All (*);;Klanto (*.klt)");
        if (dialog == QLatin1String("open"))
            platform::GetOpenFileName(nullptr, QString(), folder, filters, QFileDialog::DontUseNativeDialog);
        else if (dialog == QLatin1String("save"))
            platform::GetSaveFileName(nullptr, QString(), folder, filters, QFileDialog::DontUseNativeDialog);
        else
            QFileDialog::getSaveFileName(nullptr, QString(), folder, filters);
        QVERIFY(listed);

        // Still held. /proc/locks has a line per range, and the engine's
        // ranges join and split as it reads: the lines are not counted.
        for (qsizetype i = 0; i < files.size(); ++i)
            QVERIFY2((testsupport::recordLocksHeld(files.at(i)) > 0) == (before.at(i) > 0), qPrintable(files.at(i)));
        rs.close();
        db.close();
    }
};

PLATORIX_TEST_MAIN(TestFileDialog)
#include "tst_file_dialog.moc"
