#pragma once
// Pins the regional settings before anything reads them: Dutch, whose dates
// are written with "-" and times with ":". Run by CTest, LOCPATH names the
// locales built for the run (tests/exchange/CMakeLists.txt), so that the C
// library's numbers take a decimal comma too, as on a Dutch desktop;
// without it only Qt's settings are Dutch.
//
// The program reads the settings once, at its start; a test of other
// settings (US English, German, built for the run as well) runs its own
// function again in a process of its own under them (RunUnderLocale).

#include <QByteArray>
#include <QCoreApplication>
#include <QLocale>
#include <QProcess>
#include <QtGlobal>

namespace exchangetest {

// Names the settings a test process runs under, when not the Dutch ones.
inline constexpr char kLocaleVariable[] = "EXCHANGE_TEST_LOCALE";

inline const bool kLocalePinned = [] {
    QByteArray name = qgetenv(kLocaleVariable);
    if (name.isEmpty())
        name = QByteArrayLiteral("nl_NL.UTF-8");
    qputenv("LC_ALL", name);
    qputenv("LANG", name);
    return true;
}();

// Whether this process runs under the settings named ("en_US.UTF-8").
inline bool RunsUnder(const QString &locale)
{
    return QLocale::system().name() == locale.section(QLatin1Char('.'), 0, 0);
}

struct ChildRun {
    int exitCode = -1;
    QString output;
};

// Runs the test function and data row given ("function:row") of this test
// program again, in a process of its own under the settings named; its exit
// code is 0 when the row passed there.
inline ChildRun RunUnderLocale(const QString &locale, const QString &functionAndRow)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kLocaleVariable), locale);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {functionAndRow});
    ChildRun run;
    if (!child.waitForFinished(300000)) {
        child.kill();
        child.waitForFinished();
        run.output = QStringLiteral("the child did not end");
        return run;
    }
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.output = QString::fromLocal8Bit(child.readAll());
    return run;
}

} // namespace exchangetest

// In a row of a test under other settings: the rest of the row runs in a
// child under them (this process goes on only there), and the row passes
// when the child's does.
#define EXCHANGE_UNDER_LOCALE(locale)                                                                                  \
    do {                                                                                                               \
        if (!exchangetest::RunsUnder(locale)) {                                                                        \
            QVERIFY2(qEnvironmentVariableIsEmpty(exchangetest::kLocaleVariable), "the settings were not taken");        \
            const exchangetest::ChildRun run = exchangetest::RunUnderLocale(                                          \
                locale, QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char(':')                          \
                            + QString::fromLatin1(QTest::currentDataTag()));                                           \
            QVERIFY2(run.exitCode == 0, qPrintable(run.output));                                                       \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)
