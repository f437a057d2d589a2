#include "tests/support/process_locale.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QProcess>

#include <clocale>

namespace testsupport {

namespace {

// "nl_NL.UTF-8" built with localedef into a folder the C library then reads
// through LOCPATH, which it consults on every setlocale.
bool buildLocale(const QByteArray &name)
{
    const qsizetype dot = name.indexOf('.');
    if (dot <= 0)
        return false;
    const QString folder = environment().newFolder(QStringLiteral("locales"));
    QProcess localedef;
    localedef.setProcessChannelMode(QProcess::MergedChannels);
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QString::fromLatin1(name.left(dot)), QStringLiteral("-f"),
                     QString::fromLatin1(name.mid(dot + 1)), folder + QLatin1Char('/') + QString::fromLatin1(name)});
    // localedef warns (exit code 1) on some sources and still writes the locale.
    if (!localedef.waitForFinished(60000) || localedef.exitStatus() != QProcess::NormalExit || localedef.exitCode() > 1)
        return false;
    qputenv("LOCPATH", QFile::encodeName(folder));
    return true;
}

} // namespace

ProcessLocale::ProcessLocale(const QByteArray &name)
    : savedC_(std::setlocale(LC_ALL, nullptr)), savedQt_(QLocale())
{
    ok_ = std::setlocale(LC_ALL, name.constData()) != nullptr
          || (buildLocale(name) && std::setlocale(LC_ALL, name.constData()) != nullptr);
    if (ok_)
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
}

ProcessLocale::~ProcessLocale()
{
    std::setlocale(LC_ALL, savedC_.constData());
    QLocale::setDefault(savedQt_);
}

} // namespace testsupport
