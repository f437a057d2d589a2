/*
 * Sorts an exception into the storage failures a user can act on and words it: language-file text
 * for a held catalogue or full disk, otherwise the failure's own text.
 */
#include "shared/failure_text.h"

#include "platform/db/dao_types.h"
#include "shared/taal.h"

StorageFailure StorageFailureOf(const std::exception &e)
{
    // Only a dao::Error carries a number; any other exception type falls through to Other.
    if (const auto *error = dynamic_cast<const dao::Error *>(&e)) {
        if (error->number() == dao::err::CurrentlyLocked || error->number() == dao::err::ExclusivelyHeld)
            return StorageFailure::Held;
        if (error->number() == dao::err::DiskFull)
            return StorageFailure::DiskFull;
    }
    return StorageFailure::Other;
}

QString FailureText(const std::exception &e)
{
    switch (StorageFailureOf(e)) {
    case StorageFailure::Held:
        return GetTaalTekst({kTextCatalogueInUse});
    case StorageFailure::DiskFull:
        return GetTaalTekst({kTextDiskFull});
    case StorageFailure::Other:
        break;
    }
    if (const auto *error = dynamic_cast<const dao::Error *>(&e))
        return error->text();
    return QString::fromUtf8(e.what());
}
