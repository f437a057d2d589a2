#include "platform/db/dao.h"

#include "platform/text/collation.h"

#include <map>
#include <memory>

namespace dao {

bool Database::sameText(QStringView a, QStringView b) const
{
    // One collator per locale and thread, as the engine's collation keeps one.
    thread_local std::map<QString, std::unique_ptr<platform::text::Collator>> collators;
    const QString locale = collationLocale();
    std::unique_ptr<platform::text::Collator> &collator = collators[locale];
    if (!collator)
        collator = std::make_unique<platform::text::Collator>(locale);
    return collator->compare(a, b) == 0;
}

} // namespace dao
