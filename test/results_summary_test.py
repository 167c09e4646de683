#!/usr/bin/env python3
"""docs/results_summary.py on results folders made up here, each figure
unlike the others, so that a figure read from the wrong size, placement,
column or run is seen.

  results_summary_test.py WORK_DIR
"""

import contextlib
import io
import os
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs"))
import results_summary  # noqa: E402

WORK = None

BUILD_HEADER = ("| build | placements | best placement | bytes per cycle | of the limit | of byteStreams "
                "| worst placement | bytes per cycle | of the limit | of byteStreams | samples left out |\n"
                "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n")


def build_table(size, built, usual):
    """A size's table: the program as built at `built`%, and each usual
    build at its (best, worst) shares."""
    text = "At {}, against the load limit, 3.01, and byteStreams, 2.90 (2.89):\n\n".format(size) + BUILD_HEADER
    for name, (best, worst) in usual.items():
        text += "| {} | 2 | @0 | 2.80 (2.79) | {}% | 97% | @32 | 2.70 (2.69) | {}% ~ | 96% | 1 of 9 |\n".format(
            name, best, worst)
    text += "| as built here | 1 | – | 2.80 (2.79) | {0}% | 97% | – | 2.80 (2.79) | {0}% | 97% | 1 of 9 |\n".format(
        built)
    return text + "\n"


def workloads_md(rows, heading="Callers' workloads: each string tested on its whole range.",
                 peer=("faster peer", "1.66 ns, 7.57 cycles, index loop @48")):
    """A workloads' table: per workload, the program as built, two usual
    builds and the floor, each cell as table.sh writes it; by default the
    bests, with heading and peer the like-against-like one."""
    text = (heading + "\n\n"
            "| workload | " + peer[0] + " | as built here | g++ -O2 | clang++ -O3 unpadded | first pair only (floor) |\n"
            "|---|---|---:|---:|---:|---:|\n")
    for name, cells in rows.items():
        text += "| {} | {} | {} |\n".format(name, peer[1], " | ".join(cells))
    return text + "\n"


def table_md(machine, run, sizes, ratios, workloads=None, like=None):
    text = "Machine: AMD EPYC (AuthenticAMD, {}), L1d 32 KiB, 15 CPUs; run {}.\n\n".format(machine, run)
    text += "Every figure is the best clean sample of its row over the run.\n\n"
    for size, (built, usual) in sizes.items():
        text += build_table(size, built, usual)
    text += ("GB/s of range tested, by method and size:\n\n"
             "| size | isPalindrome | std::equal | copyReversed | recursive | isPalindrome ÷ std::equal |\n"
             "|---:|---:|---:|---:|---:|---:|\n")
    for size, ratio in ratios.items():
        text += "| {} | 9.00 | 6.00 @16 (3.00 @0) | – | – | {} |\n".format(size, ratio)
    if workloads is not None:
        text += "\n" + workloads_md(workloads)
    if like is not None:
        text += workloads_md(like, "Like against like: each test's median call over its runs.",
                             ("faster peer, median", "2.07 ns, 9.25 cycles, index loop (12)"))
    return text


def whole_run_md(static, dynamic):
    return ("Instructions in one run, counted by callgrind in an empty environment:\n\n"
            "| program | instructions | added to the floor | times the floor |\n"
            "|---|---:|---:|---:|\n"
            "| `bench/write_floor` | 17222 | 0 | 1.00 |\n"
            "| `palindrome` | {} | {} | 5.40 |\n"
            "| `bench/palindrome_dynamic` | {} | {} | 106.87 |\n").format(
                static + 17222, static, dynamic + 17222, dynamic)


ZEN3 = "family 25, model 1"
# Every size's figures differ from every other's, and within a size the
# program as built, each build's best and each build's worst all differ.
SIZES = {
    "256 B": (84, {"g++ -O2": (86, 81), "clang++ -O2": (83, 79)}),
    "4 KiB": (95, {"g++ -O2": (96, 88), "clang++ -O2": (87, 85)}),
    "64 KiB": (93, {"g++ -O2": (94, 90), "clang++ -O2": (92, 91)}),
    "4 MiB": (70, {"g++ -O2": (71, 60), "clang++ -O2": (72, 61)}),
    "256 MiB": (91, {"g++ -O2": (92, 89), "clang++ -O2": (90, 83)}),
}
RATIOS = {"16 B": "1.10", "256 B": "1.59", "4 KiB": "1.45", "64 KiB": "1.40", "4 MiB": "1.20", "256 MiB": "1.38"}
# The words, and mixes whose highest figures lie in different rows and
# columns; a cell of a row without clean samples, and the floor, which
# counts for nothing.
WORKLOADS = {
    "words": ["1.17×", "1.50× (1.27×)", "1.47× (1.13×) !", "0.93× (0.57×)"],
    "1-32 B, 0%, first pair 95%": ["2.77×", "2.92× (2.78×)", "3.06× (2.88×)", "4.85× (4.49×)"],
    "1-32 B, 100%": ["2.79×", "– !", "1.39× (1.25×)", "0.21× (0.14×)"],
    "1-256 B, 100%": ["1.03×", "3.10× (1.02×)", "1.08× (1.05×)", "0.07× (0.06×)"],
}
# The same, like against like: medians, each over the runs in brackets.
LIKE = {
    "words": ["1.01× (3)", "1.06× (6)", "0.99× (12) !", "0.65× (12)"],
    "1-32 B, 0%, first pair 95%": ["0.91× (3)", "0.92× (6)", "1.05× (12)", "0.61× (12)"],
    "1-32 B, 100%": ["1.05× (3)", "– !", "0.90× (12)", "0.18× (12)"],
    "1-256 B, 100%": ["0.95× (3)", "0.96× (6)", "0.74× (12)", "0.06× (12)"],
}


class Results:
    """A results folder tree in the work folder, removed afterwards."""

    def __init__(self):
        self.root = tempfile.mkdtemp(dir=WORK)

    def folder(self, name, table=None, whole_run=whole_run_md(75782, 1823252), readme=None):
        path = os.path.join(self.root, name)
        os.mkdir(path)
        for file, text in (("table.md", table), ("whole_run.md", whole_run), ("README.md", readme)):
            if text is not None:
                with open(os.path.join(path, file), "w", encoding="utf-8") as out:
                    out.write(text)

    def page(self, table_lines):
        path = os.path.join(self.root, "performance.md")
        with open(path, "w", encoding="utf-8") as out:
            out.write("# Performance\n\n" + results_summary.BEGIN + "\n" + "\n".join(table_lines) + "\n" +
                      results_summary.END + "\n\nMore.\n")
        return path

    def check(self, page):
        errors = io.StringIO()
        with contextlib.redirect_stderr(errors), contextlib.redirect_stdout(io.StringIO()):
            status = results_summary.check(self.root, page)
        return status, errors.getvalue()

    def remove(self):
        shutil.rmtree(self.root)


class SummaryTest(unittest.TestCase):
    def setUp(self):
        self.results = Results()
        self.addCleanup(self.results.remove)

    def summary_row(self, folder):
        for line in results_summary.summary(self.results.root)[2:]:
            if "](results/{}/)".format(folder) in line:
                return results_summary.cells(line)
        self.fail("no row for " + folder)

    def test_each_size_gives_the_program_the_lowest_build_and_std_equal_of_that_size(self):
        self.results.folder("amd-epyc-zen3", table_md(ZEN3, "2027-01-02T05:31:47+00:00", SIZES, RATIOS),
                            readme="The recipe at b5310fe.")
        row = self.summary_row("amd-epyc-zen3")
        self.assertEqual(row[1:], ["b5310fe", "2027-01-02", "84% (79%) · 1.59×", "95% (85%) · 1.45×",
                                   "93% (90%) · 1.40×", "91% (83%) · 1.38×", "–", "+75,782"])

    def test_the_workloads_give_the_words_and_the_highest_mix_of_the_program_and_the_slowest_build(self):
        cases = {
            # (workloads like against like, the cell)
            "words and mixes": (WORKLOADS, "words 1.17× (1.50×) · mixes 2.79× (3.10×)"),
            "no word list": ({k: v for k, v in WORKLOADS.items() if k != "words"},
                             "words – · mixes 2.79× (3.10×)"),
            "the words alone": ({"words": WORKLOADS["words"]}, "words 1.17× (1.50×) · mixes –"),
            "none measured": (None, "–"),
        }
        for case, (like, cell) in cases.items():
            cases[case] = (None, like, cell)
        # Like against like, whatever the bests beside it.
        cases["like against like"] = (WORKLOADS, LIKE, "words 1.01× (1.06×) · mixes 1.05× (1.05×)")
        for case, (workloads, like, cell) in cases.items():
            with self.subTest(case=case):
                results = Results()
                self.addCleanup(results.remove)
                results.folder("amd-epyc-zen5-1a2b3c4",
                               table_md("family 26, model 2", "2027-01-03T05:31:47+00:00", SIZES, RATIOS, workloads,
                                        like))
                row = results_summary.cells(results_summary.summary(results.root)[2])
                self.assertEqual(row[-2], cell)

    def test_a_size_without_a_table_is_not_measured(self):
        sizes = {size: SIZES[size] for size in ("4 KiB", "256 MiB")}
        ratios = {size: RATIOS[size] for size in ("64 KiB", "256 MiB")}
        self.results.folder("amd-epyc-zen3", table_md(ZEN3, "2027-01-02T05:31:47+00:00", sizes, ratios),
                            readme="at b5310fe")
        row = self.summary_row("amd-epyc-zen3")
        self.assertEqual(row[3:7], ["–", "95% (85%)", "– · 1.40×", "91% (83%) · 1.38×"])

    def test_the_start_up_is_what_the_program_adds_to_the_floor(self):
        self.results.folder("amd-epyc-zen4", whole_run=whole_run_md(80123, 1822883))
        self.assertEqual(self.summary_row("amd-epyc-zen4")[-1], "+80,123")

    def test_each_core_shows_its_latest_run_whatever_the_folders_names(self):
        cases = [
            # (folders as (name, run), the folder shown, its commit)
            ([("amd-epyc-zen3", "2027-01-02T05:31:47+00:00"), ("amd-epyc-zen3-1a2b3c4", "2027-01-02T09:00:00+00:00")],
             "amd-epyc-zen3-1a2b3c4", "1a2b3c4"),
            ([("amd-epyc-zen3", "2027-01-03T05:31:47+00:00"), ("amd-epyc-zen3-1a2b3c4", "2027-01-02T09:00:00+00:00")],
             "amd-epyc-zen3", "b5310fe"),
        ]
        for folders, shown, commit in cases:
            with self.subTest(shown=shown):
                results = Results()
                self.addCleanup(results.remove)
                for name, run in folders:
                    results.folder(name, table_md(ZEN3, run, SIZES, RATIOS), readme="at commit b5310fe")
                rows = results_summary.summary(results.root)[2:]
                self.assertEqual(len(rows), 1)
                self.assertIn("](results/{}/)".format(shown), rows[0])
                self.assertEqual(results_summary.cells(rows[0])[1], commit)

    def test_a_folder_whose_tables_name_another_core_is_refused(self):
        self.results.folder("amd-epyc-zen3", table_md("family 25, model 17", "2027-01-02T05:31:47+00:00", SIZES,
                                                      RATIOS), readme="at b5310fe")
        with self.assertRaises(results_summary.ResultsError):
            results_summary.summary(self.results.root)

    def test_the_page_check_fails_on_each_figure_or_row_that_the_results_do_not_give(self):
        self.results.folder("amd-epyc-zen3", table_md(ZEN3, "2027-01-02T05:31:47+00:00", SIZES, RATIOS),
                            readme="at b5310fe")
        self.results.folder("amd-epyc-zen3-1a2b3c4", table_md(ZEN3, "2027-01-02T09:00:00+00:00", SIZES, RATIOS,
                                                              like=WORKLOADS))
        self.results.folder("amd-epyc-zen4")
        right = results_summary.summary(self.results.root)
        zen3 = next(i for i, line in enumerate(right) if "results/amd-epyc-zen3-1a2b3c4/" in line)
        stale = results_summary.row(results_summary.read_folder(self.results.root, "amd-epyc-zen3"))
        cases = {
            "a share": (right[zen3].replace("95% (85%)", "96% (85%)"), "4 KiB"),
            "the lowest build": (right[zen3].replace("91% (83%)", "91% (89%)"), "256 MiB"),
            "a ratio": (right[zen3].replace("1.59×", "1.95×"), "256 B"),
            "the start-up": (right[zen3].replace("+75,782", "+75,783"), "start-up"),
            "the commit": (right[zen3].replace("| 1a2b3c4 |", "| b5310fe |"), "loop of"),
            "an older run of the core": (stale, "not its core's latest run"),
            "a workload's ratio": (right[zen3].replace("mixes 2.79×", "mixes 2.78×"), "callers' workloads"),
            "an extra cell": (right[zen3] + " 1 |", "cells, not"),
            "an extra empty cell": (right[zen3] + "|", "cells, not"),
            "a second row of the folder": (right[zen3] + "\n" + right[zen3], "a second row for results/amd-epyc-zen3-1a2b3c4"),
            "a line that is no row": (right[zen3] + "\n\n", "no row of the table"),
        }
        for case, (line, said) in cases.items():
            with self.subTest(case=case):
                status, errors = self.results.check(self.results.page(right[:zen3] + [line] + right[zen3 + 1:]))
                self.assertEqual(status, 1)
                self.assertIn(said, errors)
        status, errors = self.results.check(self.results.page([line for line in right if "zen4" not in line]))
        self.assertEqual(status, 1)
        self.assertIn("no row for results/amd-epyc-zen4", errors)
        status, errors = self.results.check(self.results.page(right))
        self.assertEqual((status, errors), (0, ""))
        # Spacing is the Markdown's, not the figures'.
        respaced = right[zen3].replace("| +75,782 |", "|  +75,782|")
        status, errors = self.results.check(self.results.page(right[:zen3] + [respaced] + right[zen3 + 1:]))
        self.assertEqual((status, errors), (0, ""))

    def test_write_puts_the_table_between_its_markers_and_keeps_the_rest(self):
        self.results.folder("amd-epyc-zen4")
        page = self.results.page(["| an old table |"])
        results_summary.write(self.results.root, page)
        with open(page, encoding="utf-8") as file:
            text = file.read()
        self.assertTrue(text.startswith("# Performance\n\n" + results_summary.BEGIN + "\n| core"))
        self.assertTrue(text.endswith(results_summary.END + "\n\nMore.\n"))
        self.assertNotIn("an old table", text)
        self.assertEqual(self.results.check(page), (0, ""))


if __name__ == "__main__":
    if len(sys.argv) < 2 or not os.path.isdir(sys.argv[1]):
        sys.exit("usage: results_summary_test.py WORK_DIR")
    WORK = sys.argv.pop(1)
    unittest.main()
