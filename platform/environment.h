// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// What the program learns from the user's session.
#pragma once

#include <optional>

namespace platform {

// The international telephone prefix of the user's locale (LC_TELEPHONE):
// 420 for cs_CZ, 1 for en_US; nothing when the locale gives none.
std::optional<int> LocaleCountryCode();

}  // namespace platform
