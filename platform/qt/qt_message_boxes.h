// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Message boxes drawn with Qt Widgets.
#pragma once

#include "platform/message_boxes.h"

namespace platform::qt {

class QtMessageBoxes final : public MessageBoxes {
  public:
    void SystemMessageBox(const base::String& text, const base::String& caption,
                          std::uint16_t style) override;
    void ApplicationMessageBox(const base::String& text, const base::String& caption,
                               std::uint16_t style) override;
    void DetailedMessageBox(const base::String& text, const std::string& detail,
                            const base::String& caption, std::uint16_t style) override;
};

}  // namespace platform::qt
