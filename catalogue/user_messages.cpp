/*
 * Joins language texts into a message with an optional detail and an optional title, and shows it.
 * Any std::exception from reading the texts or showing the box is swallowed.
 */
#include "catalogue/user_messages.h"

#include "platform/ui/message_service.h"
#include "shared/taal.h"

#include <exception>

namespace catalogue_detail {

void tellUser(const QList<int> &texts, unsigned style, const QList<int> &titleTexts, const QString &detail)
{
    try {
        // An empty titleTexts gives an empty title, not an empty lookup.
        const QString title = titleTexts.isEmpty() ? QString() : GetTaalTekst(titleTexts);
        QString message = GetTaalTekst(texts);
        if (!detail.isEmpty())
            message += QStringLiteral("\n\n") + detail;
        platform::MsgBox(message, style, title);
    } catch (const std::exception &) {
    }
}

} // namespace catalogue_detail
