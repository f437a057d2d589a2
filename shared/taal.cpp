#include "shared/taal.h"

#include <stdexcept>

int TaalNr = 0;
QString AppTitel;

namespace {
std::shared_ptr<TextSource> source;
QList<int> missed;
} // namespace

void setTextSource(std::shared_ptr<TextSource> s) { source = std::move(s); }

std::shared_ptr<TextSource> textSource() { return source; }

QString GetTaalTekst(const QList<int> &numbers)
{
    if (!source)
        throw std::runtime_error("the language file is not open");
    QString result;
    for (int n : numbers) {
        const std::optional<QString> t = source->text(n, TaalNr);
        if (!t) {
            if (!missed.contains(n))
                missed.append(n);
        } else if (TaalNr >= 0 && TaalNr <= 9) {
            result += *t;
        }
        result += QLatin1Char(' ');
    }
    return result.trimmed();
}

QString GetTaalTekst(std::initializer_list<int> numbers) { return GetTaalTekst(QList<int>(numbers)); }

const QList<int> &missedTextNumbers() { return missed; }

void clearMissedTextNumbers() { missed.clear(); }
