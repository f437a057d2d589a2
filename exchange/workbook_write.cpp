#include "exchange/workbook.h"
#include "exchange/workbook_reading.h"

#include <QFile>

#include <xlsxwriter.h>

#include <clocale>
#include <locale.h>

// ---- Writing through libxlsxwriter ----------------------------------------------

namespace {

// libxlsxwriter escapes the characters XML cannot hold, but not a text that
// reads as an escape itself: the "_" of each is escaped, as the format says.
QString escapeOoxmlLookalikes(const QString &text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i)
        out += workbook_reading::ooxmlEscapeAt(text, i) ? QStringLiteral("_x005F_") : QString(text.at(i));
    return out;
}

// libxlsxwriter writes its numbers with the C library's printf, which takes
// the decimal mark of the thread's locale: on a comma-decimal desktop every
// time and width would be written "0,0023", which no reader takes for a
// number. The file's own form is the C locale's, held for this thread only
// while the workbook is written (the whole C locale: a C numeric part
// joined to the desktop's other parts costs the C library memory it never
// gives back).
class CLocaleForThisThread {
public:
    CLocaleForThisThread() : saved_(cLocale() ? uselocale(cLocale()) : nullptr) {}
    ~CLocaleForThisThread()
    {
        if (saved_)
            uselocale(saved_);
    }
    CLocaleForThisThread(const CLocaleForThisThread &) = delete;
    CLocaleForThisThread &operator=(const CLocaleForThisThread &) = delete;
    bool ok() const { return saved_ != nullptr; }

private:
    static locale_t cLocale()
    {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
        return c;
    }
    locale_t saved_;
};

} // namespace

bool WriteXlsx(const QString &path, const SheetContent &content)
{
    const CLocaleForThisThread cNumbers;
    if (!cNumbers.ok())
        return false;
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    options.tmpdir = nullptr;
    options.use_zip64 = LXW_FALSE;
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook *wb = workbook_new_opt(name.constData(), &options);
    if (!wb)
        return false;
    QByteArray sheetName = content.sheetName.toUtf8();
    lxw_worksheet *ws = nullptr;
    if (!sheetName.isEmpty() && workbook_validate_sheet_name(wb, sheetName.constData()) == LXW_NO_ERROR)
        ws = workbook_add_worksheet(wb, sheetName.constData());
    if (!ws)
        ws = workbook_add_worksheet(wb, nullptr);
    if (!ws) {
        workbook_close(wb);
        return false;
    }
    lxw_format *timeFormat = workbook_add_format(wb);
    format_set_num_format(timeFormat, kTimeFormat);
    lxw_format *dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, kDateFormat);
    QHash<QString, lxw_format *> otherFormats;
    std::vector<QByteArray> keep; // format codes must outlive the workbook

    const auto formatFor = [&](int col, const SheetCell &c) -> lxw_format * {
        if (col == 6)
            return timeFormat;
        if (col == 9)
            return dateFormat;
        if (c.numberFormat.isEmpty())
            return c.kind == SheetCell::DateTime ? dateFormat : nullptr;
        auto it = otherFormats.find(c.numberFormat);
        if (it == otherFormats.end()) {
            lxw_format *f = workbook_add_format(wb);
            keep.push_back(c.numberFormat.toUtf8());
            format_set_num_format(f, keep.back().constData());
            it = otherFormats.insert(c.numberFormat, f);
        }
        return *it;
    };

    std::array<int, 10> widths{};
    bool ok = true;
    for (const auto &[at, c] : content.cells) {
        const auto row = lxw_row_t(at.first);
        const auto col = lxw_col_t(at.second);
        lxw_error err = LXW_NO_ERROR;
        int shown = 0;
        switch (c.kind) {
        case SheetCell::Text: {
            const QByteArray text = escapeOoxmlLookalikes(c.text).toUtf8();
            err = worksheet_write_string(ws, row, col, text.constData(), nullptr);
            shown = int(c.text.size());
            break;
        }
        case SheetCell::Number:
            err = worksheet_write_number(ws, row, col, c.number, c.numberFormat.isEmpty() ? nullptr : formatFor(at.second, c));
            shown = int(QString::number(c.number).size());
            break;
        case SheetCell::DateTime: {
            lxw_format *format = formatFor(at.second, c);
            const bool date = format == dateFormat || (format != timeFormat && FormatShowsDate(c.numberFormat));
            err = worksheet_write_number(ws, row, col, date ? Serial1900FromDays(c.number) : c.number, format);
            shown = 10;
            break;
        }
        case SheetCell::Boolean:
            err = worksheet_write_boolean(ws, row, col, c.number != 0, nullptr);
            shown = 5;
            break;
        default:
            break;
        }
        if (err != LXW_NO_ERROR)
            ok = false;
        if (at.second < 10)
            widths[size_t(at.second)] = qMax(widths[size_t(at.second)], shown);
    }
    for (int col = 0; col < 10; ++col) {
        const double width = qBound(8.0, widths[size_t(col)] * 1.1 + 2, 80.0);
        worksheet_set_column(ws, lxw_col_t(col), lxw_col_t(col), width,
                             col == 6 ? timeFormat : col == 9 ? dateFormat : nullptr);
    }
    return workbook_close(wb) == LXW_NO_ERROR && ok;
}
