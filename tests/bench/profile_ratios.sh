#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# The writer's cost against its floors, as ratios: the ten profile
# operations of "SECAM on startup" against ten bare write-fsync-rename
# cycles, and against the same with the directory flushed too. profile_bench
# runs ROUNDS times; each round measures the writer and both floors one
# after the other, and its ratios are taken within it, so that a disk whose
# speed drifts over the minutes changes both sides of a ratio alike. The
# medians of the rounds' ratios are printed.
#   tests/bench/profile_ratios.sh [BUILD_DIR] [ROUNDS]
# NORMFLIP_BENCH_DIR chooses the file system (default /tmp).
set -euo pipefail
BUILD=${1:-build}
ROUNDS=${2:-15}
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
for round in $(seq "$ROUNDS"); do
    "$BUILD/tests/profile_bench" --benchmark_min_time=0.3 --benchmark_format=json \
        >"$TMP/round-$round.json"
done
python3 - "$TMP"/round-*.json <<'PY'
import json, statistics, sys
rounds = []
for path in sys.argv[1:]:
    times = {}
    for run in json.load(open(path))["benchmarks"]:
        times[run["run_name"].replace("/real_time", "")] = run["real_time"]
    rounds.append(times)
sizes = sorted({int(name.split("/")[1]) for name in rounds[0]})
for n in sizes:
    def median(name):
        return statistics.median(r[f"{name}/{n}"] for r in rounds)
    def ratio(floor):
        return statistics.median(r[f"SecamOnStartupRule/{n}"] / r[f"{floor}/{n}"] for r in rounds)
    print(f"{n:>5} sections, {len(rounds)} rounds: writer {median('SecamOnStartupRule'):.2f} ms, "
          f"floor {median('WriteFsyncRenameFloor'):.2f} ms, with directory flush "
          f"{median('WriteFsyncRenameSyncDirectoryFloor'):.2f} ms; ratio "
          f"{ratio('WriteFsyncRenameFloor'):.2f}x "
          f"({ratio('WriteFsyncRenameSyncDirectoryFloor'):.2f}x)")
PY
