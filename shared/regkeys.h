#pragma once
// Text values of the program's settings, addressed like registry values:
// a root handle, a "\"-separated key path and a value name.

#include <QString>
#include <cstdint>
#include <memory>

namespace platform::registry {
class Batch;
}

inline constexpr std::uint32_t HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr std::uint32_t HKEY_LOCAL_MACHINE = 0x80000002u;

// Writes a text value, creating the key path as needed. An empty text is
// stored as one blank. False when the key could not be made or written.
bool SetRegValue(std::uint32_t root, const QString &keyPath, const QString &name, const QString &value);

// The value as text; empty when the key or value cannot be read, when the
// value is longer than 1,023 bytes or of a type other than text or DWORD.
// Text is cut at its first zero byte; a DWORD reads as signed decimal.
QString GetRegValue(std::uint32_t root, const QString &keyPath, const QString &name);

// Removes a value; a missing key or value is no error and nothing is reported.
void DeleteRegValue(std::uint32_t root, const QString &keyPath, const QString &name);

// Deletes one key with its values while it has no subkeys; a key with
// subkeys stays. True when the key was deleted.
bool DeleteRegKey(std::uint32_t root, const QString &keyPath);

// "Not a regular settings file:", the path, and on a line of its own (the
// next text) "Not read and not saved."
inline constexpr int kTextSettingsFileNotRegular = 2520;

// Tells each settings file met as no regular file (a FIFO, a device, a link to
// one), once in a process: it is taken for absent and never written. Nothing
// while no language file is open; those files are told at the next call.
void TellRefusedSettingsFiles();

// Gathers the values this thread writes in its scope and writes them to the settings
// file once, when it ends; reads in the scope see them at once. For saves of many values.
class RegBatch {
public:
    RegBatch();
    ~RegBatch();
    RegBatch(const RegBatch &) = delete;
    RegBatch &operator=(const RegBatch &) = delete;

private:
    std::unique_ptr<platform::registry::Batch> batch_;
};
