/*
 * Holds the fixed table of the fourteen condition rows and answers questions about it: a row's
 * description, its operator entries, how many values an operator takes and where "=" sits.
 * VeldenOK walks the table in row order over the editable row states, resetting rows without an
 * operator, clearing unused second values and marking every needed input that is empty.
 * NumberBoxKey filters keystrokes for the digit-limited boxes.
 */
#include "search/search_rows.h"

#include "shared/taal.h"

namespace {

// Text rows compare as the catalogue's collation does; the columns carry it.
const std::array<RowDescription, kSearchRows> kRows{{
    {1, 300, RowKind::Text, OperatorList::Full, "\"Klanto\".\"Lied\"", 0},
    {2, 181, RowKind::Text, OperatorList::Full, "\"Klanto\".\"Uitvoerder\"", 0},
    {3, 205, RowKind::Number, OperatorList::Full, "\"Klanto\".\"Zijde\"", 2},
    {4, 133, RowKind::Number, OperatorList::Full, "\"Klanto\".\"NR\"", 4},
    {5, 304, RowKind::Time, OperatorList::Full, "\"Klanto\".\"Tijd\"", 0},
    {6, 93, RowKind::Text, OperatorList::Full, "\"Types\".\"Omschrijving\"", 0},
    {7, 174, RowKind::Text, OperatorList::Full, "\"CdInfo\".\"Titel\"", 0},
    {8, 322, RowKind::Text, OperatorList::Full, "\"CdInfo\".\"SerieNR\"", 0},
    {9, 305, RowKind::List, OperatorList::Full, "\"Types\".\"TypeText\"", 0},
    {10, 306, RowKind::YesNo, OperatorList::YesNo, "\"CdInfo\".\"Reeks\"", 0},
    {11, 307, RowKind::YesNo, OperatorList::YesNo, "\"CdInfo\".\"Multi\"", 0},
    {12, 323, RowKind::Price, OperatorList::Full, "\"CdInfo\".\"Prijs\"", 0},
    {13, 324, RowKind::List, OperatorList::Full, "\"Plaatsen\".\"PlaatsText\"", 0},
    {14, 50, RowKind::Date, OperatorList::Full, "\"CdInfo\".\"KoopDatum\"", 0},
}};

// Number and Price rows count as text boxes too, so their emptiness is checked on the text.
bool hasTextBoxes(RowKind kind) { return kind == RowKind::Text || kind == RowKind::Number || kind == RowKind::Price; }

// Yes/no rows count as lists, so they are checked by the chosen entry's index.
bool hasLists(RowKind kind) { return kind == RowKind::List || kind == RowKind::YesNo; }

} // namespace

const std::array<RowDescription, kSearchRows> &RowDescriptions() { return kRows; }

// at() throws std::out_of_range for a row outside 1 to 14.
const RowDescription &RowDescriptionOf(int row) { return kRows.at(size_t(row - 1)); }

QStringList OperatorTexts(OperatorList list)
{
    // Position 0 is "<>" and 1 is "=", matching YesNoOperator.
    if (list == OperatorList::YesNo)
        return {QStringLiteral("<>"), QStringLiteral("=")};
    // The order must match FullOperator, since the statement's SQL is chosen by position; only the
    // last three entries are translated.
    return {QStringLiteral("<"),  QStringLiteral(">"),  QStringLiteral("<="),
            QStringLiteral(">="), QStringLiteral("<>"), QStringLiteral("="),
            GetTaalTekst({142}),  GetTaalTekst({143}),  GetTaalTekst({219})};
}

bool TakesTwoValues(const RowDescription &row, int op)
{
    // A yes/no row never takes two values, whatever its operator.
    return row.operators == OperatorList::Full && (op == OpOutside || op == OpBetween || op == OpLikeEither);
}

int EqualOperator(const RowDescription &row) { return row.operators == OperatorList::YesNo ? int(OpYesNoEqual) : int(OpEqual); }

CheckOutcome VeldenOK(SearchRows &rows)
{
    CheckOutcome out;
    // Each call overwrites result and focus, so both end on the last mark: row 3 empty first and
    // row 12 missing its second value give result 12, focus {12, 2}.
    auto mark = [&](int row, int which) {
        out.result = row;
        out.marked.append({row, which});
        out.focus = {row, which};
    };
    for (const RowDescription &d : kRows) {
        RowState &s = rows[size_t(d.row - 1)];
        // For op -1 this is false, so the reset branch below never reads it.
        const bool twoInputsUsed = TakesTwoValues(d, s.op);
        // A row without an operator is put back to its defaults, list texts included since they
        // only mirror the chosen entry.
        if (s.op < 0) {
            switch (d.kind) {
            case RowKind::Time:
                s.time1 = s.time2 = QTime(0, 0);
                break;
            case RowKind::Date:
                s.date1 = s.date2 = QDate();
                break;
            case RowKind::List:
            case RowKind::YesNo:
                s.list1 = s.list2 = -1;
                s.text1.clear();
                s.text2.clear();
                break;
            default:
                s.text1.clear();
                s.text2.clear();
            }
            continue;
        }
        // Time and date rows are never marked.
        if (d.kind == RowKind::Time || d.kind == RowKind::Date)
            continue; // a picker always holds a value, or may be empty
        if (hasTextBoxes(d.kind)) {
            if (s.text1.isEmpty())
                mark(d.row, 1);
            // A one-value operator loses its second text, so a stale value cannot linger.
            if (!twoInputsUsed)
                s.text2.clear();
            else if (s.text2.isEmpty())
                mark(d.row, 2);
        } else if (hasLists(d.kind)) {
            if (s.list1 < 0)
                mark(d.row, 1);
            if (!twoInputsUsed) {
                s.list2 = -1;
                s.text2.clear();
            } else if (s.list2 < 0) {
                mark(d.row, 2);
            }
        }
    }
    return out;
}

int NumberBoxKey(const RowDescription &row, const QString &text, int selectionLength, int key)
{
    // Backspace and 127 pass even when the box is full.
    if (key == 8 || key == 127)
        return key;
    if (key < '0' || key > '9')
        return 0;
    // Row 4 allows 4: "1234" with 2 characters selected leaves 2, so a digit passes; with none
    // selected it is dropped. A limit of 0 never drops one.
    if (row.maxDigits > 0 && text.size() - selectionLength >= row.maxDigits)
        return 0;
    return key;
}
