// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Whatever shows a caption that the user-interface logic sets: the switch
// button in the window, a recorder in tests.
#pragma once

#include "base/short_string.h"

namespace ui {

class Captioned {
  public:
    virtual ~Captioned() = default;
    virtual void SetCaption(const base::String& caption) = 0;
};

}  // namespace ui
