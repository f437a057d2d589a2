#pragma once
// Pins the regional settings before anything reads them: Dutch, whose dates
// are written with "-" and times with ":".

#include <QByteArray>
#include <QtGlobal>

namespace exchangetest {
inline const bool kLocalePinned = [] {
    qputenv("LC_ALL", QByteArrayLiteral("nl_NL.UTF-8"));
    qputenv("LANG", QByteArrayLiteral("nl_NL.UTF-8"));
    return true;
}();
} // namespace exchangetest
