// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The message boxes that the program shows.
#pragma once

#include <cstdint>
#include <string>

#include "base/short_string.h"

namespace platform {

// Message-box styles: buttons in the low nibble, the icon in the next.
inline constexpr std::uint16_t kMbOk = 0x00;
inline constexpr std::uint16_t kMbIconStop = 0x10;

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;

    // The system's box: no owner window, shown even before the application
    // has any window.
    virtual void SystemMessageBox(const base::String& text, const base::String& caption,
                                  std::uint16_t style) = 0;

    // The application's box: owned by the application's window; the
    // program's windows take no input until it is closed.
    virtual void ApplicationMessageBox(const base::String& text, const base::String& caption,
                                       std::uint16_t style) = 0;

    // The same, with `detail` (UTF-8) under the text as a paragraph of its
    // own: `text` stays the box's main text and its first line. Where a box
    // has no room for more, the detail is left out.
    virtual void DetailedMessageBox(const base::String& text, const std::string& detail,
                                    const base::String& caption, std::uint16_t style) {
        static_cast<void>(detail);
        ApplicationMessageBox(text, caption, style);
    }
};

}  // namespace platform
