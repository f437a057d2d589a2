#include "platform/text/stored_number.h"

#include <QLocale>

#include <cmath>

namespace platform {

std::optional<double> ReadStoredNumber(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // The C form as written: a comma in it is no grouping, so "1,005" goes on
    // to the desktop's reading.
    QLocale written = QLocale::c();
    written.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    double v = written.toDouble(t, &ok);
    if (!ok)
        v = QLocale().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace platform
