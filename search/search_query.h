#pragma once
// The search statement built from the condition rows, run on the catalogue,
// and the result rows with the cells the result list shows.

#include "search/search_rows.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace dao {
class Database;
}

struct SearchStatement {
    QString sql;
    QVariantList params;
};

// A value the statement could not use: not a number where a row compares
// numbers or prices, or a price outside what the catalogue can hold.
struct ValueProblem {
    int row = 0;
    int which = 0; // 1 or 2
};

struct BuiltSearch {
    std::optional<SearchStatement> statement; // absent when problem is set
    ValueProblem problem;
};

// One SELECT over the four tables joined, with one condition per row that
// has an operator, in row order, every value a parameter. The SQL of each
// condition is chosen by the operator's position, never by its text.
// yesText: text 101, the entry of a yes/no row that stands for true.
BuiltSearch BuildSearchStatement(const SearchRows &rows, const QString &yesText);

// "*" any run and "?" one character; every other character stands for
// itself (also "%", "_", "[" and the escape character). For LIKE ... ESCAPE '\'.
QString LikePatternFromWildcards(const QString &text);
// The text as it stands, for LIKE ... ESCAPE '\'.
QString LikePatternLiteral(const QString &text);

// A song that matched, with the keys that name it in the catalogue.
struct SearchResult {
    QString lied;
    QString uitvoerder;
    QVariant zijde;
    QVariant nr;
    QVariant tijd; // days (a time of day); Null when none
    QString omschrijving;
    QString titel;
    QString serie;
    QString typeText;
    bool reeks = false;
    bool multi = false;
    QVariant prijs; // double; Null when none
    QString plaatsText;
    QVariant koopDatum; // days; Null when none
};

// Heard now and then while result rows are read: how many are read so far.
// How many there are in all is known only when the read has ended.
using SearchProgress = std::function<void(int done)>;

struct CellFormat;

// A result as the result list needs it: its cells and the keys of its song.
// The cells of its carrier, type and place are shared by all the carrier's
// songs: a large result holds them once, not on every row.
struct ResultRowData {
    QStringList songCells;    // title, performer, side, number, time
    QStringList carrierCells; // the nine cells after them
    QString serie;
    QVariant zijde;
    QVariant nr;

    // All fourteen, as the list shows them.
    QStringList cells() const { return songCells + carrierCells; }
    QStringView cell(int column) const
    {
        const qsizetype songs = songCells.size();
        if (column >= 0 && column < songs)
            return songCells.at(column);
        if (column >= songs && column - songs < carrierCells.size())
            return carrierCells.at(column - songs);
        return {};
    }
};
// Moved as bytes while the list of a large result grows.
Q_DECLARE_TYPEINFO(ResultRowData, Q_RELOCATABLE_TYPE);

// Runs the statement once (dao::Error on a refusal) and turns every row into
// cells as it is read, keeping nothing else of it.
QList<ResultRowData> ReadResultRows(dao::Database &db, const SearchStatement &statement, const CellFormat &format,
                                    const SearchProgress &progress = {});

// How the cells are written: the yes/no texts and what the locale says,
// looked up once for a whole result list.
struct CellFormat {
    CellFormat(const QString &yesText, const QString &noText);
    QString yes;
    QString no;
    QChar dateSeparator;
    QChar timeSeparator;
    QLocale locale; // numbers without group separators
};

// The fourteen cells of a result row: side and number right-aligned in 2
// and 4 characters (cut to them), time "hh:mm:ss", the flags as yes/no
// texts, the price in the locale's general form, the date "DD/MM/YYYY".
QStringList ResultCells(const SearchResult &result, const CellFormat &format);

// The order in which the result list shows rows of these cells when sorted on
// one column: as the catalogue compares texts, equal texts in the order given
// (in either direction), as the list's own sort orders them.
QList<int> ResultOrder(const QList<QStringList> &cells, int column, Qt::SortOrder order);
// The same for rows given by the text of their cell in the column.
QList<int> ResultOrder(qsizetype rows, const std::function<QStringView(int row)> &cell, Qt::SortOrder order);

// The result list's columns: header, alignment (platform::ColumnAlignment)
// and width in twips. The headers are the window's own, the same in every
// language.
struct ResultColumn {
    const char *header;
    int alignment;
    int widthTwips;
};
const std::array<ResultColumn, 14> &ResultColumns();

// The price cell: the amount in the locale's general number form; empty for none.
QString PriceText(const QVariant &prijs, const QLocale &locale);
