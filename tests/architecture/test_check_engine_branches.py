#!/usr/bin/env python3
"""The engine-branch checker itself: it must flag each branch outside the engines' folders, and only those."""
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "check_engine_branches.py")
FIXTURES = os.path.join(HERE, "engine_fixtures")


class CheckEngineBranchesTest(unittest.TestCase):
    def test_flags_comparisons_and_case_labels_outside_engine_folders(self):
        tree = os.path.join(FIXTURES, "branching")
        result = subprocess.run([sys.executable, CHECKER, tree], capture_output=True, text=True, check=False)
        self.assertEqual(result.returncode, 1, result.stdout)
        flagged = sorted(line.split(": ", 1)[0] for line in result.stdout.splitlines() if "outside its folder" in line)
        self.assertEqual(flagged, ["core/database/common/dialect/Base.cpp:3", "core/engine/Copier.cpp:4",
                                   "ui/View.cpp:1"])
        self.assertIn("3 engine branch(es)", result.stdout)

    def test_engine_folders_and_factories_pass(self):
        tree = os.path.join(FIXTURES, "clean")
        result = subprocess.run([sys.executable, CHECKER, tree], capture_output=True, text=True, check=False)
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
