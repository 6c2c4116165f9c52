#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
"""What a screen reader finds of normflip, through AT-SPI.

accessibility.py WINDOW_ROLE BUTTON_NAME CHECK_BOX_NAME TOOLTIP NAME_AFTER_PRESS

Waits for the application "normflip" on the accessibility bus, then checks
its one window (role and name "NORMFLIP switcher"), the button's name and
description (its tooltip), the check box's name, and presses the button as
a screen reader does: its name then says what the next press does. Exits
with 1 and a line saying what differed, or 2 when the application never
came.
"""
import sys
import time

import pyatspi

from atspi_app import WAIT_SECONDS, application


def find(node, role):
    """The first descendant of this role, depth first."""
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is None:
            continue
        if child.getRoleName() == role:
            return child
        found = find(child, role)
        if found is not None:
            return found
    return None


def expect(what, actual, wanted):
    if actual != wanted:
        print(f"{what} is {actual!r}, not {wanted!r}")
        sys.exit(1)


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    window_role, button_name, box_name, tooltip, after_press = sys.argv[1:]
    deadline = time.monotonic() + WAIT_SECONDS
    app = application()
    while app is None:
        if time.monotonic() > deadline:
            print("no application normflip on the accessibility bus")
            sys.exit(2)
        time.sleep(0.1)
        app = application()

    window = app.getChildAtIndex(0)
    expect("the window's role", window.getRoleName(), window_role)
    expect("the window's name", window.name, "NORMFLIP switcher")
    button = find(window, "push button")
    box = find(window, "check box")
    if button is None or box is None:
        print("the window has no push button or no check box")
        sys.exit(1)
    expect("the button's name", button.name, button_name)
    expect("the button's description", button.description, tooltip)
    expect("the check box's name", box.name, box_name)

    actions = button.queryAction()
    names = [actions.getName(index) for index in range(actions.nActions)]
    if "Press" not in names:
        print(f"the button offers no Press, only {names}")
        sys.exit(1)
    actions.doAction(names.index("Press"))
    while button.name != after_press and time.monotonic() < deadline:
        time.sleep(0.05)
    expect("the button's name after a press", button.name, after_press)
    print("accessibility: " + ", ".join([window_role, button_name, after_press]))


if __name__ == "__main__":
    main()
