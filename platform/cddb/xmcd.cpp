/*
 * Reads and writes disc records in the protocol's xmcd text. parseXmcd gathers each key's lines
 * into one still-escaped value and unescapes only after joining, so an escape that falls across
 * two lines of a key is undone whole. writeXmcd goes the other way: a comment header built from
 * the table of contents, then every key through writeKey, which escapes and cuts values into lines
 * of at most kMaxLineBytes. sameEntry, submissionRevision, padTracks and unfilledEntries prepare
 * an edited record before writeXmcd writes it.
 */
#include "platform/cddb/xmcd.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringDecoder>

namespace cddb {

QStringList categories()
{
    return {QStringLiteral("blues"), QStringLiteral("classical"), QStringLiteral("country"),
            QStringLiteral("data"),  QStringLiteral("folk"),      QStringLiteral("jazz"),
            QStringLiteral("misc"),  QStringLiteral("newage"),    QStringLiteral("reggae"),
            QStringLiteral("rock"),  QStringLiteral("soundtrack")};
}

QString decodeText(const QByteArray &bytes)
{
    // Stateless: a sequence cut off at the end counts as an error instead of being held for a
    // later call, so hasError covers the whole input. One invalid byte sends all of it through
    // Latin-1, which maps each byte to one character.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

QString unescapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    // Pairs are taken left to right, so an escaped backslash is not read again: backslash,
    // backslash, n gives a backslash and then n. A lone trailing backslash, or an unknown escape
    // such as "\x", is copied as it stands.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar n = value.at(i + 1);
            if (n == QLatin1Char('n')) {
                out += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (n == QLatin1Char('t')) {
                out += QLatin1Char('\t');
                ++i;
                continue;
            }
            if (n == QLatin1Char('\\')) {
                out += QLatin1Char('\\');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString escapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    // Carriage returns are dropped, so a value holding "\r\n" comes back from unescapeValue as
    // "\n".
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            continue;
        else
            out += c;
    }
    return out;
}

void splitDiscTitle(const QString &dtitle, QString &artist, QString &title)
{
    // Splits at the first separator only: "A / B / C" gives artist "A" and title "B / C".
    const qsizetype p = dtitle.indexOf(QLatin1String(" / "));
    if (p < 0) {
        artist = dtitle.trimmed();
        title = dtitle.trimmed();
        return;
    }
    artist = dtitle.left(p).trimmed();
    title = dtitle.mid(p + 3).trimmed();
}

namespace {

bool isVarious(const QString &artist)
{
    // Matches after trimming and in any case: "Various Artists" matches, "Various Artist" does
    // not.
    static const QRegularExpression various(QStringLiteral("^various( artists)?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return various.match(artist.trimmed()).hasMatch();
}

// Key "TTITLE12" -> 12 with prefix "TTITLE"; -1 when not of that form.
int trackIndex(const QString &key, QLatin1String prefix)
{
    if (!key.startsWith(prefix))
        return -1;
    bool ok = false;
    // A bare "TTITLE" leaves an empty number, so toInt fails and the key is not a track.
    const int n = key.mid(prefix.size()).toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

} // namespace

DiscRecord parseXmcd(const QString &text)
{
    DiscRecord r;
    QMap<QString, QString> raw; // joined, still escaped
    QMap<int, QString> titles, extt;
    static const QRegularExpression revision(QStringLiteral("^#\\s*Revision:\\s*(\\d+)"));

    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Chopping the carriage return lets CRLF replies parse like LF ones.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1Char('#'))) {
            const auto m = revision.match(line);
            if (m.hasMatch())
                r.revision = m.captured(1).toInt();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without '=' and lines whose key would be empty.
        if (eq <= 0)
            continue;
        // The key is trimmed and upper-cased, but the value is not, because pieces of one key are
        // joined as they are.
        const QString key = line.left(eq).trimmed().toUpper();
        const QString value = line.mid(eq + 1);
        int n = trackIndex(key, QLatin1String("TTITLE"));
        if (n >= 0) {
            // Track numbers at or above kMaxTracks are dropped, and the continue keeps them out of
            // raw as well.
            if (n < kMaxTracks)
                titles[n] += value;
            continue;
        }
        n = trackIndex(key, QLatin1String("EXTT"));
        if (n >= 0) {
            if (n < kMaxTracks)
                extt[n] += value;
            continue;
        }
        raw[key] += value;
    }

    // Only the first of several comma-separated ids is kept: "a,b" gives "a".
    r.discId = raw.value(QStringLiteral("DISCID")).section(QLatin1Char(','), 0, 0).trimmed();
    splitDiscTitle(unescapeValue(raw.value(QStringLiteral("DTITLE"))), r.artist, r.title);
    r.year = unescapeValue(raw.value(QStringLiteral("DYEAR"))).trimmed();
    r.genre = unescapeValue(raw.value(QStringLiteral("DGENRE"))).trimmed();
    r.extd = unescapeValue(raw.value(QStringLiteral("EXTD")));

    // The count comes from the highest track number and not from how many keys there were: TTITLE0
    // and TTITLE4 give 5 tracks, with tracks 1 to 3 left empty. This keeps all three lists the
    // same length.
    const int tracks = titles.isEmpty() ? 0 : titles.lastKey() + 1;
    const bool various = isVarious(r.artist);
    for (int i = 0; i < tracks; ++i) {
        const QString t = unescapeValue(titles.value(i));
        QString artist, title = t.trimmed();
        // Track titles are split only on a various-artists disc and only where " / " appears.
        // Otherwise the artist stays empty.
        if (various && t.contains(QLatin1String(" / ")))
            splitDiscTitle(t, artist, title);
        r.trackTitles << title;
        r.trackArtists << artist;
        r.extt << unescapeValue(extt.value(i));
    }
    return r;
}

namespace {

// key=value, continued on further lines of the same key where too long;
// never cut inside a character or an escape.
void writeKey(QByteArray &out, const QString &key, const QString &value)
{
    const QString escaped = escapeValue(value);
    // Room is left for '=' and '\n'. With key "TTITLE12" (8 bytes) that is 246 bytes of value per
    // line, counted in UTF-8.
    const int room = kMaxLineBytes - int(key.size()) - 2;
    qsizetype i = 0;
    do {
        QByteArray chunk;
        while (i < escaped.size()) {
            // A surrogate pair or a backslash escape is moved as one piece, so no line ends inside
            // either.
            qsizetype len = (escaped.at(i).isHighSurrogate() && i + 1 < escaped.size()) ? 2 : 1;
            if (escaped.at(i) == QLatin1Char('\\') && i + 1 < escaped.size())
                len = 2;
            const QByteArray piece = escaped.mid(i, len).toUtf8();
            if (chunk.size() + piece.size() > room)
                break;
            chunk += piece;
            i += len;
        }
        // Because this is do-while, an empty value still writes one "KEY=" line.
        out += key.toLatin1() + '=' + chunk + '\n';
    } while (i < escaped.size());
}

} // namespace

bool sameEntry(const DiscRecord &a, const DiscRecord &b)
{
    // Category, discId and revision are not compared. The written DISCID comes from the table, not
    // from the record.
    return a.artist == b.artist && a.title == b.title && a.year == b.year && a.genre == b.genre
        && a.trackTitles == b.trackTitles && a.trackArtists == b.trackArtists && a.extd == b.extd && a.extt == b.extt;
}

int submissionRevision(const DiscRecord *read, const DiscRecord &record)
{
    // An entry without a revision line is at revision 0.
    if (read && !sameEntry(*read, record))
        return qMax(0, read->revision) + 1;
    // An unchanged record, or one with no read entry, keeps its own revision, which may be -1;
    // writeXmcd writes that as 0.
    return record.revision;
}

void padTracks(DiscRecord &record, int tracks)
{
    // Only appends: a list longer than tracks is not shortened.
    for (QStringList *list : {&record.trackTitles, &record.trackArtists, &record.extt})
        while (list->size() < tracks)
            list->append(QString());
}

Unfilled unfilledEntries(const DiscRecord &record, int tracks)
{
    Unfilled u;
    u.artist = record.artist.trimmed().isEmpty();
    u.title = record.title.trimmed().isEmpty();
    for (int i = 0; i < tracks; ++i)
        if (record.trackTitles.value(i).trimmed().isEmpty())
            u.tracks << i + 1;
    return u;
}

QByteArray writeXmcd(const DiscRecord &record, const Toc &toc, const QString &submittedVia)
{
    QByteArray out = "# xmcd\n#\n# Track frame offsets:\n";
    const int tracks = trackCount(toc);
    // trackCount leaves out the lead-out, so only the track starts are listed here.
    for (int i = 0; i < tracks; ++i)
        out += "#\t" + QByteArray::number(toc.at(i)) + '\n';
    // The length is the lead-out offset in whole seconds, rounded down: a lead-out of 200000
    // frames gives 2666. An empty table gives 0.
    out += "#\n# Disc length: " + QByteArray::number(tracks > 0 ? toc.last() / kFramesPerSecond : 0)
         + " seconds\n#\n# Revision: " + QByteArray::number(qMax(0, record.revision)) + '\n'
         + "# Submitted via: " + submittedVia.toUtf8() + "\n#\n";
    writeKey(out, QStringLiteral("DISCID"), discIdText(toc));
    // With no artist, DTITLE holds the title alone, and parsing it back gives that title as the
    // artist too.
    const QString dtitle = record.artist.isEmpty() ? record.title : record.artist + QLatin1String(" / ") + record.title;
    writeKey(out, QStringLiteral("DTITLE"), dtitle);
    writeKey(out, QStringLiteral("DYEAR"), record.year);
    writeKey(out, QStringLiteral("DGENRE"), record.genre);
    for (int i = 0; i < tracks; ++i) {
        const QString title = record.trackTitles.value(i);
        const QString artist = record.trackArtists.value(i);
        writeKey(out, QStringLiteral("TTITLE%1").arg(i),
                 artist.isEmpty() || artist == record.artist ? title : artist + QLatin1String(" / ") + title);
    }
    writeKey(out, QStringLiteral("EXTD"), record.extd);
    for (int i = 0; i < tracks; ++i)
        writeKey(out, QStringLiteral("EXTT%1").arg(i), record.extt.value(i));
    writeKey(out, QStringLiteral("PLAYORDER"), QString());
    return out;
}

} // namespace cddb
