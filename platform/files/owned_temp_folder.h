#pragma once
// A folder of this program's own in the temporary folder, for copies of a
// user's files. It is locked while its owner lives: one left behind by a
// program that was killed is found unlocked and taken away later.

#include <QString>

namespace platform {

class OwnedTempFolder {
public:
    // A new folder "<prefix>XXXXXX" in the temporary folder.
    explicit OwnedTempFolder(const QString &prefix);
    // Removes the folder with everything in it.
    ~OwnedTempFolder();
    OwnedTempFolder(const OwnedTempFolder &) = delete;
    OwnedTempFolder &operator=(const OwnedTempFolder &) = delete;

    bool isValid() const { return lock_ >= 0; }
    QString path() const { return path_; }
    QString filePath(const QString &name) const { return path_ + QLatin1Char('/') + name; }

    // Removes the folders of that prefix in the temporary folder whose
    // owners are gone.
    static void removeAbandoned(const QString &prefix);

private:
    QString path_;
    int lock_ = -1;
};

} // namespace platform
