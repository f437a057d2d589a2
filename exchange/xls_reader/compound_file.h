#pragma once
// A compound document (the container of a legacy workbook) read from its
// file on demand: only the allocation table is held (4 bytes a sector), a
// stream is read through its chain piece by piece. Every offset and every
// size claimed is checked against what the file holds; a chain that loops
// or leaves the file ends the reading.

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

namespace xlscells {

class CompoundFile;

// One stream of the document, read at any offset.
class CompoundStream {
public:
    qint64 size() const { return size_; }
    // Exactly n bytes from offset at into out; false past the end or when
    // the file cannot be read there.
    bool read(qint64 at, char *out, qint64 n) const;

private:
    friend class CompoundFile;
    const CompoundFile *file_ = nullptr;
    qint64 size_ = 0;
    std::vector<uint32_t> sectors_; // empty for a small stream
    QByteArray small_;              // a stream below the cutoff, held whole
    static constexpr qint64 kReadAhead = qint64(1) << 16;
    mutable QByteArray buffer_;
    mutable qint64 bufferAt_ = 0;
};

class CompoundFile {
public:
    explicit CompoundFile(const QByteArray &fileName);
    ~CompoundFile();
    CompoundFile(const CompoundFile &) = delete;
    CompoundFile &operator=(const CompoundFile &) = delete;

    bool valid() const { return valid_; }
    // The stream of that name (ASCII, capitals and small letters alike);
    // null when there is none or its chain is broken.
    std::unique_ptr<CompoundStream> stream(const char *name) const;

private:
    friend class CompoundStream;
    bool readAt(qint64 at, char *out, qint64 n) const;
    qint64 sectorAt(uint32_t sector) const;
    // The sectors of a chain: false when it loops, leaves the file or is
    // shorter than size (-1: any length).
    bool chain(uint32_t start, qint64 size, std::vector<uint32_t> &out) const;
    bool readChain(const std::vector<uint32_t> &sectors, qint64 size, qint64 at, char *out, qint64 n) const;

    int fd_ = -1;
    qint64 fileSize_ = 0;
    qint64 sector_ = 0;
    uint32_t directoryStart_ = 0;
    uint32_t miniFatStart_ = 0;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> rootSectors_; // the mini stream's
    qint64 rootSize_ = 0;
    bool valid_ = false;
};

} // namespace xlscells
