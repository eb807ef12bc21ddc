#!/usr/bin/env python3
"""Checks that #include lines follow the folder layering of src/.

Folders depend downwards only. A file may include headers of its own layer or of a lower one; core never
includes a Qt Widgets header. Prints every crossing and exits 1 when there is one.
Usage: check_includes.py SRC_DIR [QT_WIDGETS_INCLUDE_DIR]
"""
import os
import re
import sys

# From the bottom up. Folders on one line share a layer.
LAYERS = [
    ["logging"],
    ["i18n"],
    ["model"],
    ["io"],
    ["db"],
    ["metadata"],  # with each engine's catalogue reader under database/<engine>/metadata
    ["database"],  # dialects and cleaners, common and per engine
    ["rule"],
    ["profile"],
    ["engine"],  # the copy run, with the per-engine copy engines under database/<engine>/engine
    ["update"],
    ["ui"],
    ["cli", "app"],
]
LEVEL = {name: i for i, names in enumerate(LAYERS) for name in names}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path):
    """The layer name of a path relative to src/ or src/core/ (None when not layered, e.g. Version.h)."""
    parts = path.split("/")
    if parts[0] == "core":
        parts = parts[1:]
    if len(parts) < 2:
        return None
    if parts[0] == "database" and len(parts) >= 3 and parts[2] in ("engine", "metadata"):
        return parts[2]
    return parts[0] if parts[0] in LEVEL else None


def widget_headers(widgets_dir):
    if not widgets_dir or not os.path.isdir(widgets_dir):
        return set()
    return set(os.listdir(widgets_dir))


def main():
    src = sys.argv[1]
    widgets = widget_headers(sys.argv[2] if len(sys.argv) > 2 else None)
    problems = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src)
            in_core = rel.startswith("core/")
            own = layer_of(rel)
            with open(full, encoding="utf-8", errors="replace") as handle:
                for number, line in enumerate(handle, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    kind, target = match.groups()
                    where = f"{rel}:{number}: {line.strip()}"
                    if kind == "<":
                        base = target.split("/")[-1]
                        if in_core and (target.startswith("QtWidgets/") or base in widgets):
                            problems.append(f"{where}  (core includes a Qt Widgets header)")
                        continue
                    other = layer_of(target)
                    if own is None or other is None:
                        continue
                    if LEVEL[other] > LEVEL[own]:
                        problems.append(f"{where}  ({own} may not include {other}, a higher layer)")
    for problem in problems:
        print(problem)
    print(f"{len(problems)} include rule violation(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
