#include "exchange/zip_archive.h"

#include <QBuffer>
#include <QFile>

#include <cstring>
#include <zlib.h>

namespace {

constexpr quint32 kLocalSig = 0x04034b50;
constexpr quint32 kCentralSig = 0x02014b50;
constexpr quint32 kEndSig = 0x06054b50;
constexpr quint32 kDescriptorSig = 0x08074b50;
constexpr quint32 kZip64LocatorSig = 0x07064b50;
constexpr qint64 kEndSize = 22;
constexpr qint64 kCentralSize = 46;
constexpr qint64 kLocalSize = 30;
constexpr qint64 kMaxComment = 0xffff;
// Deflate gives at most 1032 bytes for one packed; the rest is headroom
// for a tiny entry.
constexpr qint64 kDeflateRatio = 1032;
constexpr qint64 kDeflateSlack = 1024;
constexpr quint16 kEncrypted = 0x0001;
constexpr quint16 kDescriptor = 0x0008;
constexpr quint16 kStored = 0;
constexpr quint16 kDeflated = 8;

quint32 le16(const char *p) { return quint32(uchar(p[0])) | quint32(uchar(p[1])) << 8; }
quint32 le32(const char *p) { return le16(p) | le16(p + 2) << 16; }

void put16(QByteArray &b, qsizetype at, quint32 v)
{
    b[at] = char(v & 0xff);
    b[at + 1] = char((v >> 8) & 0xff);
}

void put32(QByteArray &b, qsizetype at, quint32 v)
{
    put16(b, at, v & 0xffff);
    put16(b, at + 2, v >> 16);
}

// n bytes of the source from at; empty when it holds fewer.
QByteArray readAt(QIODevice &source, qint64 at, qint64 n)
{
    if (at < 0 || n <= 0 || !source.seek(at))
        return {};
    QByteArray bytes = source.read(n);
    return bytes.size() == n ? bytes : QByteArray();
}

class EntryDevice final : public QIODevice {
public:
    EntryDevice(std::unique_ptr<QIODevice> source, const ZipArchive::Entry &entry, qint64 maxRun = 0)
        : source_(std::move(source)), entry_(entry), maxRun_(maxRun)
    {
    }
    ~EntryDevice() override
    {
        if (inflating_)
            inflateEnd(&z_);
    }
    bool start()
    {
        if (!source_ || (entry_.flags & kEncrypted) || !source_->seek(entry_.data))
            return false;
        if (entry_.method == kDeflated) {
            if (inflateInit2(&z_, -MAX_WBITS) != Z_OK)
                return false;
            inflating_ = true;
        } else if (entry_.method != kStored) {
            return false;
        }
        return open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

    // Whether all of the entry came out and its packed data end there.
    bool complete()
    {
        if (given_ != entry_.size)
            return false;
        if (!inflating_ || ended_)
            return true;
        char extra;
        for (;;) {
            if (z_.avail_in == 0 && !fill())
                return false;
            z_.next_out = reinterpret_cast<Bytef *>(&extra);
            z_.avail_out = 1;
            const int status = inflate(&z_, Z_NO_FLUSH);
            if (z_.avail_out == 0)
                return false; // more than the directory claims
            if (status == Z_STREAM_END)
                return ended_ = true;
            if (status != Z_OK && status != Z_BUF_ERROR)
                return false;
        }
    }
    bool checksumMatches() const { return !failed_ && given_ == entry_.size && crc_ == entry_.crc; }

protected:
    qint64 readData(char *data, qint64 most) override
    {
        if (failed_)
            return -1;
        most = qMin(most, entry_.size - given_);
        if (most <= 0 || ended_)
            return 0;
        qint64 got = 0;
        if (!inflating_) {
            got = source_->read(data, qMin(most, entry_.packed - taken_));
            if (got <= 0)
                return got < 0 ? -1 : 0;
            taken_ += got;
        } else {
            z_.next_out = reinterpret_cast<Bytef *>(data);
            z_.avail_out = uInt(qMin<qint64>(most, 1 << 30));
            while (got == 0 && !ended_) {
                if (z_.avail_in == 0 && !fill())
                    return -1; // the packed data end before the entry
                const uInt before = z_.avail_out;
                const int status = inflate(&z_, Z_NO_FLUSH);
                if (status == Z_STREAM_END)
                    ended_ = true;
                else if (status != Z_OK && status != Z_BUF_ERROR)
                    return -1;
                got = qint64(before - z_.avail_out);
            }
        }
        crc_ = quint32(crc32(crc_, reinterpret_cast<const Bytef *>(data), uInt(got)));
        given_ += got;
        if (maxRun_ > 0 && !withinRuns(data, got)) {
            failed_ = true;
            return -1;
        }
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // Whether no run of bytes without a '<' or '>' has grown beyond maxRun_:
    // an XML reader holds such a run (a text, blanks, an attribute, a
    // comment) whole as one token.
    bool withinRuns(const char *data, qint64 n)
    {
        const char *end = data + n;
        for (const char *p = data; p < end;) {
            const char *lt = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
            const char *gt = static_cast<const char *>(std::memchr(p, '>', size_t((lt ? lt : end) - p)));
            const char *mark = gt ? gt : lt;
            if (!mark) {
                run_ += end - p;
                break;
            }
            run_ += mark - p;
            if (run_ > maxRun_)
                return false;
            run_ = 0;
            p = mark + 1;
        }
        return run_ <= maxRun_;
    }

    bool fill()
    {
        const qint64 n = source_->read(input_, qMin<qint64>(sizeof input_, entry_.packed - taken_));
        if (n <= 0)
            return false;
        taken_ += n;
        z_.next_in = reinterpret_cast<Bytef *>(input_);
        z_.avail_in = uInt(n);
        return true;
    }

    std::unique_ptr<QIODevice> source_;
    ZipArchive::Entry entry_;
    z_stream z_{};
    qint64 maxRun_ = 0;
    qint64 run_ = 0;
    bool failed_ = false;
    bool inflating_ = false;
    bool ended_ = false;
    qint64 taken_ = 0;
    qint64 given_ = 0;
    quint32 crc_ = 0;
    char input_[65536];
};

std::unique_ptr<EntryDevice> openEntry(std::unique_ptr<QIODevice> source, const ZipArchive::Entry &entry,
                                       qint64 maxRun = 0)
{
    auto device = std::make_unique<EntryDevice>(std::move(source), entry, maxRun);
    return device->start() ? std::move(device) : nullptr;
}

std::optional<QByteArray> deflated(const QByteArray &data)
{
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    QByteArray out;
    out.resize(qsizetype(deflateBound(&z, uLong(data.size()))));
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const uLong written = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    out.resize(qsizetype(written));
    return out;
}

} // namespace

std::optional<ZipArchive> ZipArchive::ofFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<ZipArchive> archive = of(file);
    if (archive)
        archive->path_ = path;
    return archive;
}

std::optional<ZipArchive> ZipArchive::ofBytes(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<ZipArchive> archive = of(buffer);
    if (archive)
        archive->bytes_ = bytes;
    return archive;
}

std::optional<ZipArchive> ZipArchive::of(QIODevice &source)
{
    const qint64 size = source.size();
    const qint64 tailAt = qMax<qint64>(0, size - kEndSize - kMaxComment);
    const QByteArray tail = readAt(source, tailAt, size - tailAt);
    if (tail.size() < kEndSize)
        return std::nullopt;
    // The end record is the last one whose comment reaches the file's end.
    qsizetype at = tail.size() - kEndSize;
    while (at >= 0
           && !(le32(tail.constData() + at) == kEndSig && at + kEndSize + le16(tail.constData() + at + 20) == tail.size()))
        --at;
    if (at < 0)
        return std::nullopt;
    const char *end = tail.constData() + at;
    const qint64 endAt = tailAt + at;
    // A 64-bit archive puts its locator just before.
    if (endAt >= 20) {
        const QByteArray locator = readAt(source, endAt - 20, 4);
        if (locator.size() == 4 && le32(locator.constData()) == kZip64LocatorSig)
            return std::nullopt;
    }
    const quint32 count = le16(end + 10);
    const qint64 dirSize = le32(end + 12);
    const qint64 dirAt = le32(end + 16);
    if (le16(end + 4) != 0 || le16(end + 6) != 0 || le16(end + 8) != count || count == 0xffff
        || dirSize == 0xffffffff || dirAt == 0xffffffff || dirAt + dirSize > endAt || count * kCentralSize > dirSize)
        return std::nullopt;
    const QByteArray dir = readAt(source, dirAt, dirSize);
    if (dir.size() != dirSize)
        return std::nullopt;

    ZipArchive archive;
    archive.end_ = endAt;
    qint64 claimed = 0;
    archive.entries_.reserve(count);
    qsizetype p = 0;
    for (quint32 i = 0; i < count; ++i) {
        const char *d = dir.constData() + p;
        if (p + kCentralSize > dir.size() || le32(d) != kCentralSig)
            return std::nullopt;
        Entry e;
        e.central = dirAt + p;
        e.flags = quint16(le16(d + 8));
        e.method = quint16(le16(d + 10));
        e.crc = le32(d + 16);
        e.packed = le32(d + 20);
        e.size = le32(d + 24);
        const qsizetype nameLength = qsizetype(le16(d + 28));
        e.centralSize = kCentralSize + nameLength + le16(d + 30) + le16(d + 32);
        e.local = le32(d + 42);
        if (p + e.centralSize > dir.size() || e.packed == 0xffffffff || e.size == 0xffffffff || e.local == 0xffffffff)
            return std::nullopt;
        if (e.size > kMaxEntryBytes
            || (e.method == kStored ? e.packed != e.size : e.size > e.packed * kDeflateRatio + kDeflateSlack))
            return std::nullopt;
        claimed += e.size;
        if (claimed > kFreeBytes + kMaxRatio * size)
            return std::nullopt;
        e.name = dir.mid(p + kCentralSize, nameLength);
        if (archive.byName_.contains(e.name))
            return std::nullopt;
        const QByteArray local = readAt(source, e.local, kLocalSize);
        if (e.local + kLocalSize > dirAt || local.isEmpty() || le32(local.constData()) != kLocalSig)
            return std::nullopt;
        e.data = e.local + kLocalSize + le16(local.constData() + 26) + le16(local.constData() + 28);
        e.localEnd = e.data + e.packed;
        if (e.flags & kDescriptor) {
            const QByteArray descriptor = readAt(source, e.localEnd, 4);
            if (e.localEnd + 12 > dirAt || descriptor.isEmpty())
                return std::nullopt;
            e.localEnd += le32(descriptor.constData()) == kDescriptorSig ? 16 : 12;
        }
        if (e.localEnd > dirAt)
            return std::nullopt;
        p += e.centralSize;
        archive.byName_.insert(e.name, archive.entries_.size());
        archive.entries_.push_back(std::move(e));
    }
    return archive;
}

const ZipArchive::Entry *ZipArchive::entry(QByteArrayView name) const
{
    const auto it = byName_.constFind(name.toByteArray());
    return it == byName_.cend() ? nullptr : &entries_[*it];
}

std::unique_ptr<QIODevice> ZipArchive::source() const
{
    if (!path_.isEmpty()) {
        auto file = std::make_unique<QFile>(path_);
        return file->open(QIODevice::ReadOnly) ? std::move(file) : nullptr;
    }
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes_);
    return buffer->open(QIODevice::ReadOnly) ? std::move(buffer) : nullptr;
}

std::unique_ptr<QIODevice> ZipArchive::open(const Entry &entry) const { return openEntry(source(), entry); }

std::unique_ptr<QIODevice> ZipArchive::open(QByteArrayView name) const
{
    const Entry *e = entry(name);
    return e ? open(*e) : nullptr;
}

std::optional<QByteArray> ZipArchive::read(const Entry &entry, qint64 maxRun) const
{
    const std::unique_ptr<EntryDevice> device = openEntry(source(), entry, maxRun);
    if (!device)
        return std::nullopt;
    QByteArray out;
    while (out.size() < entry.size) {
        const QByteArray piece = device->read(qMin<qint64>(entry.size - out.size(), qint64(1) << 20));
        if (piece.isEmpty())
            return std::nullopt;
        out += piece;
    }
    if (!device->complete() || !device->checksumMatches())
        return std::nullopt;
    return out;
}

std::optional<QByteArray> ZipArchive::read(QByteArrayView name, qint64 maxRun) const
{
    const Entry *e = entry(name);
    return e ? read(*e, maxRun) : std::nullopt;
}

std::unique_ptr<QIODevice> ZipArchive::openXml(QByteArrayView name) const
{
    const Entry *e = entry(name);
    return e ? openEntry(source(), *e, kMaxXmlRun) : nullptr;
}

bool ZipArchive::readToEnd(QIODevice &part)
{
    auto *device = dynamic_cast<EntryDevice *>(&part);
    if (!device)
        return false;
    char scratch[65536];
    while (device->read(scratch, sizeof scratch) > 0) {
    }
    return device->complete() && device->checksumMatches();
}

bool ZipArchive::unpacksWhole(const Entry &entry) const
{
    const std::unique_ptr<EntryDevice> device = openEntry(source(), entry);
    if (!device)
        return false;
    char scratch[65536];
    for (qint64 got = 0; got < entry.size;) {
        const qint64 n = device->read(scratch, qMin<qint64>(sizeof scratch, entry.size - got));
        if (n <= 0)
            return false;
        got += n;
    }
    return device->complete() && device->checksumMatches();
}

QByteArray ZipArchive::withEntries(const QHash<QByteArray, QByteArray> &replaced) const
{
    if (!path_.isEmpty())
        return {};
    const QByteArray &b = bytes_;
    QByteArray out;
    QByteArray dir;
    for (const Entry &e : entries_) {
        const qsizetype offset = out.size();
        QByteArray record = b.mid(e.central, e.centralSize);
        if (const auto it = replaced.find(e.name); it != replaced.end()) {
            const std::optional<QByteArray> packed = deflated(*it);
            if (!packed || it->size() > kMaxEntryBytes)
                return {};
            const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(it->constData()), uInt(it->size())));
            const quint16 flags = quint16(e.flags & ~kDescriptor);
            out.append(b.mid(e.local, kLocalSize));
            put16(out, offset + 4, qMax<quint32>(20, le16(b.constData() + e.local + 4)));
            put16(out, offset + 6, flags);
            put16(out, offset + 8, kDeflated);
            put32(out, offset + 14, crc);
            put32(out, offset + 18, quint32(packed->size()));
            put32(out, offset + 22, quint32(it->size()));
            put16(out, offset + 26, quint32(e.name.size()));
            put16(out, offset + 28, 0);
            out.append(e.name);
            out.append(*packed);
            put16(record, 6, qMax<quint32>(20, le16(record.constData() + 6)));
            put16(record, 8, flags);
            put16(record, 10, kDeflated);
            put32(record, 16, crc);
            put32(record, 20, quint32(packed->size()));
            put32(record, 24, quint32(it->size()));
        } else {
            out.append(b.constData() + e.local, e.localEnd - e.local);
        }
        if (offset > 0xfffffffe || out.size() > 0xfffffffe)
            return {};
        put32(record, 42, quint32(offset));
        dir.append(record);
    }
    const qsizetype dirAt = out.size();
    out.append(dir);
    if (out.size() > 0xfffffffe)
        return {};
    QByteArray tail = b.mid(end_);
    put32(tail, 12, quint32(dir.size()));
    put32(tail, 16, quint32(dirAt));
    out.append(tail);
    return out;
}
