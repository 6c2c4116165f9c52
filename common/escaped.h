// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Text from files and from the shared block, made safe for a terminal.
#pragma once

#include <string>
#include <string_view>

namespace common {

// Printable ASCII as it is, but for '"' and '\', which are escaped; every
// other byte (controls, escape sequences, code-page letters) as \xNN.
std::string Escaped(std::string_view bytes);

}  // namespace common
