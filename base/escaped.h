// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Text from files, from the shared block and from the user's own settings
// (environment variables, the chosen bus), made safe for a terminal.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Printable ASCII as it is, but for '"' and '\', which are escaped; every
// other byte (controls, escape sequences, code-page letters) as \xNN.
std::string Escaped(std::string_view bytes);

}  // namespace base
