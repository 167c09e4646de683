#!/usr/bin/env python3
"""Reads isPalindrome's machine code off an object, as x86-64, and fails
unless it keeps what the speed of its loops rests on:

  --check rounds  a full round at each round site: a loop of at least 64
                  byte comparisons that read memory (the block's eight
                  rounds of eight) and another of at least 8 (the rounds
                  after the blocks), neither holding an inner loop. A build
                  that rolled a round back into a loop of one comparison,
                  as g++ -O2 does with an inner loop of eight, has a pair
                  loop there instead.
  --check jumps   no jump, and no compare fused with the jump after it,
                  that crosses or ends on a 32-byte boundary, wherever the
                  linker may place the function: at every multiple of the
                  alignment of its section, the most the object guarantees.
                  Skylake-family cores serve such a jump from the legacy
                  decoders rather than the decoded-instruction cache.
  --check taken   on the path where every pair matches, one taken branch
                  per iteration of each loop that holds a round or more:
                  its jump back. A matching pair that jumps, even forward
                  within the loop, costs a taken branch per round or block.

  machine_code.py --objdump PATH --processor NAME --check rounds|jumps|taken
                  (--symbol NAME | --functions REGEX) OBJECT

--symbol reads the one function of that name, by its mangled name, and
not the object's renamed main. A linked program may have it inlined into
main and the helpers it calls, as link-time optimisation does: --functions
then reads every function whose name the pattern finds.

Prints one line on success; the offending jumps or loops and status 1 on
failure; "skipped: REASON" and status 0 where the code cannot be read here.
"""

import argparse
import bisect
import os
import re
import subprocess
import sys

# Round and block sizes, in pairs: what the loops must compare at least.
ROUND = 8
BLOCK = 64

HEADER = re.compile(r" *[0-9]+ ([^ ]+) +([0-9a-f]+) +([0-9a-f]+) +[0-9a-f]+ +[0-9a-f]+ +2\*\*([0-9]+)")
SECTION = re.compile(r"Disassembly of section (.*):$")
LABEL = re.compile(r"([0-9a-f]+) <(.*)>:$")
INSTRUCTION = re.compile(r" *([0-9a-f]+):\t([^ ]+) *(.*)$")
TARGET = re.compile(r"([0-9a-f]+) <")
MEMORY_COMPARE = re.compile(r"cmp[bwlq]?")

# A compare, test or arithmetic right before a conditional jump is decoded
# with it as one, and must not be split from it either: test and and with
# any condition, cmp, add and sub with those that do not read the overflow,
# sign or parity flag alone, inc and dec with those that do not read the
# carry flag either; never with an immediate and memory both, nor with
# memory addressed from the instruction pointer.
FUSES_ALWAYS = re.compile(r"(test|and)[bwlq]?")
FUSES_BUT_OSP = re.compile(r"(cmp|add|sub)[bwlq]?")
FUSES_BUT_OSPC = re.compile(r"(inc|dec)[bwlq]?")
READS_OSP = re.compile(r"j(n?o|n?s|n?p|pe|po)")
READS_OSPC = re.compile(r"j(n?o|n?s|n?p|pe|po|n?b|n?c|n?ae|n?be|n?a|nae|nbe)")

# What a conditional jump does after a compare of two equal values: zero,
# no carry, no sign, no overflow, even parity.
TAKEN_ON_EQUAL = {
    "je": True, "jz": True, "jne": False, "jnz": False,
    "jb": False, "jc": False, "jnae": False, "jae": True, "jnb": True, "jnc": True,
    "jbe": True, "jna": True, "ja": False, "jnbe": False,
    "jl": False, "jnge": False, "jge": True, "jnl": True,
    "jle": True, "jng": True, "jg": False, "jnle": False,
    "js": False, "jns": True, "jo": False, "jno": True,
    "jp": True, "jpe": True, "jnp": False, "jpo": False,
}
# Prefixes objdump prints before an instruction, as the assembler pads
# code with them, and the instructions that leave the flags as they were.
PREFIXES = {"cs", "ds", "ss", "es", "fs", "gs", "data16", "addr32", "notrack", "bnd", "lock"}
KEEPS_FLAGS = re.compile(r"mov.*|cmov.*|lea[wlq]?|nop[wlq]?|xchg.*|prefetch.*|push.*|pop[wlq]?|endbr64|set.*"
                         r"|not[bwlq]?")


class Failure(Exception):
    """A check that failed, or machine code that could not be read."""


class Instruction:
    __slots__ = ("address", "mnemonic", "operands", "end")

    def __init__(self, address, mnemonic, operands):
        self.address = address
        self.mnemonic = mnemonic
        self.operands = operands
        # Where the next instruction, label or the section's end begins.
        self.end = None

    def is_jump(self):
        return self.mnemonic.startswith("j")

    def is_return(self):
        return self.mnemonic.startswith("ret")

    def target(self):
        """A direct jump's target, or None."""
        match = TARGET.match(self.operands)
        return int(match.group(1), 16) if match else None

    def compares_memory(self):
        return MEMORY_COMPARE.fullmatch(self.mnemonic) is not None and "(%" in self.operands

    def hex(self):
        return "0x%x" % self.address


class Function:
    def __init__(self, name, start, section):
        self.name = name
        self.start = start
        self.section = section
        self.code = []
        self.addresses = []

    def add(self, instruction):
        self.code.append(instruction)
        self.addresses.append(instruction.address)

    def index_at_or_after(self, address):
        return bisect.bisect_left(self.addresses, address)


def run(command):
    """What the command wrote to standard output; a command that fails stops
    the check with its status and what it wrote to standard error, never
    passing for one that found nothing."""
    # In the C locale, whose headings the listing is read by.
    environment = dict(os.environ, LC_ALL="C")
    try:
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment,
                                encoding="utf-8", errors="replace")
    except OSError as error:
        raise Failure("%s failed: %s" % (command[0], error))
    if result.returncode != 0:
        raise Failure("%s failed (%d): %s" % (" ".join(command), result.returncode, result.stderr.strip()))
    return result.stdout


def read_sections(objdump, path):
    """Each section's end and alignment, by name."""
    sections = {}
    for line in run([objdump, "--section-headers", "--wide", path]).split("\n"):
        match = HEADER.match(line)
        if match:
            name, size, address, alignment = match.groups()
            sections[name] = (int(address, 16) + int(size, 16), 1 << int(alignment))
    return sections


def read_functions(objdump, path, pattern, sections):
    """The functions whose names the pattern finds, each its instructions in
    order; each instruction's end is where the next instruction, label or
    the section's end begins."""
    functions = []
    current = None
    section = None

    def end_function(at):
        if current is not None and current.code:
            current.code[-1].end = at

    def section_end(name):
        if name not in sections:
            raise Failure("section %s of %s is not among its section headers" % (name, path))
        return sections[name][0]

    for line in run([objdump, "--disassemble", "--no-show-raw-insn", "--wide", path]).split("\n"):
        match = SECTION.match(line)
        if match:
            if current is not None:
                end_function(section_end(section))
            current = None
            section = match.group(1)
            continue
        match = LABEL.match(line)
        if match:
            at = int(match.group(1), 16)
            end_function(at)
            current = None
            if pattern.search(match.group(2)):
                current = Function(match.group(2), at, section)
                functions.append(current)
            continue
        if current is not None:
            match = INSTRUCTION.match(line)
            if match:
                instruction = Instruction(int(match.group(1), 16), match.group(2), match.group(3))
                if current.code:
                    current.code[-1].end = instruction.address
                current.add(instruction)
    if current is not None:
        end_function(section_end(section))
    return functions


def loops(function):
    """The loops of a function, as (first index, index of the jump back):
    each runs from a backward jump's target to the jump; a jump back to the
    code that returns the verdict ends the loops instead."""
    code = function.code
    # For each instruction, the first jump or return at or after it: what
    # decides whether the code from there leaves the function.
    decides = [None] * (len(code) + 1)
    for i in range(len(code) - 1, -1, -1):
        decides[i] = i if code[i].is_jump() or code[i].is_return() else decides[i + 1]
    returns = {instruction.address for instruction in code if instruction.is_return()}

    def leaves(index):
        """Whether the code from an index leaves the function: it returns
        before it jumps, or jumps straight to a return."""
        d = decides[index]
        if d is None:
            return False
        if code[d].is_return():
            return True
        return code[d].mnemonic == "jmp" and code[d].target() in returns

    found = []
    for i, instruction in enumerate(code):
        if not instruction.is_jump():
            continue
        target = instruction.target()
        if target is None or not function.start <= target <= instruction.address:
            continue
        first = function.index_at_or_after(target)
        if not leaves(first):
            found.append((first, i))
    return found


def innermost(found):
    """The loops that hold no other loop. Taken from the last first
    instruction back, ties by the earlier jump back, a loop holds another
    iff a loop taken before it ends no later."""
    kept = []
    nearest_end = None
    for first, jump in sorted(found, key=lambda loop: (-loop[0], loop[1])):
        if nearest_end is None or jump < nearest_end:
            kept.append((first, jump))
        nearest_end = jump if nearest_end is None else min(nearest_end, jump)
    return sorted(kept)


def comparison_loops(functions):
    """The innermost loops of the functions, each as (function, first index,
    index of the jump back, its count of compares that read memory)."""
    found = []
    for function in functions:
        counts = [0]
        for instruction in function.code:
            counts.append(counts[-1] + instruction.compares_memory())
        for first, jump in innermost(loops(function)):
            found.append((function, first, jump, counts[jump + 1] - counts[first]))
    return found


def span(function, first, jump):
    return "%s to %s" % (function.code[first].hex(), function.code[jump].hex())


def check_rounds(functions, name, path):
    found = comparison_loops(functions)
    sizes = sorted((size for _, _, _, size in found), reverse=True)
    listed = ", ".join(str(size) for size in sizes) or "no"
    block = sizes[0] if sizes else 0
    round_ = sizes[1] if len(sizes) > 1 else 0
    if block < BLOCK or round_ < ROUND:
        each = "".join("\n  %s: %d" % (span(f, first, jump), size) for f, first, jump, size in found)
        raise Failure("%s in %s: its innermost loops compare memory in %s places; a block of %d and a round of %d "
                      "need loops of at least %d and %d%s" % (name, path, listed, BLOCK, ROUND, BLOCK, ROUND, each))
    return "%s: innermost loops with %s compares that read memory" % (name, listed)


def fuses(previous, jump):
    if FUSES_ALWAYS.fullmatch(previous.mnemonic):
        fused = True
    elif FUSES_BUT_OSP.fullmatch(previous.mnemonic):
        fused = not READS_OSP.fullmatch(jump.mnemonic)
    elif FUSES_BUT_OSPC.fullmatch(previous.mnemonic):
        fused = not READS_OSPC.fullmatch(jump.mnemonic)
    else:
        return False
    operands = previous.operands
    return fused and "%rip" not in operands and not ("$" in operands and "(" in operands)


def check_jumps(functions, sections, path):
    offending = []
    offending_jumps = set()
    alignments = []
    jumps = 0
    for function in functions:
        if function.section not in sections:
            raise Failure("section %s of %s is not among its section headers" % (function.section, path))
        alignment = sections[function.section][1]
        # The places the function may take within 32 bytes.
        placements = range(0, 32, alignment) if alignment < 32 else [0]
        for i, jump in enumerate(function.code):
            if not jump.is_jump():
                continue
            jumps += 1
            if alignment not in alignments:
                alignments.append(alignment)
            first = jump.address
            if i > 0 and jump.mnemonic != "jmp" and fuses(function.code[i - 1], jump):
                first = function.code[i - 1].address
            for placement in placements:
                start = first + placement
                end = jump.end + placement
                if start // 32 != (end - 1) // 32 or end % 32 == 0:
                    offending.append("%s at %s (section placed at +%d)" % (jump.mnemonic, jump.hex(), placement))
                    offending_jumps.add((function.section, jump.address))
    names = ", ".join(function.name for function in functions)
    if jumps == 0:
        raise Failure("%s in %s: no jumps read" % (names, path))
    if offending:
        raise Failure("%s in %s: %d of its %d jumps cross or end on a 32-byte boundary at one placement or more:\n  %s"
                      % (names, path, len(offending_jumps), jumps, "\n  ".join(offending)))
    return ("%s: none of its %d jumps crosses or ends on a 32-byte boundary, at any placement that its sections' "
            "alignment (%s bytes) allows" % (names, jumps, ", ".join(str(a) for a in alignments)))


def plain_mnemonic(instruction):
    """The mnemonic without the prefixes objdump prints before it."""
    words = [instruction.mnemonic] + instruction.operands.split()
    while len(words) > 1 and words[0] in PREFIXES:
        words.pop(0)
    return words[0]


def taken_per_iteration(function, first, jump):
    """The branches taken in one iteration of a loop, on the path where
    every compare that reads memory finds its values equal: followed from
    the loop's first instruction until it comes back there. A conditional
    jump that reads such a compare's flags goes as equal values send it; one
    on the loop's own test goes round again when it jumps to the loop's
    start and falls through when it jumps out. A path that cannot be told
    (a jump within the loop on its own test, an indirect jump) or that
    leaves the loop fails the check rather than pass it unread."""
    code = function.code
    head = code[first].address
    last = code[jump].address
    where = "%s: the loop at %s" % (function.name, hex(head))
    taken = []
    flags = None  # the last instruction on the path that set the flags
    seen = set()
    i = first
    while True:
        if i > jump or i in seen:
            raise Failure("%s: its matching path does not come back to it" % where)
        seen.add(i)
        instruction = code[i]
        i += 1
        if instruction.is_return():
            raise Failure("%s: its matching path returns at %s" % (where, instruction.hex()))
        if instruction.mnemonic.startswith("call"):
            taken.append(instruction)
            continue
        if not instruction.is_jump():
            if not KEEPS_FLAGS.fullmatch(plain_mnemonic(instruction)):
                flags = instruction
            continue
        target = instruction.target()
        if target is None:
            raise Failure("%s: an indirect jump at %s" % (where, instruction.hex()))
        if instruction.mnemonic == "jmp":
            goes = True
        elif flags is not None and flags.compares_memory():
            if instruction.mnemonic not in TAKEN_ON_EQUAL:
                raise Failure("%s: %s at %s after a compare" % (where, instruction.mnemonic, instruction.hex()))
            goes = TAKEN_ON_EQUAL[instruction.mnemonic]
        elif target == head:
            goes = True  # the loop's own test, going round again
        elif not head <= target <= last:
            goes = False  # the loop's own test, leaving it
        else:
            raise Failure("%s: %s at %s jumps within it on a test that the matching path does not decide"
                          % (where, instruction.mnemonic, instruction.hex()))
        if not goes:
            continue
        taken.append(instruction)
        if target == head:
            return taken
        if not head <= target <= last:
            raise Failure("%s: its matching path leaves it by %s at %s"
                          % (where, instruction.mnemonic, instruction.hex()))
        i = function.index_at_or_after(target)


def check_taken(functions, name, path):
    found = [loop for loop in comparison_loops(functions) if loop[3] >= ROUND]
    if not found:
        raise Failure("%s in %s: no innermost loop compares memory %d times or more" % (name, path, ROUND))
    each = []
    offending = False
    for function, first, jump, size in found:
        taken = taken_per_iteration(function, first, jump)
        offending = offending or len(taken) > 1
        each.append("%s (%d compares): %s" % (span(function, first, jump), size,
                                              ", ".join("%s at %s" % (t.mnemonic, t.hex()) for t in taken)))
    if offending:
        raise Failure("%s in %s: on the matching path, a loop of a round or more takes a branch besides its jump "
                      "back:\n  %s" % (name, path, "\n  ".join(each)))
    return ("%s: on the matching path, each loop of a round or more takes one branch an iteration, its jump back: %s"
            % (name, "; ".join(each)))


def main(arguments):
    parser = argparse.ArgumentParser(description="Read isPalindrome's machine code for one check.")
    parser.add_argument("--objdump", required=True, help="GNU objdump; empty or NOTFOUND skips the check")
    parser.add_argument("--processor", required=True, help="the target processor, as CMake names it")
    parser.add_argument("--check", required=True, choices=["rounds", "jumps", "taken"])
    names = parser.add_mutually_exclusive_group(required=True)
    names.add_argument("--symbol", help="the one function to read, by its name before mangling")
    names.add_argument("--functions", help="a pattern of names: every function it finds is read")
    parser.add_argument("object")
    options = parser.parse_args(arguments)

    if not re.fullmatch(r"x86_64|AMD64|amd64", options.processor):
        print("skipped: the machine code is read as x86-64 only, and this is %s" % options.processor)
        return 0
    if not options.objdump or options.objdump.endswith("NOTFOUND"):
        print("skipped: objdump not found")
        return 0

    if options.functions:
        name = options.functions
        pattern = re.compile(options.functions)
    else:
        name = options.symbol
        pattern = re.compile(r"^_Z[0-9]+%s[A-Z]" % re.escape(options.symbol))
    try:
        sections = read_sections(options.objdump, options.object)
        functions = read_functions(options.objdump, options.object, pattern, sections)
        if not any(function.code for function in functions):
            raise Failure("no function matching %s in %s" % (pattern.pattern, options.object))
        if len(functions) != 1 and not options.functions:
            raise Failure("%d functions match %s in %s: %s" % (
                len(functions), pattern.pattern, options.object, ", ".join(f.name for f in functions)))
        if options.check == "jumps":
            print(check_jumps(functions, sections, options.object))
        elif options.check == "rounds":
            print(check_rounds(functions, name, options.object))
        else:
            print(check_taken(functions, name, options.object))
    except Failure as failure:
        print(failure, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
