#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
"""mutate.py's runs leave nothing running, however they end: stopped at the
first failed test, timed out, or done, with processes left in sessions of
their own (as CTest's tests and e2e_deadline's hung test are). What is left
is asked to end first (SIGTERM, so that a test's cleanup runs), and killed
when it does not."""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mutate  # noqa: E402

# A process in a session of its own that loops until it is ended and
# removes its file when asked to end; STUBBORN ignores that.
LOOPER = ('setsid bash -c \'{trap}; echo $$ >"$0/{name}.pid"; while :; do sleep 0.1; done\' "$D" '
          '</dev/null >/dev/null 2>&1 &\n'
          'while [ ! -s "$D/{name}.pid" ]; do sleep 0.05; done\n')
TIDY = 'trap "rm -f \\"$0/tidy\\"; exit 0" TERM'
STUBBORN = 'trap "" TERM'
FAILED_LINE = 'echo "Test   #7: e2e_deadline .........***Failed    3.01 sec"\n'

CASES = [
    # name, script, stop_at, timeout, expected ok, whether the looper's cleanup ran
    ("stopped at the first failed test",
     LOOPER.format(trap=TIDY, name="looper") + FAILED_LINE + "sleep 1000\n",
     mutate.FAILED_TEST, 60, False, True),
    ("timed out",
     LOOPER.format(trap=TIDY, name="looper") + "sleep 1000\n", None, 2, None, True),
    ("done",
     LOOPER.format(trap=TIDY, name="looper") + "exit 0\n", None, 60, True, True),
    ("failed, with a child that will not end on SIGTERM",
     LOOPER.format(trap=STUBBORN, name="looper") + "exit 3\n", None, 60, False, False),
]


def running(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except OSError:
        return False


def main():
    mutate.become_subreaper()
    mutate.END_PATIENCE = (0.5, 3.0, 10.0)
    failures = []
    for name, script, stop_at, timeout, expected, tidied in CASES:
        with tempfile.TemporaryDirectory() as folder:
            open(os.path.join(folder, "tidy"), "w").close()
            log = os.path.join(folder, "log")
            ok, _ = mutate.run(["bash", "-c", f'D="{folder}"\n' + script], folder, timeout, log,
                               stop_at)
            pid = int(open(os.path.join(folder, "looper.pid")).read())
            problems = []
            if ok is not expected:
                problems.append(f"ok is {ok}, expected {expected}")
            if running(pid):
                problems.append(f"its child {pid} still runs")
            if mutate.descendants():
                problems.append(f"left running: {mutate.descendants()}")
            if os.path.exists(os.path.join(folder, "tidy")) == tidied:
                problems.append("the child's cleanup " + ("did not run" if tidied else "ran"))
            for pid in mutate.descendants():  # nothing of a failed case is left either
                os.kill(pid, 9)
            mutate.reap()
            if problems:
                failures.append(f"{name}: {'; '.join(problems)}")
            else:
                print(f"ok: {name}")
    for failure in failures:
        print(f"FAIL: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
