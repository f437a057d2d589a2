// platorix-xls-reader FILE: writes the cells of the legacy workbook's first
// worksheet to standard output (see xls_cells.h). Exit 0 when read, 1 when
// not, 2 on a wrong call.

#include "exchange/xls_reader/xls_cells.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const QByteArray cells = xlscells::ReadXlsCells(QByteArray(argv[1]));
    if (cells.isEmpty())
        return 1;
    if (std::fwrite(cells.constData(), 1, size_t(cells.size()), stdout) != size_t(cells.size()) || std::fflush(stdout) != 0)
        return 1;
    return 0;
}
