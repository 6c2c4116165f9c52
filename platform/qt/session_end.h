// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The end of a session as the end of the window: SIGTERM (a logout, a
// service manager stopping the session) and SIGHUP (the terminal or the
// session gone) close the program's windows and end its event loop, so
// that it ends with the exit code of a close. Nothing is pending then: the
// rules file is written whole at every change.
#pragma once

#include <functional>

namespace platform::qt {

// Holds the two signals back from every thread, so that the event loop can
// take them. Call first in main, before anything starts a thread.
void HoldEndSignals();

// Once the application object exists: each of the two signals, as it
// arrives, calls `end` on the event loop's thread. Returns false (and the
// signals end the program as before) when the system offers no way to read
// them.
bool EndOnSignals(std::function<void()> end);

}  // namespace platform::qt
