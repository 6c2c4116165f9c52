// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "app/unlocked_boxes.h"

namespace app {

// Wraps another set of message boxes: LetGo releases the block's lock and tells how many holds
// there were, the wrapped box runs, then TakeAgain gets that number back. The count stays in a
// local, so each box restores what it released itself. With no holds, it passes 0 through.
void UnlockedBoxes::SystemMessageBox(const base::String& text, const base::String& caption,
                                     std::uint16_t style) {
    const int holds = link_.LetGo();
    boxes_.SystemMessageBox(text, caption, style);
    link_.TakeAgain(holds);
}

void UnlockedBoxes::ApplicationMessageBox(const base::String& text, const base::String& caption,
                                          std::uint16_t style) {
    const int holds = link_.LetGo();
    boxes_.ApplicationMessageBox(text, caption, style);
    link_.TakeAgain(holds);
}

void UnlockedBoxes::DetailedMessageBox(const base::String& text, const std::string& detail,
                                       const base::String& caption, std::uint16_t style) {
    const int holds = link_.LetGo();
    boxes_.DetailedMessageBox(text, detail, caption, style);
    link_.TakeAgain(holds);
}

}  // namespace app
