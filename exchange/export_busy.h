#pragma once
// The hourglass over an export's work, given back however the work ends.
// Messages are shown outside it, so the user answers with the usual pointer.

#include <QCursor>
#include <QGuiApplication>

struct ExportBusy {
    ExportBusy() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~ExportBusy() { QGuiApplication::restoreOverrideCursor(); }
    ExportBusy(const ExportBusy &) = delete;
    ExportBusy &operator=(const ExportBusy &) = delete;
};
