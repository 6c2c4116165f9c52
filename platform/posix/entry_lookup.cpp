// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "platform/entry_lookup.h"

#include <dlfcn.h>

namespace platform {

void* LookUpEntry(const char* name) {
    return dlsym(RTLD_DEFAULT, name);
}

}  // namespace platform
