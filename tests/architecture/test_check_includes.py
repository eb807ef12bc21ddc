#!/usr/bin/env python3
"""The include checker itself: it must flag every crossing in a small fixture tree, and only those."""
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "check_includes.py")
FIXTURES = os.path.join(HERE, "fixtures")


def run_checker(*args):
    return subprocess.run([sys.executable, CHECKER, *args], capture_output=True, text=True, check=False)


class CheckIncludesTest(unittest.TestCase):
    def test_flags_each_crossing_with_its_line(self):
        result = run_checker(os.path.join(FIXTURES, "layered"), os.path.join(FIXTURES, "widgets"))
        self.assertEqual(result.returncode, 1, result.stdout)
        problems = sorted(line for line in result.stdout.splitlines() if ": #include" in line)
        self.assertEqual(
            problems,
            [
                'core/db/Pool.h:3: #include "engine/Run.h"  (db may not include engine, a higher layer)',
                "core/model/Value.cpp:3: #include <QPushButton>  (core includes a Qt Widgets header)",
                "core/model/Value.cpp:4: #include <QtWidgets/QLabel>  (core includes a Qt Widgets header)",
            ],
        )
        self.assertIn("3 include rule violation(s)", result.stdout)

    def test_downward_includes_and_widgets_outside_core_pass(self):
        result = run_checker(os.path.join(FIXTURES, "clean"), os.path.join(FIXTURES, "widgets"))
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
