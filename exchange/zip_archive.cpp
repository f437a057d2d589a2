#include "exchange/zip_archive.h"

#include "platform/files/user_file.h"

#include <QBuffer>
#include <QFile>
#include <QScopeGuard>

#include <cstring>
#include <optional>
#include <vector>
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

// An XML part followed as it unpacks, as far as its nesting goes: an XML
// reader holds every element open around the one it reads, with its name
// and the namespaces it declares, and a few kilobytes packed can open
// millions, or a few hundred declaring a megabyte each. No writer nests
// more than a few dozen deep, or opens elements of more than a few
// kilobytes of markup around a cell, nor writes a tag of more than a few
// dozen attributes (a reader checks each against every one before it), nor
// declares a document type in a
// package's part (whose declarations can hide markup from a scanner that
// does not read them, or swell to any size as entities). Comments,
// character data and processing instructions are passed over as a reader
// passes them; a part in UTF-16 is followed by its 16-bit units.
class XmlShape {
public:
    // False once the part nests beyond the bounds or declares a document type.
    bool take(const char *data, qint64 n)
    {
        for (qint64 i = 0; i < n && !failed_; ++i) {
            if (!wide_ && seen_ == 2 && state_ != State::Lt && state_ != State::Bang && state_ != State::StartTag
                && state_ != State::EndTag) {
                // Text, comments, character data and instructions are passed
                // over to the next byte that can end them; of the bytes
                // passed, the two before it are all that count.
                const char *hit = static_cast<const char *>(std::memchr(data + i, state_ == State::Text ? '<' : '>', size_t(n - i)));
                const qint64 at = hit ? hit - data : n;
                if (state_ != State::Text && at > i) {
                    before_ = at - i >= 2 ? uchar(data[at - 2]) : last_;
                    last_ = uchar(data[at - 1]);
                }
                if (!hit)
                    break;
                i = at;
            } else if (!wide_ && seen_ == 2 && (state_ == State::StartTag || state_ == State::EndTag)) {
                // Within a tag, to the next byte that can end it or open or
                // close a quoted value.
                qint64 at = i;
                if (quote_)
                    while (at < n && uchar(data[at]) != quote_)
                        ++at;
                else
                    while (at < n && data[at] != '>' && data[at] != '"' && data[at] != '\'')
                        ++at;
                if (at > i && state_ == State::StartTag) {
                    last_ = uchar(data[at - 1]);
                    tag_ += at - i;
                }
                if (at == n)
                    break;
                i = at;
            }
            const uchar b = uchar(data[i]);
            if (seen_ < 2) {
                head_[seen_++] = b;
                if (seen_ == 2)
                    start();
            } else if (!wide_) {
                character(b);
            } else if (pending_ < 0) {
                pending_ = b;
            } else {
                character(bigEndian_ ? quint32(pending_) << 8 | b : quint32(b) << 8 | quint32(pending_));
                pending_ = -1;
            }
        }
        return !failed_;
    }

private:
    enum class State { Text, Lt, Bang, Comment, CData, Pi, StartTag, EndTag };

    void character(quint32 c)
    {
        switch (state_) {
        case State::Text:
            if (c == '<')
                state_ = State::Lt;
            break;
        case State::Lt:
            if (c == '/') {
                state_ = State::EndTag;
            } else if (c == '?') {
                state_ = State::Pi;
                last_ = 0;
            } else if (c == '!') {
                state_ = State::Bang;
                bang_.clear();
            } else {
                state_ = State::StartTag;
                quote_ = 0;
                last_ = c;
                tag_ = 2;
                attributes_ = 0;
            }
            break;
        case State::Bang:
            // "<!--" opens a comment and "<![CDATA[" character data; any
            // other declaration ("<!DOCTYPE") belongs to a document type.
            bang_.append(char(c < 0x80 ? c : '?'));
            if (bang_ == "--") {
                state_ = State::Comment;
                last_ = before_ = 0;
            } else if (bang_ == "[CDATA[") {
                state_ = State::CData;
                last_ = before_ = 0;
            } else if (!QByteArrayView("--").startsWith(bang_) && !QByteArrayView("[CDATA[").startsWith(bang_)) {
                failed_ = true;
            }
            break;
        case State::Comment:
        case State::CData: {
            const quint32 mark = state_ == State::Comment ? '-' : ']';
            if (c == '>' && last_ == mark && before_ == mark)
                state_ = State::Text;
            before_ = last_;
            last_ = c;
            break;
        }
        case State::Pi:
            if (c == '>' && last_ == '?')
                state_ = State::Text;
            last_ = c;
            break;
        case State::StartTag:
            ++tag_;
            if (quote_) {
                if (c == quote_)
                    quote_ = 0;
            } else if (c == '"' || c == '\'') {
                // Every attribute has one quoted value.
                quote_ = c;
                if (++attributes_ > ZipArchive::kMaxXmlAttributes)
                    failed_ = true;
            } else if (c == '>') {
                state_ = State::Text;
                if (last_ != '/') {
                    open_.push_back(tag_);
                    openMarkup_ += tag_;
                    if (open_.size() > size_t(ZipArchive::kMaxXmlDepth) || openMarkup_ > ZipArchive::kMaxXmlOpenMarkup)
                        failed_ = true;
                }
                break;
            }
            last_ = c;
            break;
        case State::EndTag:
            if (c == '>') {
                state_ = State::Text;
                if (!open_.empty()) {
                    openMarkup_ -= open_.back();
                    open_.pop_back();
                }
            }
            break;
        }
    }

    // The first two bytes tell UTF-16 (its byte order mark, or the "<" of
    // its declaration) from the encodings that write markup in single bytes.
    void start()
    {
        const uchar a = head_[0], b = head_[1];
        if ((a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF)) {
            wide_ = true;
            bigEndian_ = a == 0xFE;
        } else if ((a == '<' && b == 0) || (a == 0 && b == '<')) {
            wide_ = true;
            bigEndian_ = a == 0;
            character('<');
        } else {
            character(a);
            character(b);
        }
    }

    State state_ = State::Text;
    qint64 tag_ = 0;             // the start tag being read, so far
    int attributes_ = 0;         // its attributes, so far
    std::vector<qint64> open_;   // the start tags of the elements open, their lengths
    qint64 openMarkup_ = 0;      // all of them
    quint32 quote_ = 0;
    quint32 last_ = 0;
    quint32 before_ = 0;
    QByteArray bang_;
    bool failed_ = false;
    uchar head_[2] = {};
    int seen_ = 0;
    bool wide_ = false;
    bool bigEndian_ = false;
    int pending_ = -1;
};

class EntryDevice final : public QIODevice {
public:
    EntryDevice(std::unique_ptr<QIODevice> source, const ZipArchive::Entry &entry, bool xml = false)
        : source_(std::move(source)), entry_(entry), maxRun_(xml ? ZipArchive::kMaxXmlRun : 0)
    {
        if (xml)
            shape_.emplace();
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

    // Whether all of the entry came out and its packed data end there:
    // bytes after the deflate stream's end, within the packed size the
    // directory claims, make that claim false.
    bool complete()
    {
        if (given_ != entry_.size)
            return false;
        if (!inflating_)
            return true;
        char extra;
        while (!ended_) {
            if (z_.avail_in == 0 && !fill())
                return false;
            z_.next_out = reinterpret_cast<Bytef *>(&extra);
            z_.avail_out = 1;
            const int status = inflate(&z_, Z_NO_FLUSH);
            if (z_.avail_out == 0)
                return false; // more than the directory claims
            if (status == Z_STREAM_END)
                ended_ = true;
            else if (status != Z_OK && status != Z_BUF_ERROR)
                return false;
        }
        return z_.avail_in == 0 && taken_ == entry_.packed;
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
        if ((maxRun_ > 0 && !withinRuns(data, got)) || (shape_ && !shape_->take(data, got))) {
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
        // Byte by byte: markup is most often a few bytes apart, where a
        // search would cost more than it skips.
        for (qint64 i = 0; i < n; ++i) {
            if (data[i] == '<' || data[i] == '>')
                run_ = 0;
            else if (++run_ > maxRun_)
                return false;
        }
        return true;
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
    std::optional<XmlShape> shape_;
    bool failed_ = false;
    bool inflating_ = false;
    bool ended_ = false;
    qint64 taken_ = 0;
    qint64 given_ = 0;
    quint32 crc_ = 0;
    char input_[65536];
};

std::unique_ptr<EntryDevice> openEntry(std::unique_ptr<QIODevice> source, const ZipArchive::Entry &entry,
                                       ZipArchive::Content content = ZipArchive::Content::Bytes)
{
    auto device = std::make_unique<EntryDevice>(std::move(source), entry, content == ZipArchive::Content::Xml);
    return device->start() ? std::move(device) : nullptr;
}

struct Packed {
    quint32 crc = 0;
    qint64 size = 0;
    qint64 packed = 0;
};

// What write hands out, deflated onto the end of out as it comes: a part of
// a hundred megabytes is never held unpacked, nor packed twice.
std::optional<Packed> packInto(QByteArray &out, const ZipArchive::PartWriter &write)
{
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    const auto end = qScopeGuard([&z] { deflateEnd(&z); });
    const qsizetype start = out.size();
    Packed p;
    char buffer[65536];
    // Until deflate takes all it was given (and, finishing, has said all).
    const auto pack = [&](const char *data, qint64 n, int flush) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        z.avail_in = uInt(n);
        int status = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            status = deflate(&z, flush);
            if (status == Z_STREAM_ERROR || (status == Z_BUF_ERROR && z.avail_out != 0))
                return false;
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
        return z.avail_in == 0;
    };
    const bool written = write([&](QByteArrayView piece) {
        for (qsizetype at = 0; at < piece.size();) {
            const qint64 n = qMin<qint64>(piece.size() - at, qint64(1) << 30);
            p.crc = quint32(crc32(p.crc, reinterpret_cast<const Bytef *>(piece.data() + at), uInt(n)));
            p.size += n;
            if (p.size > ZipArchive::kMaxEntryBytes || !pack(piece.data() + at, n, Z_NO_FLUSH))
                return false;
            at += qsizetype(n);
        }
        return true;
    });
    if (!written || !pack(nullptr, 0, Z_FINISH))
        return std::nullopt;
    p.packed = out.size() - start;
    return p;
}

} // namespace

std::optional<ZipArchive> ZipArchive::ofFile(const QString &path)
{
    // Whatever was looked at before, a FIFO put in its place since is not waited on.
    QFile file;
    if (platform::openUserFile(file, path) != platform::UserFileState::Regular)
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

std::unique_ptr<QIODevice> ZipArchive::open(const Entry &entry, Content content) const
{
    return openEntry(source(), entry, content);
}

std::unique_ptr<QIODevice> ZipArchive::open(QByteArrayView name) const
{
    const Entry *e = entry(name);
    return e ? open(*e) : nullptr;
}

std::optional<QByteArray> ZipArchive::read(const Entry &entry, Content content) const
{
    const std::unique_ptr<EntryDevice> device = openEntry(source(), entry, content);
    if (!device)
        return std::nullopt;
    QByteArray out;
    out.reserve(qsizetype(entry.size)); // one copy, never two while it grows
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

std::optional<QByteArray> ZipArchive::read(QByteArrayView name, Content content) const
{
    const Entry *e = entry(name);
    return e ? read(*e, content) : std::nullopt;
}

std::unique_ptr<QIODevice> ZipArchive::openXml(QByteArrayView name) const
{
    const Entry *e = entry(name);
    return e ? openEntry(source(), *e, Content::Xml) : nullptr;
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
    QHash<QByteArray, PartWriter> writers;
    for (auto it = replaced.cbegin(); it != replaced.cend(); ++it) {
        const QByteArray &bytes = it.value();
        writers.insert(it.key(), [&bytes](const std::function<bool(QByteArrayView)> &put) { return put(bytes); });
    }
    return withEntries(writers);
}

QByteArray ZipArchive::withEntries(const QHash<QByteArray, PartWriter> &replaced) const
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
            const quint16 flags = quint16(e.flags & ~kDescriptor);
            out.append(b.mid(e.local, kLocalSize));
            put16(out, offset + 4, qMax<quint32>(20, le16(b.constData() + e.local + 4)));
            put16(out, offset + 6, flags);
            put16(out, offset + 8, kDeflated);
            put16(out, offset + 26, quint32(e.name.size()));
            put16(out, offset + 28, 0);
            out.append(e.name);
            const std::optional<Packed> packed = packInto(out, *it);
            if (!packed || packed->packed > 0xfffffffe)
                return {};
            put32(out, offset + 14, packed->crc);
            put32(out, offset + 18, quint32(packed->packed));
            put32(out, offset + 22, quint32(packed->size));
            put16(record, 6, qMax<quint32>(20, le16(record.constData() + 6)));
            put16(record, 8, flags);
            put16(record, 10, kDeflated);
            put32(record, 16, packed->crc);
            put32(record, 20, quint32(packed->packed));
            put32(record, 24, quint32(packed->size));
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
