// The Windows directory: where bare profile file names (WIN.INI,
// busrules.ini) live, for the program and the bus library alike.
#pragma once

#include <filesystem>

namespace common {

// $WINDIR when set, else $XDG_CONFIG_HOME/normflip (when it is an absolute
// path), else ~/.config/normflip.
std::filesystem::path WindowsDirectory();

}  // namespace common
