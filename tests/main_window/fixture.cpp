/*
 * Test helpers for the main window tests build a temporary catalogue file, fill it with types,
 * places, carriers and songs, and then hand it to the window code. A Catalogue writes rows through
 * its own connection, db_. open() closes that connection, then points the global catalogue file
 * and the working directory at the file before the program's own opener runs, so every builder
 * call belongs before open() or show(). buildSample adds a fixed data set full of edge cases. The
 * other helpers supply rows for a name-comparison test, collect missed text numbers, check a date
 * field's width and count carriers in a file.
 */
#include "tests/main_window/fixture.h"

#include "shared/taal.h"

#include "main_window/date_picker.h"
#include "main_window/first_display.h"
#include "main_window/frm_klanto.h"
#include "platform/db/dao_types.h"
#include "shared/taal_file.h"
#include "tests/support/test_support.h"

#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QTest>

namespace mwfix {

void openLanguageFile(const QString &binDir)
{
    // An empty binDir falls back to the environment variable. The chosen directory is exported as
    // MDB, in file-name encoding, before OpenTaalFile runs, so this order must stay.
    const QString dir = binDir.isEmpty() ? qEnvironmentVariable("PLATORIX_BIN_DIR") : binDir;
    qputenv("MDB", QFile::encodeName(dir));
    OpenTaalFile();
}

// tijd and datum wrap a time or date in the form dao::toDateValue produces, which is what the
// sample rows store in their time and date columns.
QVariant tijd(int h, int m, int s) { return dao::toDateValue(QTime(h, m, s)); }

QVariant datum(int y, int m, int d) { return dao::toDateValue(QDate(y, m, d)); }

Catalogue::Catalogue(const QString &name, const QString &folder)
{
    // An empty folder means a fresh test folder named after the catalogue; mkpath makes sure a
    // given folder exists. For example, name "basis" yields basis.klt inside that folder.
    const QString dir = folder.isEmpty() ? testsupport::environment().newFolder(name) : folder;
    QDir().mkpath(dir);
    path_ = QDir(dir).absoluteFilePath(name + QStringLiteral(".klt"));
    // The file is created first, then db_ stays open for the builder methods below.
    CreateCatalogus(path_);
    db_ = dao::Workspace::defaultWorkspace().openDatabase(path_);
}

// db_ is closed here even if open() already closed it.
Catalogue::~Catalogue() { db_.close(); }

namespace {

// Each call opens the table, appends one record, sets the named fields in list order, stores it
// with update and closes the table again, so every call writes exactly one row.
void add(dao::Database &db, const QString &table, const QList<std::pair<const char *, QVariant>> &values)
{
    dao::Recordset rs = db.openTable(table);
    rs.addNew();
    for (const auto &[name, value] : values)
        rs.setValue(QString::fromLatin1(name), value);
    rs.update();
    rs.close();
}

} // namespace

// Builders return *this so calls can chain, as buildSample does. omschrijving is a QVariant:
// buildSample leaves it out for MC and passes an empty string for DVD.
Catalogue &Catalogue::type(int nr, const QString &text, const QVariant &omschrijving)
{
    add(db_, QStringLiteral("Types"), {{"TypeNR", nr}, {"TypeText", text}, {"Omschrijving", omschrijving}});
    return *this;
}

Catalogue &Catalogue::place(int nr, const QString &text, const QVariant &omschrijving)
{
    add(db_, QStringLiteral("Plaatsen"),
        {{"PlaatsNR", nr}, {"PlaatsText", text}, {"PlaatsOmschrijving", omschrijving}});
    return *this;
}

// The CdInfo row is written before the song rows. A carrier with no songs, such as MC-7, writes
// only that row.
Catalogue &Catalogue::carrier(const Carrier &c)
{
    add(db_, QStringLiteral("CdInfo"),
        {{"SerieNR", c.serie},
         {"Titel", c.titel},
         {"TypeNR", c.typeNr},
         {"PlaatsNR", c.plaatsNr},
         {"Prijs", c.prijs},
         {"KoopDatum", c.koopDatum},
         {"Reeks", c.reeks},
         {"Multi", c.multi}});
    for (const Song &s : c.songs)
        add(db_, QStringLiteral("Klanto"),
            {{"SerieNR", s.serie.isEmpty() ? c.serie : s.serie},
             {"Zijde", s.zijde},
             {"NR", s.nr},
             {"Lied", s.lied},
             {"Uitvoerder", s.uitvoerder},
             {"Tijd", s.tijd}});
    return *this;
}

// db_ is closed before the program opens the same file itself. The working directory moves to the
// file's folder, and a failed open stops the whole test run through qFatal.
void Catalogue::open()
{
    db_.close();
    CatalogusFile = path_;
    QDir::setCurrent(QFileInfo(path_).absolutePath());
    if (!OpenCatalogus())
        qFatal("the fixture catalogue did not open");
}

void show(FRMKlanto &window, Catalogue &c, int taal)
{
    // TaalNr is set before the catalogue is opened and the view is loaded, so the view builds with
    // that language.
    TaalNr = taal;
    c.open();
    LoadCatalogueView(window);
}

void buildSample(Catalogue &c)
{
    // The set covers a type without a description, a type with an empty one, and places with and
    // without descriptions.
    c.type(0, QStringLiteral("CD"), QStringLiteral("Compact disc"))
        .type(1, QStringLiteral("LP"), QStringLiteral("Langspeelplaat"))
        .type(2, QStringLiteral("MC"))
        .type(3, QStringLiteral("DVD"), QString(QLatin1String("")));
    c.place(0, QStringLiteral("?"))
        .place(1, QStringLiteral("Kast A"), QStringLiteral("Woonkamer"))
        .place(2, QStringLiteral("Zolder"));

    c.carrier({QStringLiteral("CD-001"), QStringLiteral("Abbey Road"), 0, 1, 12.5, datum(1998, 3, 5), false, false,
               {{1, 1, QStringLiteral("Come Together"), QStringLiteral("The Beatles"), tijd(0, 4, 20)},
                {1, 2, QStringLiteral("Something"), QStringLiteral("The Beatles"), tijd(0, 3, 3)},
                {1, 3, QStringLiteral("Octopus's Garden"), QStringLiteral("Ringo Starr"), tijd(0, 2, 51)},
                {2, 12, QStringLiteral("Here Comes the Sun"), QStringLiteral("The Beatles"), tijd(0, 3, 5)}}});
    // The performer is written as ABBA and as Abba, so case differences appear among performers.
    c.carrier({QStringLiteral("CD-002"), QStringLiteral("Arrival"), 0, 1, 5, datum(2001, 12, 24), false, false,
               {{1, 1, QStringLiteral("Dancing Queen"), QStringLiteral("ABBA"), tijd(0, 3, 51)},
                {1, 2, QStringLiteral("Money, Money, Money"), QStringLiteral("Abba"), tijd(0, 3, 5)},
                {1, 3, QStringLiteral("Knowing Me, Knowing You"), QStringLiteral("ABBA"), tijd(0, 4, 2)}}});
    // This carrier has no purchase date, a large price, one song with no time, one with a zero
    // time, and both flags set.
    c.carrier({QStringLiteral("LP-010"), QStringLiteral("Greatest Hits"), 1, 2, 1234.5, QVariant(), true, true,
               {{1, 1, QStringLiteral("Non, je ne regrette rien"), QStringLiteral("Édith Piaf"), tijd(0, 2, 20)},
                {1, 2, QStringLiteral("La Vie en rose"), QStringLiteral("Édith Piaf"), tijd(0, 0, 0)},
                {1, 3, QStringLiteral("1999"), QStringLiteral("Prince"), tijd(0, 6, 15)},
                {2, 1, QStringLiteral("Eleanor Rigby"), QStringLiteral("The Beatles"), QVariant()},
                {2, 2, QStringLiteral("A"), QStringLiteral("B"), tijd(0, 3, 0)},
                {2, 3, QStringLiteral("'t Is Weer Voorbij"), QStringLiteral("Benny Neyman"), tijd(0, 3, 40)},
                {2, 4, QStringLiteral("(Sittin' On) The Dock of the Bay"), QStringLiteral("Otis Redding"),
                 tijd(0, 2, 44)}}});
    c.carrier({QStringLiteral("CD-003"), QStringLiteral("Love Songs"), 0, 1, 9.99, datum(2005, 6, 7), false, true,
               {{1, 1, QStringLiteral("Love Me Do"), QStringLiteral("The Beatles"), tijd(0, 2, 22)},
                {1, 2, QStringLiteral("Love"), QStringLiteral("Lennon"), tijd(0, 3, 23)},
                {1, 3, QStringLiteral("Lovely"), QStringLiteral("Stevie Wonder"), tijd(0, 2, 50)}}});
    c.carrier({QStringLiteral("MC-7"), QStringLiteral("Empty tape"), 2, 0, QVariant(), QVariant(), false, false, {}});
    Carrier longNight{QStringLiteral("CD-LONG"), QStringLiteral("Long Night"), 3, 1, 0, datum(2010, 1, 2), false, false, {}};
    // Thirteen parts of 1:59:59 add up to 13 × 7199 = 93587 seconds, which is more than a day.
    for (int n = 1; n <= 13; ++n)
        longNight.songs.append({1, n, QStringLiteral("Part %1").arg(n), QStringLiteral("Ensemble"), tijd(1, 59, 59)});
    c.carrier(longNight);
    c.carrier({QStringLiteral("CD-ZERO"), QStringLiteral("Silence"), 0, 2, 0.5, datum(1989, 11, 9), false, false,
               {{1, 1, QStringLiteral("Quiet"), QStringLiteral("Nobody"), tijd(0, 0, 0)},
                {1, 2, QStringLiteral("Quieter"), QStringLiteral("Nobody"), tijd(0, 0, 0)}}});
}

void namesInUseData()
{
    // Each row gives a stored name, a typed name and whether the typed one should count as already
    // in use.
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("inUse");
    const QString etagere = QString::fromUtf8("\xC3\x89tag\xC3\xA8re");
    QTest::newRow("case only") << etagere << etagere.toUpper() << true;
    QTest::newRow("accents count") << etagere << QStringLiteral("Etagere") << false;
    QTest::newRow("decomposed accents") << etagere << QString::fromUtf8("E\xCC\x81tage\xCC\x80re") << true;
    QTest::newRow("sharp s is no SS") << QString::fromUtf8("Stra\xC3\x9F" "e") << QStringLiteral("STRASSE") << false;
    QTest::newRow("sharp s and its capital") << QString::fromUtf8("Stra\xC3\x9F" "e")
                                             << QString::fromUtf8("STRA\xE1\xBA\x9E" "E") << true;
    QTest::newRow("dotless i is another letter") << QStringLiteral("Kist") << QString::fromUtf8("K\xC4\xB1st") << false;
    QTest::newRow("soft hyphen") << QStringLiteral("Kastrij") << QString::fromUtf8("Kast\xC2\xADrij") << true;
    // A name is the form the boxes show, without outer blanks.
    QTest::newRow("outer blanks stored") << QStringLiteral(" Kelder ") << QStringLiteral("KELDER") << true;
    QTest::newRow("outer blanks typed") << QStringLiteral("Kelder") << QStringLiteral("  kelder ") << true;
    QTest::newRow("a blank inside counts") << QStringLiteral("Kelder") << QStringLiteral("Kel der") << false;
}

// The numbers are cleared after they are read, so the next test starts empty. For example, 12 and
// 40 give "missing texts: 12, 40", and none gives a null string.
QString takeMissedTexts()
{
    QStringList numbers;
    for (int n : missedTextNumbers())
        numbers.append(QString::number(n));
    clearMissedTextNumbers();
    return numbers.isEmpty() ? QString() : QStringLiteral("missing texts: ") + numbers.join(QStringLiteral(", "));
}

bool showsWholeDate(const DatePicker *picker)
{
    // A missing inner line edit makes the result false. For example, 70 px of text fits in a 74 px
    // contents width, but 71 px does not.
    const QLineEdit *edit = picker->dateEdit()->findChild<QLineEdit *>();
    // A line edit keeps two pixels clear on either side of its text.
    return edit && edit->fontMetrics().horizontalAdvance(edit->text()) + 4 <= edit->contentsRect().width();
}

int carriersIn(const QString &path)
{
    // A separate connection is opened for the given path and closed after the CdInfo row count is
    // read.
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path);
    const int n = db.openTable(QStringLiteral("CdInfo")).recordCount();
    db.close();
    return n;
}

} // namespace mwfix
