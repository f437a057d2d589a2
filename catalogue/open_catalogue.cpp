/*
 * Opens the catalogue that CatalogusFile names. Any open catalogue is closed first. The file is
 * then checked and opened shared into CatalogusDB, and the window's two alphabet trees are filled.
 * After that the four global table cursors are opened, and the places and types tables get a
 * default row if they are empty. Only when all of that has worked are CatalogusPath, the LastFile
 * setting and the window caption set. Every exit other than true goes through CloseCatalogus or
 * happens before anything is open, so no cursor outlives a failed open.
 */
#include "catalogue/open_catalogue.h"

#include "catalogue/catalogue_state.h"
#include "catalogue/catalogue_window.h"
#include "catalogue/check_repair.h"
#include "catalogue/user_messages.h"
#include "platform/ui/message_service.h"
#include "platform/ui/program_end.h"
#include "shared/failure_text.h"
#include "shared/regkeys.h"
#include "shared/taal.h"

#include <QDir>

#include <exception>

using catalogue_detail::tellUser;

namespace {

// Only std::exception is swallowed; anything else still leaves the step. This lets a window update
// fail without stopping the open.
template <typename F>
void ignoringFailure(F step)
{
    try {
        step();
    } catch (const std::exception &) {
    }
}

// Does nothing when the table already has rows. Otherwise it adds number 0 with the given text and
// leaves the cursor on that new row. With only row 0 present, NextNumber later gives 1 to the
// first row the user adds.
void addDefaultRow(dao::Recordset &rs, const char *numberField, const char *textField, const char *text)
{
    if (rs.recordCount() != 0)
        return;
    rs.addNew();
    rs.setValue(QString::fromLatin1(numberField), 0);
    rs.setValue(QString::fromLatin1(textField), QString::fromLatin1(text));
    rs.update();
    rs.moveToLastModified();
}

// A dao::Error from any of these opens leaves the earlier cursors open. The caller handles this by
// closing the whole catalogue.
void openCursorsAndDefaults()
{
    RsKlanto = CatalogusDB.openTable(QStringLiteral("Klanto"));
    RsCdInfo = CatalogusDB.openTable(QStringLiteral("CdInfo"));
    RsTypes = CatalogusDB.openTable(QStringLiteral("Types"));
    RsPlaatsen = CatalogusDB.openTable(QStringLiteral("Plaatsen"));
    // These defaults give even a new catalogue one place and one type that a carrier's required
    // PlaatsNR and TypeNR can refer to.
    addDefaultRow(RsPlaatsen, "PlaatsNR", "PlaatsText", "?");
    addDefaultRow(RsTypes, "TypeNR", "TypeText", "CD");
}

} // namespace

// Only a leading slash counts as absolute. "a.mdb" in "/home/x" gives "/home/x/a.mdb". In "/" it
// gives "/a.mdb", with no doubled slash.
QString CatalogusPathFor(const QString &name, const QString &currentFolder)
{
    if (name.startsWith(QLatin1Char('/')))
        return name;
    if (currentFolder.endsWith(QLatin1Char('/')))
        return currentFolder + name;
    return currentFolder + QLatin1Char('/') + name;
}

bool OpenCatalogus()
{
    // CatalogusFile names the catalogue to open now; keeping the old one open
    // on a failure would leave cursors that belong to another file.
    CloseCatalogus();

    // CheckCatalogus sets this only to say why a failed check failed; the message chosen below
    // depends on it.
    CheckHindrance hindrance = CheckHindrance::None;
    if (!CheckCatalogus(CatalogusFile, nullptr, &hindrance)) {
        // Held by another program, or with no room to be read, it may be whole: never told as damaged.
        if (hindrance == CheckHindrance::InUse)
            tellUser({2500, 2501}, platform::vbExclamation, {109}, CatalogusFile);
        else if (hindrance == CheckHindrance::NoRoom)
            tellUser({kTextRepairDiskFull}, platform::vbExclamation, {109}, CatalogusFile);
        else
            tellUser({82}, platform::vbCritical, {109});
        return false;
    }

    try {
        CatalogusDB = WS->openDatabase(CatalogusFile, dao::OpenMode::Shared);
    } catch (const dao::Error &e) {
        // A file that is not this engine's database ends the program rather than returning.
        if (e.number() == dao::err::NotOurDatabase) {
            tellUser({82}, platform::vbCritical, {109});
            platform::endProgram();
        }
        // The engine's own words alone would tell the user nothing.
        tellUser({82}, platform::vbCritical, {109}, FailureText(e));
        return false;
    }

    // Without a window the trees are skipped. A failure in either tree is passed over so that the
    // catalogue still opens.
    if (CatalogueWindow *w = catalogueWindow()) {
        ignoringFailure([w] { w->vulAlfabetBoom(AlfabetBoom::Performers, GetTaalTekst({301})); });
        ignoringFailure([w] { w->vulAlfabetBoom(AlfabetBoom::Songs, GetTaalTekst({300})); });
    }

    try {
        openCursorsAndDefaults();
    } catch (const dao::Error &e) {
        CloseCatalogus();
        tellUser({82}, platform::vbCritical, {109}, FailureText(e));
        return false;
    } catch (...) {
        CloseCatalogus();
        throw;
    }
    // The path is fixed against the current folder only after every step has worked, so LastFile
    // never names a catalogue that failed to open.
    CatalogusPath = CatalogusPathFor(CatalogusFile, QDir::currentPath());

    SetRegValue(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Quarn\\klanto"), QStringLiteral("LastFile"),
                CatalogusPath);
    if (CatalogueWindow *w = catalogueWindow())
        ignoringFailure([w] { w->setCaption(QStringLiteral("Klanto: ") + CatalogusPath); });
    return true;
}
