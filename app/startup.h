// The program's start-up sequence, from the language to the event loop.
#pragma once

#include "app/language.h"
#include "app/library_link.h"

namespace app {

// Creates the main window and runs the event loop until it closes.
class MainWindowRunner {
  public:
    virtual ~MainWindowRunner() = default;
    virtual void CreateAndRun() = 0;
};

// The platform's own initialisation has run when this is called. Returns
// the exit code; a halt on the way unwinds as platform::HaltRequest.
int RunStartup(Language& language, LibraryLink& link, MainWindowRunner& mainWindow);

}  // namespace app
