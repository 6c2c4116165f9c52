// Text from files and from the shared block, made safe for a terminal.
#pragma once

#include <string>
#include <string_view>

namespace common {

// Printable ASCII as it is, but for '"' and '\', which are escaped; every
// other byte (controls, escape sequences, code-page letters) as \xNN.
std::string Escaped(std::string_view bytes);

}  // namespace common
