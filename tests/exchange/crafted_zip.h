#pragma once
// Zip archives made part by part for the tests: each part stored or
// deflated as given, its sizes and checksum as given or as its data make
// them, so that a test can say what an archive claims.

#include <QByteArray>
#include <QList>

#include <optional>
#include <zlib.h>

namespace craftedzip {

inline void putU16(QByteArray &out, quint32 v) { out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }
inline void putU32(QByteArray &out, quint32 v)
{
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

inline quint32 crcOf(const QByteArray &bytes)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

// Raw deflate of bytes (zlib's stream without its header and checksum).
inline QByteArray deflated(const QByteArray &bytes)
{
    const QByteArray z = qCompress(bytes, 9); // 4 bytes of size, then the zlib stream
    return z.mid(4 + 2, z.size() - 4 - 2 - 4);
}

struct Entry {
    QByteArray name;
    QByteArray data;   // as stored
    quint32 plain = 0; // its unpacked size
    bool deflated = false;
    std::optional<quint32> crc; // of what it unpacks to; a stored entry's is worked out
};

inline Entry stored(const char *name, const QByteArray &text) { return {QByteArray(name), text, quint32(text.size()), false, {}}; }

inline Entry packed(const QByteArray &name, const QByteArray &text)
{
    return {name, deflated(text), quint32(text.size()), true, crcOf(text)};
}

// A zip of the entries.
inline QByteArray zipOf(const QList<Entry> &entries)
{
    QByteArray out, directory;
    for (const Entry &e : entries) {
        const quint32 crc = e.crc.value_or(e.deflated ? 0 : crcOf(e.data));
        const quint32 offset = quint32(out.size());
        putU32(out, 0x04034b50);
        putU16(out, 20);
        putU16(out, 0);
        putU16(out, e.deflated ? 8 : 0);
        putU32(out, 0); // time and date
        putU32(out, crc);
        putU32(out, quint32(e.data.size()));
        putU32(out, e.plain);
        putU16(out, quint32(e.name.size()));
        putU16(out, 0);
        out += e.name + e.data;
        putU32(directory, 0x02014b50);
        putU16(directory, 20);
        putU16(directory, 20);
        putU16(directory, 0);
        putU16(directory, e.deflated ? 8 : 0);
        putU32(directory, 0);
        putU32(directory, crc);
        putU32(directory, quint32(e.data.size()));
        putU32(directory, e.plain);
        putU16(directory, quint32(e.name.size()));
        putU32(directory, 0); // extra and comment lengths
        putU32(directory, 0); // disk, internal attributes
        putU32(directory, 0); // external attributes
        putU32(directory, offset);
        directory += e.name;
    }
    const quint32 at = quint32(out.size());
    out += directory;
    putU32(out, 0x06054b50);
    putU32(out, 0);
    putU16(out, quint32(entries.size()));
    putU16(out, quint32(entries.size()));
    putU32(out, quint32(directory.size()));
    putU32(out, at);
    putU16(out, 0);
    return out;
}

} // namespace craftedzip
