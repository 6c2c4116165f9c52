// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// NORMFLIP_MESSAGE_LOG: a file that gets each message box as it is shown,
// for support and for tests that cannot read the screen.
#pragma once

#include <QString>

namespace platform::qt {

// Appends the box's lines to the file that NORMFLIP_MESSAGE_LOG names
// (made when it is missing); nothing when the variable is unset. Anything
// but a regular file there (a FIFO that nobody reads, a device, a
// directory) is refused, with one line on stderr the first time, and never
// waited for. A `detail` (the box's informative text) adds a line of its own.
void LogMessageBox(const QString& caption, int icon, const QString& text,
                   const QString& detail = QString());

}  // namespace platform::qt
