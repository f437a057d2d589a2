/*
 * Builds and repairs the language file. CreateLinvoDatabase makes a fresh file with table Linvo,
 * its unique VolgNR index and record 0 of language names, then calls CreatePrintSettings and
 * closes everything. CreatePrintSettings replaces table Data with one default record inside a
 * transaction and reopens RsData on it. CheckPrintSettings calls it when RsData lacks an expected
 * field. LinvoDB and RsData are shared state, and both settings functions need LinvoDB open.
 */
#include "shared/linvo_file.h"

#include "platform/db/dao.h"

#include <QFile>

namespace LinvoModule {

dao::Database LinvoDB;
dao::Recordset RsData;

namespace {

const QString kLinvo = QStringLiteral("Linvo");
const QString kData = QStringLiteral("Data");

// Runs a step and drops any dao::Error, for steps whose failure is ignored, such as closing a
// cursor that may not be open.
template <typename F>
void passOver(F step)
{
    try {
        step();
    } catch (const dao::Error &) {
    }
}

} // namespace

QStringList printSettingsFieldNames()
{
    QStringList names;
    for (int k = 0; k < kLanguageCount; ++k)
        names << QStringLiteral("Druk%1").arg(k) << QStringLiteral("Index%1").arg(k);
    names << QStringLiteral("IndexNR") << QStringLiteral("DrukNR") << QStringLiteral("LetterType")
          << QStringLiteral("LetterGrote");
    return names;
}

void CreateLinvoDatabase()
{
    const QString file = QString::fromLatin1(kLanguageFileName);
    // An existing file is removed first; if removal fails, a DiskError is thrown rather than
    // creating over the file.
    if (QFile::exists(file) && !dao::Workspace::deleteDatabaseFiles(file))
        throw dao::Error(dao::err::DiskError, QStringLiteral("Cannot replace %1").arg(file));

    // Rollback journal: the main program reads this file from folders it
    // may not be allowed to write, which a WAL reader needs.
    dao::CreateOptions options;
    options.journal = dao::JournalMode::Rollback;
    LinvoDB = dao::Workspace::defaultWorkspace().createDatabase(file, QString::fromLatin1(dao::dbLangDutch), options);

    dao::TableDef linvo(kLinvo);
    linvo.appendField(dao::Field(QStringLiteral("VolgNR"), dao::DataType::Long));
    for (int k = 0; k < kLanguageCount; ++k) {
        dao::Field f(QStringLiteral("Lang%1").arg(k), dao::DataType::Text, kTextSize);
        f.allowZeroLength = true;
        linvo.appendField(f);
    }
    LinvoDB.appendTableDef(linvo);
    // A unique index, which the seek below relies on.
    LinvoDB.appendIndex(kLinvo, dao::Index(QStringLiteral("VolgNR"), {QStringLiteral("VolgNR")}, true));

    dao::Recordset rs = LinvoDB.openTable(kLinvo);
    rs.setIndex(QStringLiteral("VolgNR"));
    // Record 0 is added only when absent. Names beyond the four listed are stored as empty text,
    // which allowZeroLength permits.
    rs.seek(u"=", {0});
    if (rs.noMatch()) {
        const QStringList names{QStringLiteral("Nederlands"), QStringLiteral("Français"), QStringLiteral("English"),
                                QStringLiteral("Duits")};
        rs.addNew();
        for (int k = 0; k < kLanguageCount; ++k)
            rs.setValue(QStringLiteral("Lang%1").arg(k), k < names.size() ? names[k] : QString(QLatin1String("")));
        rs.setValue(QStringLiteral("VolgNR"), 0);
        rs.update();
    }
    rs.close();

    CreatePrintSettings();
    // CreatePrintSettings leaves RsData open on the new table, so it is closed before the
    // database.
    RsData.close();
    LinvoDB.close();
}

void CreatePrintSettings()
{
    // The cursor on the old table is closed before that table is deleted.
    passOver([] { RsData.close(); });

    dao::TableDef data(kData);
    for (const QString &name : printSettingsFieldNames()) {
        // LetterType is the only text field; every other setting is a Byte.
        if (name == QLatin1String("LetterType"))
            data.appendField(dao::Field(name, dao::DataType::Text, kTextSize));
        else
            data.appendField(dao::Field(name, dao::DataType::Byte));
    }

    bool inTransaction = false;
    try {
        LinvoDB.beginTrans();
        inTransaction = true;
        if (LinvoDB.hasTableDef(kData))
            LinvoDB.deleteTableDef(kData);
        LinvoDB.appendTableDef(data);
        dao::Recordset rs = LinvoDB.openTable(kData);
        rs.addNew();
        for (const QString &name : printSettingsFieldNames())
            rs.setValue(name, 0);
        rs.setValue(QStringLiteral("LetterType"), QStringLiteral("Arial"));
        rs.setValue(QStringLiteral("LetterGrote"), 10);
        rs.update();
        rs.close();
        LinvoDB.commitTrans();
        inTransaction = false;
    } catch (const dao::Error &) {
        if (inTransaction)
            passOver([] { LinvoDB.rollback(); });
    }
    // RsData is reopened either way, on the new table or the one kept by the rollback; a failure
    // here is dropped too.
    passOver([] { RsData = LinvoDB.openTable(kData); });
}

void CheckPrintSettings()
{
    bool complete = true;
    try {
        const QStringList present = RsData.fieldNames();
        for (const QString &name : printSettingsFieldNames())
            if (!present.contains(name, Qt::CaseInsensitive))
                complete = false;
    } catch (const dao::Error &) {
        complete = false;
    }
    if (!complete)
        CreatePrintSettings();
}

} // namespace LinvoModule
