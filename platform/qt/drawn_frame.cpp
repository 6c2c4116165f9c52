// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "platform/qt/drawn_frame.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWidget>

#include <algorithm>

namespace platform::qt {

namespace {

// In pixels: the smallest close box in which styles draw a legible cross.
constexpr int kSmallestCloseBox = 16;

// Relative luminance of a colour, 0 (black) to 1 (white).
double Luminance(const QColor& colour) {
    return 0.2126 * colour.redF() + 0.7152 * colour.greenF() + 0.0722 * colour.blueF();
}

// Of the palette's two text colours, the one that stands out more from the
// caption bar as the style drew it: styles paint it in the window's colour
// or in the highlight's.
QColor TitleColour(const QPalette& palette, QPalette::ColorGroup group, const QColor& bar) {
    const QColor plain = palette.color(group, QPalette::WindowText);
    const QColor highlighted = palette.color(group, QPalette::HighlightedText);
    const double background = Luminance(bar);
    return std::abs(Luminance(plain) - background) >= std::abs(Luminance(highlighted) - background)
               ? plain
               : highlighted;
}

// The title's font: the window's, a little smaller where that makes the
// title fit, but never below four fifths of its size. The size is the one
// the font resolves to in pixels, whether it was set in pixels or points.
QFont TitleFont(const QWidget& window, const QString& title, int width) {
    QFont font = window.font();
    const int full = std::max(1, window.fontInfo().pixelSize());
    for (int size = full; size * 5 >= full * 4 && size > 0; --size) {
        font.setPixelSize(size);
        // Whole as the painter lays it out: with the glyphs' fractions of a
        // pixel, which a rounded advance leaves out.
        if (QFontMetrics(font).elidedText(title, Qt::ElideRight, width) == title) {
            return font;
        }
    }
    font.setPixelSize(full);
    return font;
}

// The palette of an inactive caption bar for a style that draws one just
// as it draws an active one: the bar in the window's colours.
QPalette Dimmed(QPalette palette) {
    for (const QPalette::ColorGroup group : {QPalette::Inactive, QPalette::Active}) {
        palette.setColor(group, QPalette::Highlight, palette.color(group, QPalette::Mid));
        palette.setColor(group, QPalette::HighlightedText,
                         palette.color(group, QPalette::WindowText));
    }
    return palette;
}

}  // namespace

DrawnFrame::DrawnFrame(const QWidget& window) : window_(window) {
    const QStyle& style = *window.style();
    const int border =
        std::max(1, style.pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window));
    QStyleOptionTitleBar option;
    option.initFrom(&window);
    const int text = QFontMetrics(window.font()).height();
    int caption =
        std::max(style.pixelMetric(QStyle::PM_TitleBarHeight, &option, &window), text + 2 * border);
    // A bar tall enough for a close box whose cross reads as one: styles
    // size the box by the bar and inset the cross by a margin of their own,
    // and a small font's bar leaves a dot.
    option.titleBarFlags =
        Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    option.subControls = QStyle::SC_TitleBarLabel | QStyle::SC_TitleBarCloseButton;
    for (int tallest = 2 * caption; caption < tallest; ++caption) {
        option.rect = QRect(0, 0, 8 * caption, caption);
        if (style
                .subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarCloseButton,
                                &window)
                .height() >= kSmallestCloseBox) {
            break;
        }
    }
    // The bar within the border, and the border again below it.
    margins_ = QMargins(border, border + caption + border, border, border);
}

QRect DrawnFrame::CaptionRect() const {
    const int border = margins_.left();
    return {border, border, window_.width() - 2 * border, margins_.top() - 2 * border};
}

QStyleOptionTitleBar DrawnFrame::CaptionOption() const {
    QStyleOptionTitleBar option;
    option.initFrom(&window_);
    option.rect = CaptionRect();
    // The title is drawn apart, where the style leaves it room; the style
    // draws the bar and its one box.
    option.text.clear();
    option.titleBarFlags =
        Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    option.subControls = QStyle::SC_TitleBarLabel | QStyle::SC_TitleBarCloseButton;
    const bool active = window_.isActiveWindow();
    // As a subwindow's: styles read the state from either place.
    option.titleBarState =
        active ? static_cast<int>(Qt::WindowActive) | static_cast<int>(QStyle::State_Active)
               : Qt::WindowNoState;
    if (active) {
        option.state |= QStyle::State_Active;
    } else {
        option.state &= ~QStyle::State_Active;
        option.palette.setCurrentColorGroup(QPalette::Inactive);
    }
    option.activeSubControls = QStyle::SC_None;
    if (hovered_ == Part::kClose || pressed_ == Part::kClose) {
        option.activeSubControls = QStyle::SC_TitleBarCloseButton;
        option.state |= QStyle::State_MouseOver;
        if (pressed_ == Part::kClose && hovered_ == Part::kClose) {
            option.state |= QStyle::State_Sunken;
        }
    }
    return option;
}

QRect DrawnFrame::CloseRect() const {
    const QStyleOptionTitleBar option = CaptionOption();
    return window_.style()->subControlRect(QStyle::CC_TitleBar, &option,
                                           QStyle::SC_TitleBarCloseButton, &window_);
}

QRect DrawnFrame::TitleRect() const {
    const QRect caption = CaptionRect();
    const QRect close = CloseRect();
    // The title keeps clear of the close box, so that the two read apart.
    // The box is at the end of the bar, where the style puts it: on the
    // right, or on the left in a right-to-left layout.
    const int gap = std::max(2, caption.height() / 6);
    QRect title = caption.adjusted(gap, 0, -gap, 0);
    if (close.center().x() >= caption.center().x()) {
        title.setRight(std::min(title.right(), close.left() - 2 * gap));
    } else {
        title.setLeft(std::max(title.left(), close.right() + 2 * gap));
    }
    return title;
}

Qt::Alignment DrawnFrame::TitleAlignment() const {
    // The title starts the bar in the layout's direction.
    return Qt::AlignAbsolute | Qt::AlignVCenter |
           (window_.layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
}

DrawnFrame::Part DrawnFrame::PartAt(QPoint point) const {
    if (CloseRect().contains(point)) {
        return Part::kClose;
    }
    if (CaptionRect().contains(point)) {
        return Part::kCaption;
    }
    return Part::kNone;
}

QString DrawnFrame::VisibleTitle() const {
    const QRect room = TitleRect();
    const QString title = window_.windowTitle();
    return QFontMetrics(TitleFont(window_, title, room.width()))
        .elidedText(title, Qt::ElideRight, room.width());
}

QImage DrawnFrame::RenderBar(const QStyleOptionTitleBar& option) const {
    const qreal ratio = window_.devicePixelRatioF();
    QImage bar((QSizeF(option.rect.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    bar.setDevicePixelRatio(ratio);
    bar.fill(option.palette.color(QPalette::Window));
    QPainter painter(&bar);
    painter.translate(-option.rect.topLeft());
    window_.style()->drawComplexControl(QStyle::CC_TitleBar, &option, &painter, &window_);
    return bar;
}

void DrawnFrame::Paint(QPainter& painter) const {
    const QStyle& style = *window_.style();
    QStyleOptionTitleBar option = CaptionOption();

    QStyleOptionFrame frame;
    frame.initFrom(&window_);
    frame.rect = window_.rect();
    frame.lineWidth = margins_.left();
    frame.state = option.state;
    frame.palette = option.palette;
    style.drawPrimitive(QStyle::PE_FrameWindow, &frame, &painter, &window_);

    // The bar is drawn apart first, so that the title's colour can be chosen
    // against what the style painted behind it.
    const QRect caption = CaptionRect();
    const qreal ratio = window_.devicePixelRatioF();
    QImage bar = RenderBar(option);
    // Active and inactive must look apart: where the style draws both
    // alike, the inactive bar takes the window's colours.
    if (!(option.state & QStyle::State_Active)) {
        QStyleOptionTitleBar activeOption = option;
        activeOption.state |= QStyle::State_Active;
        activeOption.titleBarState =
            static_cast<int>(Qt::WindowActive) | static_cast<int>(QStyle::State_Active);
        activeOption.palette.setCurrentColorGroup(QPalette::Active);
        if (RenderBar(activeOption) == bar) {
            option.palette = Dimmed(option.palette);
            option.palette.setCurrentColorGroup(QPalette::Inactive);
            bar = RenderBar(option);
        }
    }
    painter.drawImage(caption.topLeft(), bar);

    const QRect room = TitleRect();
    const QPoint sample = (room.center() - caption.topLeft()) * ratio;
    const QColor behind = bar.pixelColor(std::clamp(sample.x(), 0, bar.width() - 1),
                                         std::clamp(sample.y(), 0, bar.height() - 1));
    const QString title = window_.windowTitle();
    painter.setFont(TitleFont(window_, title, room.width()));
    painter.setPen(TitleColour(option.palette, option.palette.currentColorGroup(), behind));
    painter.drawText(room, TitleAlignment() | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(title, Qt::ElideRight, room.width()));
}

}  // namespace platform::qt
