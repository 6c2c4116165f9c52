// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The message language: Czech or English, chosen once at start-up from the
// country code and the first command-line argument.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "bus/message_language.h"
#include "common/profile_file.h"

namespace app {

class Language final : public bus::MessageLanguage {
  public:
    using CountrySource = std::function<std::optional<int>()>;

    // `localeCountry` answers where there is no WIN.INI at all.
    Language(const common::ProfileDirectory& profiles, CountrySource localeCountry,
             std::string commandLine)
        : profiles_(profiles),
          localeCountry_(std::move(localeCountry)),
          commandLine_(std::move(commandLine)) {}

    void SelectLanguage();
    bool IsEnglish() const override { return !CzechMessages; }

  private:
    std::int32_t ReadCountry() const;

    const common::ProfileDirectory& profiles_;
    CountrySource localeCountry_;
    std::string commandLine_;
    bool CzechMessages = false;
    std::int16_t CountryCode = 0;
};

}  // namespace app
