#include "shared/failure_text.h"

#include "platform/db/dao_types.h"
#include "shared/taal.h"

QString FailureText(const std::exception &e)
{
    if (const auto *error = dynamic_cast<const dao::Error *>(&e)) {
        if (error->number() == dao::err::CurrentlyLocked || error->number() == dao::err::ExclusivelyHeld)
            return GetTaalTekst({kTextCatalogueInUse});
        return error->text();
    }
    return QString::fromUtf8(e.what());
}
