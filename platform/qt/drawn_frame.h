// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// A dialog frame that a window draws itself, in its style's look: a border
// and a caption bar with the title and a close box, and nothing else. For
// where the platform's own frame would not be one: Qt's frame on Wayland
// compositors that draw none draws minimize and maximize boxes whatever the
// window's flags say.
#pragma once

#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QString>

class QPainter;
class QStyleOptionTitleBar;
class QWidget;

namespace platform::qt {

class DrawnFrame {
  public:
    enum class Part { kNone, kCaption, kClose };

    // Measured in the window's style and font, which must not change after.
    explicit DrawnFrame(const QWidget& window);

    // The border on each side, with the caption bar in the top one.
    QMargins Margins() const { return margins_; }
    // The caption bar within the window, the close box in it.
    QRect CaptionRect() const;
    QRect CloseRect() const;
    Part PartAt(QPoint point) const;

    // The title as far as it fits, at the caption bar's start.
    QString VisibleTitle() const;

    // What the pointer is over, and what it pressed: how the close box looks.
    void SetHovered(Part part) { hovered_ = part; }
    void SetPressed(Part part) { pressed_ = part; }
    Part Pressed() const { return pressed_; }

    void Paint(QPainter& painter) const;

  private:
    QStyleOptionTitleBar CaptionOption() const;
    QRect TitleRect() const;
    Qt::Alignment TitleAlignment() const;
    QImage RenderBar(const QStyleOptionTitleBar& option) const;

    const QWidget& window_;
    QMargins margins_;
    Part hovered_ = Part::kNone;
    Part pressed_ = Part::kNone;
};

}  // namespace platform::qt
