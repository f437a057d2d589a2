#include "shared/taal_file.h"

#include "platform/files/user_file.h"
#include "platform/ui/message_service.h"
#include "platform/ui/program_end.h"
#include "shared/data_folder.h"
#include "shared/linvo_file.h"
#include "shared/taal.h"

#include <QDir>
#include <QFile>

namespace {

class LanguageFileSource final : public TextSource {
public:
    LanguageFileSource(dao::Database db, dao::Recordset rs) : db_(std::move(db)), rs_(std::move(rs))
    {
        for (int k = 0; k < LinvoModule::kLanguageCount; ++k)
            columns_[k] = rs_.fieldIndex(QStringLiteral("lang%1").arg(k));
    }
    ~LanguageFileSource() override { db_.close(); }

    std::optional<QString> text(int number, int language) override
    {
        rs_.seek(u"=", {number});
        if (rs_.noMatch())
            return std::nullopt;
        if (language < 0 || language >= LinvoModule::kLanguageCount)
            return QString();
        return rs_.value(columns_[language]).toString();
    }

    dao::Recordset &cursor() { return rs_; }

private:
    dao::Database db_;
    dao::Recordset rs_;
    int columns_[LinvoModule::kLanguageCount] = {};
};

std::shared_ptr<LanguageFileSource> openSource;

// The file system here minds case; the language file is looked for without.
QString findLanguageFile()
{
    // System too: a FIFO or device in its place is found, to be refused by name, not missed.
    const QStringList entries = QDir::current().entryList(QDir::Files | QDir::System);
    for (const QString &name : entries)
        if (name.compare(QLatin1String(LinvoModule::kLanguageFileName), Qt::CaseInsensitive) == 0
            && IsDataFileFound(name))
            return name;
    return {};
}

} // namespace

void OpenTaalFile()
{
    ChangeToDataFolder(QString::fromLatin1(LinvoModule::kLanguageFileName));
    const QString name = findLanguageFile();
    if (name.isEmpty()) {
        platform::MsgBox(QStringLiteral("Linvo.lnv Has not been found!!"), platform::vbOKOnly);
        platform::endProgram(1);
    }
    // No text can be looked up yet: the refusal is in the words above.
    if (platform::checkUserFile(name) == platform::UserFileState::NotRegular) {
        platform::MsgBox(QStringLiteral("Linvo.lnv is not a regular file!!"), platform::vbOKOnly);
        platform::endProgram(1);
    }
    // A read-only file is made writable again, as the editor expects to find it.
    QFile file(name);
    if (!(file.permissions() & QFileDevice::WriteOwner))
        file.setPermissions(file.permissions() | QFileDevice::WriteOwner);

    try {
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(name, dao::OpenMode::ReadOnly);
        dao::Recordset rs = db.openTable(QStringLiteral("Linvo"));
        rs.setIndex(QStringLiteral("VolgNR"));
        if (openSource)
            setTextSource(nullptr);
        openSource = std::make_shared<LanguageFileSource>(db, rs);
        setTextSource(openSource);
    } catch (const dao::Error &e) {
        platform::MsgBox(e.text(), platform::vbCritical);
        platform::endProgram(1);
    }
}

dao::Recordset &RsLinvo()
{
    static dao::Recordset closed;
    return openSource ? openSource->cursor() : closed;
}
