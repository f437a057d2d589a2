/*
 * Reads named streams out of a compound document directly from the file with pread, rather than
 * loading the whole file. The constructor opens the file, checks the header, builds the sector
 * allocation table and locates the root entry's mini-stream sectors. stream() then finds the name
 * in the directory and returns a CompoundStream that either holds a small stream's bytes in memory
 * or keeps a large stream's sector list and reads it through readChain with a read-ahead buffer.
 * Each stream keeps a raw pointer back to its CompoundFile, so the file object must outlive them.
 * Chains are walked with a seen list, so a loop fails instead of running forever.
 */
#include "exchange/xls_reader/compound_file.h"

#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace xlscells {
namespace {

constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr qint64 kMiniSector = 64;
constexpr qint64 kEntry = 128;
// Streams shorter than this are held in the mini stream.
constexpr uint32_t kMiniCutoff = 4096;

uint16_t u16(const char *p) { return uint16_t(uchar(p[0]) | uchar(p[1]) << 8); }
uint32_t u32(const char *p) { return uint32_t(u16(p)) | uint32_t(u16(p + 2)) << 16; }

} // namespace

// The range is checked against the stream's own size first. A stream with no sector list is small
// and is copied from small_. A read outside the buffered window refills the buffer from at, unless
// it is longer than kReadAhead, in which case it goes straight to the file.
bool CompoundStream::read(qint64 at, char *out, qint64 n) const
{
    if (at < 0 || n < 0 || at > size_ || n > size_ - at)
        return false;
    if (file_ == nullptr || sectors_.empty()) {
        std::memcpy(out, small_.constData() + at, size_t(n));
        return true;
    }
    // Records are read a few bytes at a time: the stream is read ahead.
    if (at < bufferAt_ || at + n > bufferAt_ + buffer_.size()) {
        if (n > kReadAhead)
            return file_->readChain(sectors_, size_, at, out, n);
        // Near the end of the stream the buffer shrinks, so readChain is never asked for bytes
        // past size_.
        buffer_.resize(qMin(kReadAhead, size_ - at));
        if (!file_->readChain(sectors_, size_, at, buffer_.data(), buffer_.size())) {
            // Clearing the buffer keeps a later call from copying out of a partly filled one.
            buffer_.clear();
            return false;
        }
        bufferAt_ = at;
    }
    std::memcpy(out, buffer_.constData() + (at - bufferAt_), size_t(n));
    return true;
}

CompoundFile::CompoundFile(const QByteArray &fileName)
{
    // The descriptor stays open until the destructor. Anything that is not a regular file is
    // rejected.
    fd_ = ::open(fileName.constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    fileSize_ = st.st_size;
    char header[512];
    if (fileSize_ < 512 || !readAt(0, header, 512) || std::memcmp(header, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
        return;
    const uint16_t shift = u16(header + 30);
    if (shift != 9 && shift != 12)
        return;
    sector_ = qint64(1) << shift;
    // The format fixes the cutoff; one claimed larger would have streams of
    // any size held whole as small ones.
    if (u32(header + 56) != kMiniCutoff)
        return;
    directoryStart_ = u32(header + 48);
    miniFatStart_ = u32(header + 60);
    const qint64 sectors = fileSize_ / sector_;
    const qint64 perSector = sector_ / 4;
    // The sectors of the allocation table: 109 in the header, the rest in a
    // chain of their own. A table needs an entry for each sector of the
    // file, no more: a crafted list repeating itself is not followed.
    std::vector<uint32_t> fatSectors;
    // Collection stops once the table sectors hold an entry for every sector of the file: with
    // 512-byte sectors (128 entries each), a 1000-sector file needs 8.
    const auto enough = [&] { return qint64(fatSectors.size()) * perSector >= sectors; };
    for (int i = 0; i < 109 && !enough(); ++i)
        fatSectors.push_back(u32(header + 76 + 4 * i));
    std::vector<char> buffer(size_t(sector_), 0);
    uint32_t difat = u32(header + 68);
    // The last four bytes of each chain sector link to the next; the guard caps the walk at the
    // file's sector count.
    for (qint64 guard = 0; difat < kEndOfChain && guard < sectors && !enough(); ++guard) {
        const qint64 at = sectorAt(difat);
        if (at < 0 || !readAt(at, buffer.data(), sector_))
            return;
        for (qint64 i = 0; i < perSector - 1 && !enough(); ++i)
            fatSectors.push_back(u32(buffer.data() + 4 * i));
        difat = u32(buffer.data() + 4 * (perSector - 1));
    }
    for (const uint32_t s : fatSectors) {
        if (qint64(fat_.size()) >= sectors)
            break;
        if (s >= kEndOfChain)
            continue;
        const qint64 at = sectorAt(s);
        if (at < 0 || !readAt(at, buffer.data(), sector_))
            return;
        for (qint64 i = 0; i < perSector; ++i)
            fat_.push_back(u32(buffer.data() + 4 * i));
    }
    std::vector<uint32_t> directory;
    char root[kEntry];
    // Only the first 128 bytes of the directory are read here: the root entry.
    if (!chain(directoryStart_, -1, directory) || !readChain(directory, qint64(directory.size()) * sector_, 0, root, kEntry))
        return;
    // The root entry keeps its start at 0x74 and its size four bytes later, at 0x78.
    rootSize_ = u32(root + 0x74 + 4);
    // A mini stream is only read when a stream lives in it.
    if (!chain(u32(root + 0x74), rootSize_, rootSectors_))
        rootSectors_.clear(), rootSize_ = 0;
    valid_ = true;
}

CompoundFile::~CompoundFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool CompoundFile::readAt(qint64 at, char *out, qint64 n) const
{
    if (at < 0 || n < 0 || at > fileSize_ || n > fileSize_ - at)
        return false;
    while (n > 0) {
        // pread is retried when interrupted; an error, or zero bytes before n is met, fails the
        // read.
        const ssize_t got = ::pread(fd_, out, size_t(n), off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        at += got;
        n -= got;
    }
    return true;
}

qint64 CompoundFile::sectorAt(uint32_t sector) const
{
    const qint64 at = (qint64(sector) + 1) * sector_;
    return sector < kEndOfChain && at + sector_ <= fileSize_ ? at : -1;
}

// seen has one slot per sector of the file, so a repeated or out-of-range sector fails. With size
// 5000 and 512-byte sectors, the walk stops after 10 sectors (5120 bytes). A size of -1 takes the
// whole chain.
bool CompoundFile::chain(uint32_t start, qint64 size, std::vector<uint32_t> &out) const
{
    out.clear();
    // A sector met twice is a loop: the chain would never end.
    std::vector<bool> seen(size_t(fileSize_ / sector_), false);
    for (uint32_t s = start; s < kEndOfChain; s = s < fat_.size() ? fat_[s] : kEndOfChain) {
        if (sectorAt(s) < 0 || s >= seen.size() || seen[s])
            return false;
        seen[s] = true;
        out.push_back(s);
        if (size >= 0 && qint64(out.size()) * sector_ >= size)
            break;
    }
    return size < 0 || qint64(out.size()) * sector_ >= size;
}

bool CompoundFile::readChain(const std::vector<uint32_t> &sectors, qint64 size, qint64 at, char *out, qint64 n) const
{
    // at is an offset within the logical stream. n must fit both the stated size and the bytes
    // that the sector list can hold.
    if (at < 0 || n < 0 || at > size || n > size - at || n > qint64(sectors.size()) * sector_ - at)
        return false;
    while (n > 0) {
        size_t index = size_t(at / sector_);
        const qint64 within = at % sector_;
        // Sectors that follow each other in the file are read at once.
        qint64 run = sector_ - within;
        // With sectors {7, 8, 9, 20}, 512-byte sectors and a 2000-byte read from 0, sectors 7 to 9
        // go in one 1536-byte pread, then 464 bytes come from sector 20.
        while (run < n && index + 1 < sectors.size() && sectors[index + 1] == sectors[index] + 1) {
            ++index;
            run += sector_;
        }
        const qint64 take = qMin(run, n);
        // index has moved to the run's last sector, so the run's first sector is found again from
        // at.
        if (!readAt(sectorAt(sectors[size_t(at / sector_)]) + within, out, take))
            return false;
        out += take;
        at += take;
        n -= take;
    }
    return true;
}

std::unique_ptr<CompoundStream> CompoundFile::stream(const char *name) const
{
    if (!valid_)
        return nullptr;
    std::vector<uint32_t> directory;
    // The directory chain is walked again on each call, and its sectors are read one entry at a
    // time.
    if (!chain(directoryStart_, -1, directory))
        return nullptr;
    const qint64 entries = qint64(directory.size()) * sector_ / kEntry;
    const QLatin1String wanted(name);
    for (qint64 i = 0; i < entries; ++i) {
        char entry[kEntry];
        if (!readChain(directory, entries * kEntry, i * kEntry, entry, kEntry))
            return nullptr;
        const int nameBytes = qBound(0, int(u16(entry + 0x40)), 64);
        QString entryName;
        for (int c = 0; c + 1 < nameBytes - 1; c += 2)
            entryName += QChar(u16(entry + c));
        if (uchar(entry[0x42]) != 2 || entryName.compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        auto out = std::make_unique<CompoundStream>();
        out->file_ = this;
        // Size at 0x78 and start at 0x74. A large stream keeps its sector list, and an empty list
        // is rejected.
        out->size_ = u32(entry + 0x78);
        const uint32_t start = u32(entry + 0x74);
        if (out->size_ >= qint64(kMiniCutoff))
            return chain(start, out->size_, out->sectors_) && !out->sectors_.empty() ? std::move(out) : nullptr;
        // A small stream lives in the mini stream, in sectors of 64 bytes
        // chained by the mini allocation table; it is held whole. Its chain
        // is checked for loops as any other.
        std::vector<uint32_t> miniFat;
        if (!chain(miniFatStart_, -1, miniFat) || out->size_ > rootSize_)
            return nullptr;
        const qint64 miniFatSize = qint64(miniFat.size()) * sector_;
        std::vector<bool> seen(size_t(rootSize_ / kMiniSector), false);
        out->small_.resize(out->size_);
        qint64 got = 0;
        // Each step copies up to 64 bytes of mini sector s from the root's chain. The four-byte
        // link at s * 4 in the mini table is read only while bytes remain: a 150-byte stream takes
        // 64, 64 and 22 bytes and reads two links.
        for (uint32_t s = start; got < out->size_;) {
            if (s >= seen.size() || seen[s])
                return nullptr;
            seen[s] = true;
            const qint64 take = qMin(kMiniSector, out->size_ - got);
            char next[4];
            if (!readChain(rootSectors_, rootSize_, qint64(s) * kMiniSector, out->small_.data() + got, take)
                || (got + take < out->size_ && !readChain(miniFat, miniFatSize, qint64(s) * 4, next, 4)))
                return nullptr;
            got += take;
            s = got < out->size_ ? u32(next) : kEndOfChain;
        }
        return out;
    }
    return nullptr;
}

} // namespace xlscells
