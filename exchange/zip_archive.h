#pragma once
// A zip archive as workbooks are stored in one: its central directory read
// and checked once, for every entry, before anything is unpacked; an entry
// unpacked as it is read, or whole. Only what a workbook writer makes is
// taken: no 64-bit or split archive, no bytes after its end record, no name
// twice, every entry's header and data inside the file before the
// directory, its sizes such as its packing gives (a stored entry as large
// as it is stored, a deflated one at most deflate's greatest ratio above
// its packed size) and none beyond kMaxEntryBytes, all of them together
// within kMaxRatio of the archive's size. An encrypted entry or
// one packed otherwise is refused when it is opened, one whose packed data
// end before their packed size when it is read. Widget-free.

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ZipArchive {
public:
    struct Entry {
        QByteArray name;
        qint64 central = 0; // its record in the central directory
        qint64 centralSize = 0;
        qint64 local = 0;    // its local header
        qint64 data = 0;     // its packed data
        qint64 localEnd = 0; // past its data and their descriptor
        quint16 flags = 0;
        quint16 method = 0;
        quint32 crc = 0;
        qint64 packed = 0;
        qint64 size = 0; // unpacked
    };

    // Far above the largest part of a full exchange sheet (1048576 rows:
    // about 550 MB with its texts inline); an entry beyond it is a bomb.
    static constexpr qint64 kMaxEntryBytes = qint64(1) << 30;

    // Whatever its entries claim beyond kFreeBytes is at most kMaxRatio
    // times the archive's size. Writers pack a sheet's XML some 10 to 15
    // times, rows of nothing but formatting some 45 times (a million of
    // them, 127 MB, still fit in kFreeBytes and their share); a bomb packs
    // it a thousand times, and a gigabyte of short tags takes most of a
    // minute to read. At the bound, a file of 10 MB reads in under 20 s.
    static constexpr qint64 kFreeBytes = qint64(64) << 20;
    static constexpr qint64 kMaxRatio = 32;

    // The archive in the file, read again from its path for each entry
    // opened; nullopt when it cannot be read or its directory is refused.
    static std::optional<ZipArchive> ofFile(const QString &path);
    // The archive in bytes, which it keeps (shared, not copied).
    static std::optional<ZipArchive> ofBytes(const QByteArray &bytes);

    const std::vector<Entry> &entries() const { return entries_; }
    // Null when the archive has no entry of that name.
    const Entry *entry(QByteArrayView name) const;

    // What a part holds: bytes of any kind, or XML, which is read only
    // within the bounds an XML reader needs (see openXml).
    enum class Content { Bytes, Xml };

    // The entry unpacked piece by piece as it is read: a part of hundreds
    // of megabytes costs a few blocks, and never more than the directory
    // claims comes out. Null when it cannot be opened.
    std::unique_ptr<QIODevice> open(const Entry &entry, Content content = Content::Bytes) const;
    std::unique_ptr<QIODevice> open(QByteArrayView name) const;
    // An XML part opened so: a run of more than kMaxXmlRun bytes without
    // markup, elements nested more than kMaxXmlDepth deep or whose start
    // tags, open together, take more than kMaxXmlOpenMarkup bytes, a start
    // tag of more than kMaxXmlAttributes attributes, or a document type
    // declaration end its reading as an error. An XML reader
    // holds such a run (a text, blanks, an attribute, a comment) whole, and
    // every element open around the one it reads with the namespaces it
    // declares; a few kilobytes packed may claim a gigabyte of either. A
    // declaration can hide markup from a scanner that does not read it as
    // the reader does.
    std::unique_ptr<QIODevice> openXml(QByteArrayView name) const;
    // Far above a cell's longest text (32767 characters, each escaped in
    // at most 7 bytes).
    static constexpr qint64 kMaxXmlRun = qint64(1) << 20;
    // Far above what any writer nests (a few dozen levels), or writes
    // around a cell (a few kilobytes of namespaces, a cell's attributes).
    static constexpr int kMaxXmlDepth = 256;
    static constexpr qint64 kMaxXmlOpenMarkup = qint64(4) << 20;
    // Far above what any writer puts in a tag (a document's root declares
    // some forty namespaces). A reader checks each attribute of a tag
    // against those before it: a tag of 100,000 takes seconds.
    static constexpr int kMaxXmlAttributes = 256;
    // Reads what is left of a part open() or openXml() gave and tells
    // whether all of it came out: its size as the directory claims, its
    // packed data ending there, its checksum matching. A part whose reading
    // stopped early, or whose checksum fails, is no part to take.
    static bool readToEnd(QIODevice &part);
    // The whole entry, unpacked to the size the directory claims and
    // checked against its checksum; nullopt when it is not so (or, as XML,
    // when openXml() would refuse it).
    std::optional<QByteArray> read(const Entry &entry, Content content = Content::Bytes) const;
    std::optional<QByteArray> read(QByteArrayView name, Content content = Content::Bytes) const;
    // Whether the entry unpacks to the size the directory claims and matches
    // its checksum, read through without being held.
    bool unpacksWhole(const Entry &entry) const;

    // An archive of bytes with the named entries' contents replaced
    // (deflated) and every other entry copied byte for byte as stored, in
    // the order of the directory, its comment kept; empty on failure.
    QByteArray withEntries(const QHash<QByteArray, QByteArray> &replaced) const;
    // The same, each new content handed piece by piece to put (false when
    // put refuses it, or the content cannot be made): packed as it comes,
    // so that a large part is never held whole.
    using PartWriter = std::function<bool(const std::function<bool(QByteArrayView)> &put)>;
    QByteArray withEntries(const QHash<QByteArray, PartWriter> &replaced) const;

private:
    ZipArchive() = default;
    static std::optional<ZipArchive> of(QIODevice &source);
    std::unique_ptr<QIODevice> source() const;

    QString path_;
    QByteArray bytes_;
    std::vector<Entry> entries_;
    QHash<QByteArray, size_t> byName_;
    qint64 end_ = 0; // its end record
};
