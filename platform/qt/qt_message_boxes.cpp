// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "platform/qt/qt_message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include "platform/qt/message_log.h"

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

void Show(const base::String& text, const base::String& caption, std::uint16_t style,
          QWidget* owner) {
    QMessageBox box(IconOf(style), QString::fromStdString(caption.ToUtf8()),
                    QString::fromStdString(text.ToUtf8()), QMessageBox::Ok, owner);
    // The text is shown as it is, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    LogMessageBox(box.windowTitle(), box.icon(), box.text());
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
    // Owned by its window, which window managers place it over;
    // application-modal, so every window of the program takes no input
    // until it is closed.
    const QPointer<QWidget> before = OwnerWindow();
    Show(text, caption, style, before);
    // The window that was active gets the focus back; a window manager
    // would see to that, but there need not be one.
    if (before != nullptr && before->isVisible()) {
        before->activateWindow();
    }
}

}  // namespace platform::qt
