#pragma once
// What every fuzz target shares: a private folder for the files it writes,
// message boxes answered without a screen, texts without a language file.
//
// A target is one file NAME.cpp defining LLVMFuzzerTestOneInput (and, when it
// needs one-time set-up, calling fuzzsupport::init() from its first input),
// plus a corpus folder corpus/NAME/, registered in CMakeLists.txt with
// platorix_fuzz_target(NAME LIBS ...).

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzzsupport {

// Once per process: a temporary HOME/XDG/TMP, a core application, a message
// handler that answers every box with its default button, a text source that
// knows every number, and program ends that throw ProgramEnded. Reader
// programs are looked for in this build's bin folder unless PLATORIX_BIN_DIR
// names another, and a sanitized reader writes its reports into
// PLATORIX_FUZZ_CHILD_REPORTS (else a temporary folder): a library fault in
// the child is the refusal the user sees, not a finding of this process.
void init();

// Once: the reader program the target's path starts must be found, or every
// input would only be refused as unreadable and nothing would be fuzzed.
// Ends the process when it is missing.
void requireReaderProgram(const QString &name);

// A folder of this process, emptied on every call.
QString freshFolder();

// Writes the bytes to path (replacing it).
void writeFile(const QString &path, const uint8_t *data, size_t size);

// The base file with patches applied. The input is a run of patches, each
// a little-endian u16 page number (modulo the base's pages of pageSize
// bytes), a u16 offset (modulo pageSize), a length byte and that many bytes.
QByteArray patchedPages(const QByteArray &base, int pageSize, const uint8_t *data, size_t size);

// Restores the current folder on leaving: the fuzzer reads its inputs by
// names relative to it.
class KeepCurrentFolder {
public:
    KeepCurrentFolder();
    ~KeepCurrentFolder();
    KeepCurrentFolder(const KeepCurrentFolder &) = delete;
    KeepCurrentFolder &operator=(const KeepCurrentFolder &) = delete;

private:
    QString folder_;
};

struct ProgramEnded {
    int code;
};

} // namespace fuzzsupport
