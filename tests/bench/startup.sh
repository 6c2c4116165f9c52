#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# Start-up time (process start to window mapped, and to its first frame
# drawn) and peak resident memory (while the window is shown; and to the
# exit, once the window has been closed as a window manager closes it) of
# normflip against a minimal Qt Widgets program with one button and one
# check box, both on one Xvfb, taking turns (the one that goes first
# changes every round), over ROUNDS rounds. Each ratio is the median of
# the rounds' ratios, the lowest and highest beside it.
#   tests/bench/startup.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
BUILD=${1:-build}
ROUNDS=${2:-15}
. "$(dirname "$0")/bench_display.sh"

timer="$BUILD/tests/map_timer"
"$timer" "$BUILD/normflip" >/dev/null  # warm the caches once for each
"$timer" "$BUILD/tests/minimal_qt" >/dev/null
for round in $(seq "$ROUNDS"); do
    if [ $((round % 2)) = 1 ]; then
        echo "normflip $("$timer" "$BUILD/normflip")"
        echo "minimal $("$timer" "$BUILD/tests/minimal_qt")"
    else
        echo "minimal $("$timer" "$BUILD/tests/minimal_qt")"
        echo "normflip $("$timer" "$BUILD/normflip")"
    fi
done >"$TMP/runs"

python3 - "$TMP/runs" <<'PY'
import statistics, sys
runs = {"normflip": [], "minimal": []}
for line in open(sys.argv[1]):
    name, *fields = line.split()
    runs[name].append({k: float(v) for k, v in (f.split("=") for f in fields)})
def median(name, key):
    return statistics.median(r[key] for r in runs[name])
pairs = list(zip(runs["normflip"], runs["minimal"]))
for key, unit in (("map_ms", "ms to the window mapped"), ("frame_ms", "ms to its first frame"),
                  ("peak_kb", "KiB peak memory, shown"),
                  ("exit_peak_kb", "KiB peak, to the exit")):
    ratios = sorted(a[key] / b[key] for a, b in pairs)
    print(f"{unit:26s} normflip {median('normflip', key):8.1f}  minimal {median('minimal', key):8.1f}"
          f"  ratio {statistics.median(ratios):.3f} ({ratios[0]:.3f}..{ratios[-1]:.3f})")
print(f"rounds: {len(pairs)}")
PY
