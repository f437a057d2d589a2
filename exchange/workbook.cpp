#include "exchange/workbook.h"

#include "exchange/xls_reader/xls_cells.h"
#include "platform/db/dao_types.h"
#include "platform/files/user_file.h"
#include "platform/process/reader_program.h"

#include <QBuffer>
#include <QFileInfo>
#include <QDate>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace ss = orcus::spreadsheet;

// ---- The sheet model ----------------------------------------------------------

const SheetCell &SheetContent::cell(int row, int column) const
{
    static const SheetCell empty;
    const auto it = cells.find({row, column});
    return it == cells.end() ? empty : it->second;
}

void SheetContent::set(int row, int column, const SheetCell &c)
{
    if (c.kind == SheetCell::Empty)
        cells.erase({row, column});
    else
        cells[{row, column}] = c;
}

int SheetContent::lastRow() const { return cells.empty() ? -1 : cells.rbegin()->first.first; }

int SheetContent::lastColumn() const
{
    int last = -1;
    for (const auto &[at, c] : cells)
        last = qMax(last, at.second);
    return last;
}

bool IsDateTimeFormat(const QString &code, int builtinId)
{
    if (code.isEmpty())
        return (builtinId >= 14 && builtinId <= 22) || (builtinId >= 45 && builtinId <= 47);
    QString bare;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
            continue;
        }
        bare += c;
    }
    bare.remove(QRegularExpression(QStringLiteral("\\[[^\\]]*\\]")));
    // The first section decides, as it does for positive values.
    bare = bare.section(QLatin1Char(';'), 0, 0).toLower();
    for (const QChar c : bare)
        if (c == QLatin1Char('d') || c == QLatin1Char('m') || c == QLatin1Char('y') || c == QLatin1Char('h')
            || c == QLatin1Char('s'))
            return true;
    return false;
}

bool FormatShowsDate(const QString &code, int builtinId)
{
    if (code.isEmpty())
        return (builtinId >= 14 && builtinId <= 17) || builtinId == 22;
    QString bare = code.toLower();
    bare.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"|\\[[^\\]]*\\]")));
    return bare.contains(QLatin1Char('d')) || bare.contains(QLatin1Char('y'));
}

double DaysFromSerial1900(double serial) { return serial < 61 ? serial + 1 : serial; }

double Serial1900FromDays(double days) { return days < 61 ? days - 1 : days; }

// ---- Reading through liborcus --------------------------------------------------

namespace {

void (*readingTick)() = nullptr;

// Tells whoever waits for the reading that it goes on.
void tick()
{
    if (readingTick)
        readingTick();
}

double serialOf(const QDate &origin, int year, int month, int day, int hour, int minute, double second)
{
    double days = 0;
    if (year > 0 || month > 0 || day > 0) {
        const QDate d(year, month, day);
        days = d.isValid() ? double(QDate(1899, 12, 30).daysTo(d)) : 0;
    }
    Q_UNUSED(origin);
    return days + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

// OOXML writes a character XML cannot hold as _xHHHH_ (a carriage return
// as _x000D_), and the "_" of a text that would read as such an escape as
// _x005F_. Read left to right, _x005F_x0041_ is the text "_x0041_".
bool ooxmlEscapeAt(const QString &text, qsizetype i)
{
    const auto isHex = [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
               || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    };
    return text.at(i) == QLatin1Char('_') && i + 6 < text.size() && text.at(i + 1) == QLatin1Char('x')
           && text.at(i + 6) == QLatin1Char('_') && std::all_of(text.begin() + i + 2, text.begin() + i + 6, isHex);
}

QString decodeOoxmlEscapes(const QString &text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (ooxmlEscapeAt(text, i)) {
            out += QChar(text.mid(i + 2, 4).toUShort(nullptr, 16));
            i += 6;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

class SharedStrings final : public ss::iface::import_shared_strings {
public:
    std::vector<QString> strings;
    QString segments;
    size_t append(std::string_view s) override
    {
        strings.push_back(decodeOoxmlEscapes(QString::fromUtf8(s.data(), qsizetype(s.size()))));
        return strings.size() - 1;
    }
    size_t add(std::string_view s) override
    {
        const QString q = decodeOoxmlEscapes(QString::fromUtf8(s.data(), qsizetype(s.size())));
        const auto it = index_.find(q);
        if (it != index_.end())
            return *it;
        strings.push_back(q);
        index_.insert(q, strings.size() - 1);
        return strings.size() - 1;
    }
    void set_segment_font(size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    void append_segment(std::string_view s) override { segments += QString::fromUtf8(s.data(), qsizetype(s.size())); }
    size_t commit_segments() override
    {
        strings.push_back(decodeOoxmlEscapes(segments));
        segments.clear();
        return strings.size() - 1;
    }

private:
    QHash<QString, size_t> index_;
};

// Only number formats matter here: which cells show dates and times.
class Styles final : public ss::iface::import_styles {
public:
    struct NumberFormat {
        size_t id = 0;
        QString code;
        bool hasId = false;
    };
    std::vector<NumberFormat> numberFormats;
    std::vector<size_t> xfNumberFormat; // per cell xf: its numFmtId

    // The format code and built-in id of a cell format: the workbook's own
    // format of that id, else the built-in one (General is 0, never the
    // first of the workbook's own).
    std::pair<QString, int> formatOf(size_t xf) const
    {
        if (xf >= xfNumberFormat.size())
            return {{}, -1};
        const size_t n = xfNumberFormat[xf];
        for (const NumberFormat &f : numberFormats)
            if (f.hasId && f.id == n)
                return {f.code, int(n)};
        return {{}, int(n)};
    }

    void set_font_count(size_t) override {}
    void set_font_bold(bool) override {}
    void set_font_italic(bool) override {}
    void set_font_name(std::string_view) override {}
    void set_font_size(double) override {}
    void set_font_underline(ss::underline_t) override {}
    void set_font_underline_width(ss::underline_width_t) override {}
    void set_font_underline_mode(ss::underline_mode_t) override {}
    void set_font_underline_type(ss::underline_type_t) override {}
    void set_font_underline_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    void set_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    void set_strikethrough_style(ss::strikethrough_style_t) override {}
    void set_strikethrough_type(ss::strikethrough_type_t) override {}
    void set_strikethrough_width(ss::strikethrough_width_t) override {}
    void set_strikethrough_text(ss::strikethrough_text_t) override {}
    size_t commit_font() override { return fonts_++; }
    void set_fill_count(size_t) override {}
    void set_fill_pattern_type(ss::fill_pattern_t) override {}
    void set_fill_fg_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    void set_fill_bg_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    size_t commit_fill() override { return fills_++; }
    void set_border_count(size_t) override {}
    void set_border_style(ss::border_direction_t, ss::border_style_t) override {}
    void set_border_color(ss::border_direction_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t,
                          ss::color_elem_t) override
    {
    }
    void set_border_width(ss::border_direction_t, double, orcus::length_unit_t) override {}
    size_t commit_border() override { return borders_++; }
    void set_cell_hidden(bool) override {}
    void set_cell_locked(bool) override {}
    void set_cell_print_content(bool) override {}
    void set_cell_formula_hidden(bool) override {}
    size_t commit_cell_protection() override { return protections_++; }
    void set_number_format_count(size_t) override {}
    void set_number_format_identifier(size_t id) override
    {
        current_.id = id;
        current_.hasId = true;
    }
    void set_number_format_code(std::string_view s) override
    {
        current_.code = QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    size_t commit_number_format() override
    {
        numberFormats.push_back(current_);
        current_ = {};
        return numberFormats.size() - 1;
    }
    void set_cell_xf_count(size_t) override {}
    void set_cell_style_xf_count(size_t) override {}
    void set_dxf_count(size_t) override {}
    void set_xf_font(size_t) override {}
    void set_xf_fill(size_t) override {}
    void set_xf_border(size_t) override {}
    void set_xf_protection(size_t) override {}
    void set_xf_number_format(size_t index) override { xfFormat_ = index; }
    void set_xf_style_xf(size_t) override {}
    void set_xf_apply_alignment(bool) override {}
    void set_xf_horizontal_alignment(ss::hor_alignment_t) override {}
    void set_xf_vertical_alignment(ss::ver_alignment_t) override {}
    size_t commit_cell_xf() override
    {
        xfNumberFormat.push_back(xfFormat_);
        xfFormat_ = 0;
        return xfNumberFormat.size() - 1;
    }
    size_t commit_cell_style_xf() override
    {
        xfFormat_ = 0;
        return styleXfs_++;
    }
    size_t commit_dxf() override
    {
        xfFormat_ = 0;
        return dxfs_++;
    }
    void set_cell_style_count(size_t) override {}
    void set_cell_style_name(std::string_view) override {}
    void set_cell_style_xf(size_t) override {}
    void set_cell_style_builtin(size_t) override {}
    void set_cell_style_parent_name(std::string_view) override {}
    size_t commit_cell_style() override { return cellStyles_++; }

private:
    NumberFormat current_;
    size_t xfFormat_ = 0;
    size_t fonts_ = 0, fills_ = 0, borders_ = 0, protections_ = 0, styleXfs_ = 0, dxfs_ = 0, cellStyles_ = 0;
};

struct RawCell {
    SheetCell::Kind kind = SheetCell::Empty;
    size_t stringId = 0;
    double number = 0;
    QString text;
    size_t xf = 0;
    bool hasXf = false;
};

// A cached result of a formula as a cell: text, number, boolean or, for a
// formula without one, empty.
void setResult(RawCell &c, SheetCell::Kind kind, double number = 0, std::string_view text = {})
{
    c.kind = kind;
    c.number = number;
    // Never null: a null text stands for a shared string.
    c.text = kind == SheetCell::Text ? QString::fromUtf8(text.data(), qsizetype(text.size())) + QLatin1String("")
                                     : QString();
}

// A formula cell is read as its cached result, the value the program that
// saved it showed; a formula without one is an empty cell.
class Formula final : public ss::iface::import_formula {
public:
    Formula(std::map<std::pair<int, int>, RawCell> &cells, bool &seen) : cells_(cells), seen_(seen) {}
    void set_position(ss::row_t row, ss::col_t col) override
    {
        at_ = {row, col};
        result_ = {};
    }
    void set_formula(ss::formula_grammar_t, std::string_view) override {}
    void set_shared_formula_index(size_t) override {}
    void set_result_string(std::string_view s) override { setResult(result_, SheetCell::Text, 0, s); }
    // liborcus gives a formula saved without its result as NaN.
    void set_result_value(double v) override
    {
        if (std::isnan(v))
            result_ = {};
        else
            setResult(result_, SheetCell::Number, v);
    }
    void set_result_bool(bool b) override { setResult(result_, SheetCell::Boolean, b ? 1 : 0); }
    void set_result_empty() override { result_ = {}; }
    void commit() override
    {
        seen_ = true;
        RawCell &c = cells_[at_];
        setResult(c, result_.kind, result_.number, {});
        c.text = result_.text;
    }

private:
    std::map<std::pair<int, int>, RawCell> &cells_;
    bool &seen_;
    std::pair<int, int> at_{0, 0};
    RawCell result_;
};

class ArrayFormula final : public ss::iface::import_array_formula {
public:
    ArrayFormula(std::map<std::pair<int, int>, RawCell> &cells, bool &seen) : cells_(cells), seen_(seen) {}
    void set_range(const ss::range_t &) override {}
    void set_formula(ss::formula_grammar_t, std::string_view) override {}
    void set_result_string(ss::row_t row, ss::col_t col, std::string_view s) override
    {
        setResult(cells_[{row, col}], SheetCell::Text, 0, s);
    }
    void set_result_value(ss::row_t row, ss::col_t col, double v) override
    {
        setResult(cells_[{row, col}], SheetCell::Number, v);
    }
    void set_result_bool(ss::row_t row, ss::col_t col, bool b) override
    {
        setResult(cells_[{row, col}], SheetCell::Boolean, b ? 1 : 0);
    }
    void set_result_empty(ss::row_t row, ss::col_t col) override { cells_[{row, col}] = {}; }
    void commit() override { seen_ = true; }

private:
    std::map<std::pair<int, int>, RawCell> &cells_;
    bool &seen_;
};

class Sheet final : public ss::iface::import_sheet {
public:
    Sheet(QDate &origin, bool &formulaSeen)
        : origin_(origin), formula_(cells, formulaSeen), arrayFormula_(cells, formulaSeen)
    {
    }
    std::map<std::pair<int, int>, RawCell> cells;
    QString name;

    ss::iface::import_formula *get_formula() override { return &formula_; }
    ss::iface::import_array_formula *get_array_formula() override { return &arrayFormula_; }

    void set_auto(ss::row_t row, ss::col_t col, std::string_view s) override
    {
        RawCell &c = cell(row, col);
        c.kind = SheetCell::Text;
        c.text = QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    void set_string(ss::row_t row, ss::col_t col, ss::string_id_t sindex) override
    {
        RawCell &c = cell(row, col);
        c.kind = SheetCell::Text;
        c.stringId = sindex;
    }
    void set_value(ss::row_t row, ss::col_t col, double value) override
    {
        RawCell &c = cell(row, col);
        c.kind = SheetCell::Number;
        c.number = value;
    }
    void set_bool(ss::row_t row, ss::col_t col, bool value) override
    {
        RawCell &c = cell(row, col);
        c.kind = SheetCell::Boolean;
        c.number = value ? 1 : 0;
    }
    void set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int hour, int minute,
                       double second) override
    {
        RawCell &c = cell(row, col);
        c.kind = SheetCell::DateTime;
        c.number = serialOf(origin_, year, month, day, hour, minute, second);
    }
    void set_format(ss::row_t row, ss::col_t col, size_t xf_index) override
    {
        RawCell &c = cell(row, col);
        c.xf = xf_index;
        c.hasXf = true;
    }
    void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, size_t) override {}
    void fill_down_cells(ss::row_t, ss::col_t, ss::row_t) override {}
    ss::range_size_t get_sheet_size() const override { return {1048576, 16384}; }

private:
    RawCell &cell(ss::row_t row, ss::col_t col)
    {
        tick();
        return cells[{row, col}];
    }
    QDate &origin_;
    Formula formula_;
    ArrayFormula arrayFormula_;
};

class GlobalSettings final : public ss::iface::import_global_settings {
public:
    QDate origin{1899, 12, 30};
    void set_origin_date(int year, int month, int day) override { origin = QDate(year, month, day); }
    void set_default_formula_grammar(ss::formula_grammar_t g) override { grammar_ = g; }
    ss::formula_grammar_t get_default_formula_grammar() const override { return grammar_; }
    void set_character_set(orcus::character_set_t) override {}

private:
    ss::formula_grammar_t grammar_ = ss::formula_grammar_t::unknown;
};

// The largest sheets any writer makes.
constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;

// A cell address in the forms both formats write: "B12", "$B$12", a whole
// column "B" or row "12", after a sheet that is passed over, as OOXML
// writes it (Sheet1!A1, 'My sheet'!$A$1) or OpenDocument ($'Liedjes'.$A$1,
// $Liedjes.$A$1, and .$J$9 for a range's end). Nullopt for anything else.
std::optional<ss::src_address_t> parseAddress(std::string_view text)
{
    size_t from = 0;
    if (const size_t quote = text.find('\''); quote != std::string_view::npos) {
        size_t i = quote + 1;
        while (i < text.size() && !(text[i] == '\'' && (i + 1 == text.size() || text[i + 1] != '\'')))
            i += text[i] == '\'' ? 2 : 1;
        if (i >= text.size())
            return std::nullopt;
        from = i + 1;
    }
    const size_t sheetEnd = text.find_last_of("!.");
    if (sheetEnd != std::string_view::npos && sheetEnd >= from)
        text.remove_prefix(sheetEnd + 1);
    else if (from > 0)
        return std::nullopt; // a sheet name and nothing after it
    size_t i = 0;
    const auto dollar = [&] {
        if (i < text.size() && text[i] == '$')
            ++i;
    };
    int col = 0, row = 0, letters = 0, digits = 0;
    dollar();
    for (; i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])); ++i, ++letters) {
        col = col * 26 + (std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 1);
        // Beyond any sheet's columns; also before the int overflows.
        if (col > kMaxColumns)
            return std::nullopt;
    }
    dollar();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        row = row * 10 + (text[i] - '0');
        if (row > kMaxRows)
            return std::nullopt;
    }
    if (i != text.size() || (letters == 0 && digits == 0) || (digits > 0 && row == 0))
        return std::nullopt;
    ss::src_address_t a{0, 0, 0};
    a.column = letters > 0 ? col - 1 : 0;
    a.row = digits > 0 ? row - 1 : 0;
    return a;
}

// The import reads cells only: a name, print range, filter or validation
// whose address it cannot read resolves to A1 rather than refuse the file.
class Resolver final : public ss::iface::import_reference_resolver {
public:
    ss::src_address_t resolve_address(std::string_view address) override
    {
        return parseAddress(address).value_or(ss::src_address_t{0, 0, 0});
    }
    ss::src_range_t resolve_range(std::string_view range) override
    {
        // The colon between the two ends, not one inside a quoted sheet name.
        size_t colon = std::string_view::npos;
        bool quoted = false;
        for (size_t i = 0; i < range.size() && colon == std::string_view::npos; ++i)
            if (range[i] == '\'')
                quoted = !quoted;
            else if (range[i] == ':' && !quoted)
                colon = i;
        const auto first = resolve_address(range.substr(0, colon));
        return {first, colon == std::string_view::npos ? first : resolve_address(range.substr(colon + 1))};
    }
};

class Factory final : public ss::iface::import_factory {
public:
    Resolver resolver;
    ss::iface::import_reference_resolver *get_reference_resolver(ss::formula_ref_context_t) override { return &resolver; }

    SharedStrings strings;
    Styles styles;
    GlobalSettings settings;
    std::vector<std::unique_ptr<Sheet>> sheets;
    bool formulaSeen = false;

    ss::iface::import_global_settings *get_global_settings() override { return &settings; }
    ss::iface::import_shared_strings *get_shared_strings() override { return &strings; }
    ss::iface::import_styles *get_styles() override { return &styles; }
    ss::iface::import_sheet *append_sheet(ss::sheet_t, std::string_view name) override
    {
        sheets.push_back(std::make_unique<Sheet>(settings.origin, formulaSeen));
        sheets.back()->name = QString::fromUtf8(name.data(), qsizetype(name.size()));
        return sheets.back().get();
    }
    ss::iface::import_sheet *get_sheet(std::string_view name) override
    {
        const QString n = QString::fromUtf8(name.data(), qsizetype(name.size()));
        for (auto &s : sheets)
            if (s->name == n)
                return s.get();
        return nullptr;
    }
    ss::iface::import_sheet *get_sheet(ss::sheet_t index) override
    {
        return index >= 0 && size_t(index) < sheets.size() ? sheets[size_t(index)].get() : nullptr;
    }
    void finalize() override {}
};

// One unzipped part of an archive as a device (empty when missing). Handed a
// byte array, QXmlStreamReader decodes all of it at once, several times the
// part's size for a full sheet; from a device it decodes block by block.
class ZipPart {
public:
    ZipPart(const orcus::zip_archive &zip, const std::string &name)
    {
        present_ = zip.read_file_entry(name, bytes_);
        if (!present_)
            bytes_.clear();
        buffer_.setData(QByteArray::fromRawData(reinterpret_cast<const char *>(bytes_.data()), qsizetype(bytes_.size())));
        buffer_.open(QIODevice::ReadOnly);
    }
    ZipPart(const ZipPart &) = delete;
    ZipPart &operator=(const ZipPart &) = delete;
    QIODevice *device() { return &buffer_; }
    bool present() const { return present_; }

private:
    bool present_ = false;
    std::vector<unsigned char> bytes_;
    QBuffer buffer_;
};

// Texts of the first sheet that liborcus 0.17 passes over: cells that hold
// their text inline ("inlineStr"), and formulas whose cached result is a
// shared string (t="s", as gnumeric writes them).
// Also the numbers that take their format from their column's style, which
// liborcus 0.17 does not give (gnumeric writes cells without a style of
// their own in styled columns): cell to the column's cell format.
struct SheetTexts {
    std::map<std::pair<int, int>, QString> inlined;
    std::map<std::pair<int, int>, size_t> sharedResults;
    std::map<std::pair<int, int>, size_t> columnStyled;
};

// The name of the part that holds the workbook's first sheet; empty when
// the workbook names none.
QString firstSheetPart(const orcus::zip_archive &zip)
{
    QString relId;
    {
        ZipPart part(zip, "xl/workbook.xml");
        QXmlStreamReader xml(part.device());
        while (!xml.atEnd() && relId.isEmpty())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("sheet"))
                for (const QXmlStreamAttribute &a : xml.attributes())
                    if (a.name() == QLatin1String("id"))
                        relId = a.value().toString();
    }
    QString target;
    {
        ZipPart part(zip, "xl/_rels/workbook.xml.rels");
        QXmlStreamReader xml(part.device());
        while (!xml.atEnd() && target.isEmpty())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship")
                && xml.attributes().value(QLatin1String("Id")) == relId)
                target = xml.attributes().value(QLatin1String("Target")).toString();
    }
    if (target.isEmpty())
        return target;
    return target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
}

// Nullopt when the part of the first sheet is missing, which liborcus reads
// as an empty sheet.
std::optional<SheetTexts> passedOverTexts(const QString &path)
{
    SheetTexts found;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    const QByteArray bytes = file.readAll();
    orcus::zip_archive_stream_blob stream(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    orcus::zip_archive zip(&stream);
    zip.load();
    const QString target = firstSheetPart(zip);
    if (target.isEmpty())
        return found;
    ZipPart part(zip, target.toStdString());
    if (!part.present())
        return std::nullopt;

    QXmlStreamReader xml(part.device());
    int row = -1, col = -1;
    bool inlineCell = false;
    bool sharedCell = false;
    bool formula = false;
    int depthInIs = 0;
    QString text;
    std::map<int, size_t> columnStyles; // the last column of a run to its style
    static const QRegularExpression ref(QStringLiteral("^([A-Z]+)([0-9]+)$"));
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        tick();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("col")) {
                const auto attrs = xml.attributes();
                bool styled = false;
                const size_t style = attrs.value(QLatin1String("style")).toULongLong(&styled);
                const int last = qBound(1, attrs.value(QLatin1String("max")).toInt(), kMaxColumns);
                if (styled && style > 0)
                    for (int c = qBound(1, attrs.value(QLatin1String("min")).toInt(), last); c <= qMin(last, 10); ++c)
                        columnStyles[c - 1] = style;
            } else if (xml.name() == QLatin1String("c")) {
                const auto attrs = xml.attributes();
                inlineCell = attrs.value(QLatin1String("t")) == QLatin1String("inlineStr");
                sharedCell = attrs.value(QLatin1String("t")) == QLatin1String("s");
                formula = false;
                text.clear();
                row = col = -1;
                const auto m = ref.match(attrs.value(QLatin1String("r")).toString());
                if (m.hasMatch()) {
                    col = 0;
                    for (const QChar ch : m.captured(1))
                        if (col <= kMaxColumns)
                            col = col * 26 + (ch.unicode() - 'A' + 1);
                    col = col <= kMaxColumns ? col - 1 : -1;
                    row = m.captured(2).toInt() - 1;
                }
                const QStringView type = attrs.value(QLatin1String("t"));
                if (row >= 0 && !attrs.hasAttribute(QLatin1String("s")) && (type.isEmpty() || type == QLatin1String("n")))
                    if (const auto it = columnStyles.find(col); it != columnStyles.end())
                        found.columnStyled[{row, col}] = it->second;
            } else if (inlineCell && xml.name() == QLatin1String("is")) {
                depthInIs = 1;
            } else if (depthInIs > 0 && xml.name() == QLatin1String("t")) {
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (sharedCell && xml.name() == QLatin1String("f")) {
                formula = true;
            } else if (sharedCell && formula && xml.name() == QLatin1String("v") && row >= 0 && col >= 0) {
                bool number = false;
                const qulonglong index = xml.readElementText().trimmed().toULongLong(&number);
                if (number)
                    found.sharedResults[{row, col}] = size_t(index);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("is"))
                depthInIs = 0;
            else if (xml.name() == QLatin1String("c") && inlineCell && row >= 0 && col >= 0) {
                found.inlined[{row, col}] = decodeOoxmlEscapes(text);
                inlineCell = false;
            }
        }
    }
    return found;
}

// "PT01H02M03.5S" as days; nullopt when it is not such a duration.
std::optional<double> isoDuration(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^-?P(?:(\\d+)D)?T(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+(?:[.,]\\d+)?)S)?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const double seconds = m.captured(1).toDouble() * 86400 + m.captured(2).toDouble() * 3600
                           + m.captured(3).toDouble() * 60 + QString(m.captured(4)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    return seconds / 86400.0;
}

constexpr int kExchangeRowsRead = 65536;
// Far beyond any title; a crafted run of blanks stops here.
constexpr qsizetype kMaxCellText = 32767;

const QString kOdsOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kOdsTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kOdsText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kOdsCalcExt = QStringLiteral("urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0");

// The whole text of a cell, read up to the cell's end: its paragraphs joined
// by line breaks, with the runs of blanks (text:s), tabs and line breaks the
// paragraphs hold; white space of the XML itself collapsed, as the format
// says; notes and drawings left out.
QString odsCellText(QXmlStreamReader &xml)
{
    QStringList paragraphs;
    QString text;
    int depth = 0;
    bool inParagraph = false;
    bool collapsed = true; // the last character was a collapsible blank, or none yet
    const auto add = [&](const QString &chunk) {
        if (text.size() + chunk.size() <= kMaxCellText)
            text += chunk;
    };
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (depth == 0)
                break;
            if (--depth == 0 && inParagraph) {
                paragraphs << text;
                text.clear();
                inParagraph = false;
            }
        } else if (token == QXmlStreamReader::StartElement) {
            const bool textElement = xml.namespaceUri() == kOdsText;
            if (depth == 0) {
                if (textElement && (xml.name() == QLatin1String("p") || xml.name() == QLatin1String("h"))) {
                    inParagraph = true;
                    collapsed = true;
                    ++depth;
                } else {
                    xml.skipCurrentElement(); // notes, drawings
                }
            } else if (textElement && xml.name() == QLatin1String("s")) {
                const int count = qBound(1, xml.attributes().value(kOdsText, QLatin1String("c")).toInt(), int(kMaxCellText));
                add(QString(count, QLatin1Char(' ')));
                collapsed = false;
                xml.skipCurrentElement();
            } else if (textElement && (xml.name() == QLatin1String("tab") || xml.name() == QLatin1String("line-break"))) {
                add(xml.name() == QLatin1String("tab") ? QStringLiteral("\t") : QStringLiteral("\n"));
                collapsed = false;
                xml.skipCurrentElement();
            } else if (textElement && xml.name() != QLatin1String("note") && xml.name() != QLatin1String("ruby-text")) {
                ++depth; // a span, a link: its text is the paragraph's
            } else {
                xml.skipCurrentElement(); // notes, frames
            }
        } else if (token == QXmlStreamReader::Characters && inParagraph) {
            QString chunk;
            for (const QChar c : xml.text()) {
                const bool blank = c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
                                   || c == QLatin1Char('\r');
                if (blank && collapsed)
                    continue;
                chunk += blank ? QLatin1Char(' ') : c;
                collapsed = blank;
            }
            add(chunk);
        }
    }
    return paragraphs.join(QLatin1Char('\n'));
}

// "2005-12-31" or "2005-12-31T10:20:30.5" as days since 1899-12-30.
std::optional<double> isoDate(QStringView text)
{
    const QDate date = QDate::fromString(text.left(10).toString(), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    double days = double(QDate(1899, 12, 30).daysTo(date));
    if (text.size() > 11 && text.at(10) == QLatin1Char('T')) {
        const QStringList hms = text.mid(11).toString().split(QLatin1Char(':'));
        if (hms.size() == 3)
            days += (hms[0].toInt() * 3600.0 + hms[1].toInt() * 60.0 + hms[2].toDouble()) / 86400.0;
    }
    return days;
}

// A cell of an OpenDocument table as the program that saved it shows it:
// a formula's cached result, a text whole. The reader stands after the
// cell's start and is left after its end.
SheetCell odsCell(QXmlStreamReader &xml, const QXmlStreamAttributes &attrs)
{
    const QStringView type = attrs.value(kOdsOffice, QLatin1String("value-type"));
    SheetCell c;
    if (attrs.value(kOdsCalcExt, QLatin1String("value-type")) == QLatin1String("error")) {
        c.kind = SheetCell::Error;
    } else if (type == QLatin1String("float") || type == QLatin1String("percentage") || type == QLatin1String("currency")) {
        bool ok = false;
        c.number = attrs.value(kOdsOffice, QLatin1String("value")).toDouble(&ok);
        c.kind = ok ? SheetCell::Number : SheetCell::Empty;
    } else if (type == QLatin1String("date")) {
        if (const auto days = isoDate(attrs.value(kOdsOffice, QLatin1String("date-value"))))
            c = SheetCell::ofDateTime(*days, QString::fromLatin1(kDateFormat));
    } else if (type == QLatin1String("time")) {
        if (const auto days = isoDuration(attrs.value(kOdsOffice, QLatin1String("time-value")).toString()))
            c = SheetCell::ofDateTime(*days, QString::fromLatin1(kTimeFormat));
    } else if (type == QLatin1String("boolean")) {
        c.kind = SheetCell::Boolean;
        c.number = attrs.value(kOdsOffice, QLatin1String("boolean-value")) == QLatin1String("true") ? 1 : 0;
    }
    if (attrs.hasAttribute(kOdsOffice, QLatin1String("string-value")) && (type == QLatin1String("string") || type.isEmpty())) {
        xml.skipCurrentElement();
        return SheetCell::ofText(attrs.value(kOdsOffice, QLatin1String("string-value")).toString().left(kMaxCellText));
    }
    const QString text = odsCellText(xml);
    // A text cell, or one that holds text without saying what it holds.
    if (type == QLatin1String("string") || (type.isEmpty() && !text.isEmpty()))
        return SheetCell::ofText(text);
    return c;
}

// The first table of an OpenDocument spreadsheet (content.xml). Repeated
// rows and cells are spread out only within the exchange's columns and rows;
// beyond them the first of a run stands for the rest.
std::optional<SheetContent> readOds(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    file.close();
    orcus::zip_archive_stream_blob stream(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    orcus::zip_archive zip(&stream);
    zip.load();
    ZipPart part(zip, "content.xml");
    if (!part.present())
        return std::nullopt;
    QXmlStreamReader xml(part.device());
    SheetContent content;
    int row = 0;
    std::vector<std::pair<int, SheetCell>> rowCells;
    int tableDepth = 0; // inside the first table: the depth below it
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        tick();
        if (token == QXmlStreamReader::StartElement) {
            const bool table = xml.namespaceUri() == kOdsTable;
            if (table && xml.name() == QLatin1String("table")) {
                if (++content.sheetCount == 1) {
                    content.sheetName = xml.attributes().value(kOdsTable, QLatin1String("name")).toString();
                    tableDepth = 1;
                } else {
                    xml.skipCurrentElement();
                }
                continue;
            }
            if (tableDepth == 0)
                continue;
            if (table && xml.name() == QLatin1String("table-row")) {
                const QXmlStreamAttributes attrs = xml.attributes();
                const int repeat = qBound(1, attrs.value(kOdsTable, QLatin1String("number-rows-repeated")).toInt(), kMaxRows);
                rowCells.clear();
                int col = 0;
                while (xml.readNextStartElement()) {
                    const QXmlStreamAttributes cellAttrs = xml.attributes();
                    const bool cell = xml.namespaceUri() == kOdsTable
                                      && (xml.name() == QLatin1String("table-cell")
                                          || xml.name() == QLatin1String("covered-table-cell"));
                    if (!cell) {
                        xml.skipCurrentElement();
                        continue;
                    }
                    if (cellAttrs.hasAttribute(kOdsTable, QLatin1String("formula")))
                        content.hasFormula = true;
                    const int span = qBound(1, cellAttrs.value(kOdsTable, QLatin1String("number-columns-repeated")).toInt(), kMaxColumns);
                    const SheetCell c = odsCell(xml, cellAttrs);
                    if (c.kind != SheetCell::Empty)
                        for (int k = 0; k < span && col + k < kMaxColumns && (k == 0 || col + k < 10); ++k)
                            rowCells.emplace_back(col + k, c);
                    col = int(qMin<qint64>(qint64(col) + span, kMaxColumns));
                }
                for (int r = 0; r < repeat && row + r < kMaxRows && (r == 0 || row + r <= kExchangeRowsRead); ++r)
                    for (const auto &[col, c] : rowCells)
                        content.set(row + r, col, c);
                row = int(qMin<qint64>(qint64(row) + repeat, kMaxRows));
                continue;
            }
            if (table && xml.name() == QLatin1String("table-column"))
                xml.skipCurrentElement();
            else
                ++tableDepth; // header rows, row groups
        } else if (token == QXmlStreamReader::EndElement && tableDepth > 0) {
            --tableDepth;
        } else if (token == QXmlStreamReader::EndElement && xml.namespaceUri() == kOdsOffice
                   && xml.name() == QLatin1String("document-content")) {
            break; // what the unzipping leaves after the document is not read
        }
    }
    if (xml.hasError() || content.sheetCount == 0)
        return std::nullopt;
    return content;
}

// A serial of the workbook's date system as days since 1899-12-30: the 1900
// system's dates by its count, the 1904 system's and times of day as they
// stand from the origin.
double daysOf(double serial, double originShift, bool showsDate)
{
    if (originShift == 0 && showsDate)
        return DaysFromSerial1900(serial);
    return serial + originShift;
}

// Takes the first sheet's cells out of f: each raw cell goes as soon as it is
// copied, so a full sheet is not held twice.
SheetContent fromOrcus(Factory &f)
{
    SheetContent content;
    content.sheetCount = int(f.sheets.size());
    content.hasFormula = f.formulaSeen;
    if (f.sheets.empty())
        return content;
    Sheet &sheet = *f.sheets.front();
    content.sheetName = sheet.name;
    const double originShift = double(QDate(1899, 12, 30).daysTo(f.settings.origin));
    while (!sheet.cells.empty()) {
        const auto node = sheet.cells.extract(sheet.cells.begin());
        const std::pair<int, int> &at = node.key();
        const RawCell &raw = node.mapped();
        SheetCell c;
        switch (raw.kind) {
        case SheetCell::Text:
            c.kind = SheetCell::Text;
            c.text = raw.text.isNull() && raw.stringId < f.strings.strings.size() ? f.strings.strings[raw.stringId] : raw.text;
            break;
        case SheetCell::Number: {
            const auto [code, id] = raw.hasXf ? f.styles.formatOf(raw.xf) : std::pair<QString, int>{{}, -1};
            c.kind = IsDateTimeFormat(code, id) ? SheetCell::DateTime : SheetCell::Number;
            c.number = c.kind == SheetCell::DateTime ? daysOf(raw.number, originShift, FormatShowsDate(code, id)) : raw.number;
            c.numberFormat = code;
            break;
        }
        case SheetCell::DateTime:
        case SheetCell::Boolean:
            c.kind = raw.kind;
            c.number = raw.number;
            break;
        default:
            continue;
        }
        content.set(at.first, at.second, c);
    }
    return content;
}

// Far above the largest part of a full exchange sheet (1048576 rows: about
// 550 MB of sheet with its texts inline); a part beyond it is a bomb.
constexpr qint64 kMaxPartBytes = qint64(1) << 30;

// liborcus sizes its buffer for an entry by what the zip's directory
// claims, and fills it before reading: a file of a few bytes claiming
// gigabytes costs minutes and gigabytes. Such claims are refused: an entry
// larger than the file, more than deflate's greatest ratio (1032:1) above
// its packed size, or beyond kMaxPartBytes unpacked.
bool zipSizesPlausible(const QByteArray &bytes)
{
    const auto u16 = [&bytes](qsizetype at) { return quint32(uchar(bytes[at])) | quint32(uchar(bytes[at + 1])) << 8; };
    const auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
    const qsizetype end = bytes.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    if (end < 0 || end + 22 > bytes.size())
        return false;
    const quint32 entries = u16(end + 10);
    qsizetype at = qsizetype(u32(end + 16));
    for (quint32 i = 0; i < entries; ++i) {
        if (at < 0 || at + 46 > bytes.size() || bytes.mid(at, 4) != QByteArray("PK\x01\x02", 4))
            return false;
        const qint64 packed = u32(at + 20);
        const qint64 plain = u32(at + 24);
        if (packed > bytes.size() || plain > packed * 1032 + 1024 || plain > kMaxPartBytes)
            return false;
        at += 46 + qsizetype(u16(at + 28)) + qsizetype(u16(at + 30)) + qsizetype(u16(at + 32));
    }
    return true;
}

} // namespace

WorkbookFormat DetectWorkbookFormat(const QString &path)
{
    QFile file;
    if (platform::openUserFile(file, path) != platform::UserFileState::Regular)
        return WorkbookFormat::Unknown;
    const QByteArray head = file.read(8);
    if (head.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        return WorkbookFormat::Xls;
    if (!head.startsWith("PK\x03\x04"))
        return WorkbookFormat::Unknown;
    file.seek(0);
    const QByteArray bytes = file.readAll();
    if (!zipSizesPlausible(bytes))
        return WorkbookFormat::Unknown;
    try {
        orcus::zip_archive_stream_blob stream(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
        orcus::zip_archive zip(&stream);
        zip.load();
        std::vector<unsigned char> buf;
        if (zip.read_file_entry("mimetype", buf)
            && std::string(buf.begin(), buf.end()).rfind("application/vnd.oasis.opendocument.spreadsheet", 0) == 0)
            return WorkbookFormat::Ods;
        if (zip.read_file_entry("xl/workbook.xml", buf))
            return WorkbookFormat::Xlsx;
    } catch (const std::exception &e) {
        qWarning("detect %s: %s", qPrintable(path), e.what());
    }
    return WorkbookFormat::Unknown;
}

namespace {

// The little-endian fields of a reader program's output; each read is checked
// with have() first.
struct OutputReader {
    QByteArrayView bytes;
    qsizetype at = 0;

    bool have(qsizetype n) const { return n >= 0 && n <= bytes.size() - at; }
    uchar byte() { return uchar(bytes[at++]); }
    quint32 u32()
    {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v |= quint32(uchar(bytes[at + i])) << (8 * i);
        at += 4;
        return v;
    }
    double number()
    {
        const quint64 low = u32();
        const quint64 bits = low | quint64(u32()) << 32;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // Nullopt when the text runs past the end.
    std::optional<QString> text()
    {
        if (!have(4))
            return std::nullopt;
        const quint32 n = u32();
        if (!have(qsizetype(n)))
            return std::nullopt;
        const QString t = QString::fromUtf8(bytes.sliced(at, qsizetype(n)));
        at += qsizetype(n);
        return t;
    }
};

} // namespace

namespace {

constexpr char kSheetMagic[] = "PXW1";
constexpr quint32 kSheetMaxRows = 1048576;
constexpr quint32 kSheetMaxColumns = 16384;

void putU32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

void putText(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    putU32(out, quint32(utf8.size()));
    out.append(utf8);
}

} // namespace

QByteArray EncodeSheet(const SheetContent &content)
{
    QByteArray out(kSheetMagic, 4);
    out.append(char(content.hasFormula ? 1 : 0));
    putU32(out, quint32(content.sheetCount));
    if (!SheetTextWithinLimit(content)) {
        // A text longer than any the program takes: it refuses the sheet at
        // once, and nothing of the texts is sent.
        putU32(out, 0xFFFFFFFFu);
        return out;
    }
    putText(out, content.sheetName);
    for (const auto &[at, c] : content.cells) {
        if (c.kind == SheetCell::Empty)
            continue;
        out.append(char(c.kind));
        putU32(out, quint32(at.first));
        putU32(out, quint32(at.second));
        quint64 bits = 0;
        std::memcpy(&bits, &c.number, sizeof bits);
        putU32(out, quint32(bits & 0xFFFFFFFFu));
        putU32(out, quint32(bits >> 32));
        putText(out, c.text);
        putText(out, c.numberFormat);
    }
    out.append(char(0));
    return out;
}

namespace {

qint64 sheetTextLimit = kMaxSheetTextBytes;

// What a reader program sends, decoded as it comes: only the bytes of a cell
// not yet whole are kept, and every text is counted against the limit before
// it is taken, so a few kilobytes of shared strings repeated in every cell
// cost no more than the limit.
class SheetStream {
public:
    enum class Form { Sheet, XlsCells };
    explicit SheetStream(Form form) : form_(form) {}

    // False once the bytes cannot be a sheet, or hold more text than the limit.
    bool feed(QByteArrayView bytes)
    {
        if (state_ == State::Ended && !bytes.isEmpty())
            state_ = State::Failed;
        if (state_ != State::Going)
            return state_ == State::Ended;
        pending_.append(bytes.data(), bytes.size());
        OutputReader in{pending_};
        while (state_ == State::Going) {
            const qsizetype start = in.at;
            const Step step = headerRead_ ? record(in) : header(in);
            if (step == Step::More) {
                in.at = start;
                break;
            }
            switch (step) {
            case Step::Taken:
                headerRead_ = true;
                break;
            case Step::End:
                state_ = in.at == pending_.size() ? State::Ended : State::Failed;
                break;
            case Step::TooMuchText:
                state_ = State::TooMuchText;
                break;
            default:
                state_ = State::Failed;
                break;
            }
        }
        pending_.remove(0, in.at);
        if (state_ != State::Going)
            pending_ = QByteArray();
        return state_ == State::Going || state_ == State::Ended;
    }

    bool tooMuchText() const { return state_ == State::TooMuchText; }

    // The sheet, when what was fed is one whole.
    std::optional<SheetContent> finish()
    {
        if (state_ != State::Ended)
            return std::nullopt;
        return std::move(content_);
    }

private:
    enum class State { Going, Ended, Failed, TooMuchText };
    enum class Step { More, Taken, End, Bad, TooMuchText };

    Step text(OutputReader &in, QString &out)
    {
        if (!in.have(4))
            return Step::More;
        const quint32 n = in.u32();
        if (textBytes_ + qint64(n) > sheetTextLimit)
            return Step::TooMuchText;
        if (!in.have(qsizetype(n)))
            return Step::More;
        out = QString::fromUtf8(in.bytes.sliced(in.at, qsizetype(n)));
        in.at += qsizetype(n);
        textBytes_ += n;
        return Step::Taken;
    }

    Step header(OutputReader &in)
    {
        const bool sheet = form_ == Form::Sheet;
        if (!in.have(4))
            return Step::More;
        if (in.bytes.first(4) != QByteArrayView(sheet ? kSheetMagic : xlscells::kMagic, 4))
            return Step::Bad;
        if (!in.have(sheet ? 9 : 8))
            return Step::More;
        in.at = 4;
        if (sheet) {
            const uchar formula = in.byte();
            if (formula > 1)
                return Step::Bad;
            content_.hasFormula = formula == 1;
        }
        const quint32 count = in.u32();
        if ((!sheet && count == 0) || count > quint32(std::numeric_limits<int>::max()))
            return Step::Bad;
        content_.sheetCount = int(count);
        return text(in, content_.sheetName);
    }

    Step record(OutputReader &in)
    {
        if (!in.have(1))
            return Step::More;
        const uchar kind = in.byte();
        if (form_ == Form::XlsCells)
            return xlsRecord(in, kind);
        if (kind == 0)
            return Step::End;
        if (kind > SheetCell::Error)
            return Step::Bad;
        if (!in.have(16))
            return Step::More;
        const quint32 row = in.u32();
        const quint32 column = in.u32();
        // A row far beyond the largest sheet would have the import walk
        // billions of empty rows.
        if (row >= kSheetMaxRows || column >= kSheetMaxColumns)
            return Step::Bad;
        SheetCell c;
        c.kind = SheetCell::Kind(kind);
        c.number = in.number();
        if (const Step step = text(in, c.text); step != Step::Taken)
            return step;
        if (const Step step = text(in, c.numberFormat); step != Step::Taken)
            return step;
        content_.set(int(row), int(column), c);
        return Step::Taken;
    }

    Step xlsRecord(OutputReader &in, uchar kind)
    {
        if (kind == xlscells::End)
            return Step::End;
        if (kind != xlscells::Number && kind != xlscells::Date && kind != xlscells::DateTime && kind != xlscells::Text)
            return Step::Bad;
        if (!in.have(8))
            return Step::More;
        const quint32 row = in.u32();
        const quint32 column = in.u32();
        // The reader sends nothing beyond a legacy sheet; a row far beyond
        // would have the import walk billions of empty rows.
        if (row >= xlscells::kMaxRows || column >= xlscells::kMaxColumns)
            return Step::Bad;
        if (kind == xlscells::Text) {
            QString t;
            if (const Step step = text(in, t); step != Step::Taken)
                return step;
            content_.set(int(row), int(column), SheetCell::ofText(t));
            return Step::Taken;
        }
        if (!in.have(8))
            return Step::More;
        const double v = in.number();
        if (kind == xlscells::Number)
            content_.set(int(row), int(column), SheetCell::ofNumber(v));
        else
            content_.set(int(row), int(column),
                         SheetCell::ofDateTime(v, QString::fromLatin1(kind == xlscells::Date ? kDateFormat : kTimeFormat)));
        return Step::Taken;
    }

    Form form_;
    State state_ = State::Going;
    bool headerRead_ = false;
    QByteArray pending_;
    qint64 textBytes_ = 0;
    SheetContent content_;
};

std::optional<SheetContent> decodeWhole(SheetStream::Form form, QByteArrayView bytes)
{
    SheetStream stream(form);
    stream.feed(bytes);
    return stream.finish();
}

// Reads through the reader program, decoding its output as it comes.
std::optional<SheetContent> readThroughReader(const QStringList &arguments, SheetStream::Form form,
                                              const std::function<void()> &progress, WorkbookReadFailure *failure)
{
    SheetStream stream(form);
    platform::ReaderLimits limits;
    limits.progress = progress;
    limits.output = [&stream](QByteArrayView piece) { return stream.feed(piece); };
    const bool ran = bool(platform::runReaderProgram(QStringLiteral("platorix-xls-reader"), arguments, limits));
    std::optional<SheetContent> sheet = ran ? stream.finish() : std::nullopt;
    if (failure)
        *failure = sheet ? WorkbookReadFailure::None
                   : stream.tooMuchText() ? WorkbookReadFailure::TooMuchText
                                          : WorkbookReadFailure::Unreadable;
    return sheet;
}

} // namespace

std::optional<SheetContent> DecodeXlsCells(QByteArrayView bytes) { return decodeWhole(SheetStream::Form::XlsCells, bytes); }

std::optional<SheetContent> DecodeSheet(QByteArrayView bytes) { return decodeWhole(SheetStream::Form::Sheet, bytes); }

void SetMaxSheetTextBytes(qint64 bytes) { sheetTextLimit = bytes > 0 ? bytes : kMaxSheetTextBytes; }

bool SheetTextWithinLimit(const SheetContent &content)
{
    // Each character is a byte at least once sent.
    qint64 chars = content.sheetName.size();
    for (const auto &[at, c] : content.cells) {
        chars += c.text.size() + c.numberFormat.size();
        if (chars > sheetTextLimit)
            return false;
    }
    return chars <= sheetTextLimit;
}

std::optional<SheetContent> ReadWorkbook(const QString &path, const std::function<void()> &progress,
                                         WorkbookReadFailure *failure)
{
    switch (DetectWorkbookFormat(path)) {
    case WorkbookFormat::Xls:
        return readThroughReader({QFileInfo(path).absoluteFilePath()}, SheetStream::Form::XlsCells, progress, failure);
    case WorkbookFormat::Xlsx:
    case WorkbookFormat::Ods:
        return readThroughReader({QStringLiteral("--workbook"), QFileInfo(path).absoluteFilePath()},
                                 SheetStream::Form::Sheet, progress, failure);
    case WorkbookFormat::Unknown:
        break;
    }
    if (failure)
        *failure = WorkbookReadFailure::Unreadable;
    return std::nullopt;
}

void SetInProcessReadingProgress(void (*report)()) { readingTick = report; }

std::optional<SheetContent> ReadWorkbookInProcess(const QString &path)
{
    try {
        switch (DetectWorkbookFormat(path)) {
        case WorkbookFormat::Xls:
            // FreeXL reads past its buffers on crafted files: it runs in a program of its own.
            return ReadWorkbook(path);
        case WorkbookFormat::Xlsx: {
            SheetContent content;
            Factory f;
            // liborcus's cells are let go before the second pass over the file.
            {
                orcus::orcus_xlsx reader(&f);
                reader.read_file(QFile::encodeName(path).toStdString());
                content = fromOrcus(f);
            }
            const std::vector<QString> &shared = f.strings.strings;
            const auto texts = passedOverTexts(path);
            if (!texts)
                return std::nullopt;
            for (const auto &[at, text] : texts->inlined)
                if (content.cell(at.first, at.second).kind == SheetCell::Empty)
                    content.set(at.first, at.second, SheetCell::ofText(text));
            for (const auto &[at, index] : texts->sharedResults)
                if (content.cell(at.first, at.second).kind == SheetCell::Empty && index < shared.size())
                    content.set(at.first, at.second, SheetCell::ofText(shared[index]));
            const double originShift = double(QDate(1899, 12, 30).daysTo(f.settings.origin));
            for (const auto &[at, xf] : texts->columnStyled) {
                const SheetCell &c = content.cell(at.first, at.second);
                const auto [code, id] = f.styles.formatOf(xf);
                if (c.kind == SheetCell::Number && c.numberFormat.isEmpty() && IsDateTimeFormat(code, id))
                    content.set(at.first, at.second,
                                SheetCell::ofDateTime(daysOf(c.number, originShift, FormatShowsDate(code, id)), code));
            }
            return content;
        }
        case WorkbookFormat::Ods:
            return readOds(path);
        case WorkbookFormat::Unknown:
            break;
        }
    } catch (const std::exception &e) {
        qWarning("workbook %s: %s", qPrintable(path), e.what());
    }
    return std::nullopt;
}

std::optional<QList<WorkbookExtra>> WorkbookExtras(const QString &path)
{
    QFile file;
    if (platform::openUserFile(file, path) != platform::UserFileState::Regular)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (!zipSizesPlausible(bytes))
        return std::nullopt;
    QList<WorkbookExtra> found;
    const auto add = [&found](WorkbookExtra e) {
        if (!found.contains(e))
            found << e;
    };
    try {
        orcus::zip_archive_stream_blob stream(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
        orcus::zip_archive zip(&stream);
        zip.load();
        for (size_t i = 0; i < zip.get_file_entry_count(); ++i) {
            const std::string_view n = zip.get_file_entry_name(i);
            const auto starts = [n](std::string_view prefix) { return n.substr(0, prefix.size()) == prefix; };
            if (starts("xl/comments") || starts("xl/threadedComments/"))
                add(WorkbookExtra::Notes);
            else if (starts("xl/drawings/drawing") || starts("xl/media/") || starts("xl/charts/"))
                add(WorkbookExtra::Drawings);
            else if (starts("xl/tables/") || starts("xl/pivotTables/"))
                add(WorkbookExtra::Tables);
        }
        {
            ZipPart part(zip, "xl/workbook.xml");
            QXmlStreamReader xml(part.device());
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("definedName"))
                    continue;
                // gnumeric names every sheet's title, and a print area of
                // nothing: neither is the user's.
                const bool own = xml.attributes().value(QLatin1String("name")) != QLatin1String("_xlnm.Sheet_Title");
                if (xml.readElementText().trimmed() != QLatin1String("#REF!") && own)
                    add(WorkbookExtra::Names);
            }
        }
        const QString sheet = firstSheetPart(zip);
        ZipPart part(zip, sheet.toStdString());
        QXmlStreamReader xml(part.device());
        const auto yes = [](QStringView v) { return v == QLatin1String("1") || v == QLatin1String("true"); };
        bool whole = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            // What the unzipping leaves after the document is not read.
            if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("worksheet")) {
                whole = true;
                break;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = xml.name();
            if (name == QLatin1String("mergeCell"))
                add(WorkbookExtra::MergedCells);
            else if ((name == QLatin1String("row") || name == QLatin1String("col"))
                     && yes(xml.attributes().value(QLatin1String("hidden"))))
                add(WorkbookExtra::Hidden);
            else if (name == QLatin1String("hyperlink"))
                add(WorkbookExtra::Links);
            else if (name == QLatin1String("dataValidation") || name == QLatin1String("conditionalFormatting"))
                add(WorkbookExtra::Rules);
            else if (name == QLatin1String("autoFilter"))
                add(WorkbookExtra::Filter);
            else if (name == QLatin1String("sheetProtection") && yes(xml.attributes().value(QLatin1String("sheet"))))
                add(WorkbookExtra::Protection);
            else if (name == QLatin1String("legacyDrawing"))
                add(WorkbookExtra::Notes);
            else if (name == QLatin1String("drawing"))
                add(WorkbookExtra::Drawings);
        }
        if (!whole)
            return std::nullopt;
    } catch (const std::exception &e) {
        qWarning("workbook %s: %s", qPrintable(path), e.what());
        return std::nullopt;
    }
    std::sort(found.begin(), found.end());
    return found;
}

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
        out += ooxmlEscapeAt(text, i) ? QStringLiteral("_x005F_") : QString(text.at(i));
    return out;
}

} // namespace

bool WriteXlsx(const QString &path, const SheetContent &content)
{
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
