#!/usr/bin/env python3
"""Prints the results table of docs/results.md from a find's find.json: per named S-box and its
inverse the shortest program found, the proven bound, how it was found and the seconds into the
run at which it was taken.
    scripts/results-table.py DIR/find.json"""
import json
import sys


def cell(entry, bound, met):
    if entry is None:
        return ["-", "-" if bound is None else str(bound), "-", "-"]
    seconds = entry.get("found_seconds")
    length = str(entry["length"]) + (" (shortest)" if met else "")
    return [length, "-" if bound is None else str(bound), entry["how"],
            "-" if seconds is None else "%.0f" % seconds]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1]) as f:
        find = json.load(f)
    print("| S-box | length | bound | how | s | inverse | bound | how | s |")
    print("| --- | --- | --- | --- | --- | --- | --- | --- | --- |")
    for s in find["sboxes"]:
        row = [s["name"]]
        row += cell(s["shortest"], s.get("lower_bound"), s.get("proven_shortest"))
        row += cell(s["inverse_shortest"], s.get("inverse_lower_bound"), s.get("inverse_proven_shortest"))
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
