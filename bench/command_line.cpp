/*
 * Turns a command-line operand into a bounded int, or nothing.
 */
#include "bench/command_line.h"

namespace bench {

std::optional<int> NumberOperand(const QString &text, int least, int most)
{
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    // Surrounding spaces and a leading plus are refused, so only plain digits pass.
    if (!ok || text.trimmed() != text || text.startsWith(QLatin1Char('+')) || n < least || n > most)
        return std::nullopt;
    return int(n);
}

} // namespace bench
