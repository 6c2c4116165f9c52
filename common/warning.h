// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// One line on stderr, headed by the name of the program that says it
// (normflip, cardi2c, or whichever program loaded the library).
#pragma once

#include <string>

namespace common {

void Warn(const std::string& what);

}  // namespace common
