#!/usr/bin/env python3
"""Checks that code outside the engines' own folders never branches on the engine.

A branch is a comparison with a `DatabaseType::` constant (== or !=, either side) or a `case` label of one.
Such code belongs in the engine's folder: core/database/<engine>/ or core/db/drivers/<driver>/. Factories
(files whose name ends in Factory.cpp or Factory.h) pick the engine's object and may branch; so may
core/model/DatabaseType.cpp, which defines the engines. Naming a constant (a default, a table of
aliases, an argument) is not a branch. Prints every branch found and exits 1 when there is one.
Usage: check_engine_branches.py SRC_DIR
"""
import os
import re
import sys

ENGINE_FOLDERS = ("core/database/oracle/", "core/database/postgres/", "core/database/mysql/",
                  "core/database/sqlserver/", "core/db/drivers/")
DEFINITION = "core/model/DatabaseType.cpp"
BRANCH = re.compile(r"(?:==|!=)\s*DatabaseType::\w+|DatabaseType::\w+\s*(?:==|!=)|\bcase\s+DatabaseType::")
LINE_COMMENT = re.compile(r"//.*$")


def allowed(rel):
    if rel.startswith(ENGINE_FOLDERS) or rel == DEFINITION:
        return True
    return os.path.splitext(os.path.basename(rel))[0].endswith("Factory")


def main():
    src = sys.argv[1]
    problems = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            if allowed(rel):
                continue
            with open(full, encoding="utf-8", errors="replace") as handle:
                for number, line in enumerate(handle, 1):
                    code = LINE_COMMENT.sub("", line)
                    if BRANCH.search(code):
                        problems.append(f"{rel}:{number}: {line.strip()}")
    for problem in sorted(problems):
        print(problem + "  (branches on the engine outside its folder)")
    if problems:
        print(f"{len(problems)} engine branch(es) outside the engines' folders")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
