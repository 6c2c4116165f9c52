// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/warning.h"

#include <errno.h>

#include <cstdio>

namespace common {

void Warn(std::string_view what) noexcept {
    std::fprintf(stderr, "%s: %.*s\n", program_invocation_short_name, static_cast<int>(what.size()),
                 what.data());
}

}  // namespace common
