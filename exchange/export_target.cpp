#include "exchange/export_target.h"

namespace {
int exportLockWait = kExportLockWaitMs;
}

int ExportLockWaitMs() { return exportLockWait; }
void SetExportLockWaitMs(int ms) { exportLockWait = ms > 0 ? ms : kExportLockWaitMs; }
