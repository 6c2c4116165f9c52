// What the program learns from the user's session.
#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// WINDIR when set, else $XDG_CONFIG_HOME/normflip, else ~/.config/normflip.
std::filesystem::path WindowsDirectory();

// The international telephone prefix of the user's locale (LC_TELEPHONE):
// 420 for cs_CZ, 1 for en_US; nothing when the locale gives none.
std::optional<int> LocaleCountryCode();

}  // namespace platform
