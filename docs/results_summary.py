#!/usr/bin/env python3
"""The summary table of docs/performance.md, made from the results folders
beside it: for each core on record, its latest run, and for each of a few
sizes the share of the load limit that the program as built reaches, the
lowest share of any usual build at any placement, and how many times as
fast as std::equal it runs; then the callers' workloads, a call of the
program as built and of the slowest usual build against the faster of
std::equal and the index loop (as table.sh gives it: a usual build's as
that build compiles them), on the words and at worst over the mixes, like
against like, each a median over every run of it; then its start-up, in
instructions over the floor.

  results_summary.py [--results DIR]                  print the table
  results_summary.py [--results DIR] --write PAGE     put it into PAGE
  results_summary.py [--results DIR] --check PAGE     fail unless PAGE has it

A folder's figures come from its table.md (bench/table.sh's tables) and its
whole_run.md (bench/whole_run.sh's). A core's first folder is named for
the core (amd-epyc-zen3) and takes the commit it measured from its
README.md ("at b5310fe") or from RECORDED below; a later run's folder adds
that commit to the name (amd-epyc-zen3-1a2b3c4). A size a run's tables do
not give is shown as "–", and so is every figure but the start-up of a
folder that has no table.md.

--check recomputes every cell of every row from the folder the row links
to, fails on each cell that differs, on an extra cell (an empty one
too), on a second row of a folder, on a line
between the markers that is not the table's, on a row that is not its
core's latest run and on a core left out, and prints how many figures it
checked.
"""

import argparse
import os
import re
import sys

SIZES = ["256 B", "4 KiB", "64 KiB", "256 MiB"]
BEGIN = "<!-- summary: made by docs/results_summary.py; run it with --write after adding results -->"
END = "<!-- end of summary -->"

# What a folder's name says of its core, checked against the family and
# model its tables name.
CORES = {
    "amd-epyc-zen3": ("Zen 3 class AMD EPYC", "family 25, model 1"),
    "amd-epyc-zen4": ("Zen 4 class AMD EPYC", "family 25, model 17"),
    "amd-epyc-zen5": ("Zen 5 class AMD EPYC", "family 26, model 2"),
    "intel-xeon-sapphire-rapids": ("Sapphire Rapids class Intel Xeon", "family 6, model 167"),
}
# The folders stored before a folder named its commit, with the commit of
# the loop each measured and the time of its run, as their tables give it.
RECORDED = {
    "amd-epyc-zen4": ("b5310fe", "2026-12-19T08:46:31+00:00"),
    "amd-epyc-zen4-bfae64c": ("bfae64c", "2026-12-19T06:42:30+00:00"),
    "amd-epyc-zen5": ("24ebf36", "2026-12-19T01:22:32+00:00"),
    "intel-xeon-sapphire-rapids": ("006eefa", "2026-12-18T21:17:04+00:00"),
}

NAMED_COMMIT = re.compile(r"^(.*)-([0-9a-f]{7,40})$")
README_COMMIT = re.compile(r"\bat (?:commit )?`?([0-9a-f]{7,40})\b")
MACHINE = re.compile(r"^Machine: (.*); run (\S+?)\.?$")
SECTION = re.compile(r"^At ([0-9]+ (?:B|KiB|MiB)), against ")
PEERS = re.compile(r"^GB/s of range tested")
# The workloads' table that compares like against like: table.sh's other
# one, of bests, measures the draw of each test's state.
WORKLOADS = re.compile(r"^Like against like: ")
WORKLOAD_COLUMN = "callers' workloads"
# The workloads' columns that are no build of isPalindrome.
NOT_BUILDS = {"workload", "faster peer, median", "as built here", "first pair only (floor)"}
ROW_FOLDER = re.compile(r"\]\(results/([^/)]+)/?\)")


class ResultsError(Exception):
    pass


def cells(line):
    """A row's cells, an empty one at either end included."""
    text = line.strip()
    text = text[1:] if text.startswith("|") else text
    text = text[:-1] if text.endswith("|") else text
    return [cell.strip() for cell in text.split("|")]


def tables(lines):
    """Each Markdown table of a file, with the heading line above it."""
    heading, found = "", []
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("|") and i + 1 < len(lines) and re.match(r"^\|[-:| ]+\|$", lines[i + 1].strip()):
            header = cells(line)
            rows = []
            i += 2
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(cells(lines[i]))
                i += 1
            found.append((heading, header, rows))
            continue
        if line.strip():
            heading = line
        i += 1
    return found


def percent(text):
    match = re.match(r"^([0-9]+)%", text)
    if not match:
        raise ResultsError("not a share: " + text)
    return int(match.group(1))


def first_ratio(text):
    """A workload cell's ratio, its first figure, or None."""
    match = re.match(r"^([0-9]+\.[0-9]+)×", text)
    return float(match.group(1)) if match else None


def read_table_md(path):
    """The figures of bench/table.sh's tables: the machine and the run's
    time; per size the program as built (its share of the limit) and the
    lowest share of any other build; per size the ratio to std::equal; per
    workload the ratio of the program as built and the highest of the usual
    builds to the faster peer, like against like."""
    with open(path, encoding="utf-8") as file:
        lines = file.read().splitlines()
    machine = run = None
    for line in lines:
        match = MACHINE.match(line)
        if match:
            machine, run = match.group(1), match.group(2)
            break
    if machine is None:
        raise ResultsError(path + ": no 'Machine: ...; run ...' line")
    shares, ratios, workloads = {}, {}, {}
    for heading, header, rows in tables(lines):
        section = SECTION.match(heading)
        if section:
            limit = [name for name in header if name.endswith("of the limit")]
            if len(limit) != 2 or "build" not in header:
                raise ResultsError(path + ": the table at " + section.group(1) +
                                   " has no build column and best and worst shares of the limit")
            build = header.index("build")
            best, worst = (i for i, name in enumerate(header) if name.endswith("of the limit"))
            built = [row for row in rows if row[build] == "as built here"]
            others = [row for row in rows if row[build] != "as built here"]
            if len(built) != 1 or not others:
                raise ResultsError(path + ": the table at " + section.group(1) +
                                   " lacks the program as built or the usual builds")
            lowest = min(percent(row[i]) for row in others for i in (best, worst))
            shares[section.group(1)] = (percent(built[0][best]), lowest)
        elif PEERS.match(heading):
            ratio = "isPalindrome ÷ std::equal"
            if "size" not in header or ratio not in header:
                raise ResultsError(path + ": the GB/s table has no size or " + ratio + " column")
            size, column = header.index("size"), header.index(ratio)
            for row in rows:
                if re.match(r"^[0-9.]+$", row[column]):
                    ratios[row[size]] = row[column]
        elif WORKLOADS.match(heading):
            if "workload" not in header or "as built here" not in header:
                raise ResultsError(path + ": the workloads' table has no workload or as built here column")
            name, built = header.index("workload"), header.index("as built here")
            builds = [i for i, column in enumerate(header) if column not in NOT_BUILDS]
            for row in rows:
                usual = [r for r in (first_ratio(row[i]) for i in builds) if r is not None]
                workloads[row[name]] = (first_ratio(row[built]), max(usual) if usual else None)
    if not shares:
        raise ResultsError(path + ": no table of the builds against a limit")
    return machine, run, shares, ratios, workloads


def read_whole_run(path):
    """What the program as built adds to the floor, in instructions."""
    with open(path, encoding="utf-8") as file:
        lines = file.read().splitlines()
    for _, header, rows in tables(lines):
        if "program" in header and "added to the floor" in header:
            program, added = header.index("program"), header.index("added to the floor")
            for row in rows:
                if row[program] == "`palindrome`":
                    return int(row[added].replace(",", ""))
    raise ResultsError(path + ": no instructions over the floor for `palindrome`")


def read_folder(results, name):
    match = NAMED_COMMIT.match(name)
    core = match.group(1) if match and match.group(1) in CORES else name
    if core not in CORES:
        raise ResultsError("results/" + name + ": a core this script does not know; add it to CORES")
    folder = os.path.join(results, name)
    commit, run = RECORDED.get(name, (None, None))
    if match and match.group(1) in CORES:
        commit = match.group(2)
    readme = os.path.join(folder, "README.md")
    if commit is None and os.path.exists(readme):
        with open(readme, encoding="utf-8") as file:
            found = README_COMMIT.search(file.read())
        commit = found.group(1) if found else None
    if commit is None:
        raise ResultsError("results/" + name + ": no commit in its name, its README.md or RECORDED")
    shares, ratios, workloads = {}, {}, {}
    table = os.path.join(folder, "table.md")
    if os.path.exists(table):
        machine, run, shares, ratios, workloads = read_table_md(table)
        model = re.search(r"\bfamily [0-9]+, model [0-9]+\b", machine)
        if not model or model.group(0) != CORES[core][1]:
            raise ResultsError(table + ": the machine is " + machine + ", not " + CORES[core][1])
    if run is None:
        raise ResultsError("results/" + name + ": no table.md to give the time of its run")
    return {
        "folder": name,
        "core": core,
        "commit": commit,
        "run": run,
        "shares": shares,
        "ratios": ratios,
        "workloads": workloads,
        "startup": read_whole_run(os.path.join(folder, "whole_run.md")),
    }


def latest_runs(results):
    """Each core's latest run, in the order of CORES."""
    latest = {}
    for name in sorted(os.listdir(results)):
        if os.path.isdir(os.path.join(results, name)):
            folder = read_folder(results, name)
            kept = latest.get(folder["core"])
            if kept is None or folder["run"] > kept["run"]:
                latest[folder["core"]] = folder
    return [latest[core] for core in CORES if core in latest]


def row(folder):
    label, model = CORES[folder["core"]]
    line = "| {} ({}): [{}](results/{}/) | {} | {} |".format(
        label, model, folder["folder"], folder["folder"], folder["commit"], folder["run"][:10])
    for size in SIZES:
        cell = "–"
        if size in folder["shares"]:
            cell = "{}% ({}%)".format(*folder["shares"][size])
        if size in folder["ratios"]:
            cell += " · {}×".format(folder["ratios"][size])
        line += " " + cell + " |"
    return line + " " + workload_cell(folder["workloads"]) + " | +{:,} |".format(folder["startup"])


def workload_cell(workloads):
    """The words' ratios, then the highest over the mixes: "words 1.17×
    (1.53×) · mixes 2.77× (3.15×)", the program as built, then in brackets
    the slowest usual build; "–" where not measured."""
    if not workloads:
        return "–"

    def pair(built, usual):
        if built is None and usual is None:
            return "–"
        text = "–" if built is None else "{:.2f}×".format(built)
        return text + ("" if usual is None else " ({:.2f}×)".format(usual))

    words = workloads.get("words", (None, None))
    mixes = [figures for name, figures in workloads.items() if name != "words"]
    highest = [max((f[i] for f in mixes if f[i] is not None), default=None) for i in (0, 1)]
    return "words {} · mixes {}".format(pair(*words), pair(*highest))


def summary(results):
    header = "| core: results | loop of | run | " + " | ".join(SIZES) + " | " + WORKLOAD_COLUMN + " | start-up |"
    rule = "|---|---|---|" + "---:|" * len(SIZES) + "---|---:|"
    return [header, rule] + [row(folder) for folder in latest_runs(results)]


def page_table(text, page):
    lines = text.splitlines()
    if BEGIN not in lines or END not in lines:
        raise ResultsError(page + ": no summary between the lines\n" + BEGIN + "\n" + END)
    start, end = lines.index(BEGIN), lines.index(END)
    return lines, start, end, lines[start + 1:end]


def check(results, page):
    with open(page, encoding="utf-8") as file:
        _, _, _, between = page_table(file.read(), page)
    expected = summary(results)
    failures, figures = [], 0
    quoted = [line for line in between if line.startswith("|")]
    for line in between:
        if not line.startswith("|"):
            failures.append("a line between the markers that is no row of the table: {!r}".format(line))
    if quoted[:2] != expected[:2]:
        failures.append("the table's heading is not\n  " + "\n  ".join(expected[:2]))
    latest = {folder["folder"] for folder in latest_runs(results)}
    seen = set()
    for line in quoted[2:]:
        named = ROW_FOLDER.search(line)
        if not named:
            failures.append("a row that names no results folder: " + line)
            continue
        name = named.group(1)
        if name in seen:
            failures.append("a second row for results/" + name)
            continue
        seen.add(name)
        if not os.path.isdir(os.path.join(results, name)):
            failures.append("results/" + name + " does not exist: " + line)
            continue
        if name not in latest:
            failures.append("results/" + name + " is not its core's latest run")
        made, given = cells(row(read_folder(results, name))), cells(line)
        columns = cells(expected[0])
        for column, want, have in zip(columns, made, given):
            if column in SIZES or column in ("start-up", WORKLOAD_COLUMN):
                figures += len(re.findall(r"[0-9]+(?:[.,][0-9]+)*", want))
            if want != have:
                failures.append("results/{}, {}: the page says {!r}, the results give {!r}".format(
                    name, column, have, want))
        if len(given) != len(made):
            failures.append("results/{}: {} cells, not {}".format(name, len(given), len(made)))
    for name in sorted(latest - seen):
        failures.append("no row for results/" + name + ", its core's latest run")
    if not figures:
        failures.append("no figure checked")
    for failure in failures:
        print("results_summary.py: " + page + ": " + failure, file=sys.stderr)
    if failures:
        return 1
    print("{}: the summary's {} figures, in {} rows, match {}".format(page, figures, len(quoted) - 2, results))
    return 0


def write(results, page):
    with open(page, encoding="utf-8") as file:
        text = file.read()
    lines, start, end, _ = page_table(text, page)
    lines[start + 1:end] = summary(results)
    with open(page, "w", encoding="utf-8") as file:
        file.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--results", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "results"))
    action = parser.add_mutually_exclusive_group()
    action.add_argument("--check", metavar="PAGE")
    action.add_argument("--write", metavar="PAGE")
    args = parser.parse_args()
    try:
        if args.check:
            return check(args.results, args.check)
        if args.write:
            write(args.results, args.write)
        else:
            print("\n".join(summary(args.results)))
    except (ResultsError, OSError, ValueError) as error:
        print("results_summary.py: " + str(error), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
