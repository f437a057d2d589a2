#pragma once
// Pins the regional settings before anything reads them: Dutch, whose dates
// are written with "-" and times with ":". Run by CTest, LOCPATH names the
// Dutch locale built for the run (tests/exchange/CMakeLists.txt), so that
// the C library's numbers take a decimal comma too, as on a Dutch desktop;
// without it only Qt's settings are Dutch.

#include <QByteArray>
#include <QtGlobal>

namespace exchangetest {
inline const bool kLocalePinned = [] {
    qputenv("LC_ALL", QByteArrayLiteral("nl_NL.UTF-8"));
    qputenv("LANG", QByteArrayLiteral("nl_NL.UTF-8"));
    return true;
}();
} // namespace exchangetest
