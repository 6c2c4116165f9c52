// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Entries of a loaded library that a program may do without: looked up by
// name at run time, so that an older library still loads the program.
#pragma once

namespace platform {

// The address of the entry, or nullptr when no loaded library offers it.
void* LookUpEntry(const char* name);

}  // namespace platform
