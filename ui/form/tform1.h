// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The main window: the switch button and the "SECAM on startup" check box.
#pragma once

#include <QCheckBox>
#include <QPushButton>

#include <functional>
#include <string>

#include "bus/message_language.h"
#include "platform/error_display.h"
#include "platform/qt/form.h"
#include "ui/video_standard.h"

namespace ui {

class TForm1 : public platform::qt::Form {
  public:
    // `language` chooses what a screen reader hears and the drawn frame's
    // system menu, as it chooses the messages.
    TForm1(VideoStandard& standard, platform::ErrorDisplay& errors,
           const bus::MessageLanguage& language);

    QPushButton* cbSwitch;
    QCheckBox* CheckBox1;

    // The switch button's tooltip and accessible description: `note` (the
    // simulated card's, or empty), then what `signal` says of the signal on
    // the input in the message language, asked again whenever the caption is
    // set (empty: nothing to say).
    void SetButtonNotes(const QString& note, std::function<std::string()> signal);

    void FormCreate();
    void cbSwitchClick();
    void FormKeyPress(QKeyEvent& key);
    void CheckBox1Click();

  private:
    // Runs an event handler through the error display.
    void Run(const std::function<void()>& handler);
    // Reads the decoder again for the caption, once no handler is running.
    void RefreshWhenIdle();
    // The tooltip and accessible description, as SetButtonNotes says.
    void UpdateButtonNotes();

    VideoStandard& standard_;
    platform::ErrorDisplay& errors_;
    const bus::MessageLanguage& language_;
    bool created_ = false;
    bool refreshPending_ = false;
    QString buttonNote_;
    std::function<std::string()> signal_;
};

// Start-up's last step: Form1 made, shown, and the event loop run until it
// closes. Returns the loop's exit code, or a halt's that a handler asked for.
// `buttonNote`, when not empty, is the switch button's tooltip; `signal`
// adds to it what the signal on the input is (SetButtonNotes).
int RunMainWindow(VideoStandard& standard, platform::ErrorDisplay& errors,
                  const bus::MessageLanguage& language, const QString& buttonNote = QString(),
                  std::function<std::string()> signal = {});

}  // namespace ui
