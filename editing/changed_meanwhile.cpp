#include "editing/changed_meanwhile.h"

#include "catalogue/catalogue_state.h"
#include "main_window/edit_modes.h"
#include "platform/db/dao.h"
#include "platform/ui/message_service.h"
#include "shared/taal.h"

namespace editing {

namespace {

Meanwhile ask(const QString &name, int what, int yes, int no)
{
    const QString text = name + QLatin1Char('\n') + GetTaalTekst({what}) + QStringLiteral("\n\n") + GetTaalTekst({yes})
                         + QLatin1Char('\n') + GetTaalTekst({no}) + QLatin1Char('\n') + GetTaalTekst({2130});
    switch (platform::MsgBox(text, platform::vbYesNoCancel | platform::vbExclamation, GetTaalTekst({137}))) {
    case platform::vbYes:
        return Meanwhile::Store;
    case platform::vbNo:
        return Meanwhile::Show;
    default:
        return Meanwhile::GoOn;
    }
}

} // namespace

bool LoadedFor(const QVariantMap &loaded, const QVariantMap &key)
{
    if (loaded.isEmpty())
        return false;
    const dao::Database &catalogue = OpenCatalogusDB();
    for (auto it = key.cbegin(); it != key.cend(); ++it) {
        const QVariant stored = loaded.value(it.key());
        if (stored.isNull() || !catalogue.sameText(stored.toString(), it.value().toString()))
            return false;
    }
    return true;
}

bool ChangedSince(const QVariantMap &loaded, const dao::Recordset &cursor)
{
    return !loaded.isEmpty() && StoredRow(cursor) != loaded;
}

Meanwhile AskChangedMeanwhile(const QString &name) { return ask(name, 2125, 2127, 2128); }

Meanwhile AskDeletedMeanwhile(const QString &name) { return ask(name, 2126, 2131, 2129); }

} // namespace editing
