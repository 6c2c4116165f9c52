#include "app/startup.h"

namespace app {

int RunStartup(Language& language, LibraryLink& link, MainWindowRunner& mainWindow) {
    language.SelectLanguage();
    link.LinkLibrary();
    mainWindow.CreateAndRun();
    return 0;
}

}  // namespace app
