// The program's opening of its language file, the file made of any bytes
// (first input byte even) or a valid language file with pages overwritten
// (odd: the rest are patches).

#include "fuzz/fuzz_support.h"
#include "shared/linvo_file.h"
#include "shared/taal.h"
#include "shared/taal_file.h"

#include <QDir>
#include <QFile>

namespace {

// Built once in its own folder: a new language file with rows 1 to 150 holding a text in Lang0 and
// Lang2, returned as bytes.
const QByteArray &pristine()
{
    static const QByteArray bytes = [] {
        const QString folder = QDir::tempPath() + QStringLiteral("/language-pristine");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        // The database is made and opened by name relative to the current folder; the caller's
        // KeepCurrentFolder, made before this runs, puts the folder back.
        QDir::setCurrent(folder);
        LinvoModule::CreateLinvoDatabase();
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(QLatin1String(LinvoModule::kLanguageFileName));
        for (int n = 1; n <= 150; ++n)
            db.execute(QStringLiteral("INSERT INTO \"Linvo\" (\"VolgNR\", \"Lang0\", \"Lang2\") VALUES (?, ?, ?)"),
                       {n, QStringLiteral("Tekst %1").arg(n), QStringLiteral("Text %1").arg(n)});
        db.close();
        QFile f{QLatin1String(LinvoModule::kLanguageFileName)};
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::init();
    const fuzzsupport::KeepCurrentFolder keep;
    if (size == 0)
        return 0;
    const QByteArray base = pristine();
    // An odd first byte, as 0x03, patches the pristine file in 4096-byte pages; an even one makes
    // the rest of the input the file.
    const QByteArray file = (data[0] & 1) ? fuzzsupport::patchedPages(base, 4096, data + 1, size - 1)
                                          : QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString folder = fuzzsupport::freshFolder();
    QDir::setCurrent(folder);
    // MDB names this input's work folder, after init() cleared it.
    qputenv("MDB", QFile::encodeName(folder));
    fuzzsupport::writeFile(QLatin1String(LinvoModule::kLanguageFileName),
                           reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size()));
    try {
        OpenTaalFile();
        dao::Recordset &rs = RsLinvo();
        int rows = 0;
        // The walk stops after 5000 rows whatever eof() reports.
        for (rs.moveFirst(); !rs.eof() && rows < 5000; rs.moveNext(), ++rows)
            for (int i = 0; i < rs.fieldCount(); ++i)
                rs.value(i);
        // Languages 0 and 2 are the filled columns, 9 is neither; numbers 0 and 151 lie just
        // outside the rows 1 to 150, 1 and 150 at their ends.
        for (int language : {0, 2, 9})
            for (int number : {0, 1, 82, 137, 150, 151}) {
                TaalNr = language;
                GetTaalTekst({number});
            }
    } catch (const dao::Error &) {
    } catch (const std::runtime_error &) {
    } catch (const fuzzsupport::ProgramEnded &) {
    }
    return 0;
}
