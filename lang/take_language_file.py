#!/usr/bin/env python3
"""Take the texts of a language file edited in Linvo into lang/texts.tsv.

Usage: python3 lang/take_language_file.py [path/to/Linvo.lnv] [path/to/texts.tsv]
(defaults: build/bin/Linvo.lnv and lang/texts.tsv beside this script).

Every text of the four languages of texts.tsv that differs in the language
file is taken over; a number the language file has and texts.tsv lacks is
added with a role note to fill in. Texts the language file leaves empty stay
as they are in texts.tsv. The file is read only; texts.tsv is rewritten whole
(sorted by number) and every change is listed. Run lang/check_texts.py after.
"""
import os
import sqlite3
import sys

NEW_ROLE = "(taken from Linvo: say where it is used)"


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    lnv = argv[1] if len(argv) > 1 else os.path.join(here, "..", "build", "bin", "Linvo.lnv")
    tsv = argv[2] if len(argv) > 2 else os.path.join(here, "texts.tsv")
    try:
        db = sqlite3.connect(f"file:{os.path.abspath(lnv)}?mode=ro", uri=True)
        rows = db.execute("SELECT VolgNR, Lang0, Lang1, Lang2, Lang3 FROM Linvo ORDER BY VolgNR").fetchall()
        db.close()
    except sqlite3.Error as e:
        print(f"{lnv}: cannot read the language file: {e}", file=sys.stderr)
        return 1
    try:
        with open(tsv, encoding="utf-8", newline="") as f:
            lines = f.read().split("\n")
    except OSError as e:
        print(f"{tsv}: cannot read: {e}", file=sys.stderr)
        return 1
    header, body = lines[0], [line for line in lines[1:] if line]
    texts = {}
    for line in body:
        fields = line.split("\t")
        texts[int(fields[0])] = fields
    changes = 0
    for number, *langs in rows:
        fields = texts.get(number)
        if fields is None:
            if not any(langs):
                continue
            texts[number] = [str(number)] + [t or "" for t in langs] + [NEW_ROLE]
            print(f"{number}: new number, its role to be filled in")
            changes += 1
            continue
        for k, text in enumerate(langs):
            if text and text != fields[k + 1]:
                print(f"{number} lang{k}: {fields[k + 1]!r} -> {text!r}")
                fields[k + 1] = text
                changes += 1
    with open(tsv, "w", encoding="utf-8", newline="") as f:
        f.write(header + "\n")
        for number in sorted(texts):
            f.write("\t".join(texts[number]) + "\n")
    print(f"{changes} change(s) taken into {tsv}; now run python3 lang/check_texts.py")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
