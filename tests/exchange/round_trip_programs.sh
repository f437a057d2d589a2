#!/bin/bash
# By hand, not in CI: a fixture catalogue (accents, quotes, commas, line
# breaks, tabs, an emoji title at the length limit, purchase dates before
# 1900-03-01) exported by the program to .xlsx and .csv, converted by
# LibreOffice Calc (soffice) to .ods, .xls, .xlsx and .csv and by gnumeric
# (ssconvert) to .ods, .xls and .xlsx; the export annotated as a user does
# in LibreOffice (a note, merged cells, a hidden row, an extra column with a
# multi-line cell) and saved by both in every form; each file imported into
# an empty catalogue and compared with every field exported (the import's
# own changes aside: serial numbers and types in capitals, texts trimmed);
# then an export into each annotated .xlsx, which is refused.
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

# The export as a user annotates it in LibreOffice: a note on A2, the
# notes column K (one note over two lines) under a header merged over K1:L1,
# row 3 hidden; saved by LibreOffice in every form and as CSV (the extra
# column, a multi-line cell), and by gnumeric from LibreOffice's .xlsx. Also
# without the notes column (the note and the hidden row only), in the
# exchange layout, to export into.
mkdir -p "$work/annotated/lo" "$work/annotated/gnumeric" "$work/annotated/layout"
# Edited in an .ods: LibreOffice 7.4 reading a flat .fods drops tabs.
lo --convert-to ods --outdir "$work/annotated" "$work/export.xlsx"
python3 - "$work/annotated/export.ods" "$work/annotated/annotated.ods" "$work/annotated/layout/annotated.ods" <<'PY' || exit 1
import io, sys, zipfile
import xml.etree.ElementTree as ET
source, annotated, inLayout = sys.argv[1:4]
T = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
X = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"
O = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"
D = "http://purl.org/dc/elements/1.1/"
with zipfile.ZipFile(source) as z:
    parts = {n: z.read(n) for n in z.namelist()}
for prefix, uri in dict(node for _, node in ET.iterparse(io.BytesIO(parts["content.xml"]), events=["start-ns"])).items():
    ET.register_namespace(prefix, uri)
def cell(text, **attrs):
    c = ET.Element(f"{{{T}}}table-cell", {f"{{{O}}}value-type": "string", **attrs})
    for line in text.split("\n"):
        ET.SubElement(c, f"{{{X}}}p").text = line
    return c
def tenCells(row):
    # The row's first ten columns; the empty cells after them dropped.
    col = 0
    for c in list(row):
        span = int(c.get(f"{{{T}}}number-columns-repeated", "1"))
        if col >= 10:
            row.remove(c)
            continue
        if col + span > 10:
            c.set(f"{{{T}}}number-columns-repeated", str(10 - col))
        col += span
    return col
def annotate(target, extraColumn):
    root = ET.fromstring(parts["content.xml"])
    table = root.find(f".//{{{T}}}table")
    for i, row in enumerate(table.iter(f"{{{T}}}table-row")):
        # The rows below the last song (one repeated empty row) stay as they are.
        if len(row) == 0 or row[0].get(f"{{{O}}}value-type") is None or tenCells(row) < 10:
            break
        if extraColumn and i == 0:
            row.append(cell("Opmerkingen", **{f"{{{T}}}number-columns-spanned": "2"}))
            row.append(ET.Element(f"{{{T}}}covered-table-cell"))
        elif extraColumn:
            row.append(cell("Eerste persing\nmet hoes" if i == 2 else f"Notitie {i}"))
        if i == 1:
            note = ET.Element(f"{{{O}}}annotation")
            ET.SubElement(note, f"{{{D}}}creator").text = "Verzamelaar"
            ET.SubElement(note, f"{{{X}}}p").text = "Gekocht op de markt"
            row[0].insert(0, note)
        if i == 2:
            row.set(f"{{{T}}}visibility", "collapse")
    with zipfile.ZipFile(target, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), parts["mimetype"])
        for name, data in parts.items():
            if name != "mimetype":
                z.writestr(name, ET.tostring(root, xml_declaration=True, encoding="UTF-8") if name == "content.xml" else data,
                           zipfile.ZIP_DEFLATED)
annotate(annotated, True)
annotate(inLayout, False)
PY
for to in ods xls xlsx; do
    lo --convert-to "$to" --outdir "$work/annotated/lo" "$work/annotated/annotated.ods"
done
lo --convert-to "$csv_out" --outdir "$work/annotated/lo" "$work/annotated/annotated.ods"
lo --convert-to xlsx --outdir "$work/annotated/layout" "$work/annotated/layout/annotated.ods"
for to in ods xls xlsx; do
    ssconvert "$work/annotated/lo/annotated.xlsx" "$work/annotated/gnumeric/annotated.$to" >/dev/null 2>&1
done
ssconvert "$work/annotated/layout/annotated.xlsx" "$work/annotated/layout/gnumeric.xlsx" >/dev/null 2>&1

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

for to in ods xls xlsx; do
    check "annotated, LibreOffice .$to" nl_NL.UTF-8 "$work/annotated/lo/annotated.$to"
    check "annotated, gnumeric .$to" nl_NL.UTF-8 "$work/annotated/gnumeric/annotated.$to"
done
check "annotated, LibreOffice .csv (an extra column)" nl_NL.UTF-8 "$work/annotated/lo/annotated.csv"

# Exporting into an annotated workbook: refused with what it holds (or,
# with the extra column, as not in the exchange layout), the file as it was.
for file in lo/annotated.xlsx gnumeric/annotated.xlsx layout/annotated.xlsx layout/gnumeric.xlsx; do
    echo "== export into $file"
    "$tool" export-into "$work/annotated/$file" || failed=1
done

# Exporting into LibreOffice's CSV saves: one of semicolons or tabs is
# refused as the import refuses it, the file as it was; into one of LF or
# of CR alone the lines go in those line ends, and the import refuses none
# of them and stores what it stores from LibreOffice's lines alone (the
# new lines are the same songs); one in Windows-1252 cannot hold EDGE-2's
# emoji: refused, the row named, the file as it was.
csv_as() { # LibreOffice's CSV options, name
    mkdir -p "$work/csv-$2"
    lo --infilter="$csv_in" --convert-to "csv:Text - txt - csv (StarCalc):$1" --outdir "$work/csv-$2" "$work/export.csv"
    mv "$work/csv-$2/export.csv" "$work/into-$2.csv"
}
csv_as 59,34,76,1 semicolons
csv_as 9,34,76,1 tabs
csv_as 44,34,76,1 lf
csv_as 44,34,1,1 windows-1252
tr '\n' '\r' < "$work/into-lf.csv" > "$work/into-cr.csv"
for name in semicolons tabs windows-1252; do
    echo "== export into LibreOffice's CSV: $name"
    "$tool" export-into "$work/into-$name.csv" || failed=1
done
for name in lf cr; do
    echo "== export into LibreOffice's CSV: $name"
    cp "$work/into-$name.csv" "$work/into-$name.alone.csv"
    if "$tool" export-into "$work/into-$name.csv"; then
        failed=1
    fi
    differences() { "$tool" import --locale nl_NL.UTF-8 "$1" "$work/expected.txt" | tee "$1.log" | grep -E '^  (missing|extra):'; }
    alone=$(differences "$work/into-$name.alone.csv")
    if [ "$(differences "$work/into-$name.csv")" != "$alone" ] || grep -q '^  log: Geweigerd' "$work/into-$name.csv.log"; then
        echo "  the import reads the file otherwise with the export in it"
        failed=1
    else
        echo "  the import refuses none of its lines and stores what LibreOffice's lines alone give"
    fi
done

[ "$failed" = 0 ] && echo "every file gave back every exported field" || echo "SOME FILES DIFFER"
exit "$failed"
