#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
"""Where a screen reader finds the focus in normflip, through AT-SPI.

accessibility_focus.py WINDOW

Waits for the application "normflip" on the accessibility bus, with its
button focused, then types on the X window WINDOW (xdotool) as a user
does: Tab to the check box; S, which leads to an error box (the caller has
made the next transfer fail); Enter, which closes it. After each, waits for
the state-change events that a screen reader follows, focused (1) for the
control that has the focus and focused (0) for the one that had it, then
reads every control of the application: exactly one reads focused. Exits
with 1 and a line saying what differed, or 2 when the application never
came.
"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

from atspi_app import WAIT_SECONDS, application


def controls(node):
    """Every push button and check box under node, depth first."""
    found = []
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is None:
            continue
        if child.getRoleName() in ("push button", "check box"):
            found.append(child)
        found.extend(controls(child))
    return found


def focused(control):
    return control.getState().contains(pyatspi.STATE_FOCUSED)


class Check:
    """The steps, run from the event loop so that events keep coming."""

    def __init__(self, window):
        self.window = window
        self.events = []
        self.deadline = time.monotonic() + WAIT_SECONDS
        self.failure = None
        self.step = 0
        self.app = None
        self.heard = []

    def on_focus(self, event):
        try:
            self.events.append((event.source.name, event.detail1))
        except Exception as error:  # pylint: disable=broad-except
            self.events.append((f"unreadable: {error!r} {event}", event.detail1))

    def type(self, *keys):
        subprocess.run(["xdotool", "key", "--window", self.window, *keys], check=True)

    def heard_all(self, wanted):
        return all(event in self.events for event in wanted)

    def one_focused(self, name):
        reading = [(c.name, c.getRoleName()) for c in controls(self.app) if focused(c)]
        if reading != [(name, reading[0][1] if reading else "")]:
            self.failure = f"after {self.heard[-1]}, the controls that read focused are {reading}, not {name!r} alone"
            return False
        return True

    def tick(self):
        if time.monotonic() > self.deadline:
            self.failure = self.failure or (
                f"step {self.step}: the events heard were {self.events}")
            pyatspi.Registry.stop()
            return False
        if self.app is None:
            self.app = application()
            return True
        try:
            return self.advance()
        except Exception as error:  # pylint: disable=broad-except
            self.failure = f"step {self.step}: {error!r}"
            pyatspi.Registry.stop()
            return False

    def advance(self):
        buttons = [c for c in controls(self.app) if c.getRoleName() == "push button"]
        if self.step == 0:
            # The button has the focus from the start.
            if buttons and focused(buttons[0]):
                self.button = buttons[0].name
                self.box = next(c.name for c in controls(self.app) if c.getRoleName() == "check box")
                self.events.clear()
                self.heard.append("Tab")
                self.type("Tab")
                self.step = 1
        elif self.step == 1:
            if self.heard_all([(self.box, 1), (self.button, 0)]):
                if not self.one_focused(self.box):
                    pyatspi.Registry.stop()
                    return False
                self.events.clear()
                self.heard.append("S and the error box")
                self.type("s")
                self.step = 2
        elif self.step == 2:
            if self.heard_all([("OK", 1), (self.box, 0)]):
                if not self.one_focused("OK"):
                    pyatspi.Registry.stop()
                    return False
                self.events.clear()
                self.heard.append("Enter on the box")
                self.type("Return")
                self.step = 3
        elif self.step == 3:
            if (self.box, 1) in self.events and "OK" not in [c.name for c in controls(self.app)]:
                if not self.one_focused(self.box):
                    pyatspi.Registry.stop()
                    return False
                self.step = 4
                pyatspi.Registry.stop()
                return False
        return True


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    check = Check(sys.argv[1])
    pyatspi.Registry.registerEventListener(check.on_focus, "object:state-changed:focused")
    GLib.timeout_add(50, check.tick)
    pyatspi.Registry.start()
    if check.app is None:
        print("no application normflip on the accessibility bus")
        sys.exit(2)
    if check.failure is not None or check.step != 4:
        print(check.failure or f"stopped at step {check.step}")
        sys.exit(1)
    print("accessibility: one control focused after " + ", ".join(check.heard))


if __name__ == "__main__":
    main()
