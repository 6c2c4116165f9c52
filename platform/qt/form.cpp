// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "platform/qt/form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyleOptionButton>

#include <cmath>

namespace platform::qt {

namespace {

constexpr double kDesignDpi = 96.0;

bool Within(const QWidget& form, QObject* watched) {
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget != nullptr && (widget == &form || form.isAncestorOf(widget));
}

// The platform's look, with the gap between a check box and its caption that
// a design of these sizes counts on (3 pixels, not the style's 6).
class DesignStyle final : public QProxyStyle {
  public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_CheckBoxLabelSpacing) {
            return std::min(3, QProxyStyle::pixelMetric(metric, option, widget));
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

}  // namespace

Form::Form() : style_(new DesignStyle) {
    style_->setParent(this);
    // A dialog frame: caption bar, system menu and close button; no minimize
    // or maximize box, and (by its fixed size) no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    qApp->installEventFilter(this);
}

Form::~Form() {
    qApp->removeEventFilter(this);
}

void Form::Design(const FormDesign& design) {
    setWindowTitle(design.Caption);
    // The font follows the screen's resolution.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen != nullptr ? screen->logicalDotsPerInch() : kDesignDpi;
    QFont font;
    // Where the design's font is missing, a narrow sans serif of the same
    // height keeps the captions whole; fontconfig picks from there on.
    font.setFamilies({design.FontFamily, QStringLiteral("DejaVu Sans Condensed")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(
        std::max(1, static_cast<int>(std::lround(design.FontHeight * dpi / kDesignDpi))));
    font.setBold(false);
    font.setItalic(false);
    setFont(font);
    designTextHeight_ = design.DesignTextHeight;
    designSize_ = design.ClientSize;
    setFixedSize(designSize_);
}

int Form::Scale(int pixels, Ratio ratio) {
    if (ratio.numerator == ratio.denominator || ratio.denominator <= 0) {
        return pixels;
    }
    return (pixels * ratio.numerator + ratio.denominator / 2) / ratio.denominator;
}

QRect Form::Scale(const QRect& design) const {
    return {Scale(design.x(), horizontal_), Scale(design.y(), vertical_),
            Scale(design.width(), horizontal_), Scale(design.height(), vertical_)};
}

void Form::Place(QWidget& control, const QRect& design) {
    control.setStyle(style_);
    placed_.push_back({&control, design});
    control.setGeometry(Scale(design));
}

namespace {

// The width a control needs for its caption whole, in its own font and
// style (a style sheet's too): a check box's caption runs from the left of
// its room, after the box and the gap, to at most the control's edge; a
// button's is centred in its room, within the margins.
int CaptionWidth(const QWidget& control) {
    const auto* button = qobject_cast<const QAbstractButton*>(&control);
    if (button == nullptr) {
        return 0;
    }
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const bool checkBox = qobject_cast<const QCheckBox*>(button) != nullptr;
    const QRect room = button->style()->subElementRect(
        checkBox ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option, button);
    const int caption = button->fontMetrics().horizontalAdvance(Form::PlainCaption(button->text()));
    return (checkBox ? room.left() : button->width() - room.width()) + caption;
}

}  // namespace

void Form::FitToFont() {
    if (textHeight_ != 0) {
        return;
    }
    // Measuring a font starts the font configuration, the costliest step of
    // showing a window: it waits until the window is on the screen.
    textHeight_ = QFontMetrics(font()).height();
    if (textHeight_ > 0 && designTextHeight_ > 0) {
        vertical_ = horizontal_ = {textHeight_, designTextHeight_};
    }
    // A clipped caption is plainly wrong: the design widens until the
    // control whose caption lacks most room has enough.
    for (const auto& [control, design] : placed_) {
        const int needed = CaptionWidth(*control);
        if (design.width() > 0 &&
            needed * horizontal_.denominator > horizontal_.numerator * design.width()) {
            horizontal_ = {needed, design.width()};
        }
    }
    if (horizontal_.numerator == horizontal_.denominator &&
        vertical_.numerator == vertical_.denominator) {
        return;
    }
    setFixedSize(Scale(designSize_.width(), horizontal_), Scale(designSize_.height(), vertical_));
    for (const auto& [control, design] : placed_) {
        control->setGeometry(Scale(design));
    }
}

void Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Queued: it runs once the window has been mapped, before its first paint.
    QMetaObject::invokeMethod(
        this, [this] { FitToFont(); }, Qt::QueuedConnection);
}

void Form::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && OnActivate) {
        OnActivate();
    }
}

QChar Form::Accelerator(const QAbstractButton& button) {
    const QString text = button.text();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (text[i + 1] != QLatin1Char('&')) {
                return text[i + 1].toUpper();
            }
            ++i;  // "&&" is a plain '&'
        }
    }
    return QChar();
}

QString Form::PlainCaption(const QString& caption) {
    QString plain;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) {
            ++i;  // the letter after it, or the second '&' of "&&"
        } else if (caption[i] == QLatin1Char('&')) {
            continue;
        }
        plain += caption[i];
    }
    return plain;
}

void Form::SetCaption(QAbstractButton& button, const QString& caption) {
    button.setText(caption);
    // Qt would bind Alt+letter only; the form takes the letter alone as well.
    button.setShortcut(QKeySequence());
}

bool Form::Accelerate(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if ((modifiers & (Qt::ControlModifier | Qt::MetaModifier)) != 0 || key.key() < Qt::Key_A ||
        key.key() > Qt::Key_Z) {
        return false;
    }
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->isEnabled() &&
            Accelerator(*button) == QChar(static_cast<char16_t>(key.key()))) {
            button->click();
            return true;
        }
    }
    return false;
}

bool Form::eventFilter(QObject* watched, QEvent* event) {
    // A key that its first receiver ignores travels on to the parents; the
    // form looks at it once, as it arrives.
    QWidget* receiver = focusWidget() != nullptr ? focusWidget() : this;
    if (event->type() != QEvent::KeyPress || watched != receiver || !Within(*this, watched)) {
        return false;
    }
    auto& key = static_cast<QKeyEvent&>(*event);
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (Accelerate(key)) {
        return true;  // taken by the button: the form never sees the letter
    }
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        if (modifiers == Qt::NoModifier) {
            if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
                button->click();
            }
        }
        return true;
    }
    if (modifiers == Qt::NoModifier) {
        switch (key.key()) {
            case Qt::Key_Up:
            case Qt::Key_Left:
                focusNextPrevChild(false);
                return true;
            case Qt::Key_Down:
            case Qt::Key_Right:
                focusNextPrevChild(true);
                return true;
            default:
                break;
        }
    }
    if (OnKeyPress && !key.text().isEmpty()) {
        OnKeyPress(key);
        if (key.isAccepted() && !isVisible()) {
            return true;  // the handler closed the window
        }
    }
    return false;
}

}  // namespace platform::qt
