#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# Startup notification: the desktop entry asks the launcher for it, and the
# program ends it (the launcher's busy cursor) once its window is mapped.
#   startup_notify.sh NORMFLIP STARTUP_WATCH DESKTOP_ENTRY
NORMFLIP=$1
STARTUP_WATCH=$2
ENTRY=$3
. "$(dirname "$0")/lib.sh"

grep -qx 'StartupNotify=true' "$ENTRY" || fail "$ENTRY does not ask for startup notification"

start_x
"$STARTUP_WATCH" >"$E2E_TMP/startup.log" 2>&1 &
WATCH_PID=$!
stop_watch() { stop_process "$WATCH_PID"; }
at_cleanup stop_watch
watching() { grep -qx ready "$E2E_TMP/startup.log"; }
eventually watching || fail "startup_watch did not start: $(cat "$E2E_TMP/startup.log")"

# As a launcher starts it: with the identifier of its notification.
ID="normflip-e2e-$$_TIME$SECONDS"
DESKTOP_STARTUP_ID=$ID open_switcher
window=$(printf '0x%x' "$WINDOW")
removed() { grep -qxF "remove: ID=$ID" "$E2E_TMP/startup.log"; }
eventually removed || fail "the startup notification was not ended: $(cat "$E2E_TMP/startup.log")"
# Once the window is there, not before.
order=$(grep -n -e "^map $window\$" -e "^remove: ID=$ID\$" "$E2E_TMP/startup.log" | cut -d: -f2-)
[ "$(head -n1 <<<"$order")" = "map $window" ] ||
    fail "the notification ended before the window was mapped: $(cat "$E2E_TMP/startup.log")"
[ "$(grep -c "ID=$ID" "$E2E_TMP/startup.log")" = 1 ] || fail "more than one message for $ID"
keys_to "$WINDOW" Escape
expect_exit 0
echo "startup_notify: all passed"
