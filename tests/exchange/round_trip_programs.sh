#!/bin/bash
# By hand, not in CI: a fixture catalogue exported by the program to .xlsx
# and .csv, converted by LibreOffice Calc (soffice) to .ods, .xls, .xlsx and
# .csv and by gnumeric (ssconvert) to .ods, .xls and .xlsx, each file
# imported into an empty catalogue and compared with every field exported
# (the import's own changes aside: serial numbers and types in capitals,
# texts trimmed).
#   tests/exchange/round_trip_programs.sh [build folder]   (default: build)
# Needs the tool exchange_programs built (tools/) and soffice and ssconvert
# on the PATH; neither program is a dependency of the build.
set -u

build=$(realpath "${1:-build}")
tool=$build/tools/exchange_programs
for program in "$tool" soffice ssconvert; do
    if ! command -v "$program" >/dev/null; then
        echo "missing: $program" >&2
        exit 2
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen PLATORIX_BIN_DIR=$build/bin

"$tool" export "$work" || exit 1
soffice --version | head -1
ssconvert --version | head -1

# A profile of its own, so that no other LibreOffice in use is disturbed, in
# Dutch regional settings, as the program's user has them.
mkdir -p "$work/lo-profile/user"
cat > "$work/lo-profile/user/registrymodifications.xcu" <<'XCU'
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>nl-NL</value></prop></item>
</oor:items>
XCU
lo() { soffice -env:UserInstallation="file://$work/lo-profile" --headless "$@" >/dev/null 2>&1; }
# The exchange file read with its columns typed as the exchange row has them
# (texts as texts, so a title "1999" stays one; dates day first) as a user
# would have LibreOffice open it; written back as LibreOffice's CSV.
csv_in='CSV:44,34,76,1,1/2/2/2/3/1/4/1/5/2/6/2/7/1/8/2/9/2/10/4,1043,false,true'
csv_out='csv:Text - txt - csv (StarCalc):44,34,76,1'
mkdir -p "$work/lo-from-xlsx" "$work/lo-from-csv" "$work/gnumeric"
for to in ods xls xlsx; do
    lo --convert-to "$to" --outdir "$work/lo-from-xlsx" "$work/export.xlsx"
    lo --infilter="$csv_in" --convert-to "$to" --outdir "$work/lo-from-csv" "$work/export.csv"
    ssconvert "$work/export.xlsx" "$work/gnumeric/export.$to" >/dev/null 2>&1
done
lo --convert-to "$csv_out" --outdir "$work/lo-from-xlsx" "$work/export.xlsx"
lo --infilter="$csv_in" --convert-to "$csv_out" --outdir "$work/lo-from-csv" "$work/export.csv"

failed=0
check() { # label, locale, file
    echo "== $1"
    if [ ! -s "$3" ]; then
        echo "  not made"
        failed=1
        return
    fi
    "$tool" import --locale "$2" "$3" "$work/expected.txt" || failed=1
}
check "the program's .csv" nl_NL.UTF-8 "$work/export.csv"
check "the program's .xlsx" nl_NL.UTF-8 "$work/export.xlsx"
for to in ods xls xlsx; do
    check "LibreOffice .$to from the .xlsx" nl_NL.UTF-8 "$work/lo-from-xlsx/export.$to"
    check "LibreOffice .$to from the .csv" nl_NL.UTF-8 "$work/lo-from-csv/export.$to"
    check "gnumeric .$to from the .xlsx" nl_NL.UTF-8 "$work/gnumeric/export.$to"
done
check "LibreOffice .csv from the .xlsx" nl_NL.UTF-8 "$work/lo-from-xlsx/export.csv"
check "LibreOffice .csv from the .csv" nl_NL.UTF-8 "$work/lo-from-csv/export.csv"

[ "$failed" = 0 ] && echo "every file gave back every exported field" || echo "SOME FILES DIFFER"
exit "$failed"
