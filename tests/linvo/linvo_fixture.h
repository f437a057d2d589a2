#pragma once
// Language files made to measure for the editor's tests.

#include "linvo/linvo_module.h"
#include "platform/ui/program_end.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QVariant>

namespace linvotest {

// What endProgram throws in the tests.
struct Ended {
    int code;
};

inline void throwOnProgramEnd()
{
    platform::setProgramEndHandler([](int code) { throw Ended{code}; });
}

// A fresh folder made current, with MDB and QUARN pointing at it, so the
// data-folder rule never reaches the test program's own folder.
inline QString enterNewFolder(const QString &name)
{
    const QString dir = QDir(testsupport::environment().newFolder(name)).canonicalPath();
    QDir::setCurrent(dir);
    qputenv("MDB", dir.toUtf8());
    qputenv("QUARN", dir.toUtf8());
    return dir;
}

// One row of table Linvo; a text left out, or an invalid QVariant, is Null.
struct Row {
    qint32 number;
    QVariantList texts;
};

inline dao::Database openFile(dao::OpenMode mode = dao::OpenMode::Shared)
{
    return dao::Workspace::defaultWorkspace().openDatabase(QString::fromLatin1(LinvoModule::kLanguageFileName), mode);
}

// Writes rows into the language file of the current folder (replacing rows
// of the same number).
inline void putRows(const QList<Row> &rows)
{
    dao::Database db = openFile();
    dao::Recordset rs = db.openTable(QStringLiteral("Linvo"));
    rs.setIndex(QStringLiteral("VolgNR"));
    for (const Row &row : rows) {
        rs.seek(u"=", {row.number});
        if (!rs.noMatch())
            rs.deleteRecord();
        rs.addNew();
        rs.setValue(QStringLiteral("VolgNR"), row.number);
        for (int k = 0; k < row.texts.size(); ++k)
            rs.setValue(LinvoModule::LangField(k), row.texts[k]);
        rs.update();
    }
    db.close();
}

inline void removeRow(qint32 number)
{
    dao::Database db = openFile();
    db.execute(QStringLiteral("DELETE FROM \"Linvo\" WHERE \"VolgNR\" = ?"), {number});
    db.close();
}

// A new language file (record 0 with the four names) plus the rows.
inline QString makeLanguageFile(const QString &name, const QList<Row> &rows = {})
{
    const QString dir = enterNewFolder(name);
    LinvoModule::CreateLinvoDatabase();
    if (!rows.isEmpty())
        putRows(rows);
    return dir;
}

// The stored texts of a number, Null as an invalid QVariant; empty when the
// number has no record. Read through a connection of its own.
inline QVariantList storedRow(qint32 number)
{
    dao::Database db = openFile(dao::OpenMode::ReadOnly);
    dao::Recordset rs = db.openTable(QStringLiteral("Linvo"));
    rs.setIndex(QStringLiteral("VolgNR"));
    rs.seek(u"=", {number});
    QVariantList texts;
    if (!rs.noMatch())
        for (int k = 0; k < LinvoModule::kLanguageCount; ++k)
            texts.append(rs.value(LinvoModule::LangField(k)));
    db.close();
    return texts;
}

inline QList<qint32> storedNumbers()
{
    dao::Database db = openFile(dao::OpenMode::ReadOnly);
    dao::Recordset rs = db.openRecordset(QStringLiteral("SELECT \"VolgNR\" FROM \"Linvo\" ORDER BY \"VolgNR\""));
    QList<qint32> numbers;
    for (; !rs.eof(); rs.moveNext())
        numbers.append(rs.value(0).toInt());
    db.close();
    return numbers;
}

// Ten texts from the given ones, the rest zero-length.
inline QVariantList tenTexts(const QStringList &given)
{
    QVariantList all;
    for (int k = 0; k < LinvoModule::kLanguageCount; ++k)
        all.append(k < given.size() ? given[k] : QString(QLatin1String("")));
    return all;
}

inline void resetEditorState()
{
    LinvoModule::CloseLinvoDatabase();
    LinvoModule::TaalAantal = 0;
    LinvoModule::CurVolgNR = 0;
    LinvoModule::RecordPending = false;
}

} // namespace linvotest
