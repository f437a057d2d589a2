#pragma once
// Legacy (BIFF8) workbooks made in the tests: the records of one sheet in a
// compound document, quick to make at any size a test needs (up to about
// 7 MB: the allocation table's sectors all in the header).

#include "exchange/workbook.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstring>
#include <optional>

namespace legacybook {

// The last column a sheet as read holds a cell in; -1 when none. The reader
// keeps the columns past J of a row as one cell in column K.
inline int lastColumnOf(const SheetContent &sheet)
{
    int last = -1;
    for (const auto &[at, cell] : sheet.cells)
        last = at.second > last ? at.second : last;
    return last;
}

inline void putU16(QByteArray &out, quint32 v) { out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }
inline void putU32(QByteArray &out, quint32 v)
{
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

class Workbook {
public:
    // Each shared text as one string (one byte a character, or two when
    // any needs them), split over CONTINUE records where it passes the
    // records' length.
    void sharedText(const QString &text) { shared_.append(text); }

    // DIMENSIONS: the rows and columns the sheet claims.
    void claim(quint32 rows, quint32 columns)
    {
        QByteArray d;
        putU32(d, 0);
        putU32(d, rows);
        putU16(d, 0);
        putU16(d, columns);
        putU16(d, 0);
        record(sheet_, 0x0200, d);
    }
    // The cell formats a number may take: General, or the built-in elapsed
    // time "[h]:mm:ss" (format 46), as spreadsheets save a duration.
    static constexpr quint32 kGeneral = 15;
    static constexpr quint32 kElapsedTime = 16;

    void number(quint32 row, quint32 column, double v, quint32 cellFormat = kGeneral)
    {
        QByteArray d;
        putU16(d, row);
        putU16(d, column);
        putU16(d, cellFormat);
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        putU32(d, quint32(bits));
        putU32(d, quint32(bits >> 32));
        record(sheet_, 0x0203, d);
    }
    void sharedCell(quint32 row, quint32 column, quint32 index)
    {
        QByteArray d;
        putU16(d, row);
        putU16(d, column);
        putU16(d, 15);
        putU32(d, index);
        record(sheet_, 0x00FD, d);
    }

    // A BOF ... EOF substream inside the sheet, as a chart drawn on the sheet
    // is saved, around the records given.
    void embeddedChart(const QByteArray &records)
    {
        record(sheet_, 0x0809, bofOf(0x0020));
        sheet_ += records;
        record(sheet_, 0x000A, {});
    }
    // A chart sheet in front of the worksheet.
    void chartSheetFirst() { chartSheetFirst_ = true; }
    // The sheet ends in these bytes instead of its EOF record, and the
    // stream with them.
    void sheetEndsWith(const QByteArray &bytes) { sheetEnd_ = bytes; }

    static QByteArray bofOf(quint32 kind)
    {
        QByteArray b;
        putU16(b, 0x0600);
        putU16(b, kind);
        putU32(b, 0);
        putU32(b, 0);
        putU32(b, 0x0600);
        return b;
    }

    // The compound document holding it all as its stream "Workbook".
    QByteArray file() const
    {
        QByteArray globals;
        QByteArray bof;
        putU16(bof, 0x0600);
        putU16(bof, 0x0005); // the workbook globals
        putU32(bof, 0);
        putU32(bof, 0);
        putU32(bof, 0x0600);
        record(globals, 0x0809, bof);
        record(globals, 0x0042, QByteArray("\xB0\x04", 2)); // code page 1200
        QByteArray font;
        putU16(font, 200);
        putU16(font, 0);
        putU16(font, 0x7FFF);
        putU16(font, 400);
        putU16(font, 0);
        font.append(QByteArray(4, '\0'));
        font.append(QByteArray("\x05\x00", 2) + "Arial");
        for (int i = 0; i < 5; ++i)
            record(globals, 0x0031, font);
        for (int i = 0; i < 16; ++i) {
            QByteArray xf;
            putU16(xf, 0);
            putU16(xf, 0);
            putU16(xf, i < 15 ? 0xFFF5 : 0x0001); // style cells, then one cell format
            xf.append(QByteArray(14, '\0'));
            record(globals, 0x00E0, xf);
        }
        QByteArray elapsed;
        putU16(elapsed, 0);
        putU16(elapsed, 46);
        putU16(elapsed, 0x0001);
        elapsed.append(QByteArray(14, '\0'));
        record(globals, 0x00E0, elapsed);
        qsizetype chartOffsetAt = -1;
        if (chartSheetFirst_) {
            chartOffsetAt = globals.size() + 4;
            QByteArray chartSheet;
            putU32(chartSheet, 0); // filled in below
            putU16(chartSheet, 0x0200); // visible, a chart
            chartSheet.append(char(7)).append(char(0)).append("Grafiek");
            record(globals, 0x0085, chartSheet);
        }
        const qsizetype sheetOffsetAt = globals.size() + 4;
        QByteArray boundSheet;
        putU32(boundSheet, 0); // where the sheet's BOF is, filled in below
        putU16(boundSheet, 0);
        boundSheet.append(char(5)).append(char(0)).append("Blad1");
        record(globals, 0x0085, boundSheet);
        if (!shared_.isEmpty())
            sst(globals);
        record(globals, 0x000A, {});

        QByteArray stream = globals;
        if (chartSheetFirst_) {
            const quint32 chartAt = quint32(stream.size());
            for (int i = 0; i < 4; ++i)
                stream[chartOffsetAt + i] = char((chartAt >> (8 * i)) & 0xFF);
            record(stream, 0x0809, bofOf(0x0020));
            QByteArray cached; // a value the chart shows, no cell of the sheet
            putU16(cached, 1);
            putU16(cached, 0);
            putU16(cached, 15);
            cached.append(QByteArray(8, '\0'));
            record(stream, 0x0203, cached);
            record(stream, 0x000A, {});
        }
        const quint32 sheetAt = quint32(stream.size());
        for (int i = 0; i < 4; ++i)
            stream[sheetOffsetAt + i] = char((sheetAt >> (8 * i)) & 0xFF);
        QByteArray sheetBof = bof;
        sheetBof[2] = 0x10; // a worksheet
        record(stream, 0x0809, sheetBof);
        stream += sheet_;
        if (sheetEnd_)
            stream += *sheetEnd_;
        else
            record(stream, 0x000A, {});
        // Streams below 4096 bytes would live in the mini stream.
        if (stream.size() < 4096)
            stream.append(QByteArray(4096 - stream.size(), '\0'));
        return compound(stream);
    }

private:
    static void record(QByteArray &out, quint32 type, const QByteArray &data)
    {
        putU16(out, type);
        putU16(out, quint32(data.size()));
        out += data;
    }

    void sst(QByteArray &out) const
    {
        constexpr qsizetype kMax = 8224;
        QByteArray current;
        putU32(current, quint32(shared_.size()));
        putU32(current, quint32(shared_.size()));
        quint32 type = 0x00FC;
        for (const QString &text : shared_) {
            if (current.size() + 4 > kMax) {
                record(out, type, current);
                current.clear();
                type = 0x003C;
            }
            bool wide = false;
            for (const QChar c : text)
                wide = wide || c.unicode() > 0xFF;
            QByteArray bytes;
            for (const QChar c : text)
                wide ? putU16(bytes, c.unicode()) : void(bytes.append(char(c.unicode())));
            putU16(current, quint32(text.size()));
            current.append(char(wide ? 1 : 0));
            for (qsizetype at = 0; at < bytes.size();) {
                if (current.size() + (wide ? 1 : 0) >= kMax) {
                    record(out, type, current);
                    current = QByteArray(1, char(wide ? 1 : 0)); // the characters go on as they were
                    type = 0x003C;
                }
                qsizetype take = qMin(bytes.size() - at, kMax - current.size());
                if (wide)
                    take &= ~qsizetype(1);
                current += bytes.mid(at, take);
                at += take;
            }
        }
        record(out, type, current);
    }

    static QByteArray compound(const QByteArray &stream)
    {
        constexpr qint64 kSector = 512;
        const quint32 streamSectors = quint32((stream.size() + kSector - 1) / kSector);
        quint32 fatSectors = 1;
        while (qint64(fatSectors) * 128 < qint64(fatSectors) + 1 + streamSectors)
            ++fatSectors;
        if (fatSectors > 109)
            qFatal("legacy workbook too large for its header's allocation table");
        const quint32 directory = fatSectors;
        const quint32 first = fatSectors + 1;
        QByteArray out;
        out.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        out.append(QByteArray(16, '\0'));
        putU16(out, 0x003E);
        putU16(out, 3);
        putU16(out, 0xFFFE);
        putU16(out, 9);
        putU16(out, 6);
        out.append(QByteArray(10, '\0'));
        putU32(out, fatSectors);
        putU32(out, directory);
        putU32(out, 0);
        putU32(out, 4096);
        putU32(out, 0xFFFFFFFE); // no mini allocation table
        putU32(out, 0);
        putU32(out, 0xFFFFFFFE); // no more of the table's sectors
        putU32(out, 0);
        for (quint32 i = 0; i < 109; ++i)
            putU32(out, i < fatSectors ? i : 0xFFFFFFFF);
        QByteArray fat;
        for (quint32 i = 0; i < fatSectors; ++i)
            putU32(fat, 0xFFFFFFFD);
        putU32(fat, 0xFFFFFFFE); // the directory
        for (quint32 i = 0; i < streamSectors; ++i)
            putU32(fat, i + 1 < streamSectors ? first + i + 1 : 0xFFFFFFFE);
        fat.append(QByteArray(qsizetype(fatSectors) * kSector - fat.size(), '\xFF'));
        out += fat;
        const auto entry = [](const QString &name, int type, quint32 start, quint32 size, quint32 child) {
            QByteArray e;
            for (const QChar c : name)
                putU16(e, c.unicode());
            e.append(QByteArray(64 - e.size(), '\0'));
            putU16(e, quint32(name.size() + 1) * 2);
            e.append(char(type)).append(char(1));
            putU32(e, 0xFFFFFFFF);
            putU32(e, 0xFFFFFFFF);
            putU32(e, child);
            e.append(QByteArray(36, '\0'));
            putU32(e, start);
            putU32(e, size);
            putU32(e, 0);
            return e;
        };
        QByteArray dir = entry(QStringLiteral("Root Entry"), 5, 0xFFFFFFFE, 0, 1)
                         + entry(QStringLiteral("Workbook"), 2, first, quint32(stream.size()), 0xFFFFFFFF);
        dir.append(QByteArray(kSector - dir.size(), '\0'));
        out += dir;
        out += stream;
        out.append(QByteArray(qsizetype(streamSectors) * kSector - stream.size(), '\0'));
        return out;
    }

    QByteArray sheet_;
    QList<QString> shared_;
    bool chartSheetFirst_ = false;
    std::optional<QByteArray> sheetEnd_;
};

} // namespace legacybook
