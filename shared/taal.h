#pragma once
// Text lookup by number in the current language.

#include <QList>
#include <QString>
#include <initializer_list>
#include <memory>
#include <optional>

// The current language, 0 to 9 selecting lang0 to lang9; above 9 every
// lookup yields an empty text.
extern int TaalNr;
// The program title (text 137) in the current language.
extern QString AppTitel;

// Where texts come from: the open language file, or a table in tests.
class TextSource {
public:
    virtual ~TextSource() = default;
    // nullopt when the number has no record; a null or empty QString when
    // the record has no text in that language.
    virtual std::optional<QString> text(int number, int language) = 0;
};

// Installs the source that GetTaalTekst reads (nullptr: none).
void setTextSource(std::shared_ptr<TextSource> source);
std::shared_ptr<TextSource> textSource();

// The texts of the numbers in the current language, each followed by one
// blank, the whole trimmed: a missing number adds only its blank.
// Throws std::runtime_error when no source is open.
QString GetTaalTekst(std::initializer_list<int> numbers);
QString GetTaalTekst(const QList<int> &numbers);

// Every number asked for that has no record: tests assert this stays empty.
const QList<int> &missedTextNumbers();
void clearMissedTextNumbers();
