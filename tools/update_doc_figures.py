#!/usr/bin/env python3
"""Rewrites the figures the manual quotes from the ones the runs printed.

Usage: update_doc_figures.py FIGURES_TSV [SOURCE_DIR]

FIGURES_TSV is the list of mismatches the docs test leaves in its work
folder (build/release/tests/examples/docs/figures.tsv): page, line, figure
name, quoted, printed. On the line named, the quoted number before
<!--=NAME--> (or the marker's rwp=) becomes the printed one; nothing else
changes. A line that no longer holds the quoted figure exactly once is
reported and left alone (status 1). Review the result with git diff: the
prose around a figure may need to change with it.
"""
import re
import sys
from pathlib import Path

from toolhelp import answer_help
answer_help(__doc__, __name__)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    src = Path(sys.argv[2] if len(sys.argv) == 3 else Path(__file__).resolve().parent.parent)
    pages = {}
    bad = 0
    for row in Path(sys.argv[1]).read_text().splitlines():
        page, line, name, quoted, printed = row.split("\t")
        path = src / page if page == "README.md" else src / "docs" / page
        lines = pages.setdefault(path, path.read_text().split("\n"))
        i = int(line) - 1
        if name == "rwp":
            pattern = r"(?<=\brwp=)" + re.escape(quoted) + r"(?![0-9.])"
        else:
            pattern = r"(?<![0-9.+-])" + re.escape(quoted) + r"(?=<!--=" + re.escape(name) + r"-->)"
        new, n = re.subn(pattern, printed, lines[i])
        if n != 1:
            print(f"{page}:{line}: {name}: {quoted} found {n} times; left as it is", file=sys.stderr)
            bad = 1
            continue
        lines[i] = new
        print(f"{page}:{line}: {name}: {quoted} -> {printed}")
    for path, lines in pages.items():
        path.write_text("\n".join(lines))
    return bad


if __name__ == "__main__":
    sys.exit(main())
