# shellcheck shell=bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# Sourced by the start-up benchmarks: a folder, block, Windows directory and
# X server (an Xvfb) of the benchmark's own, removed when it ends, and the
# simulated card as at power-on. Needs BUILD (the build folder).
TMP=$(mktemp -d)
export WINDIR="$TMP/windows" CARDI2C_SHM="/normflip-bench-$$" CARDI2C_BUS=sim
export XDG_RUNTIME_DIR="$TMP/runtime"
# No session bus: neither program looks for one, or starts one.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$TMP/no-session-bus"
mkdir -p "$WINDIR" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
printf '[intl]\r\niCountry=1\r\n' >"$WINDIR/WIN.INI"
exec 5<>"$TMP/displayfd"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
trap 'kill $XVFB 2>/dev/null; rm -f /dev/shm$CARDI2C_SHM /dev/shm$CARDI2C_SHM.undo /dev/shm$CARDI2C_SHM.lock; rm -rf "$TMP"' EXIT
display=
for _ in $(seq 100); do
    display=$(head -n1 "$TMP/displayfd" 2>/dev/null || true)
    [ -n "$display" ] && break
    sleep 0.05
done
[ -n "$display" ] || { echo "no Xvfb came up" >&2; exit 1; }
export DISPLAY=":$display"
"$BUILD/cardi2c" reset
