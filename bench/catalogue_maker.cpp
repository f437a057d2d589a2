/*
 * Builds a catalogue file of made-up but repeatable content: types, places, carriers and songs
 * with Dutch, French, German and English text, accents, oddly shaped serial numbers and missing
 * values. A small generator over mt19937_64 makes every choice without library distributions, so a
 * given seed and size yield the same rows. Performer names come from a generator seeded by the
 * performer's number, so a number always maps to one name. MakeCatalogue checks the sizes, spreads
 * the song total over the carriers and writes everything; ReadyCatalogueFolder checks or creates a
 * folder beforehand. Both refuse names that are already taken rather than replace them.
 */
#include "bench/catalogue_maker.h"

#include "catalogue/catalogue.h"
#include "platform/db/dao_types.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QTime>

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <sys/stat.h>

namespace bench {

namespace {

// Words of Dutch, French, German and English titles, accents included, and a
// few that begin with a digit or a sign.
const QStringList kWords{
    "liefde", "Zomer", "nacht", "Été", "blues", "Dans", "regen", "IJs", "zon", "wind", "Noël", "Ça", "Über",
    "Straße", "Mädchen", "Größte", "Kölsch", "Brûlé", "crème", "Œuvre", "Zoë", "één", "Ångström", "hart",
    "Herz", "Liebe", "amour", "toujours", "rêve", "Träume", "ziel", "land", "stad", "Paris", "Berlin",
    "Amsterdam", "Garçon", "Fräulein", "Mañana", "weg", "vrij", "hemel", "Himmel", "ciel", "Öl", "Ärger",
    "Ève", "Île", "avond", "Morgen", "matin", "song", "Love", "night", "'t", "1999", "(live)", "75", "Opus"};

const QStringList kFirstNames{"Jan", "Anna", "Édith", "Marie", "Jürgen", "Hélène", "Kees", "Zoë", "François",
                              "Björn", "Ingrid", "Dieter", "Renée", "Piet", "Brigitte", "Joël", "Gerd", "Ann",
                              "Lotte", "Émile", "Søren", "Agnès", "Maarten", "Céline", "Uwe"};
const QStringList kLastNames{"de Vries", "Piaf", "Müller", "Dubois", "Jansen", "Schäfer", "Lefèvre", "Bakker",
                             "Großmann", "Brel", "van Dijk", "Köhler", "Renaud", "Visser", "Straßer", "Gauthier",
                             "Smit", "Öztürk", "Aznavour", "Meijer", "Bécaud", "Vogel", "Ñúñez", "Hazes"};
// Three of the seven entries are empty, so about three in seven band names have no article.
const QStringList kBands{"The ", "Les ", "Die ", "De ", "", "", ""};

// The index is the TypeNR, 0 to 7; index 1 (LP) and index 2 (MC) get two sides below.
const QStringList kTypes{"CD", "LP", "MC", "DVD", "Single", "SACD", "MiniDisc", "Box"};
// A place's PlaatsNR is its index plus one, 1 to 8; 0 is the extra row inserted separately.
const QStringList kPlaces{"Kast A", "Kast B", "Zolder", "Kelder", "Auto", "Slaapkamer", "Étagère", "Bureau"};

class Random {
public:
    explicit Random(quint64 seed) : engine_(seed) {}
    // 0 <= n < bound; the same on every platform (no library distribution).
    int below(int bound) { return bound <= 1 ? 0 : int(engine_() % quint64(bound)); }
    // True for draws 0 to percent-1 out of 100, so chance(15) holds 15 times in 100.
    bool chance(int percent) { return below(100) < percent; }
    // Keeps the top 53 bits and scales them by 2^-53, which gives a double in [0, 1).
    double unit() { return double(engine_() >> 11) * (1.0 / 9007199254740992.0); }
    const QString &pick(const QStringList &list) { return list.at(below(int(list.size()))); }

private:
    std::mt19937_64 engine_;
};

// Cuts the text to length and then trims it; if nothing is left, the result is "X", so a field is
// never empty.
QString limited(QString text, int length)
{
    text = text.left(length).trimmed();
    return text.isEmpty() ? QStringLiteral("X") : text;
}

// Callers pass at least one word, so title[0] exists; only its first letter is raised to upper
// case.
QString titleOf(Random &r, int words, int length)
{
    QStringList parts;
    for (int i = 0; i < words; ++i)
        parts << r.pick(kWords);
    QString title = parts.join(QLatin1Char(' '));
    title[0] = title.at(0).toUpper();
    return limited(title, length);
}

QString performerName(int n)
{
    // Names are made from the number, so performer n is always the same.
    Random own(quint64(n) * 7919 + 17);
    QString name;
    switch (own.below(3)) {
    case 0:
        name = own.pick(kFirstNames) + QLatin1Char(' ') + own.pick(kLastNames);
        break;
    case 1:
        name = own.pick(kBands) + own.pick(kWords) + QLatin1Char(' ') + own.pick(kWords);
        break;
    default:
        name = own.pick(kLastNames) + QStringLiteral(" & ") + own.pick(kFirstNames);
        break;
    }
    // The number keeps the many one-song performers apart.
    return limited(name + QStringLiteral(" %1").arg(n), 40);
}

// A long tail: a few performers with thousands of songs, many with one.
int performerIndex(Random &r, int pool)
{
    // Raising u to the fourth power crowds draws towards 0: P(index < k) = (k/pool)^(1/4), so with
    // pool 1000 half of all draws fall below 63. qMin keeps u near 1 inside the pool.
    const double u = r.unit();
    return qMin(pool - 1, int(pool * u * u * u * u));
}

// Serial numbers of every shape a user may type (any characters, upper case,
// up to 30): type prefixes, plain numbers, blanks, signs, accents, quotes,
// the full 30 characters; n keeps them apart.
QString serialOf(Random &r, int n, const QString &type)
{
    QString s;
    switch (r.below(10)) {
    // With n = 42 and type "LP", case 0 gives "LP-00042", case 3 "BOX 10/DISC 3", case 6 "0.42"
    // and case 9 the hex "CD00002A". Case 7 is exactly 30 characters.
    case 0: s = QStringLiteral("%1-%2").arg(type.toUpper()).arg(n, 5, 10, QLatin1Char('0')); break;
    case 1: s = QString::number(n); break;
    case 2: s = QStringLiteral("%1 %2").arg(type.toUpper()).arg(n); break;
    case 3: s = QStringLiteral("BOX %1/DISC %2").arg(n / 4).arg(n % 4 + 1); break;
    case 4: s = QStringLiteral("É-%1").arg(n); break;
    case 5: s = QStringLiteral("O'%1\"").arg(n); break;
    case 6: s = QStringLiteral("%1.%2").arg(n / 100).arg(n % 100, 2, 10, QLatin1Char('0')); break;
    case 7: s = QStringLiteral("VERZAMELING-ÜBER-ALLES-%1").arg(n, 7, 10, QLatin1Char('0')); break;
    case 8: s = QStringLiteral("(%1)#%2").arg(type.toUpper()).arg(n); break;
    default: s = QStringLiteral("CD%1").arg(n, 6, 16, QLatin1Char('0')).toUpper(); break;
    }
    // The cut keeps every serial within 30 characters.
    return s.left(30);
}

// Whether anything answers to the name, a link to nothing included (the
// database would be created where it points).
bool taken(const QString &path)
{
    // lstat does not follow links. Any failure other than ENOENT, such as a denied permission,
    // also counts as taken.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 || errno != ENOENT;
}

QString takenText(const QString &path) { return QDir::toNativeSeparators(path) + QStringLiteral(": exists; not replaced"); }

} // namespace

// Returns an empty string when the folder is ready, otherwise the reason. An existing folder is
// refused if any file named by kDefaultSet is taken in it. A missing folder is made one level
// deep, so its parent must already exist.
QString ReadyCatalogueFolder(const QString &folder)
{
    const QFileInfo info(QDir().absoluteFilePath(folder));
    const QString path = info.absoluteFilePath();
    const QString shown = QDir::toNativeSeparators(path);
    if (info.isDir()) {
        for (const SetMember &member : kDefaultSet) {
            const QString file = QDir(path).absoluteFilePath(QLatin1String(member.file));
            if (taken(file))
                return takenText(file);
        }
        return {};
    }
    if (taken(path))
        return shown + QStringLiteral(": not a folder");
    if (!QFileInfo(info.absolutePath()).isDir())
        return shown + QStringLiteral(": no such folder, nor the folder it would be made in");
    // The 0777 mode is reduced by the process umask.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
        return shown + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

// Throws runtime_error if the path is taken and invalid_argument unless carriers is at least 1 and
// songs lie between 8 and 20 per carrier. For example, 100 carriers allow 800 to 2000 songs.
MadeCatalogue MakeCatalogue(const QString &path, CatalogueSize size, quint64 seed)
{
    if (taken(path))
        throw std::runtime_error(takenText(path).toStdString());
    if (size.carriers < 1 || size.songs < size.carriers * 8 || size.songs > size.carriers * 20)
        throw std::invalid_argument("each carrier holds 8 to 20 songs");
    Random r(seed);

    // Songs per carrier: random 8 to 20, then nudged to the exact total.
    QList<int> counts(size.carriers);
    qint64 total = 0;
    for (int &c : counts) {
        // Each first draw lies between 8 and 20.
        c = 8 + r.below(13);
        total += c;
    }
    // The size check guarantees that some carrier can still move, so the loop ends. A pick already
    // at its limit changes nothing, and another is drawn. A first total of 1450 against 1400 takes
    // 50 single steps down.
    while (total != size.songs) {
        int &c = counts[r.below(size.carriers)];
        if (total < size.songs && c < 20) {
            ++c;
            ++total;
        } else if (total > size.songs && c > 8) {
            --c;
            --total;
        }
    }

    // Made new: an existing file, even one that appeared meanwhile, is
    // refused by the database layer rather than replaced.
    CreateNewCatalogus(path);
    // The catalogue is opened exclusively for the whole fill.
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path, dao::OpenMode::Exclusive);
    db.beginTrans();
    // Odd TypeNRs get a description; even ones get null.
    for (int t = 0; t < kTypes.size(); ++t)
        db.execute(QStringLiteral("INSERT INTO \"Types\" (\"TypeNR\", \"TypeText\", \"Omschrijving\") VALUES (?, ?, ?)"),
                   {t, kTypes.at(t), t % 2 ? QVariant(QStringLiteral("Soort %1").arg(kTypes.at(t))) : QVariant()});
    // Carriers may draw PlaatsNR 0 below, so a row with that number must exist.
    db.execute(QStringLiteral("INSERT INTO \"Plaatsen\" (\"PlaatsNR\", \"PlaatsText\") VALUES (0, '?')"));
    for (int p = 0; p < kPlaces.size(); ++p)
        db.execute(QStringLiteral("INSERT INTO \"Plaatsen\" (\"PlaatsNR\", \"PlaatsText\", \"PlaatsOmschrijving\")"
                                  " VALUES (?, ?, ?)"),
                   {p + 1, kPlaces.at(p), QStringLiteral("Plek %1").arg(p + 1)});

    // The pool holds at least 10 performers, otherwise songs/6: 12000 songs give 2000.
    const int pool = qMax(10, size.songs / 6);
    QSet<int> performersUsed;
    MadeCatalogue made;
    const QString carrierSql = QStringLiteral(
        "INSERT INTO \"CdInfo\" (\"SerieNR\", \"Titel\", \"TypeNR\", \"Multi\", \"Reeks\", \"Prijs\", \"PlaatsNR\","
        " \"KoopDatum\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    const QString songSql = QStringLiteral("INSERT INTO \"Klanto\" (\"Lied\", \"Uitvoerder\", \"Zijde\", \"NR\","
                                           " \"Tijd\", \"SerieNR\") VALUES (?, ?, ?, ?, ?, ?)");
    const QDate firstDay(1965, 1, 1);
    for (int n = 0; n < size.carriers; ++n) {
        const int typeNr = r.below(int(kTypes.size()));
        const QString serie = serialOf(r, n, kTypes.at(typeNr));
        const bool multi = r.chance(15);
        const int mainPerformer = performerIndex(r, pool);
        // LP and MC carriers get two sides; other carriers get three sides one time in ten and one
        // side otherwise.
        const int sides = typeNr == 1 || typeNr == 2 ? 2 : (r.chance(10) ? 3 : 1);
        // Price is null one time in five; otherwise it is 0.00 to 49.99.
        const QVariant prijs = r.chance(20) ? QVariant() : QVariant(dao::currencyToStorage(double(r.below(5000)) / 100.0));
        const QVariant koop =
            r.chance(25) ? QVariant() : dao::toDateValue(firstDay.addDays(r.below(21000)));
        db.execute(carrierSql, {serie, titleOf(r, 1 + r.below(4), 50), typeNr, multi, r.chance(10), prijs,
                                r.below(int(kPlaces.size()) + 1), koop});
        ++made.carriers;
        const int count = counts.at(n);
        for (int i = 0; i < count; ++i) {
            const int performer = multi ? performerIndex(r, pool) : mainPerformer;
            performersUsed.insert(performer);
            // Some songs have no time: empty or 0.
            QVariant tijd;
            // 94 songs in 100 get 90 to 509 seconds; the rest are split evenly between a zero time
            // and null.
            if (!r.chance(6))
                tijd = dao::toDateValue(QTime(0, 0).addSecs(90 + r.below(420)));
            else if (r.chance(50))
                tijd = dao::toDateValue(QTime(0, 0));
            // Splits the songs evenly over the sides: with 10 songs and 2 sides, songs 0 to 4 go
            // on side 1 and 5 to 9 on side 2.
            const int side = 1 + i * sides / count;
            db.execute(songSql, {titleOf(r, 1 + r.below(3), 40), performerName(performer), side, i + 1, tijd, serie});
            ++made.songs;
        }
        // Committing every 2000 carriers keeps each transaction bounded.
        if ((n + 1) % 2000 == 0) {
            db.commitTrans();
            db.beginTrans();
        }
    }
    db.commitTrans();
    db.close();
    // Counts distinct performer numbers, which equals distinct names because each name ends with
    // its number.
    made.performers = int(performersUsed.size());
    return made;
}

} // namespace bench
