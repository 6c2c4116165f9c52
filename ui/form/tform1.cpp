#include "ui/form/tform1.h"

#include <QApplication>
#include <QKeyEvent>

namespace ui {

namespace {

class ButtonCaption final : public Captioned {
  public:
    explicit ButtonCaption(QPushButton& button) : button_(button) {}
    void SetCaption(const base::String& caption) override {
        button_.setText(QString::fromStdString(caption.ToUtf8()));
    }

  private:
    QPushButton& button_;
};

}  // namespace

TForm1::TForm1(VideoStandard& standard)
    : cbSwitch(new QPushButton(QStringLiteral("cbSwitch"), this)),
      CheckBox1(new QCheckBox(QStringLiteral("SECAM on startup"), this)),
      standard_(standard) {
    setWindowTitle(QStringLiteral("NORMFLIP switcher"));
    setFixedSize(113, 73);
    cbSwitch->setGeometry(0, 0, 113, 41);
    CheckBox1->setGeometry(4, 52, 105, 17);
    setTabOrder(cbSwitch, CheckBox1);
}

void TForm1::FormCreate() {
    ButtonCaption caption(*cbSwitch);
    standard_.SetSwitchCaption(caption);
}

void TForm1::cbSwitchClick() {}

void TForm1::CheckBox1Click() {}

void TForm1::FormKeyPress(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
    }
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    FormKeyPress(event);
}

void FormRunner::CreateAndRun() {
    TForm1 form(standard_);
    form.FormCreate();
    form.show();
    QApplication::exec();
}

}  // namespace ui
