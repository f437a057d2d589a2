// Not a test: the exchange files of other spreadsheet programs, for
// tests/exchange/round_trip_programs.sh and for timing imports by hand.
//   exchange_programs export <folder>
//     a fixture catalogue's carriers exported to <folder>/export.csv and
//     <folder>/export.xlsx, and its rows to <folder>/expected.txt
//   exchange_programs export-into [--carriers <serial>,...] <file>
//     the same carriers (or those named) exported into an existing file;
//     prints what the program said and whether the file changed (exit 1
//     when it did)
//   exchange_programs import [--locale <name>] [--held <ms>] <file> [<expected.txt>]
//     <file> imported into an empty catalogue, its log loaded by the viewer;
//     with --held another program holds the catalogue's write lock for the
//     first <ms> of the import; the messages shown are printed too;
//     prints the time taken, the log and, given the expected rows, every
//     row that differs (exit 1). The text import reads dates and times in
//     the regional settings: Dutch ("31-12-2005") unless --locale names
//     others (en_GB.UTF-8 reads "31/12/2005", en_US.UTF-8 also "6/15/98" and
//     "1:05:00 PM"; LOCPATH names the folder the tests build them into).
// Rows are compared with times and dates in a form of their own, whatever
// the settings. Run with QT_QPA_PLATFORM=offscreen and PLATORIX_BIN_DIR set.

#include "tests/exchange/exchange_fixture.h"

#include "exchange/export_selection.h"
#include "exchange/frm_log.h"
#include "exchange/imports.h"
#include "exchange/selection.h"
#include "platform/db/dao_types.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTextStream>

#include <cstdio>
#include <cstring>

using namespace exchangetest;

namespace {

void addEdgeCases(mwfix::Catalogue &c)
{
    const QVariant tijd = mwfix::tijd(0, 2, 30);
    c.carrier({QStringLiteral("EDGE-1"), QStringLiteral("Randgevallen, deel 1"), 1, 2, QVariant(), mwfix::datum(2005, 12, 31),
               false, false,
               {{1, 1, QStringLiteral("12\" single"), QStringLiteral("Quote \"Q\" Band"), tijd},
                {1, 2, QStringLiteral("Say \"yes\", then no"), QStringLiteral("Comma, Inc."), tijd},
                {1, 3, QStringLiteral("Twee\nregels"), QStringLiteral("Tab\tin"), tijd},
                {1, 4, QStringLiteral("Drie   spaties"), QStringLiteral("Vier  spaties"), tijd},
                {2, 1, QStringLiteral("Ça plaît à Zoë – “quoted” €"), QStringLiteral("Ørsted"), mwfix::tijd(1, 59, 59)},
                {255, 32767, QStringLiteral("Highest"), QStringLiteral("Numbers"), QVariant()},
                {0, -32768, QStringLiteral("Lowest"), QStringLiteral("Numbers"), mwfix::tijd(0, 0, 1)}}});
    // Texts at their limits in characters, an emoji among them (two UTF-16
    // units, one character).
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xB8");
    c.carrier({QStringLiteral("EDGE-2"), QString(49, QLatin1Char('E')) + emoji, 1, 2, QVariant(), mwfix::datum(1900, 1, 1),
               false, false,
               {{1, 1, QString(39, QLatin1Char('l')) + emoji, QString(39, QLatin1Char('p')) + emoji, tijd}}});
    // Purchase dates around 1 March 1900, where the workbooks' serial
    // numbers skip a day that never was.
    const int days[][3] = {{1899, 6, 15}, {1899, 12, 31}, {1900, 2, 28}, {1900, 3, 1}};
    for (int i = 0; i < 4; ++i)
        c.carrier({QStringLiteral("EDGE-D%1").arg(i + 1), QStringLiteral("Datum %1").arg(i + 1), 1, 2, QVariant(),
                   mwfix::datum(days[i][0], days[i][1], days[i][2]), false, false,
                   {{1, 1, QStringLiteral("Oud %1").arg(i + 1), QStringLiteral("P"), tijd}}});
}

// One row a line: line breaks inside fields written as \n and \r.
QString escaped(QString line)
{
    return line.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"));
}

// The import's own changes aside: the serial number and type in capitals
// (the text import's), texts trimmed.
QString normalised(const QString &line)
{
    QStringList f = line.split(QLatin1Char('|'));
    for (QString &field : f)
        field = field.trimmed();
    if (f.size() == 10) {
        f[5] = f[5].toUpper();
        f[7] = f[7].toUpper();
    }
    return f.join(QLatin1Char('|'));
}

QStringList normalised(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        out << escaped(normalised(l));
    return out;
}

// Every song of the open catalogue, as catalogueRows, its time and date in
// ISO form: a song without time reads as time 0, as the text import stores it.
QStringList isoRows()
{
    QStringList lines;
    dao::Recordset rs = OpenCatalogusDB().openRecordset(
        QStringLiteral("SELECT c.\"SerieNR\" FROM \"CdInfo\" AS c ORDER BY c.\"SerieNR\""));
    for (; !rs.eof(); rs.moveNext()) {
        for (const ExportRegel &r : CarrierSongs(rs.value(0).toString())) {
            QStringList f = ExchangeForms().fields(r);
            f[6] = dao::timeOf(r.Tijd.value_or(0.0)).toString(QStringLiteral("HH:mm:ss"));
            f[9] = r.KoopDatum ? dao::dateOf(*r.KoopDatum).toString(Qt::ISODate) : QString();
            lines << f.join(QLatin1Char('|'));
        }
    }
    return lines;
}

// The fixture catalogue with its edge cases in the window, every carrier
// selected; gives their number.
int showSample(FRMKlanto &w, mwfix::Catalogue &source)
{
    mwfix::buildSample(source);
    addEdgeCases(source);
    mwfix::show(w, source);
    QStringList all;
    for (int r = 0; r < w.Titels->rowCount(); ++r)
        all << w.Titels->text(r, 1);
    selectCarriers(w, all);
    return int(all.size());
}

int exportSample(const QString &folder)
{
    QDir().mkpath(folder);
    FRMKlanto w;
    mwfix::Catalogue source(QStringLiteral("Source"));
    const int carriers = showSample(w, source);
    for (const char *name : {"export.csv", "export.xlsx"}) {
        const QString path = QDir(folder).absoluteFilePath(QLatin1String(name));
        QFile::remove(path);
        SetExportFileChooser([path] { return path; });
        ExportSelection(0);
    }
    SetExportFileChooser(nullptr);
    writeFile(QDir(folder).absoluteFilePath(QStringLiteral("expected.txt")),
              normalised(isoRows()).join(QLatin1Char('\n')).toUtf8() + '\n');
    std::printf("exported %d carriers to %s\n", carriers, qPrintable(folder));
    return 0;
}

// The fixture catalogue's carriers exported into an existing file, as a
// user adds to a file chosen before: prints what the program said and
// whether the file changed (exit 1 when it did).
int exportInto(const QString &file, const QStringList &carriers, testsupport::ScriptedAnswerer &answers)
{
    FRMKlanto w;
    mwfix::Catalogue source(QStringLiteral("Source"));
    showSample(w, source);
    if (!carriers.isEmpty())
        selectCarriers(w, carriers);
    const QByteArray before = readAll(file);
    answers.clear();
    SetExportFileChooser([file] { return file; });
    ExportSelection(0);
    SetExportFileChooser(nullptr);
    for (const QString &text : answers.texts())
        std::printf("  said: %s\n", qPrintable(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    const bool changed = readAll(file) != before;
    std::printf("  %s\n", changed ? "THE FILE CHANGED" : "the file is as it was");
    return changed ? 1 : 0;
}

// Holds the catalogue's write lock for ms, as another program writing it does.
int holdCatalogue(const QString &path, int ms)
{
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path);
    db.beginTrans();
    std::puts("held");
    std::fflush(stdout);
    QThread::msleep(ulong(ms));
    db.rollback();
    return 0;
}

int importFile(const QString &file, const QString &expectedFile, int heldMs, const testsupport::ScriptedAnswerer &answers)
{
    FRMKlanto w;
    mwfix::Catalogue target(QStringLiteral("Target"));
    mwfix::show(w, target);
    QProcess holder;
    if (heldMs > 0) {
        holder.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("hold"), target.path(), QString::number(heldMs)});
        if (!holder.waitForReadyRead(10000))
            return 2;
    }
    QStringList log;
    // The viewer loads the log as the program's does; it is not shown.
    SetLogShower([&log](const QString &path, const QStringList &entries) {
        log = entries;
        FRMLog viewer(path, entries);
    });
    QElapsedTimer timer;
    timer.start();
    if (file.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        ImportCsv(file);
    else
        ImportXls(file);
    const qint64 ms = timer.elapsed();
    SetLogShower(nullptr);
    // The import's own high-water mark, before the rows are read back below.
    std::printf("import peak: %lld kB\n", testsupport::processStatusKb("VmHWM:"));
    const QStringList rows = isoRows();
    std::printf("%s: %d rows in %lld ms, %d log lines\n", qPrintable(QFileInfo(file).fileName()), int(rows.size()), ms,
                int(log.size()));
    for (const QString &entry : std::as_const(log).mid(0, 20))
        std::printf("  log: %s\n", qPrintable(entry.left(160)));
    for (const QString &message : answers.texts())
        std::printf("  message: %s\n", qPrintable(QString(message).replace(QLatin1Char('\n'), QLatin1String(" / "))));
    holder.waitForFinished(-1);
    if (expectedFile.isEmpty())
        return 0;
    const QStringList expected = QString::fromUtf8(readAll(expectedFile)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList got = normalised(rows);
    int differ = 0;
    for (const QString &line : expected)
        if (!got.contains(line)) {
            std::printf("  missing: %s\n", qPrintable(line));
            ++differ;
        }
    for (const QString &line : got)
        if (!expected.contains(line)) {
            std::printf("  extra:   %s\n", qPrintable(line));
            ++differ;
        }
    std::printf("  %s\n", differ == 0 ? "every exported field came back" : "FIELDS DIFFER");
    return differ == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Before anything reads the regional settings.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--locale") == 0) {
            qputenv("LC_ALL", argv[i + 1]);
            qputenv("LANG", argv[i + 1]);
        }
    testsupport::initEnvironment();
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (const qsizetype at = args.indexOf(QStringLiteral("--locale")); at >= 0 && at + 1 < args.size())
        args.remove(at, 2);
    int heldMs = 0;
    if (const qsizetype at = args.indexOf(QStringLiteral("--held")); at >= 0 && at + 1 < args.size()) {
        heldMs = args.at(at + 1).toInt();
        args.remove(at, 2);
    }
    QStringList carriers;
    if (const qsizetype at = args.indexOf(QStringLiteral("--carriers")); at >= 0 && at + 1 < args.size()) {
        carriers = args.at(at + 1).split(QLatin1Char(','));
        args.remove(at, 2);
    }
    if (args.size() == 3 && args.at(0) == QLatin1String("hold"))
        return holdCatalogue(args.at(1), args.at(2).toInt());
    testsupport::ScriptedAnswerer answers; // message boxes answered, never shown
    mwfix::openLanguageFile();
    if (args.size() == 2 && args.at(0) == QLatin1String("export"))
        return exportSample(QDir(args.at(1)).absolutePath());
    if (args.size() == 2 && args.at(0) == QLatin1String("export-into"))
        return exportInto(QFileInfo(args.at(1)).absoluteFilePath(), carriers, answers);
    if ((args.size() == 2 || args.size() == 3) && args.at(0) == QLatin1String("import"))
        return importFile(QFileInfo(args.at(1)).absoluteFilePath(),
                          args.size() == 3 ? QFileInfo(args.at(2)).absoluteFilePath() : QString(), heldMs, answers);
    std::fprintf(stderr, "usage: exchange_programs export <folder> | export-into [--carriers <serial>,...] <file> | import [--locale <name>] [--held <ms>] <file> "
                         "[<expected.txt>]\n");
    return 2;
}
