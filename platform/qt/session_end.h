// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The end of a session as the end of the window: SIGTERM (a logout, a
// service manager stopping the session) and SIGHUP (the terminal or the
// session gone) close the program's windows and end its event loop, so
// that it ends with the exit code of a close. Nothing is pending then: the
// rules file is written whole at every change.
//
// The two signals are caught, never blocked: a handler that any thread may
// run writes the signal to a pipe that the event loop reads. Until an event
// loop runs (the display's opening, the library link), the handler ends the
// program as the signal's default does, so that a start-up that hangs
// still ends with SIGTERM. No thread, and so no child, inherits a blocked
// signal. The handler keeps errno and calls only write, signal and raise.
#pragma once

#include <functional>

namespace platform::qt {

// Installs the handler. Call first in main, before anything starts a thread.
void CatchEndSignals();

// Once the application object exists: each of the two signals that comes
// once an event loop runs calls `end` on the event loop's thread. Returns
// false (and the signals end the program as by default) when the pipe or
// the handler could not be had.
bool EndOnSignals(std::function<void()> end);

}  // namespace platform::qt
