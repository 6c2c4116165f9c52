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
// title fit, but never below four fifths of its size.
QFont TitleFont(const QFont& windowFont, const QString& title, int width) {
    QFont font = windowFont;
    const int full = std::max(1, font.pixelSize());
    for (int size = full; size * 5 >= full * 4 && size > 0; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(title) <= width) {
            return font;
        }
    }
    font.setPixelSize(full);
    return font;
}

}  // namespace

DrawnFrame::DrawnFrame(const QWidget& window) : window_(window) {
    const QStyle& style = *window.style();
    const int border =
        std::max(1, style.pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window));
    QStyleOptionTitleBar option;
    option.initFrom(&window);
    const int text = QFontMetrics(window.font()).height();
    const int caption =
        std::max(style.pixelMetric(QStyle::PM_TitleBarHeight, &option, &window), text + 2 * border);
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
    option.titleBarState = active ? Qt::WindowActive : Qt::WindowNoState;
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
    // The title keeps clear of the close box, so that the two read apart.
    const int gap = std::max(2, caption.height() / 6);
    QRect title = caption.adjusted(gap, 0, 0, 0);
    title.setRight(std::min(caption.right(), CloseRect().left() - 2 * gap));
    return title;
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
    return QFontMetrics(TitleFont(window_.font(), title, room.width()))
        .elidedText(title, Qt::ElideRight, room.width());
}

void DrawnFrame::Paint(QPainter& painter) const {
    const QStyle& style = *window_.style();
    const QStyleOptionTitleBar option = CaptionOption();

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
    QImage bar((QSizeF(caption.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    bar.setDevicePixelRatio(ratio);
    bar.fill(option.palette.color(QPalette::Window));
    {
        QPainter barPainter(&bar);
        barPainter.translate(-caption.topLeft());
        style.drawComplexControl(QStyle::CC_TitleBar, &option, &barPainter, &window_);
    }
    painter.drawImage(caption.topLeft(), bar);

    const QRect room = TitleRect();
    const QPoint sample = (room.center() - caption.topLeft()) * ratio;
    const QColor behind = bar.pixelColor(std::clamp(sample.x(), 0, bar.width() - 1),
                                         std::clamp(sample.y(), 0, bar.height() - 1));
    const QString title = window_.windowTitle();
    painter.setFont(TitleFont(window_.font(), title, room.width()));
    painter.setPen(TitleColour(option.palette, option.palette.currentColorGroup(), behind));
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(title, Qt::ElideRight, room.width()));
}

}  // namespace platform::qt
