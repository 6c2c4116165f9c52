// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The drawn frame on one of the program's windows, the main window or a
// message box: where Qt would draw a frame of its own (Wayland compositors
// that draw none), the window goes frameless once it is mapped and draws
// DrawnFrame instead, and this does what such a frame does: the caption bar
// moves the window, the close box closes it, the system menu opens on a
// right click and on Alt+Space.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class QEvent;
class QMenu;
class QMouseEvent;
class QWidget;

namespace platform::qt {

class DrawnFrame;

class FrameHost final : public QObject {
  public:
    // A child of `window`, which it watches from then on.
    explicit FrameHost(QWidget& window);
    ~FrameHost() override;

    // The system menu's commands, with their accelerators' '&'.
    void SetCommands(const QString& move, const QString& close);
    QString MoveCommand() const { return moveCommand_; }
    QString CloseCommand() const { return closeCommand_; }

    // Called once the frame has been taken over, for the window to lay
    // itself out within Margins(). Without it the window's contents margins
    // become the frame's and its size grows by them.
    std::function<void()> OnFrame;

    // The frame, or null while Qt's or the window manager's is used.
    const DrawnFrame* Frame() const { return frame_.get(); }
    QMargins Margins() const;

    // Takes the frame over from Qt where its own would be the wrong one;
    // the window does so itself once it has been mapped.
    void DrawFrameWhereQtWould();

    // The system menu, in the window's font; the caller shows it.
    std::unique_ptr<QMenu> SystemMenu() const;

    // The frame of a window, when it draws one.
    static FrameHost* Of(const QWidget* window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Shown();
    bool MousePress(const QMouseEvent& event);
    bool MouseMove(const QMouseEvent& event);
    bool MouseRelease(const QMouseEvent& event);
    void ShowSystemMenu(QPoint global);
    void UpdateCaption();

    QWidget& window_;
    std::unique_ptr<DrawnFrame> frame_;
    QPoint dragFrom_;  // where a press on the caption bar was
    QString moveCommand_ = QStringLiteral("&Move");
    QString closeCommand_ = QStringLiteral("&Close");
};

}  // namespace platform::qt
