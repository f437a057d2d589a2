// The workbook import's reading of a legacy (BIFF) workbook of any bytes;
// the rest as for the other workbooks.

#define FUZZ_LEGACY_WORKBOOK 1
#include "workbook_file.cpp"
