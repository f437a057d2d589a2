#include "shared/deployment.h"

#include "platform/files/user_file.h"
#include "platform/registry/registry_store.h"
#include "shared/data_folder.h"
#include "shared/regkeys.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace deployment {

namespace {

QString shippedOverride;

// A plain "[Section]" / "Name=value" reader: values are taken verbatim
// (addresses hold ';', ',' and '%' that QSettings would reinterpret).
// Section and name match without regard to case.
QHash<QString, QString> readIni(const QString &path)
{
    QHash<QString, QString> values;
    QFile file;
    // A FIFO in its place would hold every start for good; such a file is
    // taken for absent and told once.
    const platform::UserFileState state = platform::openUserFile(file, path);
    if (state == platform::UserFileState::NotRegular) {
        platform::registry::noteRefusedFile(path);
        // Read by windows opened long after start-up has told what it met: told here, once.
        TellRefusedSettingsFiles();
    }
    if (state != platform::UserFileState::Regular)
        return values;
    QString section;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = (section + QLatin1Char('/') + line.left(eq).trimmed()).toLower();
        values.insert(key, line.mid(eq + 1).trimmed());
    }
    return values;
}

} // namespace

QString shippedFile()
{
    if (!shippedOverride.isEmpty())
        return shippedOverride;
    return ProgramFolder() + QLatin1Char('/') + QLatin1String(kFileName);
}

void setShippedFile(const QString &path) { shippedOverride = path; }

QString overrideFile()
{
    return platform::registry::Store::defaultDirectory() + QLatin1Char('/') + QLatin1String(kFileName);
}

QString setting(const QString &key)
{
    const QString k = key.toLower();
    const QHash<QString, QString> user = readIni(overrideFile());
    if (const auto it = user.constFind(k); it != user.constEnd())
        return *it;
    return readIni(shippedFile()).value(k);
}

int milliseconds(const QString &key, int fallback)
{
    bool ok = false;
    const int v = setting(key).toInt(&ok);
    return ok && v >= 0 ? v : fallback;
}

QStringList list(const QString &key)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return setting(key).split(blanks, Qt::SkipEmptyParts);
}

} // namespace deployment
