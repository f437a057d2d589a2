/*
 * Prints one sleeve document for each side of a carrier. It first reads the carrier's title and
 * Multi flag from the CD info cursor. Then, for each side from 1 to 99, it reads that side's songs
 * in number order, draws the cutting marks, prints the title at double size (twice on the
 * cassette, for its spine), and prints one line per song with number, title, performer when Multi
 * is set, and time. Every read and print is a PrintJob step, so a failure asks whether to go on,
 * and No ends the command at once. The font size found at the start is scaled by the sleeve's
 * fontScale for the whole command.
 */
#include "printing/covers.h"

#include "catalogue/catalogue_state.h"
#include "main_window/list_format.h"
#include "platform/ui/message_service.h"
#include "printing/print_job.h"
#include "shared/taal.h"

#include <QVariant>

namespace printing {

using platform::print::PagePrinter;
using platform::print::Sep;

namespace {

// Sides are tried in this order; a side without songs prints nothing and gets no document of its
// own.
constexpr int kFirstSide = 1;
constexpr int kLastSide = 99;

// A null column prints as empty text.
QString textOf(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

// One row of the songs table; nr and tijd stay variants so that a null can be told from zero.
struct Song {
    QVariant nr;
    QString lied;
    QString uitvoerder;
    QVariant tijd;
};

// All songs of carrier serie on one side, ordered by their number; an empty list when the side
// holds none.
QList<Song> songsOfSide(const QString &serie, int side)
{
    dao::Recordset rs = OpenCatalogusDB().openRecordset(
        QStringLiteral(R"(SELECT "NR", "Lied", "Uitvoerder", "Tijd" FROM "Klanto")"
                       R"( WHERE "SerieNR" = ? AND "Zijde" = ? ORDER BY "NR")"),
        {serie, side});
    QList<Song> songs;
    while (!rs.eof()) {
        songs.append({rs.value(QStringLiteral("NR")), textOf(rs.value(QStringLiteral("Lied"))),
                      textOf(rs.value(QStringLiteral("Uitvoerder"))), rs.value(QStringLiteral("Tijd"))});
        rs.moveNext();
    }
    return songs;
}

// "07" for 7, "123" for 123: at least two digits.
QString nrText(const QVariant &nr)
{
    // A null number prints nothing, not "00".
    if (nr.isNull())
        return QString();
    const qlonglong n = nr.toLongLong();
    // Pads the digits of the absolute value, so -5 gives "-05" and not "0-5".
    const QString digits = QString::number(n < 0 ? -n : n).rightJustified(2, QLatin1Char('0'));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

void centred(PagePrinter &p, const Sleeve &s, const QString &title)
{
    // Centres within the sleeve's width, shifted by the frame's offset: a 2000-wide title on the
    // 5800-wide cassette starts at 1900 + 200 = 2100.
    p.setCurrentX((s.width - p.textWidth(title)) / 2 + kSleeveOffset);
    p.print(title);
}

} // namespace

// Height 6000, width 5800, times at 0.95 * 5800 = 5510, the font at 0.7 of its size and the title
// twice.
Sleeve CassetteSleeve() { return {6000, 5800, 0.95 * 5800, 0.7, true}; }
// Height 6800, width 7700, times at 0.94 * 7700 = 7238, the font as found and the title once.
Sleeve CdSleeve() { return {6800, 7700, 0.94 * 7700, 1.0, false}; }

// Each corner gets two lines of length m along its edges, pointing into the rectangle; the
// top-left, for example, runs from (o, o) down to (o, o + m) and across to (o + m, o).
void TekenKader(PagePrinter &p, double h, double w, double o, double m)
{
    p.line(o, o, o, o + m);
    p.line(o, o, o + m, o);
    p.line(o + w, o + h, o + w, o + h - m);
    p.line(o + w, o + h, o + w - m, o + h);
    p.line(o, o + h, o, o + h - m);
    p.line(o, o + h, o + m, o + h);
    p.line(o + w, o, o + w - m, o);
    p.line(o + w, o, o + w, o + m);
}

void DrukHoes(PagePrinter &p, const QString &serie, const Sleeve &s)
{
    PrintJob job(p);
    QString title;
    bool multi = false;
    const bool read = job.step([&] {
        dao::Recordset &cd = OpenCursor(RsCdInfo);
        cd.setIndex(QStringLiteral("SerieNR"));
        cd.seek(u"=", {serie});
        // Without a match the reading fails: no current row.
        title = textOf(cd.value(QStringLiteral("Titel")));
        const QVariant m = cd.value(QStringLiteral("Multi"));
        // A null Multi counts as false, which leaves out the performer column.
        multi = !m.isNull() && m.toBool();
    });
    if (!read)
        return;

    // The scale applies once to the size found, not again per side, and this size is put back
    // after the last side.
    const double found = p.fontSize();
    if (s.fontScale != 1.0)
        p.setFontSize(found * s.fontScale);

    for (int side = kFirstSide; side <= kLastSide; ++side) {
        QList<Song> songs;
        if (!job.step([&] { songs = songsOfSide(serie, side); }))
            return;
        if (songs.isEmpty())
            continue;

        // Set only once the doubling has happened, so the halving below undoes a doubling and
        // nothing else.
        bool doubled = false;
        const bool head = job.step([&] {
            TekenKader(p, s.height, s.width, kSleeveOffset, kMarkLength);
            p.setFontSize(p.fontSize() * 2);
            doubled = true;
            p.setCurrentY(p.textHeight(title) + kSleeveOffset);
            centred(p, s, title);
            // On the cassette, three empty lines, the title again for the spine, then two empty
            // lines before the songs.
            if (s.titleTwice) {
                p.print();
                p.print();
                p.print();
                centred(p, s, title);
                p.print();
                p.print();
            } else {
                p.print();
            }
        });
        if (!head)
            return;
        // Halved also after a failure above, so the songs keep their size.
        if (doubled)
            p.setFontSize(p.fontSize() / 2);

        for (const Song &song : songs) {
            const bool line = job.step([&] {
                // Number and title start at twice the offset, the performer at half the width and
                // the time at the sleeve's time column; Sep::Semicolon keeps these parts on one
                // line and the bare print() ends it.
                p.setCurrentX(2 * kSleeveOffset);
                p.print(nrText(song.nr) + QStringLiteral("  ") + song.lied, Sep::Semicolon);
                p.setCurrentX(s.width / 2);
                if (multi)
                    p.print(song.uitvoerder, Sep::Semicolon);
                p.setCurrentX(s.timeColumn);
                // A null, zero or negative time leaves the time column empty.
                if (!song.tijd.isNull() && song.tijd.toDouble() > 0)
                    p.print(TijdText(song.tijd.toDouble()), Sep::Semicolon);
                p.print();
            });
            if (!line)
                return;
        }
        // Each side with songs is ended as its own document before the next side is read.
        if (!job.step([&] { p.endDoc(); }))
            return;
    }

    if (s.fontScale != 1.0)
        p.setFontSize(found);
    // Text 67 is shown only after all sides have gone through without a No.
    platform::MsgBox(GetTaalTekst({67}));
}

} // namespace printing
