#include "search/search_query.h"

#include "main_window/list_format.h"
#include "platform/db/dao.h"
#include "platform/listview/list_contents.h"
#include "platform/text/collation.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

const QString kSelect = QStringLiteral(
    "SELECT \"Klanto\".\"Lied\", \"Klanto\".\"Uitvoerder\", \"Klanto\".\"Zijde\", \"Klanto\".\"NR\", "
    "\"Klanto\".\"Tijd\", \"Types\".\"Omschrijving\", \"CdInfo\".\"Titel\", \"CdInfo\".\"SerieNR\" AS \"SNR\", "
    "\"Types\".\"TypeText\", \"CdInfo\".\"Reeks\", \"CdInfo\".\"Multi\", \"CdInfo\".\"Prijs\", "
    "\"Plaatsen\".\"PlaatsText\", \"CdInfo\".\"KoopDatum\", "
    "\"CdInfo\".rowid, \"Types\".rowid, \"Plaatsen\".rowid "
    "FROM \"Klanto\" "
    "INNER JOIN \"CdInfo\" ON \"CdInfo\".\"SerieNR\" = \"Klanto\".\"SerieNR\" "
    "INNER JOIN \"Plaatsen\" ON \"Plaatsen\".\"PlaatsNR\" = \"CdInfo\".\"PlaatsNR\" "
    "INNER JOIN \"Types\" ON \"Types\".\"TypeNR\" = \"CdInfo\".\"TypeNR\"");

// The one-value comparisons of the full list, by position.
const char *const kComparison[] = {"<", ">", "<=", ">=", "<>"};

const QLatin1String kLike(" LIKE ? ESCAPE '\\'");

bool isTextKind(RowKind kind) { return kind == RowKind::Text || kind == RowKind::List; }

// The number a text begins with (blanks, a sign, digits, one point); 0 when none.
double leadingNumber(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        ++i;
    bool point = false;
    while (i < text.size() && (text.at(i).isDigit() || (!point && text.at(i) == QLatin1Char('.')))) {
        point = point || text.at(i) == QLatin1Char('.');
        ++i;
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(text.mid(start, i - start), &ok);
    return ok ? v : 0;
}

// The whole text as a number (blanks around it allowed); nullopt when it is none.
std::optional<double> wholeNumber(const QString &text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QVariant numberParameter(double v)
{
    if (v == std::floor(v) && std::fabs(v) < 9e15)
        return QVariant(qint64(v));
    return QVariant(v);
}

struct RowValues {
    QVariant v1;
    QVariant v2;
    int bad = 0; // 1 or 2: that value is unusable
};

RowValues valuesOf(const RowDescription &d, const RowState &s, const QString &yesText)
{
    RowValues out;
    switch (d.kind) {
    case RowKind::Text:
        out.v1 = s.op == OpEqual || s.op == OpLikeEither ? LikePatternFromWildcards(s.text1) : s.text1;
        out.v2 = s.op == OpLikeEither ? LikePatternFromWildcards(s.text2) : s.text2;
        break;
    case RowKind::List:
        // A name chosen from the list means that name, whatever it holds.
        out.v1 = s.op == OpEqual || s.op == OpLikeEither ? LikePatternLiteral(s.text1) : s.text1;
        out.v2 = s.op == OpLikeEither ? LikePatternLiteral(s.text2) : s.text2;
        break;
    case RowKind::Number: {
        // The first value of a one-value comparison, and the first half of
        // "outside" and "like either", is the number the text begins with.
        if (s.op != OpBetween) {
            out.v1 = numberParameter(leadingNumber(s.text1));
        } else if (const auto n = wholeNumber(s.text1)) {
            out.v1 = numberParameter(*n);
        } else {
            out.bad = 1;
            return out;
        }
        if (TakesTwoValues(d, s.op)) {
            if (const auto n = wholeNumber(s.text2))
                out.v2 = numberParameter(*n);
            else
                out.bad = 2;
        }
        break;
    }
    case RowKind::Price: {
        const auto price = [](const QString &text) -> std::optional<QVariant> {
            const auto n = wholeNumber(text);
            if (!n || std::fabs(*n) >= 922337203685477.0)
                return std::nullopt;
            return QVariant(dao::currencyToStorage(*n));
        };
        if (const auto p = price(s.text1)) {
            out.v1 = *p;
        } else {
            out.bad = 1;
            return out;
        }
        if (TakesTwoValues(d, s.op)) {
            if (const auto p = price(s.text2))
                out.v2 = *p;
            else
                out.bad = 2;
        }
        break;
    }
    case RowKind::Time:
        // Whole seconds on both sides: a stored time may carry a remainder.
        out.v1 = qint64(s.time1.msecsSinceStartOfDay() / 1000);
        out.v2 = qint64(s.time2.msecsSinceStartOfDay() / 1000);
        break;
    case RowKind::Date:
        out.v1 = s.date1.isValid() ? QVariant(dao::toDateValue(s.date1)) : QVariant();
        out.v2 = s.date2.isValid() ? QVariant(dao::toDateValue(s.date2)) : QVariant();
        break;
    case RowKind::YesNo:
        out.v1 = s.list1 >= 0 && s.text1 == yesText;
        break;
    }
    return out;
}

} // namespace

QString LikePatternFromWildcards(const QString &text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (QChar c : text) {
        if (c == QLatin1Char('*'))
            out += QLatin1Char('%');
        else if (c == QLatin1Char('?'))
            out += QLatin1Char('_');
        else if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + c;
        else
            out += c;
    }
    return out;
}

QString LikePatternLiteral(const QString &text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

BuiltSearch BuildSearchStatement(const SearchRows &rows, const QString &yesText)
{
    BuiltSearch built;
    QStringList conditions;
    QVariantList params;
    for (const RowDescription &d : RowDescriptions()) {
        const RowState &s = rows[size_t(d.row - 1)];
        if (s.op < 0)
            continue;
        const int count = d.operators == OperatorList::YesNo ? 2 : 9;
        if (s.op >= count)
            continue;
        const RowValues v = valuesOf(d, s, yesText);
        if (v.bad) {
            built.problem = {d.row, v.bad};
            return built;
        }
        QString f = QString::fromLatin1(d.column);
        if (d.kind == RowKind::Time)
            f = QStringLiteral("round(%1 * 86400)").arg(f);
        const bool text = isTextKind(d.kind);
        QString condition;
        if (d.operators == OperatorList::YesNo) {
            condition = QStringLiteral("(%1 %2 ?)").arg(f, s.op == OpYesNoEqual ? QStringLiteral("=") : QStringLiteral("<>"));
            params << v.v1;
        } else {
            switch (s.op) {
            case OpEqual:
                condition = text ? QStringLiteral("(%1%2)").arg(f, kLike) : QStringLiteral("(%1 = ?)").arg(f);
                params << v.v1;
                break;
            case OpOutside:
                condition = QStringLiteral("(%1 < ? OR %1 > ?)").arg(f);
                params << v.v1 << v.v2;
                break;
            case OpBetween:
                condition = QStringLiteral("(%1 BETWEEN ? AND ?)").arg(f);
                params << v.v1 << v.v2;
                break;
            case OpLikeEither:
                condition = text ? QStringLiteral("(%1%2 OR %1%2)").arg(f, kLike)
                                 : QStringLiteral("(%1 = ? OR %1 = ?)").arg(f);
                params << v.v1 << v.v2;
                break;
            default:
                condition = QStringLiteral("(%1 %2 ?)").arg(f, QLatin1String(kComparison[s.op]));
                params << v.v1;
            }
        }
        conditions << condition;
    }
    SearchStatement st;
    st.sql = kSelect;
    if (!conditions.isEmpty())
        st.sql += QStringLiteral(" WHERE (") + conditions.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    st.params = params;
    built.statement = st;
    return built;
}

namespace {

QString textOf(const dao::Recordset &rs, int i)
{
    const QVariant v = rs.value(i);
    return v.isNull() ? QString() : v.toString();
}

// The song's own values.
void readSong(const dao::Recordset &rs, SearchResult &r)
{
    r.lied = textOf(rs, 0);
    r.uitvoerder = textOf(rs, 1);
    r.zijde = rs.value(2);
    r.nr = rs.value(3);
    r.tijd = rs.value(4);
}

// The values of the song's carrier, its type and place.
void readCarrier(const dao::Recordset &rs, SearchResult &r)
{
    r.omschrijving = textOf(rs, 5);
    r.titel = textOf(rs, 6);
    r.serie = textOf(rs, 7);
    r.typeText = textOf(rs, 8);
    r.reeks = rs.value(9).toBool();
    r.multi = rs.value(10).toBool();
    r.prijs = rs.value(11);
    r.plaatsText = textOf(rs, 12);
    r.koopDatum = rs.value(13);
}

// The rows of carrier, type and place a result row was joined from.
struct JoinedRows {
    qint64 carrier = 0;
    qint64 type = 0;
    qint64 place = 0;
    bool operator==(const JoinedRows &) const = default;
};

JoinedRows joinedRowsOf(const dao::Recordset &rs)
{
    return {rs.value(14).toLongLong(), rs.value(15).toLongLong(), rs.value(16).toLongLong()};
}

// Rows are taken from the statement one at a time, so a large result never
// exists twice (the layer's copy beside what is built from it), and progress
// is heard while the engine reads. Nothing counts them first: a count runs the
// whole join once more.
struct ResultReader {
    ResultReader(dao::Database &db, const SearchStatement &statement, const SearchProgress &progress)
        : progress(progress), rs(db.openRecordset(statement.sql, statement.params, dao::RecordsetType::ForwardOnly))
    {
    }
    void read(qsizetype done)
    {
        rs.moveNext();
        if (progress && done % 1024 == 0)
            progress(int(done));
    }
    const SearchProgress &progress;
    dao::Recordset rs;
};

QString sideCell(qint64 zijde) { return RechtsUitlijnen(zijde, 2); }
QString numberCell(qint64 nr) { return RechtsUitlijnen(nr, 4); }
QString timeCell(double tijd, const CellFormat &f) { return TijdText(tijd, f.timeSeparator); }

// The song's own cells: title, performer, side, number, time.
void appendSongCells(QStringList &cells, const SearchResult &r, const CellFormat &f)
{
    cells << r.lied << r.uitvoerder << (r.zijde.isNull() ? QString() : sideCell(r.zijde.toLongLong()))
          << (r.nr.isNull() ? QString() : numberCell(r.nr.toLongLong()))
          << (r.tijd.isNull() ? QString() : timeCell(r.tijd.toDouble(), f));
}

// Cells made of a number once for each of its values: sides, numbers and times
// repeat through a large result, and a number is looked up more cheaply than
// its text.
class NumberCells {
public:
    template <typename Make>
    QString cell(qint64 key, Make make)
    {
        auto it = made_.constFind(key);
        if (it == made_.cend())
            it = made_.insert(key, make());
        return *it;
    }

private:
    QHash<qint64, QString> made_;
};

// The cells of the song's carrier, its type and place.
void appendCarrierCells(QStringList &cells, const SearchResult &r, const CellFormat &f)
{
    QString datum;
    if (!r.koopDatum.isNull()) {
        datum.reserve(10);
        const QDate d = dao::dateOf(r.koopDatum.toDouble());
        AppendTwoDigits(datum, d.day());
        datum += f.dateSeparator;
        AppendTwoDigits(datum, d.month());
        datum += f.dateSeparator;
        datum += QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
    }
    cells << r.omschrijving << r.titel << r.serie << r.typeText << (r.reeks ? f.yes : f.no)
          << (r.multi ? f.yes : f.no) << PriceText(r.prijs, f.locale) << r.plaatsText << datum;
}

// The cells made of a carrier, its type and place, for all the songs joined
// with the same three rows: a carrier's songs come one by one, scattered
// through the result, and the next of them takes these cells instead of
// reading, making and sharing them again.
struct CarrierCells {
    JoinedRows rows;
    QStringList cells;
};

constexpr qsizetype kSerieCell = 7;
constexpr qsizetype kSongCells = 5;

} // namespace

QList<ResultRowData> ReadResultRows(dao::Database &db, const SearchStatement &statement, const CellFormat &format,
                                    const SearchProgress &progress)
{
    ResultReader reader(db, statement, progress);
    dao::Recordset &rs = reader.rs;
    QList<ResultRowData> out;
    SearchResult r;
    // Most cells repeat (a carrier's texts on each of its songs, performers,
    // sides, times): the rows share one copy of each text, which halves what a
    // large result holds. A carrier's cells are made and shared once, for the
    // first of its songs.
    QSet<QString> pool;
    const auto shared = [&pool](QString &text) {
        if (text.isEmpty())
            return;
        if (const auto it = pool.constFind(text); it != pool.cend())
            text = *it;
        else
            pool.insert(text);
    };
    NumberCells sides, numbers, times;
    QHash<qint64, CarrierCells> carriers; // by the carrier's row
    while (!rs.eof()) {
        readSong(rs, r);
        QStringList cells;
        cells.reserve(kSongCells);
        shared(r.lied);
        shared(r.uitvoerder);
        cells << r.lied << r.uitvoerder;
        if (r.zijde.isNull()) {
            cells << QString();
        } else {
            const qint64 zijde = r.zijde.toLongLong();
            cells << sides.cell(zijde, [&] { return sideCell(zijde); });
        }
        if (r.nr.isNull()) {
            cells << QString();
        } else {
            const qint64 nr = r.nr.toLongLong();
            cells << numbers.cell(nr, [&] { return numberCell(nr); });
        }
        if (r.tijd.isNull()) {
            cells << QString();
        } else {
            // The very same value, bit for bit, gives the very same text.
            const double tijd = r.tijd.toDouble();
            cells << times.cell(std::bit_cast<qint64>(tijd), [&] { return timeCell(tijd, format); });
        }
        const JoinedRows joined = joinedRowsOf(rs);
        auto carrier = carriers.find(joined.carrier);
        if (carrier == carriers.end() || carrier->rows != joined) {
            readCarrier(rs, r);
            CarrierCells made{joined, {}};
            made.cells.reserve(14 - kSongCells);
            appendCarrierCells(made.cells, r, format);
            for (QString &cell : made.cells)
                shared(cell);
            carrier = carriers.insert(joined.carrier, std::move(made));
        }
        out.append(ResultRowData{std::move(cells), carrier->cells, carrier->cells.at(kSerieCell - kSongCells), r.zijde,
                                 r.nr});
        reader.read(out.size());
    }
    return out;
}

CellFormat::CellFormat(const QString &yesText, const QString &noText)
    : yes(yesText), no(noText), dateSeparator(DateSeparator()), timeSeparator(TimeSeparator())
{
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
}

QString PriceText(const QVariant &prijs, const QLocale &locale)
{
    if (prijs.isNull())
        return QString();
    return locale.toString(prijs.toDouble(), 'g', 15);
}

QStringList ResultCells(const SearchResult &r, const CellFormat &f)
{
    QStringList cells;
    cells.reserve(14);
    appendSongCells(cells, r, f);
    appendCarrierCells(cells, r, f);
    return cells;
}

QList<int> ResultOrder(const QList<QStringList> &cells, int column, Qt::SortOrder order)
{
    return ResultOrder(
        cells.size(),
        [&](int row) -> QStringView {
            const QStringList &c = cells.at(row);
            return column >= 0 && column < c.size() ? QStringView(c.at(column)) : QStringView();
        },
        order);
}

QList<int> ResultOrder(qsizetype rows, const std::function<QStringView(int row)> &cell, Qt::SortOrder order)
{
    QList<int> out(rows);
    std::iota(out.begin(), out.end(), 0);
    const auto &collator = platform::text::listCollator();
    // Rows that arrive in the column's order already, or in the reverse of it
    // (as the engine gives them through an index), need one look at each
    // neighbour instead of a sort.
    const qsizetype n = rows;
    std::vector<char> tiedWithNext(size_t(qMax<qsizetype>(n, 1)), 0);
    bool rising = true;
    bool falling = true;
    for (qsizetype i = 0; i + 1 < n && (rising || falling); ++i) {
        const int c = collator.compare(cell(int(i)), cell(int(i + 1)));
        rising = rising && c <= 0;
        falling = falling && c >= 0;
        tiedWithNext[size_t(i)] = c == 0;
    }
    if ((rising && order == Qt::AscendingOrder) || (falling && order == Qt::DescendingOrder))
        return out;
    if (rising || falling) {
        // The runs of equal texts last to first, each run in arrival order.
        QList<int> reversed;
        reversed.reserve(n);
        for (qsizetype end = n; end > 0;) {
            qsizetype start = end - 1;
            while (start > 0 && tiedWithNext[size_t(start - 1)])
                --start;
            for (qsizetype i = start; i < end; ++i)
                reversed.append(int(i));
            end = start;
        }
        return reversed;
    }
    if (order == Qt::AscendingOrder)
        std::stable_sort(out.begin(), out.end(), [&](int a, int b) { return collator.compare(cell(a), cell(b)) < 0; });
    else
        std::stable_sort(out.begin(), out.end(), [&](int a, int b) { return collator.compare(cell(b), cell(a)) < 0; });
    return out;
}

const std::array<ResultColumn, 14> &ResultColumns()
{
    using namespace platform;
    static const std::array<ResultColumn, 14> columns{{
        {"Lied", AlignLeft, 1400},
        {"Uitvoerder", AlignLeft, 1400},
        {"Zijde", AlignRight, 440},
        {"Nummer", AlignRight, 440},
        {"Tijd", AlignRight, 800},
        {"Soortomschrijving", AlignLeft, 1500},
        {"Titel", AlignLeft, 1500},
        {"Serienummer", AlignLeft, 1100},
        {"Soort", AlignLeft, 880},
        {"Reeks", AlignCentre, 500},
        {"Multi", AlignCentre, 500},
        {"Aankoopprijs", AlignRight, 700},
        {"Aankoopplaats", AlignLeft, 2000},
        {"Aankoopdatum", AlignRight, 800},
    }};
    return columns;
}
