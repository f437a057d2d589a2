#include "exchange/workbook_reading.h"

#include "exchange/song_time.h"

#include <QDir>
#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

// ---- Reading .xlsx --------------------------------------------------------------

namespace workbook_reading {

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

namespace {

// The part a relationship of the workbook part points to: relative to the
// workbook's folder ("worksheets/sheet1.xml", "./worksheets/...",
// "../xl/worksheets/..."), or from the package's root ("/xl/...").
QString workbookTarget(const QString &target)
{
    if (target.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(target).mid(1);
    return QDir::cleanPath(QStringLiteral("xl/") + target);
}

// The most the shared texts of a workbook may take while its sheet is read
// (UTF-8, and a few bytes for each).
constexpr qint64 kMaxSharedTextBytes = qint64(160) << 20;

// Column letters and row digits of "B12" as 0-based column and row; -1 for
// a part that is missing or out of range.
std::pair<int, int> cellAddress(QStringView ref)
{
    int col = 0, row = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref.at(i) >= QLatin1Char('A') && ref.at(i) <= QLatin1Char('Z'); ++i)
        if ((col = col * 26 + (ref.at(i).unicode() - 'A' + 1)) > kMaxColumns)
            return {-1, -1};
    const qsizetype letters = i;
    for (; i < ref.size() && ref.at(i) >= QLatin1Char('0') && ref.at(i) <= QLatin1Char('9'); ++i)
        if ((row = row * 10 + (ref.at(i).unicode() - '0')) > kMaxRows)
            return {-1, -1};
    if (i != ref.size() || i == letters)
        return {letters > 0 ? col - 1 : -1, -1};
    return {letters > 0 ? col - 1 : -1, row - 1};
}

// The text of the element the reader stands at: its <t> elements, those of
// phonetic runs left out, up to kMaxCellText characters. Left at its end.
QString runText(QXmlStreamReader &xml)
{
    QString text;
    int depth = 1;
    int inT = 0;
    int phonetic = 0;
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                inT = depth;
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            if (depth == inT)
                inT = 0;
            --depth;
        } else if (token == QXmlStreamReader::Characters && inT > 0 && text.size() < kMaxCellText) {
            text += xml.text().left(kMaxCellText - text.size());
        }
    }
    return decodeOoxmlEscapes(text);
}

// The text of the element the reader stands at, which holds no elements, up
// to kMaxCellText characters: a value split by comments into many runs is
// cut while it is read, never gathered whole. Left at its end.
QString elementText(QXmlStreamReader &xml)
{
    QString text;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement)
            break;
        if (token == QXmlStreamReader::StartElement)
            xml.raiseError(QStringLiteral("an element inside a value"));
        else if (token == QXmlStreamReader::Characters && text.size() < kMaxCellText)
            text += xml.text().left(kMaxCellText - text.size());
    }
    return text;
}

} // namespace


class XlsxBook {
public:
    explicit XlsxBook(const QString &path) : zip_(ZipArchive::ofFile(path)) {}
    bool tooMuchText = false;

    // The workbook's parts but its sheet: which sheet, the date system, the
    // number formats and the shared texts.
    bool open()
    {
        if (!zip_)
            return false;
        const std::optional<XlsxSheetPlace> place = FindXlsxSheet(*zip_);
        if (!place)
            return false;
        facts_.sheetCount = place->sheetCount;
        facts_.sheetName = place->sheetName;
        sheetPart_ = place->sheetPart;
        date1904_ = place->date1904;
        return readStyles(place->stylesPart) && readStrings(place->stringsPart);
    }

    // The first sheet's cells; nullopt when it cannot be read. A workbook
    // that names no sheet part reads as an empty sheet; one whose part is
    // missing cannot be read.
    std::optional<SheetFacts> readSheet(CellFilter &out)
    {
        SheetFacts facts = facts_;
        if (sheetPart_.isEmpty())
            return facts;
        const auto part = zip_->openXml(sheetPart_.toUtf8());
        if (!part)
            return std::nullopt;
        QXmlStreamReader xml(part.get());
        std::map<int, int> columnStyles; // columns A to J with a style of their own
        int row = -1, col = -1;
        // The rows are the sheet's data's children, their cells theirs; the
        // export adds its rows there, and nothing elsewhere is a row.
        int depth = 0;
        int sheetData = 0; // seen; a sheet has one
        enum { Elsewhere, InColumns, InData } in = Elsewhere;
        while (!xml.atEnd() && !out.stopped()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement) {
                if (--depth == 1)
                    in = Elsewhere;
                if (depth == 0)
                    break; // what the unzipping leaves after the document is not read
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            ++depth;
            const QStringView name = xml.name();
            if (depth == 1) {
                continue; // the worksheet
            } else if (depth == 2) {
                if (name == QLatin1String("sheetData")) {
                    if (++sheetData > 1)
                        return std::nullopt;
                    in = InData;
                } else if (name == QLatin1String("cols")) {
                    in = InColumns;
                } else {
                    xml.skipCurrentElement();
                    --depth;
                }
            } else if (depth == 3 && in == InColumns && name == QLatin1String("col")) {
                const auto attrs = xml.attributes();
                bool styled = false;
                const int style = attrs.value(QLatin1String("style")).toInt(&styled);
                const int last = qBound(1, attrs.value(QLatin1String("max")).toInt(), kMaxColumns);
                if (styled && style > 0)
                    for (int c = qBound(1, attrs.value(QLatin1String("min")).toInt(), last); c <= qMin(last, 10); ++c)
                        columnStyles[c - 1] = style;
            } else if (depth == 3 && in == InData && name == QLatin1String("row")) {
                bool given = false;
                const int r = xml.attributes().value(QLatin1String("r")).toInt(&given);
                row = given ? r - 1 : row + 1;
                col = -1;
            } else if (depth == 4 && in == InData && name == QLatin1String("c")) {
                --depth; // the cell is read to its end
                const auto attrs = xml.attributes();
                const QStringView ref = attrs.value(QLatin1String("r"));
                if (ref.isEmpty()) {
                    ++col;
                } else {
                    const auto [c, r] = cellAddress(ref);
                    col = c;
                    if (r >= 0)
                        row = r;
                }
                if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns) {
                    xml.skipCurrentElement();
                    continue;
                }
                if (col > CellFilter::kExchangeColumns) {
                    // Only whether the row holds more is wanted.
                    const SheetCell c = cell(xml, attrs, col, facts, columnStyles, false);
                    out.cell(row, col, c);
                    continue;
                }
                out.cell(row, col, cell(xml, attrs, col, facts, columnStyles, true));
            } else {
                xml.skipCurrentElement();
                --depth;
            }
        }
        // A sheet left unread beyond the limit is refused for that; the rest
        // is taken only when all of the part is there as packed.
        if (xml.hasError() || (!out.stopped() && !ZipArchive::readToEnd(*part)))
            return std::nullopt;
        return facts;
    }

private:
    // A part a workbook may go without: a null device when it has none,
    // nullopt when it has one that cannot be unpacked.
    std::optional<std::unique_ptr<QIODevice>> optionalPart(QByteArrayView name) const
    {
        if (!zip_->entry(name))
            return std::unique_ptr<QIODevice>();
        std::unique_ptr<QIODevice> part = zip_->openXml(name);
        if (!part)
            return std::nullopt;
        return part;
    }

    bool readStyles(const QString &name)
    {
        const auto part = optionalPart(name.toUtf8());
        if (!part || !*part)
            return bool(part);
        std::optional<XlsxCellFormats> styles = ReadXlsxCellFormats(**part);
        if (!styles || !ZipArchive::readToEnd(**part))
            return false;
        formats_ = std::move(styles->codes);
        xfFormat_.reserve(styles->xfs.size());
        for (const XlsxCellFormats::Xf &xf : styles->xfs)
            xfFormat_.push_back(xf.numFmt);
        return true;
    }

    bool readStrings(const QString &name)
    {
        const auto part = optionalPart(name.toUtf8());
        if (!part || !*part)
            return bool(part);
        QXmlStreamReader xml(part->get());
        while (!xml.atEnd()) {
            tick();
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("si"))
                continue;
            const QByteArray text = runText(xml).toUtf8();
            // Counted by what is held: the block grows by half at a time,
            // and the ends come in small blocks of their own, never copied.
            const qsizetype need = strings_.size() + text.size();
            if (need > strings_.capacity())
                strings_.reserve(qMax(need, qMin<qsizetype>(kMaxSharedTextBytes, strings_.capacity() + strings_.capacity() / 2 + 4096)));
            strings_.append(text);
            ends_.push_back(quint32(strings_.size()));
            if (qint64(strings_.capacity()) + qint64(ends_.size()) * qint64(sizeof(quint32)) > kMaxSharedTextBytes) {
                tooMuchText = true;
                return false;
            }
        }
        return !xml.hasError() && ZipArchive::readToEnd(**part);
    }

    QString sharedText(qulonglong index) const
    {
        if (index >= ends_.size())
            return {};
        const quint32 from = index == 0 ? 0 : ends_[index - 1];
        return QString::fromUtf8(strings_.constData() + from, qsizetype(ends_[index] - from));
    }

    struct Format {
        QString code;
        bool dateTime = false;
        bool showsDate = false;
        bool known = false;
    };
    // A cell format's code and what it shows, worked out once for all its cells.
    const Format &format(int xf)
    {
        static const Format none;
        if (xf < 0 || size_t(xf) >= xfFormat_.size())
            return none;
        if (formatCache_.size() != xfFormat_.size())
            formatCache_.resize(xfFormat_.size());
        Format &f = formatCache_[size_t(xf)];
        if (!f.known) {
            const auto [code, id] = formatOf(xf);
            f.code = code;
            f.dateTime = IsDateTimeFormat(code, id);
            f.showsDate = f.dateTime && FormatShowsDate(code, id);
            f.known = true;
        }
        return f;
    }

    // The format code and built-in id of a cell format.
    std::pair<QString, int> formatOf(int xf) const
    {
        if (xf < 0 || size_t(xf) >= xfFormat_.size())
            return {{}, -1};
        const int id = xfFormat_[size_t(xf)];
        const auto it = formats_.find(id);
        return {it == formats_.end() ? QString() : it->second, id};
    }

    // The cell the reader stands at, as the program that saved it showed
    // it; left at its end. Texts are left out unless wanted.
    SheetCell cell(QXmlStreamReader &xml, const QXmlStreamAttributes &attrs, int col, SheetFacts &facts,
                   const std::map<int, int> &columnStyles, bool wanted)
    {
        const QStringView type = attrs.value(QLatin1String("t"));
        bool styled = false;
        int style = attrs.value(QLatin1String("s")).toInt(&styled);
        QString value;
        QString inlined;
        bool hasValue = false;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("f")) {
                facts.hasFormula = true;
                xml.skipCurrentElement();
            } else if (xml.name() == QLatin1String("v")) {
                value = elementText(xml);
                hasValue = true;
            } else if (xml.name() == QLatin1String("is")) {
                inlined = runText(xml);
                hasValue = true;
            } else {
                xml.skipCurrentElement();
            }
        }
        SheetCell c;
        if (!hasValue)
            return c; // a formula without its result, or a cell of a style only
        if (type == QLatin1String("s")) {
            c.kind = SheetCell::Text;
            bool number = false;
            const qulonglong index = value.trimmed().toULongLong(&number);
            if (wanted && number)
                c.text = sharedText(index);
        } else if (type == QLatin1String("str") || type == QLatin1String("inlineStr")) {
            c.kind = SheetCell::Text;
            if (wanted)
                c.text = type == QLatin1String("str") ? value : inlined;
        } else if (type == QLatin1String("b")) {
            c.kind = SheetCell::Boolean;
            c.number = value.trimmed() == QLatin1String("1") ? 1 : 0;
        } else if (type == QLatin1String("e")) {
            c.kind = SheetCell::Error;
        } else if (type == QLatin1String("d")) {
            // A date cell whose value names no date is refused, not read as empty.
            if (const auto days = isoDate(QStringView(value).trimmed()))
                c = SheetCell::ofDateTime(*days, QString::fromLatin1(kDateFormat));
            else
                c.kind = SheetCell::Error;
        } else {
            bool number = false;
            const double v = value.trimmed().toDouble(&number);
            if (!number)
                return c;
            // gnumeric leaves out the style of a cell that takes its column's.
            if (!styled)
                if (const auto it = columnStyles.find(col); it != columnStyles.end())
                    style = it->second;
            c.kind = SheetCell::Number;
            c.number = v;
            if (styled || style > 0) {
                const Format &f = format(style);
                if (f.dateTime) {
                    c.kind = SheetCell::DateTime;
                    c.number = f.showsDate ? DaysFromSerial(v, date1904_) : v;
                    // A time alone that is no song's time (a duration of a
                    // day or more, or below zero) is refused, as in .ods.
                    if (!f.showsDate && !IsSongTime(v))
                        return SheetCell{SheetCell::Error, {}, 0, {}};
                }
                c.numberFormat = f.code;
            }
        }
        return c;
    }

    std::optional<ZipArchive> zip_;
    SheetFacts facts_;
    QString sheetPart_;
    bool date1904_ = false;
    std::map<int, QString> formats_;
    std::vector<int> xfFormat_;
    std::vector<Format> formatCache_;
    QByteArray strings_;         // the shared texts one after another, UTF-8
    std::deque<quint32> ends_;   // where each ends (the texts stay below kMaxSharedTextBytes)
};


BookReader::BookReader(const QString &path, WorkbookFormat format) : path_(path), format_(format)
{
    if (format_ == WorkbookFormat::Xlsx) {
        xlsx_ = std::make_unique<XlsxBook>(path);
        opened_ = xlsx_->open();
    } else {
        zip_ = ZipArchive::ofFile(path);
        opened_ = bool(zip_);
    }
}

BookReader::~BookReader() = default;

bool BookReader::tooMuchText() const { return xlsx_ && xlsx_->tooMuchText; }

std::optional<SheetFacts> BookReader::read(CellFilter &out)
{
    if (!opened_)
        return std::nullopt;
    try {
        return xlsx_ ? xlsx_->readSheet(out) : readOds(*zip_, out);
    } catch (const std::exception &e) {
        qWarning("workbook %s: %s", qPrintable(path_), e.what());
        return std::nullopt;
    }
}

} // namespace workbook_reading

std::optional<XlsxCellFormats> ReadXlsxCellFormats(QIODevice &part)
{
    XlsxCellFormats out;
    QXmlStreamReader xml(&part);
    SideListBounds bounds;
    int depth = 0;
    // Where the reading stands: the root's number formats or its first
    // list of cell formats (formats inside a conditional format's dxf are
    // no cell's format, and may share an id with one), and whether the
    // last cell format of the list was kept.
    enum { Elsewhere, InNumFmts, InCellXfs } in = Elsewhere;
    bool cellXfsSeen = false;
    bool xfKept = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (--depth == 1)
                in = Elsewhere;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        const QStringView name = xml.name();
        if (depth == 2 && name == QLatin1String("numFmts")) {
            in = InNumFmts;
        } else if (depth == 2 && name == QLatin1String("cellXfs") && !cellXfsSeen) {
            cellXfsSeen = true;
            in = InCellXfs;
        } else if (depth == 3 && in == InNumFmts && name == QLatin1String("numFmt")) {
            const auto attrs = xml.attributes();
            const QStringView code = attrs.value(QLatin1String("formatCode"));
            if (!bounds.add({code.size()}))
                return std::nullopt;
            out.codes[attrs.value(QLatin1String("numFmtId")).toInt()] = code.toString();
        } else if (depth == 3 && in == InCellXfs && name == QLatin1String("xf")) {
            ++out.count;
            xfKept = out.xfs.size() < size_t(kMaxCellFormats);
            if (xfKept) {
                const auto attrs = xml.attributes();
                const auto zero = [&](QLatin1String key) {
                    const QStringView v = attrs.value(key);
                    return v.isEmpty() || v == QLatin1String("0");
                };
                out.xfs.push_back({attrs.value(QLatin1String("numFmtId")).toInt(),
                                   zero(QLatin1String("fontId")) && zero(QLatin1String("fillId"))
                                       && zero(QLatin1String("borderId")) && zero(QLatin1String("xfId"))});
            }
        } else if (depth == 4 && in == InCellXfs && xfKept) {
            out.xfs.back().plain = false; // an alignment or protection of its own
        }
    }
    if (xml.hasError())
        return std::nullopt;
    return out;
}

std::optional<XlsxSheetPlace> FindXlsxSheet(const ZipArchive &zip)
{
    using workbook_reading::workbookTarget;
    XlsxSheetPlace place;
    // Every sheet's name and relationship, in the workbook's order.
    std::vector<std::pair<QString, QString>> sheets;
    {
        const auto part = zip.openXml("xl/workbook.xml");
        if (!part)
            return std::nullopt;
        QXmlStreamReader xml(part.get());
        SideListBounds bounds;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const auto attrs = xml.attributes();
            if (xml.name() == QLatin1String("workbookPr")) {
                const QStringView v = attrs.value(QLatin1String("date1904"));
                place.date1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet")) {
                QStringView id;
                for (const QXmlStreamAttribute &a : attrs)
                    if (a.name() == QLatin1String("id"))
                        id = a.value();
                const QStringView name = attrs.value(QLatin1String("name"));
                if (!bounds.add({name.size(), id.size()}))
                    return std::nullopt;
                sheets.push_back({name.toString(), id.toString()});
            }
        }
        if (xml.hasError() || !ZipArchive::readToEnd(*part))
            return std::nullopt;
    }
    std::map<QString, QString> worksheets; // by relationship id
    std::set<QString> charts;              // chart sheets' relationship ids
    // A workbook may go without relationships: it then names no sheet part.
    if (zip.entry("xl/_rels/workbook.xml.rels")) {
        const auto rels = zip.openXml("xl/_rels/workbook.xml.rels");
        if (!rels)
            return std::nullopt;
        QXmlStreamReader xml(rels.get());
        SideListBounds bounds;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Relationship"))
                continue;
            const auto attrs = xml.attributes();
            const QStringView id = attrs.value(QLatin1String("Id"));
            const QStringView target = attrs.value(QLatin1String("Target"));
            const QStringView type = attrs.value(QLatin1String("Type"));
            const bool worksheet = type.endsWith(QLatin1String("/worksheet"));
            const bool chart = type.endsWith(QLatin1String("/chartsheet"));
            const bool part = type.endsWith(QLatin1String("/sharedStrings")) || type.endsWith(QLatin1String("/styles"));
            if (!bounds.add({worksheet || chart ? id.size() : 0, worksheet || part ? target.size() : 0}))
                return std::nullopt;
            if (worksheet)
                worksheets[id.toString()] = workbookTarget(target.toString());
            else if (chart)
                charts.insert(id.toString());
            else if (type.endsWith(QLatin1String("/sharedStrings")))
                place.stringsPart = workbookTarget(target.toString());
            else if (type.endsWith(QLatin1String("/styles")))
                place.stylesPart = workbookTarget(target.toString());
        }
        if (xml.hasError() || !ZipArchive::readToEnd(*rels))
            return std::nullopt;
    }
    // The first worksheet: a chart sheet before it holds no cells. Nor does
    // it count as a sheet the rows might be on.
    for (const auto &[name, id] : sheets)
        if (id.isEmpty() || !charts.contains(id))
            ++place.sheetCount;
    if (!sheets.empty())
        place.sheetName = sheets.front().first;
    for (const auto &[name, id] : sheets) {
        const auto it = worksheets.find(id);
        if (!id.isEmpty() && it != worksheets.end()) {
            place.sheetName = name;
            place.sheetPart = it->second;
            break;
        }
    }
    return place;
}
