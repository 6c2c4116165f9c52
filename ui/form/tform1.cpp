// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "ui/form/tform1.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QSignalBlocker>

#include "ui/form/program_icon.h"

namespace ui {

namespace {

// The switch button as the video standard logic sees it. A screen reader
// says what a click does, in the language of the messages: the caption
// names only the standard.
class ButtonCaption final : public Captioned {
  public:
    ButtonCaption(QPushButton& button, const bus::MessageLanguage& language)
        : button_(button), language_(language) {}
    void SetCaption(const base::String& caption) override {
        const QString text = QString::fromStdString(caption.ToUtf8());
        platform::qt::Form::SetCaption(button_, text);
        const QString action = language_.IsEnglish() ? QStringLiteral("Switch to %1")
                                                     : QStringLiteral("Přepnout na %1");
        button_.setAccessibleName(action.arg(platform::qt::Form::PlainCaption(text)));
    }

  private:
    QPushButton& button_;
    const bus::MessageLanguage& language_;
};

// The program's icon at the sizes that window managers and task bars ask
// for, from the pixels built into the program (program_icon.h).
QIcon ProgramIcon() {
    QIcon icon;
    for (int i = 0; i < kProgramIconSizes; ++i) {
        const IconImage& image = kProgramIcon[i];
        icon.addPixmap(QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(image.Pixels),
                                                 image.Size, image.Size, QImage::Format_ARGB32)));
    }
    return icon;
}

}  // namespace

TForm1::TForm1(VideoStandard& standard, platform::ErrorDisplay& errors,
               const bus::MessageLanguage& language)
    : cbSwitch(new QPushButton(this)),
      CheckBox1(new QCheckBox(this)),
      standard_(standard),
      errors_(errors),
      language_(language) {
    const bool english = language.IsEnglish();
    Design({.Caption = QStringLiteral("NORMFLIP switcher"),
            .ClientSize = QSize(113, 73),
            .FontFamily = QStringLiteral("MS Sans Serif"),
            .FontHeight = 11,
            .DesignTextHeight = 13,
            .MoveCommand = english ? QStringLiteral("&Move") : QStringLiteral("&Přesunout"),
            .CloseCommand = english ? QStringLiteral("&Close") : QStringLiteral("&Zavřít")});
    setWindowIcon(ProgramIcon());
    SetCaption(*cbSwitch, QStringLiteral("cbSwitch"));
    Place(*cbSwitch, QRect(0, 0, 113, 41));
    cbSwitch->setAutoDefault(false);
    cbSwitch->setDefault(false);
    CheckBox1->setText(QStringLiteral("SECAM on startup"));
    CheckBox1->setTristate(false);
    Place(*CheckBox1, QRect(4, 52, 105, 17));
    setTabOrder(cbSwitch, CheckBox1);

    QObject::connect(cbSwitch, &QPushButton::clicked, this,
                     [this] { Run([this] { cbSwitchClick(); }); });
    // Every change of state is a click, also the one FormCreate makes.
    QObject::connect(CheckBox1, &QCheckBox::toggled, this,
                     [this] { Run([this] { CheckBox1Click(); }); });
    OnKeyPress = [this](QKeyEvent& key) { Run([this, &key] { FormKeyPress(key); }); };
    // What the button says is what a click does: when the window comes back
    // to the front (also when an error box has closed), another program or
    // window may have switched the decoder, or changed the rules file,
    // meanwhile.
    OnActivate = [this] {
        refreshPending_ = true;
        RefreshWhenIdle();
    };
}

void TForm1::Run(const std::function<void()>& handler) {
    errors_.Handle(handler);
    RefreshWhenIdle();
}

void TForm1::RefreshWhenIdle() {
    // Not in the middle of a handler, which reads the register itself.
    if (!refreshPending_ || !created_ || errors_.Handling()) {
        return;
    }
    refreshPending_ = false;
    ButtonCaption caption(*cbSwitch, language_);
    standard_.RefreshSwitchCaption(caption);
    // The check box follows the rules file as the caption follows the
    // decoder (another window or cardi2c startup may have changed it),
    // without the click event, which would write the rule again.
    const QSignalBlocker quiet(CheckBox1);
    CheckBox1->setChecked(standard_.IsStartupSecam());
}

void TForm1::FormCreate() {
    ButtonCaption caption(*cbSwitch, language_);
    standard_.SetSwitchCaption(caption);
    CheckBox1->setChecked(standard_.IsStartupSecam());
    created_ = true;
}

void TForm1::cbSwitchClick() {
    ButtonCaption caption(*cbSwitch, language_);
    standard_.ToggleStandard(caption);
}

void TForm1::FormKeyPress(QKeyEvent& key) {
    if (key.text() == QChar(27)) {
        close();
    }
}

void TForm1::CheckBox1Click() {
    standard_.SetStartupSecam(CheckBox1->isChecked());
}

int RunMainWindow(VideoStandard& standard, platform::ErrorDisplay& errors,
                  const bus::MessageLanguage& language, const QString& buttonNote) {
    TForm1 Form1(standard, errors, language);
    Form1.cbSwitch->setToolTip(buttonNote);
    errors.Handle([&] { Form1.FormCreate(); });
    if (const auto halt = errors.PendingHalt()) {
        return *halt;
    }
    Form1.show();
    const int exitCode = QApplication::exec();
    return errors.PendingHalt().value_or(exitCode);
}

}  // namespace ui
