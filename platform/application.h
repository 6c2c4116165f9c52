// The application object's error display: an error raised in an event
// handler is shown under the application's title, and the program goes on.
#pragma once

#include <exception>
#include <stdexcept>
#include <string_view>

#include "base/short_string.h"
#include "platform/message_boxes.h"

namespace platform {

class Application {
  public:
    // `programPath` is the program file as started (argv[0]).
    Application(MessageBoxes& boxes, std::string_view programPath)
        : boxes_(boxes), title_(TitleOf(programPath)) {}

    const base::String& Title() const { return title_; }

    // The error's text and a full stop, with the stop icon and one OK button.
    void ShowException(const std::exception& error);

    // Runs an event handler; whatever it raises ends there and is shown.
    template <typename Handler>
    void Handle(Handler&& handler) noexcept {
        try {
            handler();
        } catch (const std::exception& error) {
            ShowException(error);
        } catch (...) {
            ShowException(std::runtime_error("Unknown error"));
        }
    }

    // The program file's name without directory and extension, its first
    // letter in upper case and the rest in lower case: "normflip" -> "Normflip".
    static base::String TitleOf(std::string_view programPath);

  private:
    MessageBoxes& boxes_;
    base::String title_;
};

}  // namespace platform
