#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# Start-up counted in instructions rather than timed: every instruction
# that normflip runs from its exec (the dynamic loader's included) until
# its first frame is on the X server, against a minimal Qt Widgets program
# with one button and one check box (tests/bench/minimal_qt.cpp), both on
# one Xvfb under valgrind's callgrind, taking turns (the one that goes
# first changes every round), over ROUNDS rounds. The first frame is the
# return from the first image put to the server (xcb_shm_put_image, or
# xcb_put_image without shared memory), where callgrind writes its first
# count; then its window is closed as a window manager's close button
# closes it, and the count goes on to its exit. Each ratio is the median
# of the rounds' ratios, the lowest and the highest beside it; a count
# moves little between rounds, whatever the load.
#   tests/bench/startup_instructions.sh [BUILD_DIR] [ROUNDS]
# With KEEP=FOLDER the counts stay there (callgrind_annotate reads them).
set -euo pipefail
BUILD=${1:-build}
ROUNDS=${2:-5}
for tool in valgrind xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (Debian: $tool)" >&2; exit 1; }
done
. "$(dirname "$0")/bench_display.sh"
OUT=${KEEP:-$TMP/counts}
mkdir -p "$OUT"

# Runs PROGRAM under callgrind until its first frame, closes its window,
# and prints its name, the count to the first frame and to the exit.
count() { # NAME PROGRAM
    local name=$1 program=$2 pid file window
    valgrind --tool=callgrind --callgrind-out-file="$OUT/$name.%p" \
        --dump-after=xcb_shm_put_image --dump-after=xcb_put_image \
        "$program" >/dev/null 2>>"$TMP/valgrind.log" &
    pid=$!
    file="$OUT/$name.$pid.1"
    for _ in $(seq 1200); do
        grep -qs '^totals:' "$file" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    grep -qs '^totals:' "$file" || {
        kill "$pid" 2>/dev/null || true
        echo "$name drew no frame within a minute under callgrind:" >&2
        tail -n 20 "$TMP/valgrind.log" >&2
        exit 1
    }
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1 || true)
    [ -z "$window" ] || "$BUILD/tests/wm_close" "$window"
    for _ in $(seq 1200); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        echo "$name did not end when its window was closed" >&2
        exit 1
    fi
    wait "$pid" 2>/dev/null || true
    echo "$name" "$(sed -n 's/^summary: //p' "$file")" \
        "$(cat "$OUT/$name.$pid" "$OUT/$name.$pid".* | awk '/^summary: / { n += $2 } END { print n }')"
}

for round in $(seq "$ROUNDS"); do
    if [ $((round % 2)) = 1 ]; then
        count normflip "$BUILD/normflip"
        count minimal "$BUILD/tests/minimal_qt"
    else
        count minimal "$BUILD/tests/minimal_qt"
        count normflip "$BUILD/normflip"
    fi
done >"$TMP/runs"

python3 - "$TMP/runs" <<'PY'
import statistics, sys
runs = {"normflip": [], "minimal": []}
for line in open(sys.argv[1]):
    name, frame, end = line.split()
    runs[name].append((int(frame), int(end)))
for index, what in enumerate(("instructions to the first frame", "instructions to the exit")):
    ours = [run[index] for run in runs["normflip"]]
    floor = [run[index] for run in runs["minimal"]]
    ratios = sorted(a / b for a, b in zip(ours, floor))
    print(f"{what:32s} normflip {statistics.median(ours) / 1e6:7.2f} M"
          f"  minimal {statistics.median(floor) / 1e6:7.2f} M"
          f"  ratio {statistics.median(ratios):.3f} ({ratios[0]:.3f}..{ratios[-1]:.3f})")
print(f"rounds: {len(runs['normflip'])}")
PY
