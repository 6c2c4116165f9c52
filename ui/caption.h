// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Whatever shows a caption that the user-interface logic sets: the switch
// button in the window, a recorder in tests.
#pragma once

#include <cstdint>

#include "base/short_string.h"

namespace ui {

// The standard that a caption offers a click to switch to.
enum class Offer { kUnknown, kSecam, kPal };

// "&SECAM" offers SECAM, "&PAL" PAL; anything else (the stored "cbSwitch")
// nothing known.
Offer OfferOf(const base::String& caption);

class Captioned {
  public:
    virtual ~Captioned() = default;
    virtual void SetCaption(const base::String& caption) = 0;
    // How the last read of the decoder ended: 0 when it answered, else the
    // status. Where it shows only the caption, nothing changes.
    virtual void SetReadStatus(std::uint16_t status) { static_cast<void>(status); }
    // What the caption on show offers; unknown where it keeps no record.
    virtual Offer Offers() const { return Offer::kUnknown; }
};

}  // namespace ui
