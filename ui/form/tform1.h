// The main window: the switch button and the "SECAM on startup" check box.
#pragma once

#include <QCheckBox>
#include <QPushButton>

#include "app/startup.h"
#include "platform/application.h"
#include "platform/qt/form.h"
#include "ui/video_standard.h"

namespace ui {

class TForm1 : public platform::qt::Form {
  public:
    TForm1(VideoStandard& standard, platform::Application& application);

    QPushButton* cbSwitch;
    QCheckBox* CheckBox1;

    void FormCreate();
    void cbSwitchClick();
    void FormKeyPress(QKeyEvent& key);
    void CheckBox1Click();

  private:
    VideoStandard& standard_;
    platform::Application& application_;
};

// Start-up's last step: Form1 made, shown, and the event loop run.
class FormRunner final : public app::MainWindowRunner {
  public:
    FormRunner(VideoStandard& standard, platform::Application& application)
        : standard_(standard), application_(application) {}
    void CreateAndRun() override;

  private:
    VideoStandard& standard_;
    platform::Application& application_;
};

}  // namespace ui
