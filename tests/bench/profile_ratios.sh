#!/usr/bin/env bash
# The writer's cost against its floors, as ratios of medians measured in one
# run of profile_bench: the ten profile operations of "SECAM on startup"
# against ten bare write-fsync-rename cycles, and against the same with the
# directory flushed too.
#   tests/bench/profile_ratios.sh [BUILD_DIR] [REPETITIONS]
# NORMFLIP_BENCH_DIR chooses the file system (default /tmp).
set -euo pipefail
BUILD=${1:-build}
REPETITIONS=${2:-7}
OUT=$(mktemp)
trap 'rm -f "$OUT"' EXIT
"$BUILD/tests/profile_bench" --benchmark_repetitions="$REPETITIONS" \
    --benchmark_report_aggregates_only=true --benchmark_format=json >"$OUT"
python3 - "$OUT" <<'PY'
import json, sys
medians = {}
for run in json.load(open(sys.argv[1]))["benchmarks"]:
    if run.get("aggregate_name") == "median":
        name = run["run_name"].replace("/real_time", "")
        medians[name] = run["real_time"]
for n in sorted({int(k.split("/")[1]) for k in medians}):
    writer = medians[f"SecamOnStartupRule/{n}"]
    floor = medians[f"WriteFsyncRenameFloor/{n}"]
    synced = medians[f"WriteFsyncRenameSyncDirectoryFloor/{n}"]
    print(f"{n:>5} sections: writer {writer:.2f} ms, floor {floor:.2f} ms, "
          f"floor with directory flush {synced:.2f} ms; "
          f"ratio {writer / floor:.2f}x ({writer / synced:.2f}x)")
PY
