#include "app/startup.h"

namespace app {

int RunStartup(Language& language, LibraryLink& link, const std::function<int()>& runMainWindow) {
    language.SelectLanguage();
    link.LinkLibrary();
    return runMainWindow();
}

}  // namespace app
