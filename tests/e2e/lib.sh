# Shared by the end-to-end tests: a private X server, block and Windows
# directory for each test, all removed when it ends.
set -euo pipefail

E2E_TMP=$(mktemp -d /tmp/normflip-e2e.XXXXXX)
export WINDIR="$E2E_TMP/windows"
export CARDI2C_SHM="/normflip-e2e-$$-$RANDOM"
export CARDI2C_BUS=sim
export NORMFLIP_MESSAGE_LOG="$E2E_TMP/messages.log"
export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
mkdir -p "$WINDIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
XVFB_PID=
PROGRAM_PID=

cleanup() {
    [ -n "$PROGRAM_PID" ] && kill "$PROGRAM_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -f "/dev/shm${CARDI2C_SHM}"
    rm -rf "$E2E_TMP"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$NORMFLIP_MESSAGE_LOG" ] && sed 's/^/  log: /' "$NORMFLIP_MESSAGE_LOG" >&2
    [ -f "$E2E_TMP/stderr.log" ] && tail -n 40 "$E2E_TMP/stderr.log" | sed "s/^/  stderr: /" >&2
    exit 1
}

# Starts an X server of our own on a free display.
start_x() {
    exec 5<> "$E2E_TMP/displayfd"
    Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp >"$E2E_TMP/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local display=
    for _ in $(seq 100); do
        display=$(head -n1 "$E2E_TMP/displayfd" 2>/dev/null || true)
        [ -n "$display" ] && break
        sleep 0.05
    done
    [ -n "$display" ] || fail "Xvfb did not start: $(cat "$E2E_TMP/xvfb.log")"
    export DISPLAY=":$display"
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
}

# Waits until a window with this exact title is mapped; prints its id.
wait_window() {
    local title=$1
    for _ in $(seq 200); do
        local id
        id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.05
    done
    fail "no window \"$title\" appeared"
}

# Sends keys to a window (focus first: there is no window manager).
keys_to() {
    local id=$1
    shift
    timeout 5 xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
    sleep 0.1
    xdotool key --clearmodifiers "$@"
}

# Waits for the program to end and checks its exit code.
expect_exit() {
    local expected=$1 code=0
    for _ in $(seq 200); do
        kill -0 "$PROGRAM_PID" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$PROGRAM_PID" 2>/dev/null && fail "the program is still running"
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

# Retries a check for a while: the program acts on a click in its own time.
eventually() {
    for _ in $(seq 100); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

win_ini() {
    printf '[intl]\r\niCountry=%s\r\n' "$1" >"$WINDIR/WIN.INI"
}
