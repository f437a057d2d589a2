// Builds Linvo.lnv from the reviewable text source texts.tsv.
//   make_language_file <texts.tsv> <output folder>
#include "platform/db/dao.h"
#include "shared/linvo_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdio>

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
    const QString target = output + QLatin1Char('/') + QLatin1String(LinvoModule::kLanguageFileName);
    dao::Workspace::deleteDatabaseFiles(target);
    if (!QFile::rename(work + QLatin1Char('/') + QLatin1String(LinvoModule::kLanguageFileName), target)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
        return 1;
    }
    QDir(work).removeRecursively();
    return 0;
}
