// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "app/language.h"

#include "platform/command_line.h"

namespace app {

namespace {

// Picks Czech or English from a country code, read from WIN.INI where that file exists and from
// the locale otherwise, with -1 standing for no answer. A first argument of /eng overrides the
// country.
constexpr std::int32_t kNoCountry = -1;

}  // namespace

std::int32_t Language::ReadCountry() const {
    if (!profiles_.Exists("WIN.INI")) {
        return localeCountry_().value_or(kNoCountry);
    }
    const auto winIni = profiles_.Open("WIN.INI");
    return winIni->ReadInteger(base::Ascii("intl"), base::Ascii("iCountry"), kNoCountry);
}

void Language::SelectLanguage() {
    CzechMessages = false;
    // Just the low 16 bits count: 65578 becomes 42 and 65535 becomes -1, so both select Czech.
    CountryCode = static_cast<std::int16_t>(static_cast<std::uint16_t>(ReadCountry()));
    if (CountryCode == -1 || CountryCode == 42 || CountryCode == 420 || CountryCode == 421) {
        CzechMessages = true;
    }
    if (platform::ParamStr(commandLine_, 1) == base::Ascii("/eng")) {
        CzechMessages = false;
    }
}

}  // namespace app
