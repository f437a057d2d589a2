#pragma once
// Switches the process locale (C library and Qt default) for one test row and
// back. A locale the system lacks is built from the system's locale sources
// (Debian's locales package) into the test's own folder and taken from there;
// ok() is false when it cannot be had either way.

#include <QByteArray>
#include <QLocale>

namespace testsupport {

class ProcessLocale {
public:
    explicit ProcessLocale(const QByteArray &name);
    ~ProcessLocale();
    bool ok() const { return ok_; }

private:
    QByteArray savedC_;
    QLocale savedQt_;
    bool ok_ = false;
};

} // namespace testsupport
