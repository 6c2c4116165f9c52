#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
"""Mutation testing: does the test suite notice a small wrong change?

For each source file given, this makes small mutants (a flipped comparison,
a swapped logical or arithmetic operator, a changed constant, a negation
dropped, a call dropped, an early return), builds each one in a copy of the
tree and runs the tests against it. A mutant is noticed when a test fails
(or times out), missed when every test passes, and left out when it does not
compile.

    tests/mutation/mutate.py [--count N] [--seed S] [--list] FILE...

The copy (the working tree as it is, uncommitted changes included) and its
build live in build-mutation/, which is made once and kept. The sample of
mutants is fixed by --seed: take a seed that the tests were not written
against to measure them. A missed mutant is not always a missing test: some
change nothing that can be seen (an equivalent mutant); look at each.
"""

import argparse
import ctypes
import dataclasses
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


@dataclasses.dataclass
class Mutant:
    file: str
    line: int  # from 1
    column: int  # from 0, in the line
    original: str
    replacement: str
    kind: str

    def describe(self):
        return (f"{self.file}:{self.line}: {self.kind}: "
                f"'{self.original.strip()}' -> '{self.replacement.strip()}'")


def masked(line):
    """The line with string and character literals and a // comment blanked
    out, so that no mutant lands inside them; same length as the line."""
    out = []
    i = 0
    quote = None
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\" and i + 1 < len(line):
                out.append("  ")
                i += 2
                continue
            out.append(" " if c != quote else c)
            if c == quote:
                quote = None
        elif c in "\"'":
            quote = c
            out.append(c)
        elif line.startswith("//", i):
            out.append(" " * (len(line) - i))
            break
        else:
            out.append(c)
        i += 1
    return "".join(out)


SWAPS = [
    ("comparison", r" <= ", " < "),
    ("comparison", r" >= ", " > "),
    ("comparison", r" < ", " <= "),
    ("comparison", r" > ", " >= "),
    ("comparison", r" == ", " != "),
    ("comparison", r" != ", " == "),
    ("logic", r" && ", " || "),
    ("logic", r" \|\| ", " && "),
    ("arithmetic", r" \+ ", " - "),
    ("arithmetic", r" - ", " + "),
    ("bits", r" & ", " | "),
    ("bits", r" \| ", " & "),
    ("constant", r"\btrue\b", "false"),
    ("constant", r"\bfalse\b", "true"),
]

NUMBER = re.compile(r"(?<![\w.])(0[xX][0-9a-fA-F]+|\d+)(?![\w.])")
NEGATION = re.compile(r"(?<=[(\s])!(?=[\w(*])")
# A call standing alone as a statement: name(...); or object.name(...);
CALL_STATEMENT = re.compile(r"^(\s*)(?:[A-Za-z_][\w:]*(?:\.|->))*[A-Za-z_][\w:]*\(.*\);\s*$")
DECLARATION_START = re.compile(
    r"^\s*(return|const|auto|static|using|typedef|case|delete|throw|break|continue|goto|"
    r"unsigned|signed|int|bool|char|long|short|float|double|void|std::|struct|class|enum)\b")
# A function's body opens at the end of a line of its own at the left
# margin (clang-format's way): `Type Name(...) {` or `) {` after a wrap.
FUNCTION_OPEN = re.compile(r"^[A-Za-z_~].*\)\s*(const\s*)?(noexcept\s*)?\{\s*$|^\s{4}.*\)\s*\{\s*$")


def in_preprocessor_or_comment(line, state):
    stripped = line.strip()
    if state["block_comment"]:
        if "*/" in stripped:
            state["block_comment"] = False
        return True
    if stripped.startswith("/*"):
        state["block_comment"] = "*/" not in stripped
        return True
    return stripped.startswith("#") or stripped.startswith("//")


def mutants_of(path):
    relative = os.path.relpath(path, ROOT)
    lines = open(path, encoding="utf-8").read().split("\n")
    found = []
    state = {"block_comment": False}
    previous = ""  # the last line of code before this one
    for number, line in enumerate(lines, start=1):
        if in_preprocessor_or_comment(line, state):
            continue
        plain = masked(line)
        statement_starts = previous.rstrip().endswith((";", "{", "}", ":")) or not previous
        if plain.strip():
            previous = plain
        if "static_assert" in plain or "template" in plain:
            continue
        for kind, pattern, replacement in SWAPS:
            # A '+' on a line with a string literal joins strings: as a '-'
            # it would not compile, and would only take a place in the sample.
            if replacement == " - " and '"' in plain:
                continue
            for match in re.finditer(pattern, plain):
                found.append(Mutant(relative, number, match.start(), match.group(0),
                                    replacement, kind))
        for match in NUMBER.finditer(plain):
            text = match.group(1)
            if text.lower().startswith("0x"):
                changed = hex(int(text, 16) + 1)
            elif len(text) > 1 and text.startswith("0"):  # octal, as file modes are
                changed = "0" + format(int(text, 8) + 1, "o")
            else:
                changed = str(int(text) + 1)
            found.append(Mutant(relative, number, match.start(), text, changed, "constant"))
        for match in NEGATION.finditer(plain):
            found.append(Mutant(relative, number, match.start(), "!", "", "negation"))
        if statement_starts and CALL_STATEMENT.match(plain) \
                and not DECLARATION_START.match(plain) and " = " not in plain:
            indent = len(line) - len(line.lstrip())
            found.append(Mutant(relative, number, indent, line[indent:], ";", "dropped call"))
        if FUNCTION_OPEN.match(plain) and not plain.lstrip().startswith(("if", "for", "while",
                                                                       "switch", "}")) \
                and "=" not in plain and "[" not in plain:
            early = "return;" if re.match(r"^\s*(static\s+)?(inline\s+)?void\b", plain) \
                else "return {};"
            found.append(Mutant(relative, number, len(line), "", " " + early, "early return"))
    return found


def apply(mutant, text):
    lines = text.split("\n")
    line = lines[mutant.line - 1]
    end = mutant.column + len(mutant.original)
    assert line[mutant.column:end] == mutant.original, mutant.describe()
    lines[mutant.line - 1] = line[:mutant.column] + mutant.replacement + line[end:]
    return "\n".join(lines)


PR_SET_CHILD_SUBREAPER = 36  # <linux/prctl.h>

# How long what a run left is given to end on its own (a test's watcher
# that cleans up after it), then after SIGTERM (a test's own cleanup: its
# X server, its programs, its files), then after SIGKILL; in seconds.
END_PATIENCE = (2.0, 10.0, 10.0)


def become_subreaper():
    """What this script starts and then loses its parent comes to this
    script rather than to init: CTest runs each test in a process group of
    its own, which does not go with CTest, and a test may start processes
    in sessions of their own (a hung test, a watcher); all of them stay
    below this script, where end_descendants finds them."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        error = ctypes.get_errno()
        raise OSError(error, f"prctl(PR_SET_CHILD_SUBREAPER): {os.strerror(error)}")


def processes():
    """Every process: its number, its parent's, and whether it still runs
    (a zombie does not)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as stat_file:
                stat = stat_file.read()
        except OSError:  # it has gone meanwhile
            continue
        state, parent = stat[stat.rindex(")") + 2:].split()[:2]
        found.append((int(entry), int(parent), state not in ("Z", "X")))
    return found


def descendants():
    """The processes below this one that still run."""
    children = {}
    for pid, parent, runs in processes():
        if runs:
            children.setdefault(parent, []).append(pid)
    found = []
    below = [os.getpid()]
    while below:
        for child in children.get(below.pop(), []):
            found.append(child)
            below.append(child)
    return found


def reap(keep=()):
    """Collects the exit of every child of this script that has ended
    (orphans that came to it among them), but those of `keep`, which
    their Popen objects wait for."""
    for pid, parent, runs in processes():
        if parent == os.getpid() and not runs and pid not in keep:
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass


def end_descendants(wait_first=True, keep=()):
    """Ends whatever runs below this script: first it is given time to end
    on its own (unless not `wait_first`), then SIGTERM, then SIGKILL; what
    ends is reaped, but `keep` (see reap). Returns the processes that were
    running when it began."""
    left = descendants()
    stages = list(zip((None, signal.SIGTERM, signal.SIGKILL), END_PATIENCE))
    for number, patience in stages if wait_first else stages[1:]:
        if number is not None:
            for pid in descendants():
                try:
                    os.kill(pid, number)
                except ProcessLookupError:
                    pass
        deadline = time.monotonic() + patience
        while True:
            reap(keep)
            if not descendants():
                return left
            if time.monotonic() >= deadline:
                break
            time.sleep(0.05)
    return left


def run(command, cwd, timeout, log, stop_at=None):
    """Runs a command and ends with nothing of it left running: what it
    started elsewhere (CTest's tests, each in a process group of its own,
    and what they started in sessions of their own) included, as long as
    become_subreaper has been called. ok is True when it succeeded, None
    when it timed out, and False when it failed or wrote a line that
    matches `stop_at`: then it is ended at once, without waiting for the
    rest of its work. What it leaves when it ends (a test's child that a
    mutant keeps spinning) is given a moment to end on its own; what is
    ended goes with SIGTERM first, so that the tests' cleanups run (they
    stop their X servers and remove their files), then with SIGKILL."""
    start = time.monotonic()
    process = subprocess.Popen(command, cwd=cwd, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, start_new_session=True)
    timed_out = threading.Event()

    def end():  # also from the timer's thread: it reaps nothing that Popen waits for
        end_descendants(wait_first=False, keep=(process.pid,))

    timer = threading.Timer(timeout, lambda: (timed_out.set(), end()))
    timer.start()
    lines = []
    stopped = False
    read = False
    try:
        for line in process.stdout:
            lines.append(line)
            if stop_at is not None and stop_at.search(line):
                stopped = True
                break
        read = True
    finally:
        if stopped or not read:  # not read: this script is being ended
            end()
        process.wait()  # the timer ends it when it outlives its time
        timer.cancel()
        timer.join()
        end_descendants()
    output = "".join(lines)
    ok = False if stopped else None if timed_out.is_set() else process.returncode == 0
    with open(log, "a", encoding="utf-8") as out:
        out.write(f"$ {' '.join(command)}  ({time.monotonic() - start:.1f}s)\n{output}\n")
    return ok, output


# CTest's line for a test that failed, timed out or crashed.
FAILED_TEST = re.compile(r"Test +#\d+: (\S+) \.*\s*\*\*\*(?:Failed|Timeout|Exception)")


def copy_tree(work):
    """The working tree as it is (tracked and new files, not ignored ones)."""
    source = os.path.join(work, "src")
    files = set(filter(None, subprocess.check_output(
        ["git", "ls-files", "--cached", "--others", "--exclude-standard", "-z"],
        cwd=ROOT).decode().split("\0")))
    for directory, _, names in os.walk(source):  # what the tree no longer has goes
        for name in names:
            path = os.path.join(directory, name)
            if os.path.relpath(path, source) not in files:
                os.remove(path)
    for name in sorted(files):
        origin = os.path.join(ROOT, name)
        if not os.path.isfile(origin):
            continue
        target = os.path.join(source, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if not os.path.exists(target) or open(origin, "rb").read() != open(target, "rb").read():
            # A new time: an older one than the build's objects would leave them stale.
            shutil.copy(origin, target)
    return source


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("files", nargs="+", help="source files to mutate")
    parser.add_argument("--count", type=int, default=15, help="mutants per file (default 15)")
    parser.add_argument("--seed", type=int, default=1, help="which sample of mutants")
    parser.add_argument("--list", action="store_true", help="list the mutants, run nothing")
    parser.add_argument("--tests", default="vm_", help="CTest -E: tests left out (default vm_)")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 2))
    parser.add_argument("--timeout", type=int, default=300, help="seconds for a test run")
    parser.add_argument("--work", default=os.path.join(ROOT, "build-mutation"))
    options = parser.parse_args()
    # Ended from outside, it still puts back the file it mutated, and ends
    # what its run started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    become_subreaper()

    chosen = []
    for path in options.files:
        path = os.path.abspath(path)
        every = mutants_of(path)
        sample = random.Random(f"{options.seed}:{os.path.relpath(path, ROOT)}")
        chosen.append(sorted(sample.sample(every, min(options.count, len(every))),
                             key=lambda m: (m.line, m.column)))
    if options.list:
        for mutants in chosen:
            for mutant in mutants:
                print(mutant.describe())
        return 0

    os.makedirs(options.work, exist_ok=True)
    log = os.path.join(options.work, "mutation.log")
    open(log, "w").close()
    source = copy_tree(options.work)
    build = os.path.join(options.work, "build")
    configure = ["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DNORMFLIP_TESTS=ON"]
    compile_ = ["cmake", "--build", build, "-j", str(options.jobs)]
    test = ["ctest", "--test-dir", build, "-j", str(options.jobs), "-E", options.tests,
            "--stop-on-failure", "--timeout", "120"]
    if not run(configure, ROOT, 600, log)[0] or not run(compile_, ROOT, 1800, log)[0]:
        print(f"mutate: the unmutated tree does not build; see {log}", file=sys.stderr)
        return 1
    if not run(test, ROOT, options.timeout, log)[0]:
        print(f"mutate: the unmutated tree fails its tests; see {log}", file=sys.stderr)
        return 1

    results = []
    for mutants in chosen:
        for mutant in mutants:
            target = os.path.join(source, mutant.file)
            original = open(target, encoding="utf-8").read()
            try:
                with open(target, "w", encoding="utf-8") as out:
                    out.write(apply(mutant, original))
                built, _ = run(compile_, ROOT, 1800, log)
                if not built:
                    outcome = "does not compile"
                else:
                    # The first test that fails is enough: the others are not waited for.
                    passed, output = run(test, ROOT, options.timeout, log, FAILED_TEST)
                    outcome = "missed" if passed else "noticed"
                    failed = FAILED_TEST.search(output) or re.search(r"\d+ - (\S+) \(", output)
                    if passed is False and failed:
                        outcome += f" ({failed.group(1)})"
            finally:
                with open(target, "w", encoding="utf-8") as out:
                    out.write(original)
                os.utime(target)
            results.append((mutant, outcome))
            print(f"{outcome:40.40} {mutant.describe()}", flush=True)
    run(compile_, ROOT, 1800, log)  # leave the copy built as it was

    print("\nper file: noticed / compiled mutants")
    for path in options.files:
        relative = os.path.relpath(os.path.abspath(path), ROOT)
        mine = [o for m, o in results if m.file == relative and o != "does not compile"]
        noticed = sum(1 for o in mine if o.startswith("noticed"))
        share = f"{100 * noticed / len(mine):.0f}%" if mine else "-"
        print(f"  {relative}: {noticed} / {len(mine)} ({share})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
