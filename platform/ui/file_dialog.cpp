#include "platform/ui/file_dialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QMimeDatabase>
#include <QRegularExpression>

namespace platform {

namespace {

// Icons and type texts from a file's name alone; a file's contents are never read.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;

private:
    QMimeDatabase mimeTypes_;
};

QIcon NameOnlyIconProvider::icon(const QFileInfo &info) const
{
    if (info.isRoot())
        return icon(Drive);
    if (info.isDir())
        return icon(Folder);
    if (!info.isFile())
        return icon(File);
    const QMimeType mime = mimeTypes_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    QIcon themed = QIcon::fromTheme(mime.iconName());
    if (themed.isNull())
        themed = QIcon::fromTheme(mime.genericIconName());
    return themed.isNull() ? icon(File) : themed;
}

QString NameOnlyIconProvider::type(const QFileInfo &info) const
{
    // Folders, links and the like are told apart by what the name leads to, not by contents.
    if (!info.isFile())
        return QAbstractFileIconProvider::type(info);
    const QMimeType mime = mimeTypes_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

// Gives every file list in the dialog the provider. Before the dialog's event loop runs: the
// lists ask for icons and types only as their entries come in.
void ListByNameOnly(QWidget *dialog, QAbstractFileIconProvider *provider)
{
    if (auto *files = qobject_cast<QFileDialog *>(dialog); files && files->iconProvider() != provider) {
        files->setIconProvider(provider);
        files->setOption(QFileDialog::DontUseCustomDirectoryIcons);
    }
    for (QFileSystemModel *model : dialog->findChildren<QFileSystemModel *>())
        if (model->iconProvider() != provider)
            model->setIconProvider(provider);
}

// Lives as long as the application; so does the provider the dialogs' models keep.
class NameOnlyListing : public QObject {
public:
    explicit NameOnlyListing(QObject *parent) : QObject(parent) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Polished as it is first shown, before its event loop brings in any list.
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow() && qobject_cast<QDialog *>(widget))
                ListByNameOnly(widget, &icons_);
        }
        return false;
    }

private:
    NameOnlyIconProvider icons_;
};

QString runDialog(QWidget *parent, const QString &caption, const QString &folder, const QString &filters,
                  QFileDialog::Options options, QFileDialog::AcceptMode mode, QString *chosenFilter)
{
    NameOnlyIconProvider icons;
    QFileDialog dialog(parent, caption, folder, filters);
    // The widget dialog, whose list is made here and can be told how.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    ListByNameOnly(&dialog, &icons);
    dialog.setOptions(dialog.options() | options);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    if (chosenFilter)
        *chosenFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().value(0);
}

} // namespace

void ListFilesByNameOnly(QApplication &app)
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    app.installEventFilter(new NameOnlyListing(&app));
}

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
    const QString name = runDialog(parent, caption, folder, filters, options, QFileDialog::AcceptSave, &chosenFilter);
    return WithFilterExtension(name, chosenFilter);
}

QString GetOpenFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filters,
                        QFileDialog::Options options)
{
    return runDialog(parent, caption, folder, filters, options, QFileDialog::AcceptOpen, nullptr);
}

} // namespace platform
