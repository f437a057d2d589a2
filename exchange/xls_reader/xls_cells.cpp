#include "exchange/xls_reader/xls_cells.h"

#include "exchange/xls_reader/biff_formulas.h"
#include "exchange/workbook.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <freexl.h>

#include <cstring>

namespace xlscells {
namespace {

void putU32(QByteArray &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

void putDouble(QByteArray &out, double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        out.append(char((bits >> (8 * i)) & 0xFF));
}

void putText(QByteArray &out, const char *text)
{
    const size_t n = text ? std::strlen(text) : 0;
    putU32(out, uint32_t(n));
    out.append(text, qsizetype(n));
}

void putCell(QByteArray &out, Kind kind, unsigned int row, unsigned int column)
{
    out.append(char(kind));
    putU32(out, row);
    putU32(out, column);
}

// FreeXL gives dates and times as "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or
// "HH:MM:SS".
double serialFromText(const char *text)
{
    const QString t = QString::fromUtf8(text).trimmed();
    double days = 0;
    QString timePart = t;
    if (t.size() >= 10 && t.at(4) == QLatin1Char('-')) {
        const QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
        days = d.isValid() ? double(QDate(1899, 12, 30).daysTo(d)) : 0;
        timePart = t.mid(11);
    }
    const QStringList hms = timePart.split(QLatin1Char(':'));
    if (hms.size() == 3)
        days += (hms[0].toInt() * 3600.0 + hms[1].toInt() * 60.0 + hms[2].toDouble()) / 86400.0;
    return days;
}

// Days since 1899-12-30 of a serial number of the workbook's date system;
// a time of day as it stands.
double daysOf(double serial, bool date, bool date1904)
{
    if (date1904)
        return serial + 1462;
    return date ? DaysFromSerial1900(serial) : serial;
}

void putFormula(QByteArray &out, const FormulaResult &r, unsigned int row, unsigned int column, bool date1904)
{
    putCell(out, r.kind, row, column);
    if (r.kind == Error)
        return;
    if (r.kind == Text)
        putText(out, r.text.toUtf8().constData());
    else if (r.kind == Date || r.kind == DateTime)
        putDouble(out, daysOf(r.number, r.kind == Date, date1904));
    else
        putDouble(out, r.number);
}

QByteArray encode(const void *handle, const BiffValues &biff)
{
    const auto &formulas = biff.formulas;
    // FreeXL's text of a date, or the date from the file's own serial.
    const auto dateValue = [&](Kind kind, unsigned int r, unsigned int c, const char *text) {
        const auto it = biff.serials.find({r, c});
        return it == biff.serials.end() ? serialFromText(text) : daysOf(it->second, kind == Date, biff.date1904);
    };
    unsigned int count = 0;
    unsigned int rows = 0;
    unsigned short columns = 0;
    unsigned int password = 0;
    // A workbook saved with a password opens, but its cells are ciphered.
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) != FREEXL_OK || password == FREEXL_BIFF_OBFUSCATED
        || freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0
        || freexl_select_active_worksheet(handle, 0) != FREEXL_OK
        || freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK
        || rows > kMaxRows || columns > kMaxColumns)
        return {};
    QByteArray out(kMagic, 4);
    putU32(out, count);
    const char *sheetName = nullptr;
    putText(out, freexl_get_worksheet_name(handle, 0, &sheetName) == FREEXL_OK ? sheetName : nullptr);
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            // Beyond the exchange row's ten columns only whether the row
            // holds more is sent: one number in column K.
            if (c >= 10) {
                FreeXL_CellValue v;
                const bool held = formulas.count({r, c}) > 0
                                  || (freexl_get_cell_value(handle, r, c, &v) == FREEXL_OK && v.type != FREEXL_CELL_NULL);
                if (held) {
                    putCell(out, Number, r, 10);
                    putDouble(out, 0);
                    break;
                }
                continue;
            }
            if (const auto f = formulas.find({r, c}); f != formulas.end() && f->second.kind == Error) {
                putCell(out, Error, r, c);
                continue;
            }
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK || v.type == FREEXL_CELL_NULL) {
                // FreeXL passes over formulas: their cached results.
                if (const auto f = formulas.find({r, c}); f != formulas.end())
                    putFormula(out, f->second, r, c, biff.date1904);
                continue;
            }
            switch (v.type) {
            case FREEXL_CELL_INT:
                putCell(out, Number, r, c);
                putDouble(out, v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                putCell(out, Number, r, c);
                putDouble(out, v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                putCell(out, Text, r, c);
                putText(out, v.value.text_value);
                break;
            case FREEXL_CELL_DATE:
                putCell(out, Date, r, c);
                putDouble(out, dateValue(Date, r, c, v.value.text_value));
                break;
            case FREEXL_CELL_DATETIME: // a date with its time
                putCell(out, DateTime, r, c);
                putDouble(out, dateValue(Date, r, c, v.value.text_value));
                break;
            case FREEXL_CELL_TIME:
                putCell(out, DateTime, r, c);
                putDouble(out, dateValue(DateTime, r, c, v.value.text_value));
                break;
            default:
                break;
            }
        }
    }
    out.append(char(End));
    return out;
}

} // namespace

QByteArray ReadXlsCells(const QByteArray &fileName)
{
    const void *handle = nullptr;
    if (freexl_open(fileName.constData(), &handle) != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        return {};
    }
    QByteArray out = encode(handle, ReadBiffValues(fileName));
    freexl_close(handle);
    return out;
}

} // namespace xlscells
