# shellcheck shell=bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# Shared by the end-to-end tests: a private X server, block, Windows
# directory and home for each test, all removed when it ends.
set -euo pipefail

E2E_TMP=$(mktemp -d /tmp/normflip-e2e.XXXXXX)
export WINDIR="$E2E_TMP/windows"
export CARDI2C_SHM="/normflip-e2e-$$-$RANDOM"
export CARDI2C_BUS=sim
export NORMFLIP_MESSAGE_LOG="$E2E_TMP/messages.log"

# Nothing of the user's own: no home, settings, caches, session bus, session
# manager or X authority, and none of the variables that change how Qt
# draws a window.
export HOME="$E2E_TMP/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export XDG_DATA_HOME="$HOME/.local/share" XDG_STATE_HOME="$HOME/.local/state"
export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
export XAUTHORITY="$E2E_TMP/Xauthority"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_TMP/no-session-bus"
unset WAYLAND_DISPLAY SESSION_MANAGER XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION \
    QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS \
    QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI GTK_THEME
mkdir -p "$WINDIR" "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

XVFB_PID=
PROGRAM_PID=
DISPLAY_LOCK_FD=
STOPPED= # why the last wait gave up
CLEANUP_FIRST=()

# CTest ends a test that outlives its TIMEOUT with SIGKILL to the test's
# whole process group, and then no trap runs. This watcher, in a session of
# its own, waits for the script to end, however it ends, and does what the
# cleanup could not: it ends whatever still runs with this test's block
# name in its environment (the X server, the programs and what else the
# test started), and removes the block, the X server's lock and socket,
# and the test's folder. After a cleanup of the script's own there is
# nothing left to do.
e2e_watch() { # SCRIPT_PID BLOCK FOLDER
    local script=$1 block=$2 folder=$3 environ pid display server owner
    tail --pid="$script" -s 0.2 -f /dev/null
    [ -d "$folder" ] || return 0
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        if grep -qzx "CARDI2C_SHM=$block" "$environ" 2>/dev/null; then
            kill -KILL "$pid" 2>/dev/null || true
        fi
    done
    if read -r display server 2>/dev/null <"$folder/x-server"; then
        owner=
        read -r owner 2>/dev/null <"/tmp/.X$display-lock" || true
        [ "$owner" != "$server" ] || rm -f "/tmp/.X$display-lock" "/tmp/.X11-unix/X$display"
    fi
    rm -f "/dev/shm$block" "/dev/shm$block.undo"
    rm -rf "$folder"
}
# Without the block's name itself, and with nothing of the script's open.
env -u CARDI2C_SHM setsid -f bash -c "$(declare -f e2e_watch)"'; e2e_watch "$@"' e2e-watch \
    "$$" "$CARDI2C_SHM" "$E2E_TMP" </dev/null >/dev/null 2>&1

# A hung program must not run into CTest's TIMEOUT (120 s in
# tests/CMakeLists.txt): CTest kills the script outright, and nothing would
# be cleaned up or shown. Past this point every wait fails with the logs.
E2E_GIVE_UP_AT=$((SECONDS + 100))

# Ends a child of this shell: politely, then for sure. Returns once it is gone.
stop_process() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

show_logs() {
    echo "--- the X server's log (${DISPLAY:-no display}):" >&2
    [ -f "$E2E_TMP/xvfb.log" ] && sed 's/^/  xvfb: /' "$E2E_TMP/xvfb.log" >&2
    echo "--- the program's standard error:" >&2
    [ -f "$E2E_TMP/stderr.log" ] && tail -n 60 "$E2E_TMP/stderr.log" | sed 's/^/  stderr: /' >&2
    echo "--- message boxes not yet checked:" >&2
    [ -f "$NORMFLIP_MESSAGE_LOG" ] && sed 's/^/  log: /' "$NORMFLIP_MESSAGE_LOG" >&2
    return 0
}

cleanup() {
    local status=$?
    # Bash runs this trap in a command substitution too, once a child has
    # been killed by a signal; only the test's own shell may clean up.
    [ "$BASHPID" = "$$" ] || return "$status"
    # A reader of the output that has gone must not stop the cleanup half way.
    trap '' PIPE
    local first
    for first in "${CLEANUP_FIRST[@]}"; do
        "$first" "$status" || true
    done
    # Whether the server or the program ended on its own, asked before they
    # are stopped here.
    if [ "$status" != 0 ]; then
        x_server_lives || echo "--- $STOPPED" >&2
        program_lives || echo "--- $STOPPED" >&2
    fi
    stop_process "$PROGRAM_PID"
    # The server is waited for while its display number is still locked, so
    # that the next test on that number never meets its socket.
    stop_process "$XVFB_PID"
    [ "$status" = 0 ] || show_logs
    rm -f "/dev/shm${CARDI2C_SHM}" "/dev/shm${CARDI2C_SHM}.undo" "/dev/shm${CARDI2C_SHM}.lock"
    rm -rf "$E2E_TMP"
    exit "$status"
}
trap cleanup EXIT
# What a test starts beside the program and the X server (a second program,
# a window manager, a compositor), it stops in functions that the cleanup
# calls first, in the order given, with the test's exit status. (A trap of
# the test's own would lose the cleanup on a failure: under set -e a trap
# ends at its first command that fails.)
at_cleanup() { # FUNCTION...
    CLEANUP_FIRST+=("$@")
}
# A signal ends the script through its EXIT trap, so nothing is left behind.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The cleanup shows the logs for every way out with a non-zero status.
fail() {
    echo "FAIL: $*" >&2
    [ -z "$STOPPED" ] || echo "  ($STOPPED)" >&2
    exit 1
}

x_server_lives() {
    [ -z "$XVFB_PID" ] || kill -0 "$XVFB_PID" 2>/dev/null || {
        STOPPED="the X server on $DISPLAY has died"
        return 1
    }
}

program_lives() {
    [ -z "$PROGRAM_PID" ] || kill -0 "$PROGRAM_PID" 2>/dev/null || {
        local code=0
        wait "$PROGRAM_PID" || code=$?
        PROGRAM_PID=
        STOPPED="the program has ended with exit code $code"
        return 1
    }
}

time_left() {
    [ "$SECONDS" -lt "$E2E_GIVE_UP_AT" ] || {
        STOPPED="given up after ${SECONDS}s with the program and the X server still running"
        return 1
    }
}

# One turn of a wait loop. Returns 1, with the reason in STOPPED, when what
# we wait for can no longer come: the X server or the program has ended, or
# the time is up.
keep_waiting() {
    x_server_lives && program_lives && time_left && sleep 0.05
}

# Retries a check until it holds: the program acts on input in its own time.
# Fails (returns 1) when keep_waiting gives up.
eventually() {
    until "$@"; do
        keep_waiting || return 1
    done
}

# Test servers take display numbers from here on, far above those of a
# desktop or a display manager, each claimed by a lock file in one folder of
# /tmp, held while the test runs. Two tests, of one build tree or of two,
# never meet on one number, and a server that is still going away keeps its
# number. NORMFLIP_E2E_DISPLAYS=FIRST-LAST (or one number) gives another
# range, for a machine where other suites, which know nothing of these
# locks, take numbers from this one.
E2E_FIRST_DISPLAY=100
E2E_DISPLAY_COUNT=900
E2E_DISPLAY_LOCKS=/tmp/normflip-e2e-displays

# The range of NORMFLIP_E2E_DISPLAYS, when it is set; fails on one that is
# not a range of display numbers.
choose_display_range() {
    local range=${NORMFLIP_E2E_DISPLAYS:-} first last
    [ -n "$range" ] || return 0
    if [[ $range =~ ^([0-9]{1,5})(-([0-9]{1,5}))?$ ]]; then
        first=$((10#${BASH_REMATCH[1]}))
        last=$((10#${BASH_REMATCH[3]:-${BASH_REMATCH[1]}}))
        if [ "$first" -le "$last" ] && [ "$last" -le 65535 ]; then
            E2E_FIRST_DISPLAY=$first
            E2E_DISPLAY_COUNT=$((last - first + 1))
            return 0
        fi
    fi
    fail "NORMFLIP_E2E_DISPLAYS='$range' is not a range of display numbers (FIRST-LAST, such as 2000-2099, or one number)"
}

# No server, running or crashed, has left its lock file or socket behind.
display_unused() {
    [ ! -e "/tmp/.X$1-lock" ] && [ ! -e "/tmp/.X11-unix/X$1" ]
}

# Takes display number N for this test, or returns 1 if it is in use. The
# lock is on a read-only descriptor, so that users who share /tmp share the
# locks as well; the descriptor stays open until the script ends.
claim_display() {
    local n=$1 lock="$E2E_DISPLAY_LOCKS/$1.lock" fd
    display_unused "$n" || return 1
    { [ -e "$lock" ] || : >>"$lock"; } 2>/dev/null || true
    { exec {fd}<"$lock"; } 2>/dev/null || return 1
    if ! flock -n "$fd"; then
        exec {fd}<&-
        return 1
    fi
    # Another program's X server may have come between the first look and the lock.
    if ! display_unused "$n"; then
        exec {fd}<&-
        return 1
    fi
    DISPLAY_LOCK_FD=$fd
}

release_display() {
    exec {DISPLAY_LOCK_FD}<&-
    DISPLAY_LOCK_FD=
}

# Starts Xvfb on display N and returns once it answers. Returns 1 if it found
# the number taken after all (a server that does not use our locks); fails on
# any other way of not starting.
run_x() {
    local n=$1
    # -noreset: the server does not start over whenever its last client
    # leaves, so a client that connects just then is not turned away.
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >"$E2E_TMP/xvfb.log" 2>&1 &
    XVFB_PID=$!
    echo "$n $XVFB_PID" >"$E2E_TMP/x-server" # for the watcher
    export DISPLAY=":$n"
    local owner=
    until xdpyinfo >/dev/null 2>&1 && read -r owner 2>/dev/null <"/tmp/.X$n-lock" &&
        [ "$owner" = "$XVFB_PID" ]; do
        if ! kill -0 "$XVFB_PID" 2>/dev/null; then
            wait "$XVFB_PID" || true
            XVFB_PID=
            grep -q "already active\|already running" "$E2E_TMP/xvfb.log" && return 1
            fail "Xvfb could not start on :$n"
        fi
        time_left || fail "Xvfb on :$n did not answer"
        sleep 0.05
    done
}

# Starts an X server of our own on a display number of our own.
start_x() {
    choose_display_range
    local offset=$((RANDOM % E2E_DISPLAY_COUNT)) i n
    # Open to every user, as /tmp is: any user can lock a lock file made by another.
    mkdir -m 1777 "$E2E_DISPLAY_LOCKS" 2>/dev/null || true
    for ((i = 0; i < E2E_DISPLAY_COUNT; i++)); do
        n=$((E2E_FIRST_DISPLAY + (offset + i) % E2E_DISPLAY_COUNT))
        claim_display "$n" || continue
        run_x "$n" && return 0
        release_display
    done
    fail "no free display between :$E2E_FIRST_DISPLAY and :$((E2E_FIRST_DISPLAY + E2E_DISPLAY_COUNT - 1))"
}

# How most tests start: an X server of their own, the simulated card as at
# power-on with no rules, and English messages.
start_session() {
    start_x
    "$CARDI2C" reset
    win_ini 1
}

# Starts normflip (NORMFLIP) and waits for its window; WINDOW is its id.
open_switcher() { # [ARGUMENTS]
    start_program "$NORMFLIP" "$@"
    wait_window "NORMFLIP switcher"
}

window_named() { # TITLE: a mapped window with exactly this title, into WINDOW
    WINDOW=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
    [ -n "$WINDOW" ]
}

# Waits until a window with this exact title is mapped; sets WINDOW to its id.
wait_window() {
    eventually window_named "$1" || fail "no window \"$1\" appeared"
}

# Sends keys to a window (focus first: there is no window manager). The X
# server takes the focus before the keys, and the program gets both in that
# order.
keys_to() {
    local id=$1
    shift
    { x_server_lives && program_lives; } || fail "no one to send $* to"
    timeout 5 xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
    xdotool key --clearmodifiers "$@"
}

# Waits for the program to end and checks its exit code.
expect_exit() {
    local expected=$1 code=0
    while kill -0 "$PROGRAM_PID" 2>/dev/null; do
        { x_server_lives && time_left; } || fail "the program did not end"
        sleep 0.05
    done
    wait "$PROGRAM_PID" || code=$?
    PROGRAM_PID=
    [ "$code" = "$expected" ] || fail "exit code $code, expected $expected"
}

# The log holds exactly these lines.
expect_log() {
    local expected
    expected=$(printf '%s\n' "$@")
    [ "$(cat "$NORMFLIP_MESSAGE_LOG" 2>/dev/null)" = "$expected" ] ||
        fail "message boxes were not as expected; wanted:
$expected"
    rm -f "$NORMFLIP_MESSAGE_LOG"
}

# No box since the last expect_log. Meant for after the program has ended,
# when no box can still be on its way.
expect_no_box() {
    [ ! -e "$NORMFLIP_MESSAGE_LOG" ] || fail "a message box appeared"
}

# Starts a program under test in the background, its stderr kept for the
# logs; PROGRAM_PID is what the waits watch.
start_program() {
    "$@" 2>>"$E2E_TMP/stderr.log" &
    PROGRAM_PID=$!
}

win_ini() {
    printf '[intl]\r\niCountry=%s\r\n' "$1" >"$WINDIR/WIN.INI"
}

# The window loses the focus to the root window and, AWAY seconds later,
# gets it back: it is activated again, as when the user comes back to it
# from another window. (Qt takes a focus that comes back at once for one
# that never left.)
leave_and_return() { # WINDOW [AWAY]
    local root
    root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
    timeout 5 xdotool windowfocus --sync "$root" 2>/dev/null || xdotool windowfocus "$root"
    sleep "${2:-0.25}"
    timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
}

# Comes back to the window until the check holds, for a few tries each
# time, staying away twice as long after each time it does not: a loaded
# machine may take longer to see the window left.
come_back_until() { # WINDOW CHECK...
    local window=$1 away=0.25 try
    shift
    while time_left; do
        leave_and_return "$window" "$away"
        for try in 1 2 3 4 5 6 7 8 9 10; do
            "$@" && return 0
            keep_waiting || return 1
        done
        away=$(awk -v a="$away" 'BEGIN { print (a < 4 ? a * 2 : a) }')
    done
    return 1
}
