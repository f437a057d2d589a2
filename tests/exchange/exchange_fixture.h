#pragma once
// A main window over fixture catalogues, the export file and the log shown,
// for the tests of export and import.

#include "tests/exchange/locale_pin.h"

#include "catalogue/catalogue.h"
#include "exchange/export_selection.h"
#include "exchange/exchange_row.h"
#include "exchange/imports.h"
#include "exchange/selection.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"
#include "tests/main_window/fixture.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace exchangetest {

// Every song of the open catalogue with its carrier, type and place, one
// line of the ten text forms each, by serial number, side and number. A
// song without time reads as time 0, as the text import stores it.
inline QStringList catalogueRows()
{
    QStringList lines;
    dao::Recordset rs = OpenCatalogusDB().openRecordset(QStringLiteral(
        "SELECT c.\"SerieNR\" FROM \"CdInfo\" AS c ORDER BY c.\"SerieNR\""));
    while (!rs.eof()) {
        for (ExportRegel r : CarrierSongs(rs.value(0).toString())) {
            if (!r.Tijd)
                r.Tijd = 0.0;
            lines << ExchangeForms().fields(r).join(QLatin1Char('|'));
        }
        rs.moveNext();
    }
    return lines;
}

inline int rowOfSerie(const FRMKlanto &w, const QString &serie)
{
    return w.Titels->findRow(serie, 1, platform::ListView::Match::Whole);
}

inline void selectCarriers(FRMKlanto &w, const QStringList &series)
{
    w.Tab->setCurrentIndex(1);
    w.Titels->clearSelection();
    for (const QString &s : series)
        w.Titels->setRowSelected(rowOfSerie(w, s), true);
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

// A file another program has open, as the programs that open such files
// show it: "lock file" is the lock file LibreOffice 7 writes beside a file it
// opens; "fcntl" and "flock" a record or whole-file lock held by another
// process (this one's own locks are none of the export's business), held
// until this is destroyed.
class HeldElsewhere {
public:
    HeldElsewhere(const QString &path, const QString &how)
    {
        if (how == QLatin1String("lock file")) {
            const QFileInfo file(path);
            lockFile_ = QStringLiteral(".~lock.") + file.fileName() + QLatin1Char('#');
            writeFile(file.absolutePath() + QLatin1Char('/') + lockFile_,
                      ",tester,host,16.12.2026 06:40,file:///home/tester/.config/libreoffice/4;");
            held_ = true;
            return;
        }
        if (::pipe(ready_) != 0 || ::pipe(done_) != 0)
            return;
        const QByteArray name = QFile::encodeName(path);
        const bool record = how == QLatin1String("fcntl");
        holder_ = ::fork();
        if (holder_ == 0) {
            const int fd = ::open(name.constData(), O_RDWR);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            const bool held = fd >= 0 && (record ? ::fcntl(fd, F_SETLK, &lock) == 0 : ::flock(fd, LOCK_EX) == 0);
            char c = held ? 'y' : 'n';
            (void)!::write(ready_[1], &c, 1);
            (void)!::read(done_[0], &c, 1);
            ::_exit(0);
        }
        char c = 0;
        held_ = holder_ > 0 && ::read(ready_[0], &c, 1) == 1 && c == 'y';
    }
    ~HeldElsewhere()
    {
        if (holder_ > 0) {
            (void)!::write(done_[1], "x", 1);
            ::waitpid(holder_, nullptr, 0);
        }
        for (const int fd : {ready_[0], ready_[1], done_[0], done_[1]})
            if (fd >= 0)
                ::close(fd);
    }
    HeldElsewhere(const HeldElsewhere &) = delete;
    HeldElsewhere &operator=(const HeldElsewhere &) = delete;

    bool held() const { return held_; }
    // The name of the lock file beside the file; empty for a lock on it.
    QString lockFile() const { return lockFile_; }

private:
    QString lockFile_;
    int ready_[2] = {-1, -1};
    int done_[2] = {-1, -1};
    pid_t holder_ = -1;
    bool held_ = false;
};

} // namespace exchangetest
