// The main window: the switch button and the "SECAM on startup" check box.
#pragma once

#include <QCheckBox>
#include <QPushButton>
#include <QWidget>

#include "app/startup.h"
#include "ui/video_standard.h"

namespace ui {

class TForm1 : public QWidget {
  public:
    explicit TForm1(VideoStandard& standard);

    QPushButton* cbSwitch;
    QCheckBox* CheckBox1;

    void FormCreate();
    void cbSwitchClick();
    void FormKeyPress(QKeyEvent* event);
    void CheckBox1Click();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    VideoStandard& standard_;
};

// Start-up's last step: Form1 made, shown, and the event loop run.
class FormRunner final : public app::MainWindowRunner {
  public:
    explicit FormRunner(VideoStandard& standard) : standard_(standard) {}
    void CreateAndRun() override;

  private:
    VideoStandard& standard_;
};

}  // namespace ui
