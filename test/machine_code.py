#!/usr/bin/env python3
"""Reads isPalindrome's machine code off an object, as x86-64 or 32-bit
x86, and fails unless it keeps what the speed of its loops rests on. The
loops are read as a graph of the function's blocks, on the path where every
pair it compares is equal; a loop is each way round such a path that passes
no block twice, and what it compares is what one iteration compares.

  --check rounds  a full round at each round site, the loops told apart by
                  where they lie: one or more loops that compare a block
                  or more (the block's pairs, written out); past them the
                  one loop of the rounds, a round or more but less than a
                  block, and at most one loop of single pairs (the tail);
                  apart from them at most one plain loop of fewer than a
                  round, the short ranges', rolled by design. A round
                  rolled back into a loop of one compare, as g++ -O2 does
                  with an inner loop of eight, adds loops of single pairs
                  past the blocks; a block rolled back into a loop of
                  rounds adds loops of a round.
  --check jumps   no jump, and no compare fused with the jump after it,
                  that crosses or ends on a 32-byte boundary, wherever the
                  linker may place the function: at every multiple of the
                  alignment of its section, the most the object guarantees.
                  Skylake-family cores serve such a jump from the legacy
                  decoders rather than the decoded-instruction cache.
  --check taken   each loop that compares a round or more takes one branch
                  a way round, the one that closes it, and calls nothing.
                  A matching pair that jumps, even forward within the loop,
                  costs a taken branch per round or block.
  --check first   a range whose first pair differs returns from the entry
                  without a taken branch: the path that falls through every
                  branch from the entry compares one pair, leaves where that
                  pair matches, and returns.
  --check entry   a long range shorter than a block runs into the loop of
                  its rounds without a taken branch from where the ways to
                  the blocks and to the rounds part (a conditional jump
                  with the blocks on one side and the rounds on the other):
                  from one such jump, the first loop on the path that falls
                  through every branch is the rounds'. The blocks are laid
                  out away from that path.
  --check exit    the rounds' loop, left with every pair equal, reaches its
                  return, or the verdict true it returns, through one
                  branch at best: a range of whole rounds takes no jump
                  more on its way out than the test of the pairs left.
  --check aligned each pair of a loop of a block or more starts, with the
                  load of its byte, on the boundary that the source's asm
                  asks for (.p2align N, .balign or .align N), wherever the
                  linker may place the function; skipped where it asks for
                  none.

  machine_code.py --objdump PATH --processor NAME --check rounds|jumps|taken|first|entry|exit|aligned
                  --tuning SOURCE [--compile-flags-file FILE] [--required]
                  (--symbol NAME | --functions REGEX) OBJECT
  machine_code.py --listing ... LISTING
  machine_code.py --layout-reason FLAGS
                  why the layout is not held at these compile flags, or
                  nothing where it is

--tuning names the source that declares the loop's tuning, which is read
from its code alone, comments aside: roundPairs and block, the sizes the
loops are held to, each as `extern const std::ptrdiff_t NAME = VALUE;` at
the start of a line, VALUE an expression of integer literals; and the
alignment of the block pairs, as its asm statements ask for it.
--symbol reads the one function of that name, by its mangled name, and not
the object's renamed main; the part a compiler splits off as cold goes with
it. A linked program may have it inlined into main and the helpers it
calls, as link-time optimisation does: --functions then reads every
function whose name the pattern finds. --listing reads the text that
`objdump --section-headers --disassemble --reloc --no-show-raw-insn --wide`
writes, kept in a file, instead of running objdump on an object.

The layout that rounds, taken, first, entry, exit and aligned hold is what
the compiler makes at -O2 and -O3: --compile-flags-file names the file that
holds the flags the object was compiled with, in the order the compiler
read them, and those checks report themselves skipped where the last -O is
another level or a sanitizer is on.

Prints one line on success; the offending jumps or loops and status 1 on
failure; "skipped: REASON" and status 0 where the code cannot be read here,
where the layout is not held at the flags it was built with, where the
reader would need more steps than it takes to find the ways round the
loops, or where only main is read and it holds no loop of a round
(isPalindrome inlined into its one call, on a range known when it was
built). With --required each of those is a failure instead, with its
reason: a check that must run and finds nothing to check fails. The one
skip left is that of a check of what the source asks for none of.
"""

import argparse
import ast
import os
import re
import shlex
import subprocess
import sys

HEADER = re.compile(r" *[0-9]+ ([^ ]+) +([0-9a-f]+) +([0-9a-f]+) +[0-9a-f]+ +[0-9a-f]+ +2\*\*([0-9]+)")
SECTION = re.compile(r"Disassembly of section (.*):$")
LABEL = re.compile(r"([0-9a-f]+) <(.*)>:$")
INSTRUCTION = re.compile(r" *([0-9a-f]+):\t(.*)$")
RELOCATION = re.compile(r"\s+[0-9a-f]+: (R_\S+)\s+(.*)$")
TARGET = re.compile(r"([0-9a-f]+) <")
# The part of a function a compiler moves out of the way as rarely run.
COLD_PART = re.compile(r"\.cold(\.[0-9]+)?$")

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
# no carry, no sign, no overflow, even parity. A subtraction or exclusive
# or of equal values leaves the same flags.
TAKEN_ON_EQUAL = {
    "je": True, "jz": True, "jne": False, "jnz": False,
    "jb": False, "jc": False, "jnae": False, "jae": True, "jnb": True, "jnc": True,
    "jbe": True, "jna": True, "ja": False, "jnbe": False,
    "jl": False, "jnge": False, "jge": True, "jnl": True,
    "jle": True, "jng": True, "jg": False, "jnle": False,
    "js": False, "jns": True, "jo": False, "jno": True,
    "jp": True, "jpe": True, "jnp": False, "jpo": False,
}
# Jumps on a count rather than on the flags.
COUNTED = {"jcxz", "jecxz", "jrcxz", "loop", "loope", "loopne", "loopz", "loopnz"}
# Prefixes objdump prints before an instruction, as the assembler pads
# code with them; they change neither what it does nor its flags.
PREFIXES = {"cs", "ds", "ss", "es", "fs", "gs", "data16", "addr32", "notrack", "bnd", "lock", "rep", "repz",
            "repe", "repnz", "repne"}
KEEPS_FLAGS = re.compile(r"mov.*|cmov.*|lea[wlq]?|nop[wlq]?|xchg.*|prefetch.*|push.*|pop[wlq]?|endbr(32|64)|set.*"
                         r"|not[bwlq]?")
# What compares a pair: a compare, or a subtraction or exclusive or whose
# flags the jump after it reads; and what loads a byte of one.
PAIR_COMPARE = re.compile(r"(cmp|sub|xor)[bwlq]?")
LOADS = re.compile(r"mov[bwlq]?|movz[bw][wlq]|movs[bw][wlq]|movzx|movsx")
# A pair is of bytes: a load that widens one, or any that fills a byte
# register; a compare whose register operand is a byte's, or that names
# its width as a byte. The arguments a 32-bit build loads off the stack are
# no pair.
BYTE_LOAD = re.compile(r"mov[zs]b[wlq]|movzx|movsx")
BYTE_COMPARE = re.compile(r"(cmp|sub|xor)b")
BYTE_REGISTER = re.compile(r"%([abcd]l|[abcd]h|sil|dil|bpl|spl|r[0-9]+b)$")
# The processors whose code this reads, as CMake names them.
X86 = re.compile(r"x86_64|AMD64|amd64|i[3-6]86|x86")
REGISTER = re.compile(r"%([re]?)([a-z]+|[0-9]+)([bwdlh]?)$")


class Failure(Exception):
    """A check that failed, or machine code that could not be read."""


class Skipped(Exception):
    """A check that does not apply to this code, or that this reader cannot
    finish: its reason. Where the check is required, a failure."""


class NotAsked(Exception):
    """A check of what the source does not ask for, such as an alignment:
    its reason. Skipped, even where the check is required, since the
    source is what the check holds the code to."""


class Instruction:
    __slots__ = ("address", "mnemonic", "operands", "end", "relocation")

    def __init__(self, address, text):
        self.address = address
        words = text.split(None, 1)
        while len(words) == 2 and words[0] in PREFIXES:
            words = words[1].split(None, 1)
        self.mnemonic = words[0] if words else ""
        self.operands = words[1].strip() if len(words) > 1 else ""
        # Where the next instruction, label or the section's end begins.
        self.end = None
        # What a relocation of the object fills in, as with a jump to
        # another section, or None.
        self.relocation = None

    def is_jump(self):
        return self.mnemonic.startswith("j") or self.mnemonic in COUNTED

    def is_conditional(self):
        return self.is_jump() and self.mnemonic not in ("jmp", "jmpq")

    def is_return(self):
        return self.mnemonic.startswith("ret")

    def target(self):
        """A direct jump's target within its section, or None: none for an
        indirect jump or one that a relocation points elsewhere."""
        if self.relocation is not None:
            return None
        match = TARGET.match(self.operands)
        return int(match.group(1), 16) if match else None

    def is_indirect(self):
        return self.relocation is None and TARGET.match(self.operands) is None

    def operand_list(self):
        """The operands, split at the commas outside parentheses."""
        text = self.operands.split("#")[0].strip()
        if "<" in text:
            text = text[:text.index("<")].strip()
        found, depth, current = [], 0, ""
        for character in text:
            if character == "," and depth == 0:
                found.append(current.strip())
                current = ""
                continue
            depth += {"(": 1, ")": -1}.get(character, 0)
            current += character
        if current.strip():
            found.append(current.strip())
        return found

    def hex(self):
        return "0x%x" % self.address


class Function:
    def __init__(self, name, start, section):
        self.name = name
        self.start = start
        self.section = section
        self.code = []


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


def disassemble(objdump, path):
    """objdump's listing of the object: its section headers, then its code
    with the relocations among it."""
    return run([objdump, "--section-headers", "--disassemble", "--reloc", "--no-show-raw-insn", "--wide", path])


def read_listing(listing, path, pattern):
    """Each section's end and alignment, by name; and the functions whose
    names the pattern finds, each its instructions in order. Each
    instruction's end is where the next instruction, label or the section's
    end begins, and each carries the relocation that fills in part of it,
    if any."""
    sections = {}
    functions = []
    current = None
    section = None
    last = None  # the last instruction read, of any function

    def end_function(at):
        if current is not None and current.code:
            current.code[-1].end = at

    def section_end(name):
        if name not in sections:
            raise Failure("section %s of %s is not among its section headers" % (name, path))
        return sections[name][0]

    for line in listing.split("\n"):
        match = SECTION.match(line)
        if match:
            if current is not None:
                end_function(section_end(section))
            current = None
            last = None
            section = match.group(1)
            continue
        if section is None:
            match = HEADER.match(line)
            if match:
                name, size, address, alignment = match.groups()
                sections[name] = (int(address, 16) + int(size, 16), 1 << int(alignment))
            continue
        match = LABEL.match(line)
        if match:
            at = int(match.group(1), 16)
            end_function(at)
            current = None
            last = None
            if pattern.search(match.group(2)):
                current = Function(match.group(2), at, section)
                functions.append(current)
            continue
        match = RELOCATION.match(line)
        if match:
            if last is not None:
                last.relocation = match.group(2)
            continue
        match = INSTRUCTION.match(line)
        if match:
            last = Instruction(int(match.group(1), 16), match.group(2))
            if current is not None:
                if current.code:
                    current.code[-1].end = last.address
                current.code.append(last)
    if current is not None:
        end_function(section_end(section))
    return sections, functions


class Tuning:
    """The loop's pairs a round and pairs a block, and the boundary each
    pair of a block starts on (None where the source aligns none)."""

    def __init__(self, round_pairs, block_pairs, pair_alignment):
        self.round_pairs = round_pairs
        self.block_pairs = block_pairs
        self.pair_alignment = pair_alignment


# A comment, or a string or character literal, which may hold what looks
# like one: the source is read as code, its comments blanked.
SOURCE_TOKENS = re.compile(r"//[^\n]*|/\*.*?\*/|\"(?:\\.|[^\"\\\n])*\"|'(?:\\.|[^'\\\n])*'", re.S)
# A tuning's declaration, as main.cpp writes it, at the start of a line.
DECLARATION = r"^[ \t]*extern[ \t]+const[ \t]+std::ptrdiff_t[ \t]+%s[ \t]*=([^;]*);"
# An asm statement's text, at the start of a statement.
ASM = re.compile(r"(?:^|[;{}])\s*(?:asm|__asm__|__asm)\s*(?:volatile\s*|__volatile__\s*)?\(\s*\"((?:\\.|[^\"\\])*)\"",
                 re.M)
# The directives that align what follows them, with their argument: GNU as
# on x86 reads .p2align N as 2**N bytes, .balign and .align N as N bytes.
ALIGN_DIRECTIVE = re.compile(r"\.(p2align|balign|align)\s+([^\\;\n]*)")
# An integer literal of C++, its digit separators dropped: hexadecimal,
# binary, octal or decimal, with any suffix.
INTEGER = re.compile(r"0[xX]([0-9a-fA-F]+)[uUlL]*|0[bB]([01]+)[uUlL]*|0([0-7]*)[uUlL]*|([1-9][0-9]*)[uUlL]*")


def without_comments(text):
    """The source with each comment blanked and its line breaks kept."""
    def blank(match):
        token = match.group(0)
        return re.sub(r"[^\n]", " ", token) if token.startswith(("//", "/*")) else token
    return SOURCE_TOKENS.sub(blank, text)


def integer_value(text, what):
    """The value of an integer constant expression of literals, as C++
    reckons it for these: + - * / % << >> and parentheses."""
    words = re.findall(r"0[xX][0-9a-fA-F']+[uUlL]*|[0-9][0-9']*[uUlL]*|<<|>>|[-+*/%()]|\S", text)
    python = []
    for word in words:
        if word[0].isdigit():
            match = INTEGER.fullmatch(word.replace("'", ""))
            if not match:
                raise Failure("%s: %s is not an integer literal" % (what, word))
            digits, base = next((digits, base) for digits, base in zip(match.groups(), (16, 2, 8, 10))
                                if digits is not None)
            python.append(str(int(digits or "0", base)))
        elif word in ("+", "-", "*", "%", "<<", ">>", "(", ")"):
            python.append(word)
        elif word == "/":
            python.append("//")
        else:
            raise Failure("%s: %r is not read: its value must be an expression of integer literals"
                          % (what, text.strip()))
    try:
        tree = ast.parse(" ".join(python), mode="eval")
    except SyntaxError:
        raise Failure("%s: %r is not an integer expression" % (what, text.strip()))
    allowed = (ast.Expression, ast.BinOp, ast.UnaryOp, ast.Constant, ast.Add, ast.Sub, ast.Mult, ast.FloorDiv,
               ast.Mod, ast.LShift, ast.RShift, ast.USub, ast.UAdd)
    if not all(isinstance(node, allowed) for node in ast.walk(tree)):
        raise Failure("%s: %r is not an integer expression" % (what, text.strip()))
    try:
        return eval(compile(tree, what, "eval"), {"__builtins__": {}})  # only literals and operators, checked above
    except ArithmeticError as error:
        raise Failure("%s: %r: %s" % (what, text.strip(), error))


def asked_alignments(code):
    """Each alignment in bytes that the code's asm statements ask for."""
    found = set()
    for text in ASM.findall(code):
        for directive, argument in ALIGN_DIRECTIVE.findall(text):
            fields = [field.strip() for field in argument.split(",")]
            if len(fields) > 2 and fields[2]:
                raise Failure("asm(\"%s\"): an alignment with a most to skip is not always kept, and is not held"
                              % text)
            value = integer_value(fields[0], "." + directive)
            found.add(1 << value if directive == "p2align" else value)
    return found


def read_tuning(path):
    """The loop's tuning, as the source declares it, comments aside:
    roundPairs and block each as extern const std::ptrdiff_t NAME = VALUE;
    at the start of a line, VALUE an expression of integer literals, and
    the block pairs' alignment as the one that the source's asm statements
    ask for, or None where they ask for none."""
    try:
        with open(path, encoding="utf-8") as source:
            code = without_comments(source.read())
    except OSError as error:
        raise Failure("cannot read the loop's tuning: %s" % error)
    values = []
    for name in ("roundPairs", "block"):
        found = re.findall(DECLARATION % name, code, re.M)
        if len(found) != 1:
            raise Failure("%s declares %s %d times, not once, as extern const std::ptrdiff_t %s = VALUE;"
                          % (path, name, len(found), name))
        values.append(integer_value(found[0], "%s in %s" % (name, path)))
    if not 0 < values[0] < values[1]:
        raise Failure("%s: roundPairs %d and block %d are not a round and a longer block" % (path, *values))
    alignments = asked_alignments(code)
    if len(alignments) > 1:
        raise Failure("%s aligns to %s bytes: the block pairs' alignment must be one" % (
            path, ", ".join(str(a) for a in sorted(alignments))))
    return Tuning(values[0], values[1], alignments.pop() if alignments else None)


# What the compiler is told, read in order: the last -O wins, and
# -fno-sanitize= takes back what an -fsanitize= before it turned on.
OPTIMISATION = re.compile(r"-O(.*)")
SANITIZE = re.compile(r"-f(no-)?sanitize=(.*)")
LAYOUT_LEVELS = {"2", "3", "fast"}


def layout_skip_reason(flags):
    """Why the loops' layout is not held at these compile flags, or None
    where it is: at -O2, -O3 and -Ofast, without a sanitizer. -O0, -O1, -Og,
    -Os and -Oz lay the loops out otherwise on purpose, and a sanitizer puts
    a check and a branch beside every load."""
    try:
        words = shlex.split(flags)
    except ValueError:
        words = flags.split()
    level = "0"
    sanitizers = []
    for word in words:
        # CMake's mark of a group of options kept as written.
        if word.startswith("SHELL:"):
            word = word[len("SHELL:"):]
        match = OPTIMISATION.fullmatch(word)
        if match:
            level = match.group(1) or "1"
            continue
        match = SANITIZE.fullmatch(word)
        if match:
            names = [name for name in match.group(2).split(",") if name]
            if not match.group(1):
                sanitizers += [name for name in names if name not in sanitizers]
            elif "all" in names:
                sanitizers = []
            else:
                sanitizers = [name for name in sanitizers if name not in names]
    if level not in LAYOUT_LEVELS and not (level.isdigit() and int(level) > 3):
        return "built at -O%s: the loops' layout is held at -O2 and -O3" % level
    if sanitizers:
        return "built with -fsanitize=%s: the loops' layout is held without sanitizers" % ",".join(sanitizers)
    return None


def read_compile_flags(path):
    try:
        with open(path, encoding="utf-8") as flags:
            return flags.read()
    except OSError as error:
        raise Failure("cannot read the compile flags: %s" % error)


class Block:
    """A straight run of a function's instructions, entered only at its
    first and left only after its last. Its successors are each a block,
    or None for outside the function, with whether going there takes a
    branch."""

    def __init__(self, function, first, last):
        self.function = function
        self.first = first
        self.last = last
        self.successors = []
        self.predecessors = []

    def code(self):
        return self.function.code[self.first:self.last + 1]

    def hex(self):
        return self.function.code[self.first].hex()


def blocks_of(function):
    """The function's blocks in address order. A direct jump into the
    middle of an instruction of the function, or an indirect jump, stops
    the check rather than leave a path unread."""
    code = function.code
    index = {instruction.address: i for i, instruction in enumerate(code)}
    end = code[-1].end

    def inside(target):
        if target is None or not function.start <= target < end:
            return None
        if target not in index:
            raise Failure("%s: a jump to %s, inside an instruction" % (function.name, hex(target)))
        return index[target]

    leaders = {0}
    for i, instruction in enumerate(code):
        if instruction.is_jump() and instruction.is_indirect():
            raise Failure("%s: an indirect jump at %s, whose path cannot be read" % (function.name,
                                                                                     instruction.hex()))
        if instruction.is_jump() or instruction.is_return():
            leaders.add(i + 1)
        if instruction.is_jump() and inside(instruction.target()) is not None:
            leaders.add(inside(instruction.target()))
    starts = sorted(leader for leader in leaders if leader < len(code))
    blocks = [Block(function, first, last - 1) for first, last in zip(starts, starts[1:] + [len(code)])]
    by_first = {block.first: block for block in blocks}
    for block in blocks:
        last = code[block.last]
        follows = by_first.get(block.last + 1)
        if last.is_return():
            continue
        if last.is_jump():
            target = inside(last.target())
            if target is not None and target == block.last + 1:
                # A jump to the very next instruction redirects nothing.
                block.successors.append((follows, False))
            else:
                block.successors.append((by_first[target] if target is not None else None, True))
            if last.is_conditional():
                block.successors.append((follows, False))
        else:
            block.successors.append((follows, False))
    for block in blocks:
        for successor, _ in block.successors:
            if successor is not None:
                successor.predecessors.append(block)
    return blocks


def register_family(operand):
    """A register by what it names a part of: %al, %eax and %rax are a, %dil
    and %rdi di, %r8b and %r8 r8."""
    match = REGISTER.match(operand)
    if not match:
        return operand
    name = match.group(2)
    if name.isdigit():
        return "r" + name
    if name in ("dil", "sil", "bpl", "spl"):
        return name[:2]
    if len(name) == 2 and name[0] in "abcd" and name[1] in "lhx":
        return name[0]
    return name


def pairs_of(block):
    """The pairs the block compares, each as its compare and the instruction
    it starts with: compares, subtractions or exclusive ors of a byte in
    memory with one in a register, or of two registers that the block
    loaded bytes into; never one with a constant, which is a loop's own
    test. A pair starts with the first load of the block whose register
    its compare reads, or with its compare where it loads none."""
    found = []
    loaded = {}
    for instruction in block.code():
        operands = instruction.operand_list()
        memory = any("(" in operand for operand in operands)
        registers = [register_family(operand) for operand in operands if operand.startswith("%")]
        constant = any(operand.startswith("$") for operand in operands)
        zeroing = len(registers) == 2 and registers[0] == registers[1]
        of_a_byte = BYTE_COMPARE.fullmatch(instruction.mnemonic) or any(
            BYTE_REGISTER.match(operand) for operand in operands)
        if PAIR_COMPARE.fullmatch(instruction.mnemonic) and not constant and not zeroing:
            if (memory and of_a_byte) or (len(registers) == 2 and all(register in loaded for register in registers)):
                loads = [loaded[register] for register in registers if register in loaded]
                found.append((instruction, min(loads + [instruction], key=lambda load: load.address)))
        if operands and operands[-1].startswith("%") and not instruction.mnemonic.startswith(("cmp", "test")):
            written = register_family(operands[-1])
            if LOADS.fullmatch(instruction.mnemonic) and memory and (
                    BYTE_LOAD.fullmatch(instruction.mnemonic) or BYTE_REGISTER.match(operands[-1])):
                loaded[written] = instruction
            else:
                loaded.pop(written, None)
    return found


def pair_compares(block):
    return [compare for compare, _ in pairs_of(block)]


def flags_setter(block):
    """The instruction whose flags the block's closing conditional jump
    reads, and its block: the last before it that sets them, followed back
    through the one block that leads to a block that sets none; None where
    it cannot be told."""
    seen = set()
    code = block.code()[:-1]
    while True:
        for instruction in reversed(code):
            if not instruction.is_jump() and not KEEPS_FLAGS.fullmatch(instruction.mnemonic):
                return instruction, block
        if len(block.predecessors) != 1 or block in seen:
            return None, None
        seen.add(block)
        block = block.predecessors[0]
        code = block.code()


def matching_successors(block):
    """Where the block may go when every pair it compares is equal: a
    conditional jump on a pair's compare goes as equal values send it; any
    other test, such as a loop's own, either way."""
    last = block.code()[-1]
    if not last.is_conditional() or last.mnemonic not in TAKEN_ON_EQUAL:
        return block.successors
    setter, holder = flags_setter(block)
    if setter is None or not any(setter is compare for compare in pair_compares(holder)):
        return block.successors
    jumped, fell = block.successors
    return [jumped] if TAKEN_ON_EQUAL[last.mnemonic] else [fell]


class Loop:
    """One way round a loop with every pair equal: its blocks in order, the
    branches it takes and the pairs it compares."""

    def __init__(self, blocks, taken, compares, reached):
        self.blocks = blocks
        self.taken = taken + [i for block in blocks for i in block.code() if i.mnemonic.startswith("call")]
        self.compares = compares
        # The blocks that a way on from this loop reaches with every pair
        # equal, its own among them.
        self.reached = reached

    def reaches(self, other):
        """Whether a way on from this loop, every pair equal, runs into the other."""
        return other is not self and other.blocks[0] in self.reached

    def describe(self):
        first = min(self.blocks, key=lambda block: block.first)
        return "%s: the loop from %s (%d compares) takes %s" % (
            first.function.name, first.hex(), self.compares,
            ", ".join("%s at %s" % (t.mnemonic, t.hex()) for t in self.taken))


# More ways round, and more steps to find them, than any optimised build of
# the loop takes: a listing that needs more is reported skipped, unread.
MOST_LOOPS = 10000
MOST_STEPS = 1000000


def strongly_connected(blocks, edges):
    """Each block's component: the blocks it reaches and that reach it."""
    component = {}
    index = {}
    low = {}
    stack = []
    on_stack = set()
    counter = [0]

    def visit(block):
        # Tarjan's, with an explicit stack of the edges still to follow.
        work = [(block, iter(edges[block]))]
        index[block] = low[block] = counter[0]
        counter[0] += 1
        stack.append(block)
        on_stack.add(block)
        while work:
            at, rest = work[-1]
            step = next(rest, None)
            if step is not None:
                to = step[0]
                if to not in index:
                    index[to] = low[to] = counter[0]
                    counter[0] += 1
                    stack.append(to)
                    on_stack.add(to)
                    work.append((to, iter(edges[to])))
                elif to in on_stack:
                    low[at] = min(low[at], index[to])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[at])
            if low[at] == index[at]:
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component[member] = at
                    if member is at:
                        break

    for block in blocks:
        if block not in index:
            visit(block)
    return component


def matching_loops(functions):
    """Every way round a loop of the functions with every pair equal that
    passes no block twice, each once, from its first block in address
    order: the elementary cycles of each strongly connected component."""
    found = []
    for function in functions:
        if not function.code:
            continue
        blocks = blocks_of(function)
        order = {block: i for i, block in enumerate(blocks)}
        edges = {block: [(to, taken) for to, taken in matching_successors(block) if to is not None]
                 for block in blocks}
        component = strongly_connected(blocks, edges)
        compares = {block: len(pair_compares(block)) for block in blocks}
        steps = [0]
        reached_from = {}

        def reached(start):
            if start not in reached_from:
                seen, frontier = {start}, [start]
                while frontier:
                    for to, _ in edges[frontier.pop()]:
                        if to not in seen:
                            seen.add(to)
                            frontier.append(to)
                reached_from[start] = seen
            return reached_from[start]

        def walk(start, path, on_path, taken):
            steps[0] += 1
            if steps[0] > MOST_STEPS:
                raise Skipped("%s: more than %d steps to find the ways round its loops, the most this reader takes"
                              % (function.name, MOST_STEPS))
            for to, jumps in edges[path[-1]]:
                branch = [path[-1].code()[-1]] if jumps else []
                if to is start:
                    found.append(Loop(list(path), taken + branch, sum(compares[block] for block in path),
                                      reached(start)))
                    if len(found) > MOST_LOOPS:
                        raise Skipped("%s: more than %d ways round its loops, the most this reader takes"
                                      % (function.name, MOST_LOOPS))
                elif component[to] is component[start] and order[to] > order[start] and to not in on_path:
                    path.append(to)
                    on_path.add(to)
                    walk(start, path, on_path, taken + branch)
                    on_path.discard(to)
                    path.pop()

        for start in blocks:
            walk(start, [start], {start}, [])
    return found


def check_rounds(functions, name, path, tuning):
    round_pairs, block_pairs = tuning.round_pairs, tuning.block_pairs
    loops = [loop for loop in matching_loops(functions) if loop.compares > 0]
    blocks = [loop for loop in loops if loop.compares >= block_pairs]
    # Told apart by where they lie, not by what they compare alone: past
    # the blocks, the rounds and the pairs left; apart from them, the short
    # ranges' plain loop, which is rolled by design. A round or block rolled
    # back into a loop of fewer pairs adds loops past the blocks.
    past = [loop for loop in loops if loop not in blocks and any(block.reaches(loop) for block in blocks)]
    apart = [loop for loop in loops if loop not in blocks and loop not in past]
    rounds = [loop for loop in past if loop.compares >= round_pairs]
    tails = [loop for loop in past if loop.compares < round_pairs]

    def listed(some):
        return ", ".join(str(loop.compares) for loop in sorted(some, key=lambda loop: -loop.compares)) or "none"

    said = "its loops compare %s pairs a way round: blocks %s; past them %s; apart from them %s" % (
        listed(loops), listed(blocks), listed(past), listed(apart))
    if (not blocks or len(rounds) != 1 or len(tails) > 1 or len(apart) > 1
            or any(loop.compares >= round_pairs for loop in apart)):
        raise Failure("%s in %s: %s; where blocks of %d and rounds of %d need one or more loops of %d or more, "
                      "past them one of %d to %d and at most one of fewer, and apart from them at most one plain "
                      "loop of fewer than %d:\n  %s"
                      % (name, path, said, block_pairs, round_pairs, block_pairs, round_pairs, block_pairs - 1,
                         round_pairs, "\n  ".join(loop.describe() for loop in loops)))
    return "%s: %s" % (name, said)


def check_taken(functions, name, path, tuning):
    round_pairs = tuning.round_pairs
    loops = [loop for loop in matching_loops(functions) if loop.compares >= round_pairs]
    if not loops and all(function.name == "main" for function in functions):
        # Inlined into its one call, on a range known when it was built.
        raise Skipped("%s in %s: only main is read, and it holds no loop of a round of pairs" % (name, path))
    if not loops:
        raise Failure("%s in %s: no loop compares a round of %d pairs" % (name, path, round_pairs))
    offending = [loop for loop in loops if len(loop.taken) > 1]
    if offending:
        raise Failure("%s in %s: with every pair equal, a loop of a round or more takes more than the branch that "
                      "closes it:\n  %s" % (name, path, "\n  ".join(loop.describe() for loop in offending)))
    return ("%s: with every pair equal, each loop of a round or more takes one branch a way round: %s"
            % (name, "; ".join(loop.describe() for loop in loops)))


def own_function(functions, name, path):
    """isPalindrome's own function, where it is out of line: a linked
    program may hold main and helpers besides. None where only main is."""
    entries = [function for function in functions if function.code and not COLD_PART.search(function.name)
               and function.name != "main"]
    if not entries and functions:
        return None
    if len(entries) != 1:
        raise Failure("%s in %s: the entry is read off one function, and %d are read: %s"
                      % (name, path, len(entries), ", ".join(function.name for function in entries)))
    return entries


def fall_through_path(block, stop):
    """The blocks from this one on that take no branch, up to the first for
    which stop is true: that one and the path, or None and why not."""
    seen = set()
    path = []
    while not stop(block):
        path.append(block)
        last = block.code()[-1]
        fell = [to for to, jumps in block.successors if not jumps]
        if last.is_return() or not fell or fell[0] is None or block.first in seen:
            return None, path, "%s at %s" % ("returns" if last.is_return() else "jumps", last.hex())
        seen.add(block.first)
        block = fell[0]
    return block, path, None


def check_entry(functions, name, path, tuning):
    entries = own_function(functions, name, path)
    if entries is None:
        raise Skipped("%s in %s: only main is read, isPalindrome inlined into it" % (name, path))
    round_pairs, block_pairs = tuning.round_pairs, tuning.block_pairs
    # Blocks by their first instruction: each reading of the function
    # makes blocks of its own.
    looping = {}
    for loop in matching_loops(entries):
        if loop.compares >= round_pairs:
            kind = "rounds" if loop.compares < block_pairs else "blocks"
            for block in loop.blocks:
                looping.setdefault(block.first, kind)
    if "rounds" not in looping.values():
        raise Failure("%s in %s: no loop compares a round of %d pairs" % (name, path, round_pairs))
    if "blocks" not in looping.values():
        raise Failure("%s in %s: no loop compares a block of %d pairs" % (name, path, block_pairs))
    # Where the ways to the blocks and to the rounds part: a conditional
    # jump with the blocks on one side and the rounds on the other, each
    # reached without the other loop. A compiler may test a long range's
    # length more than once, or send the longest ranges to their blocks
    # before anything else, so there may be several such places: from one
    # of them the path that takes no branch must run into the rounds.
    blocks = blocks_of(entries[0])

    def reaches(start, kind):
        seen, frontier = set(), [start]
        while frontier:
            block = frontier.pop()
            if block is None or block.first in seen:
                continue
            seen.add(block.first)
            if looping.get(block.first) == kind:
                return True
            if block.first not in looping:
                frontier += [to for to, _ in block.successors]
        return False

    parting = []
    for block in blocks:
        if block.first in looping or not block.code()[-1].is_conditional() or len(block.successors) != 2:
            continue
        (jumped, _), (fell, _) = block.successors
        if (reaches(jumped, "blocks") and reaches(fell, "rounds")) or (reaches(fell, "blocks")
                                                                        and reaches(jumped, "rounds")):
            parting.append(block)
    if not parting:
        raise Failure("%s in %s: no jump parts the ways to the blocks and to the rounds" % (name, path))
    outcomes = []
    for block in parting:
        reached, _, why = fall_through_path(block, lambda on: on.first in looping)
        if reached is not None and looping[reached.first] == "rounds":
            return ("%s: from %s, where the ways to the blocks and the rounds part, the path that takes no branch "
                    "runs into the loop of the rounds at %s" % (name, block.hex(), reached.hex()))
        outcomes.append("from %s, %s" % (block.hex(), "runs into the loop of the blocks at %s" % reached.hex()
                                         if reached is not None else "%s before it reaches a loop" % why))
    raise Failure("%s in %s: from no jump that parts the ways to the blocks and the rounds does the path that takes "
                  "no branch run into the rounds: a range shorter than a block jumps to its rounds:\n  %s"
                  % (name, path, "\n  ".join(outcomes)))


def check_first(functions, name, path, tuning):
    entries = own_function(functions, name, path)
    if entries is None:
        raise Skipped("%s in %s: only main is read, isPalindrome inlined into it" % (name, path))
    blocks = blocks_of(entries[0])
    # The path that takes no branch from the entry, to its return: the
    # pairs it compares, and where a pair's equal verdict would follow it.
    end, walked, why = fall_through_path(blocks[0], lambda block: block.code()[-1].is_return())
    if end is None:
        raise Failure("%s in %s: from its entry, the path that takes no branch %s before it returns"
                      % (name, path, why))
    compares = [compare for block in walked + [end] for compare in pair_compares(block)]
    if len(compares) != 1:
        raise Failure("%s in %s: from its entry, the path that takes no branch compares %d pairs before it returns "
                      "at %s, where the first pair alone would do" % (name, path, len(compares), end.code()[-1].hex()))
    # That pair's branch leaves the path when the pair matches: the path
    # is the verdict false's.
    holder = next(block for block in walked + [end] if compares[0] in pair_compares(block))
    fell = [to for to, jumps in holder.successors if not jumps]
    if holder is not end and [to for to, _ in matching_successors(holder)] == fell[:1]:
        raise Failure("%s in %s: from its entry, the path that takes no branch is that of a first pair that "
                      "matches, past %s at %s" % (name, path, holder.code()[-1].mnemonic, holder.code()[-1].hex()))
    return "%s: from its entry, the path that takes no branch compares the first pair, %s at %s, and returns at %s" % (
        name, compares[0].mnemonic, compares[0].hex(), end.code()[-1].hex())


def sets_true(instruction):
    """Whether the instruction gives the return register the verdict true."""
    operands = instruction.operand_list()
    return (instruction.mnemonic.startswith("mov") and len(operands) == 2 and operands[0] == "$0x1"
            and register_family(operands[1]) == "a")


def check_exit(functions, name, path, tuning):
    entries = own_function(functions, name, path)
    if entries is None:
        raise Skipped("%s in %s: only main is read, isPalindrome inlined into it" % (name, path))
    round_pairs, block_pairs = tuning.round_pairs, tuning.block_pairs
    rounds = {block.first for loop in matching_loops(entries) if round_pairs <= loop.compares < block_pairs
              for block in loop.blocks}
    if not rounds:
        raise Failure("%s in %s: no loop compares a round of %d pairs" % (name, path, round_pairs))
    blocks = blocks_of(entries[0])
    exits = [to for block in blocks if block.first in rounds
             for to, _ in matching_successors(block) if to is not None and to.first not in rounds]
    if not exits:
        raise Failure("%s in %s: the loop of the rounds has no way out with every pair equal" % (name, path))
    # The fewest branches, taken or not, on a way from an exit to the
    # return, or to where the verdict true is set for it, since a 32-bit
    # build jumps from there to an epilogue that others share: a
    # breadth-first walk in which a block that ends in a jump costs one.
    best = {}
    frontier = [(0, exit_) for exit_ in exits]
    while frontier:
        frontier.sort(key=lambda step: step[0])
        cost, block = frontier.pop(0)
        if best.get(block.first, cost + 1) <= cost:
            continue
        best[block.first] = cost
        last = block.code()[-1]
        if last.is_return() or any(sets_true(instruction) for instruction in block.code()):
            break
        step = 1 if last.is_jump() else 0
        frontier += [(cost + step, to) for to, _ in matching_successors(block) if to is not None]
    else:
        raise Failure("%s in %s: no way from the loop of the rounds to a return" % (name, path))
    if cost > 1:
        raise Failure("%s in %s: leaving the loop of the rounds at %s, a range of whole rounds takes %d branches "
                      "to its return, where one would do" % (name, path, exits[0].hex(), cost))
    return "%s: leaving the loop of the rounds, a range of whole rounds reaches its return through %d branch" % (
        name, cost)


def check_aligned(functions, sections, name, path, tuning):
    if tuning.pair_alignment is None:
        raise NotAsked("%s in %s: the source's asm asks for no alignment of the block pairs" % (name, path))
    alignment = tuning.pair_alignment
    loops = [loop for loop in matching_loops(functions) if loop.compares >= tuning.block_pairs]
    if not loops:
        raise Failure("%s in %s: no loop compares a block of %d pairs" % (name, path, tuning.block_pairs))
    starts = {}
    for loop in loops:
        for block in loop.blocks:
            for compare, start in pairs_of(block):
                starts[compare.address] = (compare, start)
    placed = {sections[f.section][1] for f in functions if f.section in sections}
    if min(placed, default=0) < alignment:
        raise Failure("%s in %s: its section is aligned to %d bytes, less than the %d its block pairs need"
                      % (name, path, min(placed, default=0), alignment))
    offending = ["the pair of %s at %s starts at %s" % (compare.mnemonic, compare.hex(), start.hex())
                 for compare, start in sorted(starts.values(), key=lambda pair: pair[0].address)
                 if start.address % alignment != 0]
    if offending:
        raise Failure("%s in %s: %d of the %d pairs of its loops of a block start off a %d-byte boundary:\n  %s"
                      % (name, path, len(offending), len(starts), alignment, "\n  ".join(offending)))
    return "%s: each of the %d pairs of its loops of a block starts on a %d-byte boundary" % (
        name, len(starts), alignment)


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
            if i > 0 and jump.is_conditional() and fuses(function.code[i - 1], jump):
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


def main(arguments):
    if arguments[:1] == ["--layout-reason"] and len(arguments) == 2:
        # For the build, as it decides which checks to register.
        print(layout_skip_reason(arguments[1]) or "")
        return 0
    parser = argparse.ArgumentParser(description="Read isPalindrome's machine code for one check.")
    parser.add_argument("--objdump", help="GNU objdump; empty or NOTFOUND skips the check")
    parser.add_argument("--listing", action="store_true", help="OBJECT is objdump's listing of it, kept in a file")
    parser.add_argument("--processor", required=True, help="the target processor, as CMake names it")
    parser.add_argument("--check", required=True,
                        choices=["rounds", "jumps", "taken", "first", "entry", "exit", "aligned"])
    parser.add_argument("--tuning", required=True, help="the source that defines roundPairs and block")
    parser.add_argument("--compile-flags-file", help="the flags OBJECT was compiled with, in order")
    names = parser.add_mutually_exclusive_group(required=True)
    names.add_argument("--symbol", help="the one function to read, by its name before mangling")
    names.add_argument("--functions", help="a pattern of names: every function it finds is read")
    parser.add_argument("--required", action="store_true",
                        help="fail where the check would be skipped, unless the source asks for nothing it holds")
    parser.add_argument("object")
    options = parser.parse_args(arguments)

    if options.functions:
        name = options.functions
        pattern = re.compile(options.functions)
    else:
        name = options.symbol
        pattern = re.compile(r"^_Z[0-9]+%s[A-Z]" % re.escape(options.symbol))
    try:
        if not X86.fullmatch(options.processor):
            raise Skipped("the machine code is read as x86 only, and this is %s" % options.processor)
        if not options.listing and (not options.objdump or options.objdump.endswith("NOTFOUND")):
            raise Skipped("objdump not found")
        if options.check != "jumps":
            if not options.compile_flags_file:
                raise Failure("--check %s needs --compile-flags-file" % options.check)
            reason = layout_skip_reason(read_compile_flags(options.compile_flags_file))
            if reason:
                raise Skipped("%s in %s: %s" % (name, options.object, reason))
        tuning = read_tuning(options.tuning)
        if options.listing:
            try:
                with open(options.object, encoding="utf-8") as listing:
                    text = listing.read()
            except OSError as error:
                raise Failure("cannot read the listing: %s" % error)
        else:
            text = disassemble(options.objdump, options.object)
        sections, functions = read_listing(text, options.object, pattern)
        if not any(function.code for function in functions):
            raise Failure("no function matching %s in %s" % (pattern.pattern, options.object))
        whole = [function for function in functions if not COLD_PART.search(function.name)]
        if len(whole) != 1 and not options.functions:
            raise Failure("%d functions match %s in %s: %s" % (
                len(whole), pattern.pattern, options.object, ", ".join(f.name for f in whole)))
        if options.check == "jumps":
            print(check_jumps(functions, sections, options.object))
        elif options.check == "rounds":
            print(check_rounds(functions, name, options.object, tuning))
        elif options.check == "aligned":
            print(check_aligned(functions, sections, name, options.object, tuning))
        elif options.check == "entry":
            print(check_entry(functions, name, options.object, tuning))
        elif options.check == "first":
            print(check_first(functions, name, options.object, tuning))
        elif options.check == "exit":
            print(check_exit(functions, name, options.object, tuning))
        else:
            print(check_taken(functions, name, options.object, tuning))
    except NotAsked as reason:
        print("skipped: %s" % reason)
    except Skipped as skipped:
        if options.required:
            print("required, and it cannot check here: %s" % skipped, file=sys.stderr)
            return 1
        print("skipped: %s" % skipped)
    except Failure as failure:
        print(failure, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
