#!/usr/bin/env python3
"""Check lang/texts.tsv, the texts of the Platorix interface.

Usage: python3 lang/check_texts.py [path/to/texts.tsv]

Checks: UTF-8; the header row; one row per number, numbers whole, unique and
sorted; six fields per row; every language column filled; no field longer than
40 characters; no blanks at either end of a text (the lookup trims them away);
a role note on every row. Exits with status 1 and lists every problem found.
"""
import os
import sys

HEADER = ["nr", "lang0", "lang1", "lang2", "lang3", "role"]
MAX_LEN = 40


def check(path):
    problems = []
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        return [f"{path}: cannot read: {e}"], 0
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        return [f"{path}: not UTF-8: {e}"], 0
    if text.startswith("\ufeff"):
        problems.append("file starts with a byte order mark")
        text = text[1:]
    if "\r" in text:
        problems.append("carriage return found (use plain line feeds)")
    if not text.endswith("\n"):
        problems.append("last line has no line feed")
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if not lines:
        return problems + ["file is empty"], 0
    if lines[0].split("\t") != HEADER:
        problems.append("header must be: " + "<TAB>".join(HEADER))

    previous = None
    rows = 0
    for lineno, line in enumerate(lines[1:], start=2):
        where = f"line {lineno}"
        if line.strip() == "":
            problems.append(f"{where}: empty line")
            continue
        fields = line.split("\t")
        if len(fields) != len(HEADER):
            problems.append(f"{where}: {len(fields)} fields, expected {len(HEADER)}")
            continue
        rows += 1
        nr_text = fields[0]
        if not nr_text.isdigit() or (len(nr_text) > 1 and nr_text[0] == "0"):
            problems.append(f"{where}: number {nr_text!r} is not a plain whole number")
            continue
        nr = int(nr_text)
        where = f"line {lineno} (text {nr})"
        if previous is not None:
            if nr == previous:
                problems.append(f"{where}: number used twice")
            elif nr < previous:
                problems.append(f"{where}: not sorted (follows {previous})")
        previous = nr
        for col, value in zip(HEADER[1:5], fields[1:5]):
            if value.strip() == "":
                problems.append(f"{where}: {col} is empty")
                continue
            if value != value.strip():
                problems.append(f"{where}: {col} has blanks at an end")
            if len(value) > MAX_LEN:
                problems.append(f"{where}: {col} has {len(value)} characters (at most {MAX_LEN})")
            if any(ord(c) < 32 for c in value):
                problems.append(f"{where}: {col} holds a control character")
        if fields[5].strip() == "":
            problems.append(f"{where}: role is empty")
    return problems, rows


def main():
    default = os.path.join(os.path.dirname(os.path.abspath(__file__)), "texts.tsv")
    path = sys.argv[1] if len(sys.argv) > 1 else default
    problems, rows = check(path)
    for p in problems:
        print(f"{path}: {p}")
    if problems:
        print(f"{len(problems)} problem(s) in {rows} text row(s)")
        return 1
    print(f"{path}: OK, {rows} texts in 4 languages")
    return 0


if __name__ == "__main__":
    sys.exit(main())
