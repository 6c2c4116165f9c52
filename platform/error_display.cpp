// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "platform/error_display.h"

namespace platform {

// Keeps only the first exit code in pendingHalt_, but passes the code of each request to onHalt_:
// after halts with 3 and then 5, PendingHalt gives 3, while onHalt_ has had both. As it is
// noexcept, an exception out of onHalt_ terminates the program.
void ErrorDisplay::RequestHalt(int exitCode) noexcept {
    if (!pendingHalt_) {
        pendingHalt_ = exitCode;
    }
    if (onHalt_) {
        onHalt_(exitCode);
    }
}

void ErrorDisplay::ShowException(const std::exception& error) {
    base::String text = base::String::FromUtf8(error.what());
    text += '.';
    boxes_.ApplicationMessageBox(text, title_, kMbOk | kMbIconStop);
}

base::String ErrorDisplay::TitleOf(std::string_view programPath) {
    const std::size_t slash = programPath.find_last_of('/');
    std::string_view name =
        slash == std::string_view::npos ? programPath : programPath.substr(slash + 1);
    // Only the last extension goes, and a leading dot starts none: "a.tar.gz" becomes "a.tar",
    // while ".flip" stays whole.
    if (const std::size_t dot = name.find_last_of('.'); dot != std::string_view::npos && dot > 0) {
        name = name.substr(0, dot);
    }
    base::String title = base::String::FromUtf8(name);
    base::String cased;
    for (std::size_t i = 0; i < title.Length(); ++i) {
        char c = title[i];
        // Only ASCII letters change case; other characters are copied as they are.
        if (i == 0 && c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (i > 0 && c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        cased += c;
    }
    return cased;
}

}  // namespace platform
