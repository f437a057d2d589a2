#include "editing/performer_choice.h"

// Placeholder until the performer aids are built: no suggestions, no
// proposal, and the chooser takes none unless a test answers it.

namespace {
KiesUitvoerderAnswerer &answerer()
{
    static KiesUitvoerderAnswerer a;
    return a;
}
} // namespace

void ShowUitvoerderSuggesties(QLineEdit *) {}
void ZoekUitvoerderBijLied(QLineEdit *, QLineEdit *) {}

std::optional<QString> KiesUitvoerder(const QStringList &candidates, const QString &label, QWidget *)
{
    if (answerer())
        return answerer()(candidates, label);
    return std::nullopt;
}

void setKiesUitvoerderAnswerer(KiesUitvoerderAnswerer a) { answerer() = std::move(a); }
void UnloadKiesUitvoerder() {}
