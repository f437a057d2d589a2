#include "catalogue/user_messages.h"

#include "platform/ui/message_service.h"
#include "shared/taal.h"

#include <exception>

namespace catalogue_detail {

void tellUser(const QList<int> &texts, unsigned style, const QList<int> &titleTexts)
{
    try {
        const QString title = titleTexts.isEmpty() ? QString() : GetTaalTekst(titleTexts);
        platform::MsgBox(GetTaalTekst(texts), style, title);
    } catch (const std::exception &) {
    }
}

} // namespace catalogue_detail
