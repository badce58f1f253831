#!/usr/bin/env python3
"""tools/update_doc_figures.py on a small tree: a figure before its marker
and a marker's rwp= are rewritten, the same digits elsewhere on the line are
not, and a line that no longer holds the quoted figure is left alone with
status 1.

    update_doc_figures_test.py SOURCE_DIR
"""
import subprocess
import sys
import tempfile
from pathlib import Path

tool = Path(sys.argv[1]) / "tools" / "update_doc_figures.py"
page = """# A page
Rwp falls from 17.69 to 17.69<!--=stage5.rwp--> %; 117.69 stays.
<!-- zorvel-run shell dir=x rwp=17.69 figure="a:b" -->
Gof 1.16<!--=gof--> and 1.16<!--=other-->
a = 5.595076<!--=t100.a--> A
"""
readme = "cycles: 16<!--=example.cycles--> cycles\n"
rows = [  # page, line, name, quoted, printed
    ("page.md", 2, "stage5.rwp", "17.69", "17.66"),
    ("page.md", 3, "rwp", "17.69", "17.66"),
    ("page.md", 4, "gof", "1.16", "1.17"),
    ("page.md", 5, "t100.a", "5.595070", "5.595080"),  # no longer quoted so
    ("README.md", 1, "example.cycles", "16", "9"),
]
# What must change, and only that.
want_page = (page.replace("to 17.69<!--", "to 17.66<!--").replace("rwp=17.69", "rwp=17.66")
             .replace("1.16<!--=gof", "1.17<!--=gof"))
want_readme = "cycles: 9<!--=example.cycles--> cycles\n"

with tempfile.TemporaryDirectory() as d:
    src = Path(d)
    (src / "docs").mkdir()
    (src / "docs" / "page.md").write_text(page)
    (src / "README.md").write_text(readme)
    tsv = src / "figures.tsv"
    tsv.write_text("".join("\t".join(map(str, r)) + "\n" for r in rows))
    run = subprocess.run([sys.executable, str(tool), str(tsv), str(src)], capture_output=True, text=True)
    faults = []
    if run.returncode != 1:
        faults.append(f"status {run.returncode}, want 1 (one figure not found)")
    if "page.md:5: t100.a: 5.595070 found 0 times" not in run.stderr:
        faults.append(f"no report of the figure not found: {run.stderr!r}")
    for name, got, want in (("page.md", (src / "docs" / "page.md").read_text(), want_page),
                            ("README.md", (src / "README.md").read_text(), want_readme)):
        if got != want:
            faults.append(f"{name} reads\n{got}\nwant\n{want}")
for f in faults:
    print(f, file=sys.stderr)
sys.exit(1 if faults else 0)
