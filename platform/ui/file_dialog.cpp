#include "platform/ui/file_dialog.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace platform {

QString WithFilterExtension(const QString &name, const QString &filter)
{
    if (name.isEmpty() || QFileInfo(name).fileName().contains(QLatin1Char('.')))
        return name;
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([^\\s*?()\\[\\];]+)"));
    const QRegularExpressionMatch m = pattern.match(filter);
    return m.hasMatch() ? name + QLatin1Char('.') + m.captured(1) : name;
}

QString GetSaveFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filters,
                        QFileDialog::Options options)
{
    QString chosenFilter;
    const QString name = QFileDialog::getSaveFileName(parent, caption, folder, filters, &chosenFilter, options);
    return WithFilterExtension(name, chosenFilter);
}

} // namespace platform
