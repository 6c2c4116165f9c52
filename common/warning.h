// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// One line on stderr, headed by the name of the program that says it
// (normflip, cardi2c, or whichever program loaded the library).
#pragma once

#include <string_view>

namespace common {

// Allocates nothing: it may report a failure to allocate.
void Warn(std::string_view what) noexcept;

}  // namespace common
