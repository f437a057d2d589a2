#include "platform/db/dao.h"

#include "platform/text/collation.h"

#include <map>
#include <memory>

namespace dao {

namespace {

// One collator per locale and thread, as the engine's collation keeps one.
const platform::text::Collator &collatorFor(const QString &locale)
{
    thread_local std::map<QString, std::unique_ptr<platform::text::Collator>> collators;
    std::unique_ptr<platform::text::Collator> &collator = collators[locale];
    if (!collator)
        collator = std::make_unique<platform::text::Collator>(locale);
    return *collator;
}

} // namespace

bool Database::sameText(QStringView a, QStringView b) const
{
    // Most texts compared are spelled alike: those need no collator.
    return a == b || collatorFor(collationLocale()).compare(a, b) == 0;
}

QByteArray Database::textKey(QStringView text) const
{
    return collatorFor(collationLocale()).sortKey(text);
}

} // namespace dao
