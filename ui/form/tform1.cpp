// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "ui/form/tform1.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QWindow>

#include "ui/form/program_icon.h"

namespace ui {

namespace {

// The switch button as the one place that decides its face shows it. A
// screen reader says what a click does, in the language of the messages:
// the caption names only the standard.
class QtButtonView final : public ButtonView {
  public:
    explicit QtButtonView(QPushButton& button) : button_(button) {}
    void Show(const ButtonFace& face) override {
        if (!face.Caption.Empty()) {
            platform::qt::Form::SetCaption(button_, QString::fromStdString(face.Caption.ToUtf8()));
            button_.setAccessibleName(QString::fromStdString(face.AccessibleName));
        }
        button_.setToolTip(QString::fromStdString(face.ToolTip));
        button_.setAccessibleDescription(QString::fromStdString(face.AccessibleDescription));
    }

  private:
    QPushButton& button_;
};

// Runs the keep-fresh timer while the form is on the screen: shown, not
// minimised and exposed (a window unmapped behind the program's back, as a
// window manager may iconify it, is not); a window off the screen reads
// nothing.
class FreshKeeper final : public QObject {
  public:
    FreshKeeper(QWidget& form, int intervalMs, std::function<void()> look)
        : QObject(&form), form_(form), look_(std::move(look)) {
        timer_.setInterval(intervalMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { look_(); });
        form.installEventFilter(this);
    }
    bool Running() const { return timer_.isActive(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::WindowStateChange:
            case QEvent::Expose:
                // Asked once the event has had its effect on the window.
                QMetaObject::invokeMethod(
                    this, [this] { Follow(); }, Qt::QueuedConnection);
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void Follow() {
        QWindow* window = form_.windowHandle();
        if (window != nullptr && window != watched_) {
            window->installEventFilter(this);  // its exposure comes to the window
            watched_ = window;
        }
        const bool shown =
            form_.isVisible() && !form_.isMinimized() && window != nullptr && window->isExposed();
        if (shown && !timer_.isActive()) {
            timer_.start();
        } else if (!shown) {
            timer_.stop();
        }
    }

    QWidget& form_;
    std::function<void()> look_;
    QTimer timer_;
    QPointer<QWindow> watched_;
};

// The program's icon at the sizes that window managers and task bars ask
// for, from the pixels built into the program (program_icon.h). They are
// in the form that the window system takes them in (X11's _NET_WM_ICON:
// 0xAARRGGBB, not premultiplied), so the pixmaps hold them where they are,
// unconverted and uncopied.
QIcon ProgramIcon() {
    QIcon icon;
    for (int i = 0; i < kProgramIconSizes; ++i) {
        const IconImage& image = kProgramIcon[i];
        icon.addPixmap(QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(image.Pixels),
                                                 image.Size, image.Size, QImage::Format_ARGB32),
                                          Qt::NoFormatConversion));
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
      view_(std::make_unique<QtButtonView>(*cbSwitch)),
      face_(*view_, language),
      keeper_(new FreshKeeper(*this, kKeepFreshMs, [this] { KeepFresh(); })) {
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
    standard_.RefreshSwitchCaption(face_);
    // The check box follows the rules file as the caption follows the
    // decoder (another window or cardi2c startup may have changed it),
    // without the click event, which would write the rule again.
    const QSignalBlocker quiet(CheckBox1);
    CheckBox1->setChecked(standard_.IsStartupSecam());
}

void TForm1::KeepFresh() {
    if (!created_ || errors_.Handling() || QApplication::activeModalWidget() != nullptr) {
        return;
    }
    standard_.RefreshSwitchCaption(face_);
}

bool TForm1::KeepingFresh() const {
    return static_cast<const FreshKeeper*>(keeper_)->Running();
}

void TForm1::SetButtonNote(const QString& note) {
    face_.SetNote(note.toStdString());
}

void TForm1::SetButtonNotes(const QString& note, std::function<std::string()> signal) {
    face_.SetSignalSource(std::move(signal));
    SetButtonNote(note);
}

void TForm1::FormCreate() {
    standard_.SetSwitchCaption(face_);
    CheckBox1->setChecked(standard_.IsStartupSecam());
    created_ = true;
}

void TForm1::cbSwitchClick() {
    standard_.ToggleStandard(face_);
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
                  const bus::MessageLanguage& language, const QString& buttonNote,
                  std::function<std::string()> signal) {
    TForm1 Form1(standard, errors, language);
    Form1.SetButtonNotes(buttonNote, std::move(signal));
    errors.Handle([&] { Form1.FormCreate(); });
    if (const auto halt = errors.PendingHalt()) {
        return *halt;
    }
    Form1.show();
    const int exitCode = QApplication::exec();
    return errors.PendingHalt().value_or(exitCode);
}

}  // namespace ui
