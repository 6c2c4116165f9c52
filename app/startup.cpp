// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "app/startup.h"

namespace app {

int RunStartup(Language& language, LibraryLink& link, const std::function<int()>& runMainWindow) {
    language.SelectLanguage();
    link.LinkLibrary();
    return runMainWindow();
}

}  // namespace app
