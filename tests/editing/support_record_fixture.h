#pragma once
// What the carrier, type, place and deletion tests share: a main window
// with record editing installed on a fixture catalogue, and small readers.

#include "main_window/frm_klanto.h"
#include "tests/main_window/fixture.h"

#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace platform {
class ListView;
}

namespace recfix {

// The language file, and the component library registered from the
// build's program folder.
void initTestCase();

// A carrier without songs.
mwfix::Carrier carrier(const QString &serie, const QString &titel, int typeNr, int plaatsNr, const QVariant &prijs = {},
                       const QVariant &koopDatum = {});

// A window showing the catalogue, with record editing installed.
std::unique_ptr<FRMKlanto> open(mwfix::Catalogue &c);

// Selects exactly that row, as a click does.
void selectRow(platform::ListView *list, int row);
// The row whose cell in `column` is `text`; -1 when none.
int rowOf(const platform::ListView *list, const QString &text, int column = 0);
QStringList column(const platform::ListView *list, int column);
QStringList cells(const platform::ListView *list, int row);

// Every way text reaches a box in one piece besides typing: "Ctrl+V",
// "Shift+Insert", "context menu", "drop", "input method", "middle button".
QStringList textEntryWays();
// Puts the text into the box (a line edit, or an editable combo box's) the
// way named; false when this platform has no such way (the X11 selection),
// or when the way failed the test (QTest::currentTestFailed()).
bool enterTextBy(const QString &way, QWidget *box, const QString &text);

// A value of the first row of a query on the open catalogue; invalid when none.
QVariant value(const QString &sql, const QVariantList &params = {});
int count(const QString &sql, const QVariantList &params = {});
// Every row of a query on the open catalogue, its values quoted or NULL,
// joined by '|': a table as stored, to compare before and after.
QStringList rows(const QString &sql);

// Answers the next questions of the component library's question dialog by
// pressing these buttons in turn; what each question said is recorded.
class QuestionAnswers {
public:
    explicit QuestionAnswers(QList<int> presses);
    ~QuestionAnswers();
    // "title | question | caption,caption,... | focused button" per question.
    const QStringList &asked() const { return *asked_; }

private:
    std::shared_ptr<QStringList> asked_;
    std::shared_ptr<QList<int>> presses_;
    std::shared_ptr<bool> active_;
};

} // namespace recfix
