#include "exchange/frm_import.h"

#include "exchange/catalogue_import.h"
#include "exchange/export_selection.h"
#include "exchange/imports.h"
#include "platform/listview/twips.h"
#include "platform/ui/message_service.h"
#include "shared/taal.h"

#include <QFileInfo>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QProgressBar>
#include <QPushButton>
#include <QStorageInfo>

#include <cerrno>
#include <dirent.h>

namespace {

FRMImport *current = nullptr;

// The folder list's entries: the folder each stands for, and how deep it is
// drawn (the root 0, each folder one deeper than the folder that holds it).
constexpr int kFolderRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;

// Draws each folder of the list indented by its depth, as a folder list
// shows the way from the root to the folder it lists.
class FolderIndent : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem indented(option);
        indented.rect.adjust(indentOf(index, option), 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(indentOf(index, option), 0);
    }

private:
    static int indentOf(const QModelIndex &index, const QStyleOptionViewItem &option)
    {
        return index.data(kDepthRole).toInt() * option.fontMetrics.height();
    }
};

// Why a folder cannot be listed, as the system tells it on opening the
// folder; 0 when it can. Asking the system itself rather than the
// permission bits keeps the answer right for root, for access lists and for
// a folder deleted a moment ago.
int folderOpenError(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder);
    DIR *dir = ::opendir(name.constData());
    if (!dir)
        return errno ? errno : EIO;
    ::closedir(dir);
    return 0;
}

// The message for a folder that cannot be opened: the folder, then why in
// the user's language where the reason is one a user can act on.
QString cannotOpenText(const QString &folder, int error)
{
    QString text = GetTaalTekst({335}) + QLatin1Char(' ') + QDir::toNativeSeparators(folder);
    int reason = 0;
    switch (error) {
    case ENOENT: reason = 2640; break;
    case ENOTDIR: reason = 2641; break;
    case EACCES:
    case EPERM: reason = 2642; break;
    default: break;
    }
    if (reason)
        text += QStringLiteral("\n\n") + GetTaalTekst({reason});
    return text;
}

struct BusyCursor {
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

QStringList ImportFilePatterns()
{
    return {QStringLiteral("*.csv"), QStringLiteral("*.xls"), QStringLiteral("*.xlsx"), QStringLiteral("*.ods"),
            QStringLiteral("*.mdb"), QStringLiteral("*.klt")};
}

std::function<void(const QString &)> &ImportMdbHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

FRMImport *FRMImport::openChooser() { return current; }

FRMImport::FRMImport(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FRMImport"));
    setModal(true);
    const auto px = [](double twips) { return int(platform::twipsToPixels(twips)); };
    setFixedSize(px(4680), px(3675));
    Dir1 = new QListWidget(this);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setGeometry(0, 0, px(2775), px(1890));
    Drive1 = new QComboBox(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    Drive1->setGeometry(0, px(2040), px(2895), px(315));
    File1 = new QListWidget(this);
    File1->setObjectName(QStringLiteral("File1"));
    File1->setGeometry(px(2880), 0, px(1815), px(2235));
    PB = new QProgressBar(this);
    PB->setObjectName(QStringLiteral("PB"));
    PB->setGeometry(px(120), px(2400), px(4335), px(615));
    PB->setValue(0);
    PB->setTextVisible(false);
    OK = new QPushButton(this);
    OK->setObjectName(QStringLiteral("OK"));
    OK->setGeometry(px(120), px(3120), px(1215), px(495));
    Einde = new QPushButton(this);
    Einde->setObjectName(QStringLiteral("Einde"));
    Einde->setGeometry(px(3360), px(3120), px(1215), px(495));
    setTabOrder(Dir1, Drive1);
    setTabOrder(Drive1, File1);
    setTabOrder(File1, OK);
    setTabOrder(OK, Einde);

    setWindowTitle(GetTaalTekst({308}));
    OK->setText(GetTaalTekst({29}));
    Einde->setText(GetTaalTekst({18}));

    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            Drive1->addItem(QDir::toNativeSeparators(volume.rootPath()), volume.rootPath());

    Dir1->setItemDelegate(new FolderIndent(Dir1));
    Dir1->installEventFilter(this);
    // A double-click, or Enter on the folder highlighted, goes there: up to
    // any folder on the way from the root, or down into one listed below.
    connect(Dir1, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        platform::guarded([&] { setPath(item->data(kFolderRole).toString()); }, QStringLiteral("FRMImport.Dir1_Change"));
    });
    connect(Drive1, &QComboBox::activated, this,
            [this](int) { platform::guarded([&] { Drive1_Change(); }, QStringLiteral("FRMImport.Drive1_Change")); });
    connect(File1, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *) { platform::guarded([&] { File1_DblClick(); }, QStringLiteral("FRMImport.File1_DblClick")); });
    connect(OK, &QPushButton::clicked, this,
            [this] { platform::guarded([&] { OK_Click(); }, QStringLiteral("FRMImport.OK_Click")); });
    connect(Einde, &QPushButton::clicked, this,
            [this] { platform::guarded([&] { Einde_Click(); }, QStringLiteral("FRMImport.Einde_Click")); });

    current = this;
    // The start is shown even when it cannot be listed: the user sees where
    // the chooser is and can go up from there. Nothing is said yet, as the
    // user chose nothing; choosing the folder again tells why it is empty.
    path_ = QDir::currentPath();
    if (path_.isEmpty()) // a current folder deleted under the program
        path_ = QDir::rootPath();
    showFolder();
}

FRMImport::~FRMImport()
{
    if (current == this)
        current = nullptr;
}

bool FRMImport::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on a folder opens that folder and nothing else: the list view
    // would pass the key on to the window, whose OK would import.
    if (watched == Dir1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (QListWidgetItem *item = Dir1->currentItem())
                emit Dir1->itemActivated(item);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FRMImport::setPath(const QString &folder)
{
    const QString wanted = QDir(folder).absolutePath();
    if (const int error = folderOpenError(wanted)) {
        platform::MsgBox(cannotOpenText(wanted, error), platform::vbOKOnly | platform::vbExclamation);
        // The list may show folders that went since it was filled, the one
        // chosen among them: it is filled again from the folder still shown.
        showFolder();
        return;
    }
    path_ = wanted;
    showFolder();
}

void FRMImport::showFolder()
{
    fill();
    // The drive list follows the folder: the deepest volume that holds it.
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < Drive1->count(); ++i) {
        const QString root = Drive1->itemData(i).toString();
        if ((path_ == root || path_.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')))
            && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    if (best >= 0)
        Drive1->setCurrentIndex(best);
}

void FRMImport::fill()
{
    Dir1->clear();
    File1->clear();
    const QDir dir(path_);
    // The way from the root to the folder shown, each folder an open one,
    // then the folders it holds, one deeper.
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // The way is read off the folder's name, not asked of the disk: a
    // folder that cannot be listed, or one inside a folder that cannot, is
    // still shown where it is.
    QStringList way{QDir::rootPath()};
    QString upTo;
    for (const QString &part : QDir::cleanPath(path_).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        upTo += QLatin1Char('/') + part;
        way << upTo;
    }
    QListWidgetItem *shown = nullptr;
    for (qsizetype depth = 0; depth < way.size(); ++depth) {
        const QString &folder = way.at(depth);
        const QString name = depth == 0 ? QDir::toNativeSeparators(folder) : QFileInfo(folder).fileName();
        shown = new QListWidgetItem(open, name, Dir1);
        shown->setData(kFolderRole, folder);
        shown->setData(kDepthRole, int(depth));
        shown->setToolTip(QDir::toNativeSeparators(folder));
    }
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        auto *item = new QListWidgetItem(closed, name, Dir1);
        item->setData(kFolderRole, dir.absoluteFilePath(name));
        item->setData(kDepthRole, int(way.size()));
        item->setToolTip(QDir::toNativeSeparators(dir.absoluteFilePath(name)));
    }
    Dir1->setCurrentItem(shown);
    Dir1->scrollToItem(shown);
    QDir files(path_);
    files.setNameFilters(ImportFilePatterns());
    files.setFilter(QDir::Files);
    files.setSorting(QDir::Name | QDir::IgnoreCase);
    // Name filters of QDir ignore case already.
    File1->addItems(files.entryList());
}

bool FRMImport::selectFile(const QString &name)
{
    const QList<QListWidgetItem *> found = File1->findItems(name, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    File1->setCurrentItem(found.first());
    found.first()->setSelected(true);
    return true;
}

void FRMImport::Drive1_Change()
{
    const QString root = Drive1->currentData().toString();
    if (root.isEmpty()) {
        showFolder(); // back to the drive of the shown folder
        return;
    }
    // A drive that cannot be read is told as any folder is, and the box
    // goes back to the drive of the folder still shown.
    setPath(root);
}

void FRMImport::File1_DblClick()
{
    const QList<QListWidgetItem *> selected = File1->selectedItems();
    if (selected.isEmpty()) {
        platform::MsgBox(GetTaalTekst({220}));
        return;
    }
    const BusyCursor busy;
    const QString full = QDir(path_).absoluteFilePath(selected.first()->text());
    const QString extension = ExportExtension(full);
    if (extension == QLatin1String("CSV")) {
        ImportCsv(full);
    } else if (extension == QLatin1String("XLS") || extension == QLatin1String("XLSX")
               || extension == QLatin1String("ODS")) {
        ImportXls(full);
    } else if (extension == QLatin1String("MDB") || extension == QLatin1String("KLT")) {
        if (ImportMdbHook())
            ImportMdbHook()(full);
        else
            ImportMdb(full);
    } else {
        platform::MsgBox(GetTaalTekst({106}));
    }
}
