// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "platform/qt/frame_host.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

#include "platform/qt/drawn_frame.h"

namespace platform::qt {

FrameHost::FrameHost(QWidget& window) : QObject(&window), window_(window) {
    window_.installEventFilter(this);
    // Alt+Space reaches the focused control first.
    qApp->installEventFilter(this);
}

FrameHost::~FrameHost() {
    qApp->removeEventFilter(this);
}

FrameHost* FrameHost::Of(const QWidget* window) {
    // By its type: the class declares no meta-object of its own, which
    // findChild would need to tell it from any other child.
    if (window != nullptr) {
        for (QObject* child : window->children()) {
            if (auto* host = dynamic_cast<FrameHost*>(child)) {
                return host;
            }
        }
    }
    return nullptr;
}

void FrameHost::SetCommands(const QString& move, const QString& close) {
    moveCommand_ = move;
    closeCommand_ = close;
}

QMargins FrameHost::Margins() const {
    return frame_ != nullptr ? frame_->Margins() : QMargins();
}

void FrameHost::DrawFrameWhereQtWould() {
    QWindow* window = window_.windowHandle();
    // Qt draws a frame of its own on Wayland only, and only where the
    // compositor draws none: it then leaves room for it around the window.
    if (frame_ != nullptr || window == nullptr ||
        !QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ||
        window->frameMargins().isNull()) {
        return;
    }
    const Qt::WindowFlags flags = window_.windowFlags() | Qt::FramelessWindowHint;
    window_.overrideWindowFlags(flags);
    window->setFlags(flags);
    frame_ = std::make_unique<DrawnFrame>(window_);
    window_.setMouseTracking(true);
    if (OnFrame) {
        OnFrame();
    } else {
        const QMargins margins = frame_->Margins();
        const QSize before = window_.size();
        const bool fixed = window_.minimumSize() == window_.maximumSize();
        window_.setContentsMargins(window_.contentsMargins() + margins);
        if (fixed) {
            window_.setFixedSize(before.grownBy(margins));
        } else {
            window_.resize(before.grownBy(margins));
        }
    }
    window_.update();
}

namespace {

// Whether an X server has a window manager: one names its check window on
// the root window (_NET_SUPPORTING_WM_CHECK), as the EWMH asks. False off X.
bool WindowManagerRuns() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return false;
    }
    static constexpr char kName[] = "_NET_SUPPORTING_WM_CHECK";
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kName - 1, kName),
                              nullptr),
        &std::free);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (atom == nullptr || atom->atom == XCB_ATOM_NONE || screen == nullptr) {
        return false;
    }
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
            nullptr),
        &std::free);
    return property != nullptr && xcb_get_property_value_length(property.get()) > 0;
}

}  // namespace

void FrameHost::Shown() {
    DrawFrameWhereQtWould();
    // On X11 without a window manager nobody gives a new window the
    // keyboard, and keys would work only under the pointer: the window
    // takes it. Where a window manager runs, the focus is its to give.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && window_.isVisible() &&
        !window_.isActiveWindow() && !WindowManagerRuns()) {
        window_.activateWindow();
    }
}

void FrameHost::UpdateCaption() {
    if (frame_ != nullptr) {
        window_.update(frame_->CaptionRect());
    }
}

bool FrameHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_) {
        // Alt+Space opens the system menu, as a window manager's frame does,
        // whichever of the window's controls has the focus.
        if (frame_ != nullptr && event->type() == QEvent::KeyPress) {
            const auto* widget = qobject_cast<QWidget*>(watched);
            const auto& key = static_cast<const QKeyEvent&>(*event);
            if (widget != nullptr && widget->window() == &window_ && key.key() == Qt::Key_Space &&
                (key.modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier) {
                ShowSystemMenu(window_.mapToGlobal(frame_->CaptionRect().bottomLeft()));
                return true;
            }
        }
        return false;
    }
    switch (event->type()) {
        case QEvent::Show:
            // Queued: it runs once the window has been mapped, before its
            // first paint.
            QMetaObject::invokeMethod(
                this, [this] { Shown(); }, Qt::QueuedConnection);
            return false;
        case QEvent::ActivationChange:
            // A compositor may hand the frame to Qt after the window is shown.
            if (window_.isVisible()) {
                DrawFrameWhereQtWould();
            }
            if (frame_ != nullptr) {
                window_.update(QRegion(window_.rect()) -
                               window_.rect().marginsRemoved(frame_->Margins()));
            }
            return false;
        case QEvent::WindowTitleChange:
            UpdateCaption();
            return false;
        case QEvent::Paint:
            // Before the window's own paint, which leaves the frame's room
            // alone: nothing of the window lies there.
            if (frame_ != nullptr) {
                QPainter painter(&window_);
                frame_->Paint(painter);
            }
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return MousePress(static_cast<const QMouseEvent&>(*event));
        case QEvent::MouseMove:
            return MouseMove(static_cast<const QMouseEvent&>(*event));
        case QEvent::MouseButtonRelease:
            return MouseRelease(static_cast<const QMouseEvent&>(*event));
        case QEvent::Leave:
            if (frame_ != nullptr) {
                frame_->SetHovered(DrawnFrame::Part::kNone);
                UpdateCaption();
            }
            return false;
        default:
            return false;
    }
}

bool FrameHost::MousePress(const QMouseEvent& event) {
    const DrawnFrame::Part part =
        frame_ != nullptr ? frame_->PartAt(event.position().toPoint()) : DrawnFrame::Part::kNone;
    if (part == DrawnFrame::Part::kNone) {
        return false;
    }
    if (event.button() == Qt::RightButton && part == DrawnFrame::Part::kCaption) {
        ShowSystemMenu(event.globalPosition().toPoint());
    } else if (event.button() == Qt::LeftButton) {
        frame_->SetPressed(part);
        dragFrom_ = event.position().toPoint();
        UpdateCaption();
    }
    return true;
}

bool FrameHost::MouseMove(const QMouseEvent& event) {
    if (frame_ == nullptr) {
        return false;
    }
    const QPoint at = event.position().toPoint();
    // The caption bar held and dragged: the compositor moves the window
    // from here on. A plain click leaves it where it is.
    if (frame_->Pressed() == DrawnFrame::Part::kCaption && (event.buttons() & Qt::LeftButton) &&
        (at - dragFrom_).manhattanLength() >= QApplication::startDragDistance()) {
        frame_->SetPressed(DrawnFrame::Part::kNone);
        if (window_.windowHandle() != nullptr) {
            window_.windowHandle()->startSystemMove();
        }
    }
    frame_->SetHovered(frame_->PartAt(at));
    UpdateCaption();
    return false;
}

bool FrameHost::MouseRelease(const QMouseEvent& event) {
    if (frame_ == nullptr) {
        return false;
    }
    // The close box closes on a release over it, after a press on it, or
    // after a press that never came here: a compositor that moved the
    // window keeps the release of that move to itself.
    const DrawnFrame::Part pressed = frame_->Pressed();
    const DrawnFrame::Part at = frame_->PartAt(event.position().toPoint());
    frame_->SetPressed(DrawnFrame::Part::kNone);
    UpdateCaption();
    if (event.button() == Qt::LeftButton && at == DrawnFrame::Part::kClose &&
        (pressed == DrawnFrame::Part::kClose || pressed == DrawnFrame::Part::kNone)) {
        window_.close();
        return true;
    }
    return pressed != DrawnFrame::Part::kNone || at != DrawnFrame::Part::kNone;
}

std::unique_ptr<QMenu> FrameHost::SystemMenu() const {
    auto menu = std::make_unique<QMenu>(&window_);
    // A popup takes the application's font, not its window's.
    menu->setFont(window_.font());
    menu->addAction(moveCommand_);
    menu->addAction(closeCommand_);
    return menu;
}

void FrameHost::ShowSystemMenu(QPoint global) {
    const std::unique_ptr<QMenu> menu = SystemMenu();
    const QList<QAction*> commands = menu->actions();
    QAction* chosen = menu->exec(global);
    if (chosen == commands.at(0) && window_.windowHandle() != nullptr) {
        window_.windowHandle()->startSystemMove();
    } else if (chosen == commands.at(1)) {
        window_.close();
    }
}

}  // namespace platform::qt
