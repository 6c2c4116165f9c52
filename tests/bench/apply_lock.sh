#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# How long `cardi2c apply` holds the block's lock, which every other program
# on the block waits for, as the rules file grows: 50, 400, 2,000 and 20,000
# rule sections (at most the table's 64 rules reach the table), each size
# once a round, in a changing order, over ROUNDS rounds. Every run is a new
# process, as at a login, timed by hold_timer.so. The time under the lock
# should not grow with the file: it is read and parsed before the lock, and
# nothing is allocated while it is held.
#   tests/bench/apply_lock.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
ROUNDS=${2:-15}
SIZES=(50 400 2000 20000)
TMP=$(mktemp -d)
export CARDI2C_SHM="/normflip-apply-$$" CARDI2C_BUS=sim
trap 'rm -f /dev/shm$CARDI2C_SHM /dev/shm$CARDI2C_SHM.undo /dev/shm$CARDI2C_SHM.lock; rm -rf "$TMP"' EXIT

for size in "${SIZES[@]}"; do
    mkdir -p "$TMP/$size"
    python3 - "$size" "$TMP/$size/busrules.ini" <<'PY'
import sys
count, path = int(sys.argv[1]), sys.argv[2]
present = ["[Rules]"] + [f"Rule{i}=1" for i in range(count)]
sections = []
for i in range(count):
    sections += [f"[Rule{i}]", "WatchPort=88", "WatchMask=00", "WatchValue=00",
                 "WatchRegs= 01 0B 19", "Reg1=01 01 F8 06", "Reg2=19 19 00 A0", "Reg3=0B 0B FC 00"]
open(path, "w", newline="").write("\r\n".join(present + sections) + "\r\n")
PY
done
WINDIR="$TMP/50" "$BUILD/cardi2c" reset >/dev/null

for round in $(seq "$ROUNDS"); do
    for i in "${!SIZES[@]}"; do
        size=${SIZES[(i + round) % ${#SIZES[@]}]}
        WINDIR="$TMP/$size" HOLD_TIMER_OUT="$TMP/$size.runs" LD_PRELOAD="$BUILD/tests/hold_timer.so" \
            "$BUILD/cardi2c" apply >/dev/null 2>&1 || true
    done
done

python3 - "$TMP" "${SIZES[@]}" <<'PY'
import statistics, sys
folder, sizes = sys.argv[1], sys.argv[2:]
print(f"{'sections':>9}  {'lock held, ms: median (lowest..highest)':>41}  {'whole apply, ms':>15}")
for size in sizes:
    runs = [dict(f.split("=") for f in line.split()) for line in open(f"{folder}/{size}.runs")]
    hold = sorted(float(r["hold_ms"]) for r in runs)
    whole = statistics.median(float(r["run_ms"]) for r in runs)
    print(f"{size:>9}  {statistics.median(hold):>20.3f} ({hold[0]:.3f}..{hold[-1]:.3f})"
          f"{'':>6}  {whole:>15.1f}")
print(f"rounds: {len(runs)}")
PY
