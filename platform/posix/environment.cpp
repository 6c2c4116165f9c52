// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "platform/environment.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>

namespace platform {

std::optional<int> LocaleCountryCode() {
    // Ask the user's telephone locale without disturbing the program's own.
    locale_t locale = newlocale(LC_TELEPHONE_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        return std::nullopt;
    }
    std::optional<int> code;
    const char* prefix = nl_langinfo_l(_NL_TELEPHONE_INT_PREFIX, locale);
    if (prefix != nullptr && *prefix != '\0') {
        char* end = nullptr;
        const long value = std::strtol(prefix, &end, 10);
        if (*end == '\0' && value > 0 && value < 10000) {
            code = static_cast<int>(value);
        }
    }
    freelocale(locale);
    return code;
}

}  // namespace platform
