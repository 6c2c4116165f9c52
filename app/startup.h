// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The program's start-up sequence, from the language to the event loop.
#pragma once

#include <functional>

#include "app/language.h"
#include "app/library_link.h"

namespace app {

// The platform's own initialisation has run when this is called.
// `runMainWindow` creates the main window, runs the event loop until it
// closes and returns the loop's exit code, which RunStartup returns. A halt
// on the way unwinds as platform::HaltRequest.
int RunStartup(Language& language, LibraryLink& link, const std::function<int()>& runMainWindow);

}  // namespace app
