#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
# normflip on a Wayland compositor that draws no frames: a Weston of the
# test's own, on its X11 backend inside the test's Xvfb, which gives it a
# real keyboard, pointer and pixels. What the program asks of the
# compositor and what it gets; the frame on the screen (a caption bar with
# the title and a close box alone); keys typed as a user types them; the
# decoder read again when the window comes back; the keyboard after a box.
# Then the window's own view of it, through QtTest on the same compositor.
#   wayland.sh NORMFLIP CARDI2C WAYLAND_TESTS
NORMFLIP=$1
CARDI2C=$2
WAYLAND_TESTS=$3
. "$(dirname "$0")/lib.sh"

for tool in weston xwd python3; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (./dev installs it)"
done
FRAME="$(dirname "$0")/frame.py"
BACKGROUND=204060 # the desktop's colour, RRGGBB

start_session

# The desktop in one colour and without a panel, so that only the window
# is on it.
cat >"$E2E_TMP/weston.ini" <<EOF
[core]
idle-time=0
[shell]
background-color=0xff$BACKGROUND
panel-position=none
EOF
SOCKET="normflip-wayland-$$"
weston --backend=x11-backend.so --use-pixman --width=640 --height=480 \
    --config="$E2E_TMP/weston.ini" --socket="$SOCKET" >"$E2E_TMP/weston.log" 2>&1 &
WESTON_PID=$!
# The compositor goes before lib.sh's cleanup, which gets the test's status.
SECOND=
# On a failure, what the compositor last told the program.
show_trace() {
    [ "$1" = 0 ] || [ ! -f "$E2E_TMP/wayland.trace" ] || {
        echo "--- the program's last Wayland events:" >&2
        grep -v -e ' -> ' -e 'wl_callback' -e 'wl_buffer@[0-9]*\.release' "$E2E_TMP/wayland.trace" |
            tail -n 25 | sed 's/^/  /' >&2
    }
}
stop_compositor() {
    stop_process "$PROGRAM_PID"
    stop_process "$SECOND"
    stop_process "$WESTON_PID"
}
at_cleanup show_trace stop_compositor
weston_output() {
    kill -0 "$WESTON_PID" 2>/dev/null || fail "weston ended: $(tail -n 5 "$E2E_TMP/weston.log")"
    # Its window, by the name it gives it (xdotool's search misses it).
    [ -S "$XDG_RUNTIME_DIR/$SOCKET" ] &&
        OUTPUT=$(xwininfo -root -children 2>/dev/null |
            sed -n 's/^ *\(0x[0-9a-f]*\) "Weston Compositor.*/\1/p' | head -n1) &&
        [ -n "$OUTPUT" ]
}
eventually weston_output || fail "weston showed no output: $(tail -n 5 "$E2E_TMP/weston.log")"
# The X server's keyboard goes to Weston's window, once: there is no window
# manager to take it elsewhere, and each change of it makes Weston take the
# keyboard from its clients and hand it back.
xdotool windowfocus --sync "$OUTPUT"
keys_to() { # OUTPUT KEY...: typed on the keyboard that Weston reads
    shift
    { x_server_lives && program_lives; } || fail "no one to send $* to"
    xdotool key --clearmodifiers "$@"
}
export WAYLAND_DISPLAY="$SOCKET" QT_QPA_PLATFORM=wayland QT_STYLE_OVERRIDE=Fusion
# The program sees the compositor alone, not the X server under it. Under
# the sanitizers, leaks are told by whole stacks, so that those of Qt's
# Wayland platform can be known by it (tests/lsan.supp).
# env runs the program in its own place, so that $! is the program's.
ON_WAYLAND=(env -u DISPLAY "LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}fast_unwind_on_malloc=0")

# Whether the compositor has shown what the program last drew: in the
# program's trace (TRACE), a frame callback of its window's surface done
# after the surface's last commit. Weston sends it once it has painted its
# output with that commit, so a screenshot taken after shows it.
painted() { # TRACE
    local surface
    surface=$(sed -n 's/.*-> xdg_wm_base@[0-9]*\.get_xdg_surface(new id xdg_surface@[0-9]*, wl_surface@\([0-9]*\)).*/\1/p' "$1" |
        head -n 1)
    [ -n "$surface" ] || return 1
    awk -v surface="wl_surface@$surface." '
        index($0, "-> " surface "frame(new id wl_callback@") {
            match($0, /wl_callback@[0-9]+/)
            asked[substr($0, RSTART, RLENGTH)] = 1
        }
        index($0, "-> " surface "commit()") { commit = NR }
        /\] wl_callback@[0-9]+\.done\(/ {
            match($0, /wl_callback@[0-9]+/)
            callback = substr($0, RSTART, RLENGTH)
            if (callback in asked) { done = NR; delete asked[callback] }
        }
        END { exit !(commit > 0 && done > commit) }' "$1"
}
# What the screen shows of the one window: frame.py's facts, from two
# screenshots with the pointer in opposite corners of the output, each
# taken once the compositor has shown the program's last drawing, as shell
# variables (window, title, marks, last, room).
read_screen() {
    local fact values
    xdotool mousemove --window "$OUTPUT" 0 0
    eventually painted "$TRACE" || return 1
    xwd -silent -id "$OUTPUT" >"$E2E_TMP/a.xwd" || return 1
    xdotool mousemove --window "$OUTPUT" 639 479
    eventually painted "$TRACE" || return 1
    xwd -silent -id "$OUTPUT" >"$E2E_TMP/b.xwd" || return 1
    python3 "$FRAME" "$E2E_TMP/a.xwd" "$E2E_TMP/b.xwd" "$BACKGROUND" 113 73 \
        >"$E2E_TMP/frame.txt" 2>/dev/null || return 1
    while read -r fact values; do
        printf -v "$fact" '%s' "$values"
    done <"$E2E_TMP/frame.txt"
}
# Until two readings agree: the window is drawn whole and stays.
screen_settled() {
    read_screen || return 1
    local before
    before=$(cat "$E2E_TMP/frame.txt")
    sleep 0.2
    read_screen && [ "$(cat "$E2E_TMP/frame.txt")" = "$before" ]
}

format_is() { [ "$("$CARDI2C" get 1)" = "$1" ]; }
expect_format() {
    eventually format_is "$1" || fail "register 0x01 is $("$CARDI2C" get 1), expected $1"
}

# The program, its requests to the compositor and the compositor's answers
# traced by libwayland.
TRACE="$E2E_TMP/wayland.trace"
WAYLAND_DEBUG=client "${ON_WAYLAND[@]}" "$NORMFLIP" 2>"$TRACE" &
PROGRAM_PID=$!
eventually screen_settled || fail "no window on the screen: $(grep -v '^\[' "$TRACE" | tail -n 5)"
read -r x y width height <<<"$window"

# What it asked for: its title and desktop entry, one fixed size; and what
# the compositor gave: no size of its own choosing, and on the screen just
# that size, with the client area of the design inside the frame.
requests=$(grep -- '-> xdg_toplevel@' "$TRACE")
for request in 'set_title("NORMFLIP switcher")' 'set_app_id("normflip")'; do
    grep -qF ".$request" <<<"$requests" || fail "normflip did not ask for $request: $requests"
done
last_request() { grep -o "\.$1([^)]*)" <<<"$requests" | tail -n 1; }
[ "$(last_request set_min_size)" = ".set_min_size($width, $height)" ] &&
    [ "$(last_request set_max_size)" = ".set_max_size($width, $height)" ] ||
    fail "the size asked for is not the ${width}x$height on the screen: $requests"
geometry=$(grep -o -- '-> xdg_surface@[0-9]*\.set_window_geometry([^)]*)' "$TRACE" | tail -n 1)
[[ "$geometry" == *"set_window_geometry(0, 0, $width, $height)" ]] ||
    fail "the window's geometry is not what the screen shows (${width}x$height): $geometry"
grep -o 'xdg_toplevel@[0-9]*\.configure([0-9]*, [0-9]*' "$TRACE" | grep -v "configure(0, 0\$" |
    grep -v "configure($width, $height\$" && fail "the compositor chose another size"
[ "$width" -gt 113 ] && [ "$height" -gt 73 ] || fail "no frame around the client area: ${width}x$height"

# The frame: the title first in the caption bar and readable, then one box
# alone, no minimize or maximize box; clicks anywhere on the caption bar
# but that box leave the window where it is, minimized never.
read -r title_left title_width <<<"$title"
border=$(((width - 113) / 2))
[ "$marks" = 2 ] || fail "the caption bar holds $marks marks, not the title and one box: $(cat "$E2E_TMP/frame.txt")"
[ $((title_left - x)) -le $((2 * border + 6)) ] || fail "the title does not start the caption bar"
[ $((4 * title_width)) -ge $((3 * room)) ] || fail "the title is cut short: $title_width of $room pixels"
read -r box_x box_y <<<"$last"
for ((at = title_left - x + 2; at < box_x - x - 12; at += 15)); do
    xdotool mousemove --window "$OUTPUT" $((x + at)) "$box_y" click 1
done
before=$window
eventually screen_settled || fail "the window went from the screen after clicks on its caption bar"
[ "$window" = "$before" ] || fail "clicks on the caption bar moved the window: $before, now $window"
grep -q -- '-> xdg_toplevel@[0-9]*\.set_\(minimized\|maximized\|fullscreen\)' "$TRACE" &&
    fail "the window asked to be minimized, maximized or full screen"

# Which window has the keyboard is the compositor's to say: it tells a
# client so by wl_keyboard.enter, traced like the rest. Keys are typed once
# the window that is to get them has been told.
# (A trace that its program has not yet opened counts none.)
enters() {
    local count
    count=$(grep -c 'wl_keyboard@[0-9]*\.enter(' "$1" 2>/dev/null) || true
    echo "${count:-0}"
}
entered_since() { [ "$(enters "$1")" -gt "$2" ]; }
wait_keyboard() { # TRACE COUNT: until the client of TRACE has the keyboard a COUNT+1th time
    eventually entered_since "$1" "$2" || fail "the keyboard did not come to the window of $1"
}

# Keys as typed on the keyboard: the accelerator alone and with Alt, Tab to
# the check box and Space on it, Enter on the button after Shift+Tab.
wait_keyboard "$TRACE" 0
expect_format 0x03
keys_to "$OUTPUT" s
expect_format 0x06
keys_to "$OUTPUT" alt+p
expect_format 0x03
keys_to "$OUTPUT" Tab space
rules_checked() { grep -q '^NORMFLIP=1' "$WINDIR/busrules.ini" 2>/dev/null; }
eventually rules_checked || fail "Space on the check box wrote no rule"
keys_to "$OUTPUT" shift+Tab Return
expect_format 0x06

# The window comes back after another program's: the decoder is read again.
# A second normflip takes the keyboard and is closed with Esc; meanwhile the
# decoder went to PAL behind the first one's back, so its button, read
# anew, says SECAM again and S switches.
SECOND_TRACE="$E2E_TMP/second.trace"
first_enters=$(enters "$TRACE")
WAYLAND_DEBUG=client "${ON_WAYLAND[@]}" "$NORMFLIP" 2>"$SECOND_TRACE" &
SECOND=$!
wait_keyboard "$SECOND_TRACE" 0
"$CARDI2C" poke 1 0x03
keys_to "$OUTPUT" Escape
second_gone() { ! kill -0 "$SECOND" 2>/dev/null; }
eventually second_gone || fail "Esc did not close the second window"
code=0
wait "$SECOND" || code=$?
SECOND=
[ "$code" = 0 ] || fail "the second normflip ended with $code: $(grep -v '^\[' "$SECOND_TRACE" | tail -n 20)"
wait_keyboard "$TRACE" "$first_enters"
keys_to "$OUTPUT" s
eventually format_is 0x06 || fail "the window did not read the decoder again when it came back"

# After an error box the keyboard is the window's again. The failed read
# ends the click with its box and writes nothing; then P switches to PAL.
# The look that keeps the caption fresh takes failures too: every transfer
# fails until the click has shown its box.
"$CARDI2C" fail 7 1000
first_enters=$(enters "$TRACE")
keys_to "$OUTPUT" p
box_shown() { grep -q '^caption: I2C' "$NORMFLIP_MESSAGE_LOG" 2>/dev/null; }
eventually box_shown || fail "no box for the failed read"
"$CARDI2C" fail 0
wait_keyboard "$TRACE" "$first_enters"
first_enters=$(enters "$TRACE")
keys_to "$OUTPUT" Return
rm -f "$NORMFLIP_MESSAGE_LOG"
wait_keyboard "$TRACE" "$first_enters"
[ "$("$CARDI2C" get 1)" = 0x06 ] || fail "the click wrote after its read failed: $("$CARDI2C" get 1)"
keys_to "$OUTPUT" p
eventually format_is 0x03 || fail "the keyboard did not come back to the window after the box"

# The close box ends the program with 0.
xdotool mousemove --window "$OUTPUT" "$box_x" "$box_y" click 1
expect_exit 0
expect_no_box

# The window's own view, on the same compositor.
"${ON_WAYLAND[@]}" "$WAYLAND_TESTS" >"$E2E_TMP/wayland-tests.log" 2>&1 ||
    fail "the window on Wayland: $(tail -n 30 "$E2E_TMP/wayland-tests.log")"
# And right to left, as -reverse lays it out: the frame mirrored, the title
# whole where it fits.
"${ON_WAYLAND[@]}" "$WAYLAND_TESTS" -reverse >"$E2E_TMP/wayland-tests.log" 2>&1 ||
    fail "the window on Wayland, right to left: $(tail -n 30 "$E2E_TMP/wayland-tests.log")"
echo "wayland: all passed"
