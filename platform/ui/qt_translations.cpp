/*
 * Keeps at most one Qt translator installed and records in current the language it serves, which
 * qtLanguageLocale reads.
 */
#include "platform/ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace platform {

namespace {

std::unique_ptr<QTranslator> installed;
QString current = QStringLiteral("en");

} // namespace

bool setQtLanguage(const QString &code)
{
    const QString wanted = code.isEmpty() ? QStringLiteral("en") : code;
    // The same language again does nothing: either its translator is in place, or it is English,
    // which needs none.
    if (wanted == current && (installed || wanted == QLatin1String("en")))
        return true;
    auto translator = std::make_unique<QTranslator>();
    // Qt's own English needs no file.
    const bool found = wanted != QLatin1String("en")
        && translator->load(QStringLiteral("qtbase_") + wanted, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // The old translator is removed even when the new file is missing, so that case falls back to
    // English instead of keeping the previous language.
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    if (found) {
        QCoreApplication::installTranslator(translator.get());
        installed = std::move(translator);
        current = wanted;
        return true;
    }
    current = QStringLiteral("en");
    return wanted == QLatin1String("en");
}

QLocale qtLanguageLocale()
{
    // The user's own country where it speaks the interface language.
    const QLocale system = QLocale::system();
    const QLocale language(current);
    // For example, with current "nl", a Belgian Dutch system gives the system locale, while a
    // German system gives QLocale("nl").
    return system.language() == language.language() ? system : language;
}

} // namespace platform
