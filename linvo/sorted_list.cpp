/*
 * Turns the list-print dialog's choice into stored positions and back, and prints every text as
 * one line in sort-key order. The choice lives in the first RsData record as 22 position fields,
 * Druk* for printed columns and Index* for keys, where 0 means not chosen and 1, 2, ... give the
 * order. PrintSortedList builds each text's line and key, writes them into a fresh sort table
 * through CreateSortDatabase, then prints that table along its key index; SortDB and RsTemp hold
 * the sort file between those steps.
 */
#include "linvo/sorted_list.h"

#include "shared/text_util.h"

#include <QFile>

namespace LinvoModule {

namespace {

const QString kTemp = QStringLiteral("Temp");

// Columns in the order the dialog tries them: the languages, then the number.
const QList<int> &columnOrder()
{
    // Column -1 stands for the number, so printField(-1) is DrukNR and keyField(3) is Index3.
    static const QList<int> order{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1};
    return order;
}

QString printField(int column) { return column < 0 ? QStringLiteral("DrukNR") : QStringLiteral("Druk%1").arg(column); }
QString keyField(int column) { return column < 0 ? QStringLiteral("IndexNR") : QStringLiteral("Index%1").arg(column); }

void removeSortFile()
{
    RsTemp.close();
    SortDB.close();
    dao::Workspace::deleteDatabaseFiles(QString::fromLatin1(kSortFileName));
}

} // namespace

QString NumberEntry() { return QStringLiteral("Nummer"); }

// k counts from 0 but the entry from 1, padded to two digits: k=0 gives "Lijn 01", k=9 gives "Lijn
// 10".
QString ColumnEntry(int k) { return QStringLiteral("Lijn %1").arg(k + 1, 2, 10, QLatin1Char('0')); }

std::optional<int> ColumnOfEntry(const QString &entry)
{
    for (int column : columnOrder())
        if (entry == (column < 0 ? NumberEntry() : ColumnEntry(column)))
            return column;
    return std::nullopt;
}

PrintChoice ReadPrintChoice()
{
    RsData.moveFirst();
    PrintChoice choice;
    const auto fill = [](const auto &fieldOf, QStringList &unchosen, QStringList &chosen) {
        QHash<int, int> position;
        for (int column : columnOrder()) {
            position[column] = RsData.value(fieldOf(column)).toInt();
            if (position[column] == 0)
                unchosen.append(column < 0 ? NumberEntry() : ColumnEntry(column));
        }
        // Thanks to the padding, text order puts "Lijn 01" to "Lijn 10" in column order, all ahead
        // of "Nummer".
        unchosen.sort();
        // Positions are taken from 1 upward, so a chosen list follows the stored order; a position
        // above kLanguageCount + 1 or below 0 puts a column in neither list, and columns sharing a
        // position both appear, in columnOrder order.
        for (int p = 1; p <= kLanguageCount + 1; ++p)
            for (int column : columnOrder())
                if (position[column] == p)
                    chosen.append(column < 0 ? NumberEntry() : ColumnEntry(column));
    };
    fill(printField, choice.notPrinted, choice.printed);
    fill(keyField, choice.notKeys, choice.keys);
    return choice;
}

void ClearPrintChoice()
{
    RsData.moveFirst();
    RsData.edit();
    for (int column : columnOrder()) {
        RsData.setValue(printField(column), 0);
        RsData.setValue(keyField(column), 0);
    }
    RsData.update();
}

void StorePrintChoice(const QStringList &printed, const QStringList &keys)
{
    RsData.moveFirst();
    RsData.edit();
    // Only listed columns are written, with their index plus one; other columns keep their stored
    // position, so a dropped column reads as unchosen only after ClearPrintChoice. An unknown
    // entry is skipped but still uses up its number.
    for (int i = 0; i < printed.size(); ++i)
        if (const auto column = ColumnOfEntry(printed[i]))
            RsData.setValue(printField(*column), i + 1);
    for (int i = 0; i < keys.size(); ++i)
        if (const auto column = ColumnOfEntry(keys[i]))
            RsData.setValue(keyField(*column), i + 1);
    RsData.update();
}

platform::print::Font PrintFont()
{
    RsData.moveFirst();
    platform::print::Font font; // Arial 10
    const QString name = RsData.value(QStringLiteral("LetterType")).toString().trimmed();
    const int size = RsData.value(QStringLiteral("LetterGrote")).toInt();
    // A blank name or a size of 0 or less leaves the default in place.
    if (!name.isEmpty())
        font.name = name;
    if (size > 0)
        font.size = size;
    return font;
}

QString PrintLine(qint64 number, const Texts &texts, const QStringList &printed)
{
    QString line;
    for (const QString &entry : printed) {
        const auto column = ColumnOfEntry(entry);
        if (!column)
            continue;
        // Trace: printed [Nummer, Lijn 01], number 12, text "Huis" builds "12 / Huis/", and the
        // chop removes the last slash.
        if (*column < 0)
            line += QString::number(number) + QStringLiteral(" / ");
        else
            line += TrimBlanks(texts[*column]) + QLatin1Char('/');
    }
    // Trimming before the chop lets a trailing number lose its separator: "Huis/12 / " becomes
    // "Huis/12 /", then "Huis/12 ", then "Huis/12".
    line = TrimBlanks(line);
    if (!line.isEmpty())
        line.chop(1);
    // Two line fields hold the line; what does not fit is cut here rather
    // than refused by the sort table.
    return LeftChars(TrimBlanks(line), 2 * kLinePartSize);
}

QString SortKey(qint64 number, const Texts &texts, const QStringList &keys)
{
    if (keys.isEmpty())
        return {};
    // A leading number overrides the other keys; 42 becomes "0000000042", so text order of keys
    // equals number order.
    if (keys.first() == NumberEntry())
        return QStringLiteral("%1").arg(number, 10, 10, QLatin1Char('0'));
    QString key;
    for (const QString &entry : keys) {
        const auto column = ColumnOfEntry(entry);
        // Number entries after the first place add nothing; texts are joined without separator,
        // and all-empty key texts give an empty key, which drops the text.
        if (column && *column >= 0)
            key += texts[*column];
    }
    return LeftChars(key, kKeySize);
}

void CreateSortDatabase()
{
    const QString file = QString::fromLatin1(kSortFileName);
    removeSortFile();
    // A file that could not be deleted is reported rather than reused.
    if (QFile::exists(file))
        throw dao::Error(dao::err::DiskError, QStringLiteral("%1 kan niet gewist worden").arg(file));

    dao::Database db = WS->createDatabase(file, QString::fromLatin1(dao::dbLangDutch));
    dao::TableDef temp(kTemp);
    for (const auto &[name, size] : {std::pair{"Text1", kLinePartSize}, {"Text2", kLinePartSize}, {"Index", kKeySize}}) {
        dao::Field field(QString::fromLatin1(name), dao::DataType::Text, size);
        field.allowZeroLength = true;
        temp.appendField(field);
    }
    db.appendTableDef(temp);
    db.appendIndex(kTemp, dao::Index(QStringLiteral("Text"), {QStringLiteral("Index")}));
    // Closed after its design and reopened shared, leaving SortDB and RsTemp ready for
    // PrintSortedList.
    db.close();

    SortDB = WS->openDatabase(file, dao::OpenMode::Shared);
    RsTemp = SortDB.openTable(kTemp);
}

int PrintSortedList(const QStringList &printed, const QStringList &keys, platform::print::PagePrinter &printer)
{
    int lines = 0;
    try {
        if (!WS)
            WS = &dao::Workspace::defaultWorkspace();
        CreateSortDatabase();

        // All inserts run in one transaction, committed before the table is read back.
        SortDB.beginTrans();
        RsLinvo.setIndex(QStringLiteral("VolgNR"));
        for (; !RsLinvo.eof(); RsLinvo.moveNext()) {
            const qint64 number = RsLinvo.value(QStringLiteral("VolgNR")).toLongLong();
            Texts texts;
            for (int k = 0; k < kLanguageCount; ++k)
                texts[k] = RsLinvo.value(LangField(k)).toString();
            const QString key = SortKey(number, texts, keys);
            if (key.isEmpty())
                continue;
            const QString line = PrintLine(number, texts, printed);
            RsTemp.addNew();
            RsTemp.setValue(QStringLiteral("Text1"), LeftChars(line, kLinePartSize));
            // The cut uses the stored length of Text1's part, so Text2 begins exactly where Text1
            // ends.
            if (CharCount(line) > kLinePartSize)
                RsTemp.setValue(QStringLiteral("Text2"), line.mid(LeftChars(line, kLinePartSize).size()));
            RsTemp.setValue(QStringLiteral("Index"), key);
            RsTemp.update();
        }
        SortDB.commitTrans();

        RsTemp.setIndex(QStringLiteral("Text"));
        for (; !RsTemp.eof(); RsTemp.moveNext()) {
            QList<platform::print::PrintItem> items;
            for (const char *field : {"Text1", "Text2"}) {
                const QString part = RsTemp.value(QString::fromLatin1(field)).toString();
                if (!part.isEmpty())
                    items.append({TrimBlanks(part), platform::print::Sep::Semicolon});
            }
            if (!items.isEmpty())
                printer.print(items);
            // The call without items runs for every record, even one with both parts empty, and
            // each record counts one line.
            printer.print();
            ++lines;
        }
        printer.endDoc();
    } catch (...) {
        // A PrintError from killDoc is swallowed so that the original failure is the one passed
        // on.
        try {
            printer.killDoc();
        } catch (const platform::print::PrintError &) {
        }
        removeSortFile();
        throw;
    }
    removeSortFile();
    return lines;
}

} // namespace LinvoModule
