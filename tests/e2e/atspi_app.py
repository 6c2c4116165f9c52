# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
"""What the AT-SPI checks of normflip share: how long they wait for the
application, and how they find it on the accessibility bus."""
import pyatspi

WAIT_SECONDS = 60


def application():
    """The application "normflip" once it has a window on the bus, else None."""
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == "normflip" and app.childCount > 0:
            return app
    return None
