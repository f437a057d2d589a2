// Builds Linvo.lnv from the reviewable text source texts.tsv.
//   make_language_file <texts.tsv> <output folder>
// A Linvo.lnv in the output folder that was changed after a build wrote it
// (a translator's work in Linvo) is never replaced: the new build goes to
// Linvo.lnv.new beside it, and the output says so.
#include "platform/db/dao.h"
#include "shared/linvo_file.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray hashOf(const QString &path)
{
    return QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256).toHex();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: make_language_file <texts.tsv> <output folder>\n");
        return 2;
    }
    QFile tsv(args[1]);
    if (!tsv.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    const QString output = QDir(args[2]).absolutePath();
    // Built aside and moved in whole, so an interrupted build leaves no half file.
    const QString work = output + QStringLiteral("/.language-file-build");
    QDir(work).removeRecursively();
    if (!QDir().mkpath(work) || !QDir::setCurrent(work)) {
        std::fprintf(stderr, "cannot use %s\n", qPrintable(work));
        return 1;
    }
    try {
        LinvoModule::CreateLinvoDatabase();
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(QString::fromLatin1(LinvoModule::kLanguageFileName));
        dao::Recordset rs = db.openTable(QStringLiteral("Linvo"));
        rs.setIndex(QStringLiteral("VolgNR"));
        db.beginTrans();
        QTextStream in(&tsv);
        in.readLine(); // header
        int line = 1;
        while (!in.atEnd()) {
            ++line;
            const QStringList cols = in.readLine().split(QLatin1Char('\t'));
            if (cols.size() < 5) {
                std::fprintf(stderr, "%s:%d: expected number and four texts\n", qPrintable(args[1]), line);
                return 1;
            }
            bool ok = false;
            const int number = cols[0].toInt(&ok);
            if (!ok) {
                std::fprintf(stderr, "%s:%d: not a number\n", qPrintable(args[1]), line);
                return 1;
            }
            rs.seek(u"=", {number});
            if (rs.noMatch()) {
                rs.addNew();
                rs.setValue(QStringLiteral("VolgNR"), number);
                for (int k = 4; k < LinvoModule::kLanguageCount; ++k)
                    rs.setValue(QStringLiteral("Lang%1").arg(k), QString(QLatin1String("")));
            } else {
                rs.edit();
            }
            for (int k = 0; k < 4; ++k)
                rs.setValue(QStringLiteral("Lang%1").arg(k), cols[k + 1]);
            rs.update();
        }
        db.commitTrans();
        db.close();
    } catch (const dao::Error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const QString built = work + QLatin1Char('/') + QLatin1String(LinvoModule::kLanguageFileName);
    const QString target = output + QLatin1Char('/') + QLatin1String(LinvoModule::kLanguageFileName);
    const QString stamp = output + QStringLiteral("/.") + QLatin1String(LinvoModule::kLanguageFileName) + QStringLiteral(".built");
    // The file in the output folder is the one Linvo edits: a translator's work must outlive
    // the next build. Only a file exactly as an earlier build wrote it is replaced.
    if (QFileInfo::exists(target)) {
        const QByteArray now = hashOf(target);
        const QByteArray wrote = readAll(stamp).trimmed();
        if (wrote.isEmpty()) {
            // Written by a build that kept no record, or by someone else: kept aside whole.
            const QString aside = target + QStringLiteral(".kept-")
                                  + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
            if (!QFile::copy(target, aside)) {
                std::fprintf(stderr, "cannot keep %s aside; it is left as it is\n", qPrintable(target));
                return 1;
            }
            std::printf("%s: kept as %s, as it may hold edits of your own\n", qPrintable(target), qPrintable(aside));
        } else if (now != wrote) {
            const QString fresh = target + QStringLiteral(".new");
            dao::Workspace::deleteDatabaseFiles(fresh);
            if (!QFile::rename(built, fresh)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(fresh));
                return 1;
            }
            QDir(work).removeRecursively();
            std::printf("%s was changed since the build wrote it (by Linvo?): kept as it is.\n"
                        "  The texts of %s are in %s.\n"
                        "  To take your edits into the source: python3 lang/take_language_file.py %s;\n"
                        "  then remove %s and build again.\n",
                        qPrintable(target), qPrintable(args[1]), qPrintable(fresh), qPrintable(target), qPrintable(target));
            return 0;
        }
    }
    dao::Workspace::deleteDatabaseFiles(target);
    if (!QFile::rename(built, target)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
        return 1;
    }
    QDir(work).removeRecursively();
    QFile::remove(target + QStringLiteral(".new"));
    // What this build wrote, so that the next one tells the user's edits from its own file.
    QSaveFile record(stamp);
    if (!record.open(QIODevice::WriteOnly) || record.write(hashOf(target) + '\n') < 0 || !record.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(stamp));
        return 1;
    }
    return 0;
}
