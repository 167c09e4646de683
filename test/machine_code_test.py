#!/usr/bin/env python3
"""The machine-code reader's verdicts on short listings of good and bad
loops, kept in machine_code/: each listing says in its opening comments
what it is and declares the tuning it is held to, as main.cpp does, and
the tables here say what the reader must say of it.

  python3 -m unittest machine_code_test   (from this folder)
"""

import contextlib
import io
import os
import re
import tempfile
import unittest
from unittest import mock

import machine_code

LISTINGS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "machine_code")

# Each listing, the processor it was built for, and per check what the
# reader says of it: "passes", "skipped", or "fails" with words the failure
# names, so that a listing fails for its own fault and not another.
ALL_PASS = {"rounds": "passes", "taken": "passes", "first": "passes", "entry": "passes", "exit": "passes",
            "aligned": "passes", "jumps": "passes"}
VERDICTS = [
    # The loop of today, its longest ranges sent to their blocks first, as
    # each compiler lays it out: g++ for i386 sends a range shorter than a
    # block to its rounds through a jump.
    ("gxx_O2_longest_to_blocks", "x86_64", ALL_PASS),
    ("clangxx_O2_longest_to_blocks", "x86_64", ALL_PASS),
    ("i386_gxx_O2_longest_to_blocks", "i686",
     dict(ALL_PASS, entry=("fails", "from 0x18a, jumps at 0x196 before it reaches a loop"))),
    # The loop with its short path first, as each compiler lays it out.
    ("gxx_O2_short_path", "x86_64", ALL_PASS),
    ("clangxx_O2_short_path", "x86_64", ALL_PASS),
    ("i386_gxx_O2_short_path", "i686", ALL_PASS),
    # The block loop before the short path, which compared no first pair first.
    ("gxx_O2", "x86_64", {"rounds": "passes", "taken": "passes", "entry": "passes", "exit": "passes",
                          "aligned": "passes", "jumps": "passes", "first": ("fails", "jumps at 0x92")}),
    ("clangxx_O2", "x86_64", {"rounds": "passes", "taken": "passes", "entry": "passes", "exit": "passes",
                              "aligned": "passes", "jumps": "passes", "first": ("fails", "compares 5 pairs")}),
    ("i386_gxx_O2", "i686", {"rounds": "passes", "taken": "passes", "entry": "passes", "exit": "passes",
                             "aligned": "passes", "jumps": "passes"}),
    # The loop of b5310fe: two loops of blocks, spaced by a nop, none aligned,
    # which the source asked for none of.
    ("gxx_O2_b5310fe", "x86_64", {"rounds": "passes", "taken": "passes", "entry": "passes", "jumps": "passes",
                                  "aligned": ("skipped", "asks for no alignment of the block pairs")}),
    ("clangxx_O2_b5310fe", "x86_64", {"rounds": "passes", "taken": "passes", "entry": "passes",
                                      "jumps": "passes"}),
    # Good loops, laid out with the blocks on the entry's path.
    ("clangxx_O2_blocks_first", "x86_64", {"rounds": "passes", "taken": "passes", "aligned": "passes",
                                           "entry": ("fails", "runs into the loop of the blocks at 0x35")}),
    # A loop closed by the je of its last pair: the je's taken path is its target.
    ("je_closes_round", "x86_64", {"taken": "passes"}),
    # Pairs compared by an exclusive or of their bytes.
    ("rounds_compared_by_xor", "x86_64", {"taken": "passes", "exit": "passes"}),
    # The rounds left for the return through one branch, and through a jump more.
    ("rounds_left_in_one_branch", "x86_64", {"exit": "passes",
                                            "entry": ("fails", "no loop compares a block of 4 pairs")}),
    ("rounds_left_to_a_shared_epilogue", "i686", {"exit": "passes"}),
    ("rounds_left_through_a_jump", "x86_64", {"entry": ("fails", "no loop compares a block of 4 pairs"),
                                             "exit": ("fails", "at 0x24, a range of whole rounds takes 2 branches")}),
    # Bad loops, each with its fault.
    ("taken_per_pair", "x86_64", {"taken": ("fails", "takes je at 0xb, je at 0x19, jg at 0x30")}),
    ("gxx_O2_unexpected", "x86_64", {"rounds": "passes", "aligned": "passes",
                                     "taken": ("fails", "takes je at 0x50, jmp at 0x1a7")}),
    ("gxx_O2_rolled_round", "x86_64", {"rounds": ("fails", "compare 12, 1, 1, 1 pairs"), "taken": "passes"}),
    ("gxx_O2_b5310fe_one_block_rolled", "x86_64", {"rounds": ("fails", "compare 24, 8, 8, 8, 1 pairs"),
                                                   "taken": "passes"}),
    ("gxx_O2_rolled_block", "x86_64", {"rounds": ("fails", "compare 4, 4, 4, 1 pairs"),
                                       "aligned": ("fails", "no loop compares a block")}),
    ("gxx_O2_rolled_half_blocks", "x86_64", {"rounds": ("fails", "compare 6, 6, 4, 1 pairs"),
                                             "taken": ("fails", "takes jne at 0x10a, je at 0x149")}),
    ("gxx_O2_one_pair_unaligned", "x86_64", {"rounds": "passes", "taken": "passes",
                                             "aligned": ("fails", "the pair of cmp at 0xee starts at 0xea")}),
    ("eight_byte_aligned_pair", "x86_64", {"taken": "passes",
                                           "aligned": ("fails", "the pair of cmp at 0x2c starts at 0x28")}),
    ("call_in_a_block", "x86_64", {"taken": ("fails", "takes ja at 0x39, call at 0x20"),
                                   "rounds": ("fails", "compare 2 pairs")}),
    ("first_pair_matching_falls_through", "x86_64", {"first": ("fails", "that of a first pair that matches")}),
    ("two_tail_loops", "x86_64", {"rounds": ("fails", "past them 4, 1, 1"), "taken": "passes"}),
    ("no_loop_of_rounds", "x86_64", {"rounds": ("fails", "blocks none"), "first": "passes",
                                     "taken": ("fails", "no loop compares a round of 4 pairs"),
                                     "entry": ("fails", "no loop compares a round of 4 pairs"),
                                     "exit": ("fails", "no loop compares a round of 4 pairs")}),
    # Read as x86 code only.
    ("gxx_O2", "aarch64", {"rounds": "skipped", "jumps": "skipped"}),
]

# The functions of jumps.txt, each a jump by a 32-byte boundary, and what
# the jumps check says of each.
JUMPS = [
    ("clear", "passes"),
    ("fused_pair", ("fails", "jne at 0x20 (section placed at +0)")),
    ("prefixed_jump", ("fails", "jne at 0x5b (section placed at +0)")),
    ("ends_on_boundary", ("fails", "jne at 0x7a (section placed at +0)")),
    ("second_place", ("fails", "jne at 0xc (section placed at +16)")),
]

# Compile flags in the order the compiler reads them, and whether the
# loops' layout is held there (None) or the words of why not.
FLAGS = [
    ("-O2", None),
    ("-O3", None),
    ("-Ofast", None),
    ("-O1 -O2", None),
    ("", "-O0"),
    ("-g -O0", "-O0"),
    ("-O", "-O1"),
    ("-O1", "-O1"),
    ("-Og", "-Og"),
    ("-Os", "-Os"),
    ("-Oz", "-Oz"),
    ("-O2 -Os", "-Os"),
    ("-O2 -fsanitize=address,undefined", "-fsanitize=address,undefined"),
    ("-O3 -fsanitize=undefined -fno-sanitize-recover=all", "-fsanitize=undefined"),
    ("-fsanitize=address,undefined -fno-sanitize=address -O2", "-fsanitize=undefined"),
    # A usual build under the developer preset, and under CXXFLAGS=-O1.
    ("-Wall -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -O2 -fno-sanitize=all "
     "-fno-lto -gdwarf-4", None),
    ("-O1 -Wall -fsanitize=address,undefined -g", "-O1"),
    # The project's flags, given to CMake as a group kept as written.
    ("-O2 SHELL:-fsanitize=address,undefined -fno-omit-frame-pointer", "-fsanitize=address,undefined"),
    ("SHELL:-O1 -Wall", "-O1"),
]


MAIN_CPP = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "main.cpp")

# Edits of main.cpp, each a pattern of its code, anchored at a line's start
# so that no comment is taken for it, and what it becomes, that change
# nothing of the tuning the reader takes from it: comments, and a value
# written as an expression.
HARMLESS_EDITS = [
    (r"\A", "// block = 64;\n// roundPairs = 2 * 32;\n"),
    (r"\A", "/* extern const std::ptrdiff_t block = 3;\n   asm volatile(\".p2align 3\"); */\n"),
    (r"\A", "static const char* const note = \"extern const std::ptrdiff_t block = 3;\";\n"),
    (r"^(extern const std::ptrdiff_t block =[^;]*;)", "\\1  // block = 2 * 32;"),
    (r"^(extern const std::ptrdiff_t block =)([^;]*);", "\\1 2 * (\\2) / 2;"),
    (r"^(extern const std::ptrdiff_t roundPairs =)([^;]*);", "\\1 (\\2 << 1) >> 1;"),
]

# Edits of main.cpp that the reader must refuse, each with the words it
# fails with.
REFUSED_EDITS = [
    (r"^(extern const std::ptrdiff_t block =[^;]*;)", "\\1\nextern const std::ptrdiff_t block = 12;",
     "declares block 2 times"),
    (r"^extern const std::ptrdiff_t roundPairs", "// extern const std::ptrdiff_t roundPairs", "roundPairs 0 times"),
    (r"^(extern const std::ptrdiff_t block =)([^;]*);", "\\1 sizeof(long);", "is not read"),
]

# A tuning's declarations, and the asm statements that ask for alignments
# beside them: what each asks for in bytes, or the words it fails with.
DECLARED = "extern const std::ptrdiff_t roundPairs = 4;\nextern const std::ptrdiff_t block = 12;\n"
ALIGNMENTS = [
    ('    asm volatile(".p2align 4" ::: "memory");', 16),
    ('    asm volatile(".p2align 5" ::: "memory");', 32),
    ('    asm(".balign 16");', 16),
    ('    __asm__ __volatile__(".align 8");', 8),
    ("", None),
    ('    asm volatile(".p2align 4,,10" ::: "memory");', "a most to skip"),
    ('    asm(".p2align 4");\nvoid f() { asm(".balign 8"); }', "aligns to 8, 16 bytes"),
]


def declared(asm):
    """A source of the declarations and the asm statements, in a file of its own."""
    copy = tempfile.NamedTemporaryFile("w", suffix=".cpp")
    copy.write(DECLARED + "inline void pad()\n{\n" + asm + "\n}\n")
    copy.flush()
    return copy


def edited_main(pattern, replacement):
    """main.cpp with one edit, in a file of its own; the edit must apply."""
    with open(MAIN_CPP, encoding="utf-8") as source:
        text = source.read()
    edited, count = re.subn(pattern, replacement, text, count=1, flags=re.M)
    if count != 1 or edited == text:
        raise AssertionError("the edit %r does not apply to main.cpp" % pattern)
    copy = tempfile.NamedTemporaryFile("w", suffix=".cpp")
    copy.write(edited)
    copy.flush()
    return copy


def tuning_of(path):
    tuning = machine_code.read_tuning(path)
    return tuning.round_pairs, tuning.block_pairs, tuning.pair_alignment


def read(listing, processor, check, symbol="isPalindrome", flags="-O2", tuning=None, functions=None,
         required=False):
    """The reader's status and what it printed, on a listing of machine_code/."""
    path = os.path.join(LISTINGS, listing + ".txt")
    with tempfile.NamedTemporaryFile("w", suffix=".flags") as flags_file:
        flags_file.write(flags)
        flags_file.flush()
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            status = machine_code.main(["--listing", "--processor=" + processor, "--check=" + check,
                                        "--tuning=" + (tuning or path), "--compile-flags-file=" + flags_file.name,
                                        "--functions=" + functions if functions else "--symbol=" + symbol, path]
                                       + (["--required"] if required else []))
    return status, out.getvalue() + err.getvalue()


class Verdicts(unittest.TestCase):
    def assert_verdict(self, expected, status, said):
        verdict, words = expected if isinstance(expected, tuple) else (expected, "")
        if status != 0:
            got = "fails"
        elif said.startswith("skipped: "):
            got = "skipped"
        else:
            got = "passes"
        self.assertEqual((got, status), (verdict, 1 if verdict == "fails" else 0), said)
        self.assertIn(words, said)

    def test_each_listing_gets_its_verdict(self):
        for listing, processor, checks in VERDICTS:
            for check, expected in checks.items():
                with self.subTest(listing=listing, processor=processor, check=check):
                    self.assert_verdict(expected, *read(listing, processor, check))

    def test_each_jump_by_a_boundary_gets_its_verdict(self):
        tuning = os.path.join(LISTINGS, "gxx_O2.txt")
        for function, expected in JUMPS:
            with self.subTest(function=function):
                self.assert_verdict(expected, *read("jumps", "x86_64", "jumps", function, tuning=tuning))

    def test_the_layout_is_held_at_the_levels_that_make_it(self):
        for flags, reason in FLAGS:
            with self.subTest(flags=flags):
                said = machine_code.layout_skip_reason(flags)
                if reason is None:
                    self.assertIsNone(said)
                else:
                    self.assertIsNotNone(said)
                    self.assertIn(reason, said)

    def test_layout_checks_skip_at_other_levels_and_jumps_do_not(self):
        for check in ("rounds", "taken", "aligned"):
            with self.subTest(check=check):
                self.assert_verdict(("skipped", "-Os"), *read("gxx_O2", "x86_64", check, flags="-O2 -Os"))
        self.assert_verdict("passes", *read("gxx_O2", "x86_64", "jumps", flags="-O2 -Os"))

    def test_a_walk_beyond_the_readers_limits_is_skipped(self):
        for limit in ("MOST_STEPS", "MOST_LOOPS"):
            for check in ("rounds", "taken", "aligned"):
                with self.subTest(limit=limit, check=check), mock.patch.object(machine_code, limit, 2):
                    self.assert_verdict(("skipped", "the most this reader takes"),
                                        *read("gxx_O2", "x86_64", check))

    def test_a_required_check_without_objdump_fails(self):
        path = os.path.join(LISTINGS, "gxx_O2_short_path.txt")
        for required, expected in ((False, ("skipped", "objdump not found")), (True, ("fails", "objdump not found"))):
            with self.subTest(required=required):
                out, err = io.StringIO(), io.StringIO()
                with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
                    status = machine_code.main(["--objdump=", "--processor=x86_64", "--check=jumps", "--tuning=" + path,
                                                "--symbol=isPalindrome", path] + (["--required"] if required else []))
                self.assert_verdict(expected, status, out.getvalue() + err.getvalue())

    def test_flags_it_cannot_read_fail(self):
        path = os.path.join(LISTINGS, "gxx_O2.txt")
        with contextlib.redirect_stderr(io.StringIO()) as err:
            status = machine_code.main(["--listing", "--processor=x86_64", "--check=taken", "--tuning=" + path,
                                        "--compile-flags-file=" + os.path.join(LISTINGS, "none.flags"),
                                        "--symbol=isPalindrome", path])
        self.assertEqual(status, 1)
        self.assertIn("cannot read the compile flags", err.getvalue())

    def test_the_tuning_is_read_from_its_declarations_alone(self):
        asked = tuning_of(MAIN_CPP)
        for pattern, replacement in HARMLESS_EDITS:
            with self.subTest(edit=replacement), edited_main(pattern, replacement) as copy:
                self.assertEqual(tuning_of(copy.name), asked)

    def test_a_tuning_it_cannot_read_as_one_fails(self):
        for pattern, replacement, words in REFUSED_EDITS:
            with self.subTest(edit=replacement), edited_main(pattern, replacement) as copy:
                with self.assertRaises(machine_code.Failure) as failure:
                    machine_code.read_tuning(copy.name)
                self.assertIn(words, str(failure.exception))

    def test_the_alignment_is_what_the_source_asks_for(self):
        for asm, expected in ALIGNMENTS:
            with self.subTest(asm=asm), declared(asm) as source:
                if isinstance(expected, str):
                    with self.assertRaises(machine_code.Failure) as failure:
                        machine_code.read_tuning(source.name)
                    self.assertIn(expected, str(failure.exception))
                else:
                    self.assertEqual(tuning_of(source.name)[2], expected)

    def test_a_source_that_asks_no_alignment_skips_the_alignment_check_even_where_required(self):
        with declared("") as source:
            for required in (False, True):
                with self.subTest(required=required):
                    self.assert_verdict(("skipped", "asks for no alignment"),
                                        *read("gxx_O2_short_path", "x86_64", "aligned", tuning=source.name,
                                              required=required))

    def test_only_main_without_its_loops_is_skipped(self):
        for check in ("taken", "first", "entry", "exit"):
            with self.subTest(check=check):
                self.assert_verdict(("skipped", "only main is read"),
                                    *read("no_loop_of_rounds", "x86_64", check, functions="^main$"))

    def test_a_required_check_that_would_skip_fails_with_its_reason(self):
        cases = [
            (dict(listing="gxx_O2_short_path", processor="x86_64", check="taken", flags="-O0"), "built at -O0"),
            (dict(listing="gxx_O2_short_path", processor="aarch64", check="rounds"), "read as x86 only"),
            (dict(listing="gxx_O2_short_path", processor="x86_64", check="jumps", flags="-Os"), None),
            (dict(listing="no_loop_of_rounds", processor="x86_64", check="taken", functions="^main$"),
             "only main is read"),
        ]
        for case, words in cases:
            with self.subTest(**case):
                expected = ("fails", "required, and it cannot check here: ") if words else "passes"
                verdict = read(required=True, **case)
                self.assert_verdict(expected, *verdict)
                if words:
                    self.assertIn(words, verdict[1])


if __name__ == "__main__":
    unittest.main()
