// The save dialog: a name typed without an extension gets the chosen
// filter's.

#include "platform/ui/file_dialog.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

class TestFileDialog : public QObject {
    Q_OBJECT

private slots:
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
};

PLATORIX_TEST_MAIN(TestFileDialog)
#include "tst_file_dialog.moc"
