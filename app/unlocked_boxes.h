// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Message boxes that never wait for the user while the program holds the
// block's lock. A switch holds it from its first read of the decoder to its
// write, and a failed transfer shows its box on the way: while that box is
// up, every hold is let go, so that other programs on the block go on, and
// it is taken again once the box is closed. The switch then goes on with
// what it reads next, as it always does.
#pragma once

#include "app/library_link.h"
#include "platform/message_boxes.h"

namespace app {

class UnlockedBoxes final : public platform::MessageBoxes {
  public:
    UnlockedBoxes(platform::MessageBoxes& boxes, const LibraryLink& link)
        : boxes_(boxes), link_(link) {}

    void SystemMessageBox(const base::String& text, const base::String& caption,
                          std::uint16_t style) override;
    void ApplicationMessageBox(const base::String& text, const base::String& caption,
                               std::uint16_t style) override;
    void DetailedMessageBox(const base::String& text, const std::string& detail,
                            const base::String& caption, std::uint16_t style) override;

  private:
    platform::MessageBoxes& boxes_;
    const LibraryLink& link_;
};

}  // namespace app
