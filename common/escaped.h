// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Text made safe for a terminal, as the layers above base name it.
#pragma once

#include "base/escaped.h"

namespace common {

using base::Escaped;

}  // namespace common
