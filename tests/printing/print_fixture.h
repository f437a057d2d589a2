#pragma once
// What the print tests share: the recording printer installed as the
// program's page printer, and small readers of what it kept.

#include "platform/print/page_printer.h"
#include "platform/print/recording_printer.h"

#include <QList>
#include <QProcess>
#include <QStringList>

namespace printfix {

using Rec = platform::print::RecordingPrinter;
using Kind = Rec::Kind;

// Installs a recording printer for the life of this object.
struct InstalledRecorder {
    Rec rec;
    InstalledRecorder() { platform::print::setPagePrinter(&rec); }
    ~InstalledRecorder() { platform::print::setPagePrinter(nullptr); }
};

inline int countOf(const Rec &rec, Kind kind)
{
    int n = 0;
    for (const auto &e : rec.events())
        n += e.kind == kind;
    return n;
}

inline QList<Rec::Event> textsOf(const Rec &rec, int document)
{
    QList<Rec::Event> out;
    for (const auto &e : rec.texts())
        if (e.document == document)
            out.append(e);
    return out;
}

inline QList<Rec::Event> linesOf(const Rec &rec, int document)
{
    QList<Rec::Event> out;
    for (const auto &e : rec.lines())
        if (e.document == document)
            out.append(e);
    return out;
}

inline QStringList textStrings(const QList<Rec::Event> &events)
{
    QStringList out;
    for (const auto &e : events)
        out.append(e.text);
    return out;
}

// "x,y:text" for comparing positions and texts at once.
inline QStringList placed(const QList<Rec::Event> &events)
{
    QStringList out;
    for (const auto &e : events)
        out.append(QStringLiteral("%1,%2:%3").arg(e.at.x()).arg(e.at.y()).arg(e.text));
    return out;
}

// Runs a program and gives its standard output.
inline QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed>").arg(program);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace printfix
