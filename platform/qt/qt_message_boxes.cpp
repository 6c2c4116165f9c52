// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "platform/qt/qt_message_boxes.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QString>

#include "platform/qt/message_log.h"

#include "platform/qt/frame_host.h"

namespace platform::qt {

namespace {

QMessageBox::Icon IconOf(std::uint16_t style) {
    switch (style & 0xF0) {
        case 0x10:
            return QMessageBox::Critical;
        case 0x20:
            return QMessageBox::Question;
        case 0x30:
            return QMessageBox::Warning;
        case 0x40:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// A box is answered however it goes from the screen: a window manager or
// compositor that minimizes it, or takes its surface away, would otherwise
// leave it up unseen, and every window of the program disabled under it.
class EndWhenGone final : public QObject {
  public:
    explicit EndWhenGone(QMessageBox& box) : QObject(&box), box_(box) {
        box_.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &box_ || !box_.isVisible()) {
            return false;
        }
        const bool minimized = event->type() == QEvent::WindowStateChange && box_.isMinimized();
        const bool surfaceGone =
            event->type() == QEvent::PlatformSurface &&
            static_cast<const QPlatformSurfaceEvent&>(*event).surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed;
        if (minimized || surfaceGone) {
            QMetaObject::invokeMethod(
                &box_, [box = &box_] { box->done(QMessageBox::Ok); }, Qt::QueuedConnection);
        }
        return false;
    }

  private:
    QMessageBox& box_;
};

void Show(const base::String& text, const base::String& caption, std::uint16_t style,
          QWidget* owner, const std::string& detail = std::string()) {
    QMessageBox box(IconOf(style), QString::fromStdString(caption.ToUtf8()),
                    QString::fromStdString(text.ToUtf8()), QMessageBox::Ok, owner);
    // Under the text, which stays the box's main text and first line.
    box.setInformativeText(QString::fromStdString(detail));
    // The texts are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
    }
    box.setWindowModality(Qt::ApplicationModal);
    // The frame the main window has: a caption bar with the system menu and
    // a close box, no minimize or maximize box; drawn by the box itself
    // where Qt would draw its own, in the language of its window's menu.
    // After the modality, which would put back the flags of a plain dialog.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                       Qt::MSWindowsFixedSizeDialogHint);
    auto* frame = new FrameHost(box);
    if (const FrameHost* owners = FrameHost::Of(owner)) {
        frame->SetCommands(owners->MoveCommand(), owners->CloseCommand());
    }
    new EndWhenGone(box);
    LogMessageBox(box.windowTitle(), box.icon(), box.text(), box.informativeText());
    box.exec();
}

// The window that a box belongs over: the active one; else, as when a key
// or click reaches a window before the window system has made it active,
// the program's own window on the screen.
QWidget* OwnerWindow() {
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowType() == Qt::Window) {
            return widget;
        }
    }
    return nullptr;
}

}  // namespace

void QtMessageBoxes::SystemMessageBox(const base::String& text, const base::String& caption,
                                      std::uint16_t style) {
    Show(text, caption, style, nullptr);
}

void QtMessageBoxes::ApplicationMessageBox(const base::String& text, const base::String& caption,
                                           std::uint16_t style) {
    DetailedMessageBox(text, std::string(), caption, style);
}

void QtMessageBoxes::DetailedMessageBox(const base::String& text, const std::string& detail,
                                        const base::String& caption, std::uint16_t style) {
    // Owned by its window, which window managers place it over;
    // application-modal, so every window of the program takes no input
    // until it is closed.
    const QPointer<QWidget> before = OwnerWindow();
    Show(text, caption, style, before, detail);
    // The window that was active gets the focus back; a window manager
    // would see to that, but there need not be one.
    if (before != nullptr && before->isVisible()) {
        before->activateWindow();
    }
}

}  // namespace platform::qt
