// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The display under the program: one clear line and an exit code of our
// own when there is none to open a window on, or when it goes away, in
// place of the platform plugin's abort or its exit code 1 (the code the
// program keeps for the version error).
#pragma once

namespace platform::qt {

inline constexpr int kExitNoDisplay = 2;
inline constexpr int kExitDisplayLost = 3;

// Installs the watch; call before the application object is made. Until
// DisplayOpened, the plugin's messages are held back: they are printed
// only when the display opens after all, or folded into the one line.
void WatchDisplay();
void DisplayOpened();

}  // namespace platform::qt
