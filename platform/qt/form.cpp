// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "platform/qt/form.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyleOptionButton>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "platform/qt/drawn_frame.h"
#include "platform/qt/frame_host.h"

namespace platform::qt {

namespace {

constexpr double kDesignDpi = 96.0;
// What the design counts on, in pixels at its text height: the gap between a
// check box and its caption.
constexpr int kDesignLabelSpacing = 3;

bool Within(const QWidget& form, QObject* watched) {
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget != nullptr && (widget == &form || form.isAncestorOf(widget));
}

// A screen reader hears the window as what it is, a dialog with its
// caption, rather than as a bare area.
QAccessibleInterface* FormAccessible(const QString& className, QObject* object) {
    auto* form = dynamic_cast<Form*>(object);
    if (form == nullptr || className != QLatin1String("QWidget")) {
        return nullptr;
    }
    return new QAccessibleWidget(form, QAccessible::Dialog);
}

// The families of `wanted` that are installed, in their order, or all of
// them when none is. A family that is not installed is never asked for: it
// would send the font configuration through every font for what stands in
// for it before the next family is tried, which gives the same font.
QStringList InstalledFamilies(const QStringList& wanted) {
    const QStringList families = QFontDatabase::families();  // "Name" or "Name [foundry]"
    QStringList installed;
    for (const QString& family : wanted) {
        const bool found = std::any_of(families.begin(), families.end(), [&](const QString& name) {
            const qsizetype foundry = name.indexOf(QLatin1String(" ["));
            return QStringView(name)
                       .left(foundry < 0 ? name.size() : foundry)
                       .compare(family, Qt::CaseInsensitive) == 0;
        });
        if (found) {
            installed.push_back(family);
        }
    }
    return installed.isEmpty() ? wanted : installed;
}

// The text height of a control's own font (a style sheet may give it one).
int ControlTextHeight(const QWidget* widget) {
    return widget != nullptr ? widget->fontMetrics().height() : 0;
}

// Qt tells a screen reader that a control lost the focus only when it told
// it before that the control had gained it, with the reader listening; a
// reader that came later (or a focus that came before it listened) reads
// both as focused. So the control that loses the focus is announced once
// more just before, as the one that had it: the reader hears it lose the
// focus when the next gains it. Once for the program, whichever of its
// windows has the focus (a message box's button takes it from the
// window's).
void SayWhenFocusLeaves() {
    static bool connected = false;
    if (connected) {
        return;
    }
    connected = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget* old, QWidget* now) {
        if (old != nullptr && now != nullptr && QAccessible::isActive()) {
            QAccessibleEvent event(old, QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
        }
    });
}

}  // namespace

// The platform's look, with what a design of these sizes counts on: the
// accelerator's letter always underlined (it works without Alt), a gap
// between a check box and its caption that follows the caption's height
// (3 pixels at the design's, not the style's 6), and a box no smaller than
// the caption's text is high.
class DesignStyle final : public QProxyStyle {
  public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        const int base = QProxyStyle::pixelMetric(metric, option, widget);
        // The text height only where it is needed: measuring a font starts
        // the font configuration (see FitToFont), which other metrics,
        // asked for while the window is made, must not start early.
        switch (metric) {
            case PM_CheckBoxLabelSpacing: {
                const int text = ControlTextHeight(widget);
                return text > 0 ? std::min(base, std::max(kDesignLabelSpacing,
                                                          (kDesignLabelSpacing * text + 6) / 13))
                                : std::min(base, kDesignLabelSpacing);
            }
            case PM_IndicatorWidth:
            case PM_IndicatorHeight:
                return qobject_cast<const QCheckBox*>(widget) != nullptr
                           ? std::max(base, ControlTextHeight(widget))
                           : base;
            default:
                return base;
        }
    }

    // The caption after the box and the gap, also where a style lays it out
    // by a box of its own size rather than the one asked for here.
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override {
        QRect rect = QProxyStyle::subElementRect(element, option, widget);
        if (element == SE_CheckBoxContents && option != nullptr) {
            const QRect box = QProxyStyle::subElementRect(SE_CheckBoxIndicator, option, widget);
            const int width = std::max(box.width(), pixelMetric(PM_IndicatorWidth, option, widget));
            // As the common style counts it: from the box's last column.
            const int left =
                box.left() + width - 1 + pixelMetric(PM_CheckBoxLabelSpacing, option, widget);
            if (option->direction == Qt::LeftToRight && rect.left() < left) {
                rect.setLeft(left);
            }
            // Mirrored: the box on the right, the caption before it.
            const int right =
                box.right() - width + 1 - pixelMetric(PM_CheckBoxLabelSpacing, option, widget);
            if (option->direction == Qt::RightToLeft) {
                // Up to the control's edge, as a left-to-right caption runs
                // to its right edge.
                rect.setLeft(std::min(rect.left(), option->rect.left()));
                rect.setRight(std::min(rect.right(), right));
            }
        }
        return rect;
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_UnderlineShortcut) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    // The button's caption as the common style draws it, which underlines
    // the accelerator as styleHint says: some styles hide it until Alt is
    // held, in their own label.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_PushButtonLabel) {
            QCommonStyle::drawControl(element, option, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    // Text as it is asked for: past the styles that hide the underline.
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                      bool enabled, const QString& text,
                      QPalette::ColorRole textRole) const override {
        QStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
    }
};

Form::Form() : style_(new DesignStyle), frame_(new FrameHost(*this)) {
    style_->setParent(this);
    // A dialog frame: caption bar, system menu and close button; no minimize
    // or maximize box, and (by its fixed size) no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    frame_->OnFrame = [this] { Lay(); };
    QAccessible::installFactory(FormAccessible);
    SayWhenFocusLeaves();
    qApp->installEventFilter(this);
}

Form::~Form() {
    qApp->removeEventFilter(this);
}

void Form::Design(const FormDesign& design) {
    setWindowTitle(design.Caption);
    frame_->SetCommands(design.MoveCommand, design.CloseCommand);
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
    const QPoint client = ClientRect().topLeft();
    control.setGeometry(Scale(design).translated(client));
}

QRect Form::ClientRect() const {
    return rect().marginsRemoved(frame_->Margins());
}

QString Form::VisibleTitle() const {
    return frame_->Frame() != nullptr ? frame_->Frame()->VisibleTitle() : QString();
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
    // In a right-to-left layout the box is on the right, the caption before it.
    const int start = button->layoutDirection() == Qt::RightToLeft
                          ? button->width() - 1 - room.right()
                          : room.left();
    return (checkBox ? start : button->width() - room.width()) + caption;
}

// The height a control needs to show itself whole, in its own font and
// style: a check box its box and a line of its caption, a button a line of
// its caption within its frame and margin.
int ContentHeight(const QWidget& control) {
    QStyleOptionButton option;
    option.initFrom(&control);
    const QStyle& style = *control.style();
    const int line = control.fontMetrics().height();
    if (qobject_cast<const QCheckBox*>(&control) != nullptr) {
        return std::max(style.pixelMetric(QStyle::PM_IndicatorHeight, &option, &control), line);
    }
    if (qobject_cast<const QPushButton*>(&control) != nullptr) {
        return line + style.pixelMetric(QStyle::PM_ButtonMargin, &option, &control) +
               2 * style.pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &control);
    }
    return 0;
}

}  // namespace

void Form::FitToFont() {
    if (textHeight_ != 0) {
        return;
    }
    // Measuring a font starts the font configuration, the costliest step of
    // showing a window: it waits until the window is on the screen. What is
    // measured is what will be drawn: with a style sheet's fonts, which the
    // controls take when they are polished.
    if (const QStringList families = InstalledFamilies(font().families());
        families != font().families()) {
        QFont installed = font();
        installed.setFamilies(families);
        setFont(installed);
    }
    ensurePolished();
    for (const auto& [control, design] : placed_) {
        control->ensurePolished();
    }
    textHeight_ = QFontMetrics(font()).height();
    if (textHeight_ > 0 && designTextHeight_ > 0) {
        vertical_ = horizontal_ = {textHeight_, designTextHeight_};
    }
    // A clipped caption or check box is plainly wrong: the design widens
    // until the control whose caption lacks most room has enough, and grows
    // in height until the one that lacks most height has enough. The width
    // comes first: a check box's caption that fits takes one line.
    for (const auto& [control, design] : placed_) {
        const int needed = CaptionWidth(*control);
        if (design.width() > 0 &&
            needed * horizontal_.denominator > horizontal_.numerator * design.width()) {
            horizontal_ = {needed, design.width()};
        }
    }
    for (const auto& [control, design] : placed_) {
        const int needed = ContentHeight(*control);
        if (design.height() > 0 &&
            needed * vertical_.denominator > vertical_.numerator * design.height()) {
            vertical_ = {needed, design.height()};
        }
    }
    Lay();
}

void Form::Lay() {
    const QMargins frame = frame_->Margins();
    setFixedSize(
        QSize(Scale(designSize_.width(), horizontal_), Scale(designSize_.height(), vertical_))
            .grownBy(frame));
    const QPoint client(frame.left(), frame.top());
    for (const auto& [control, design] : placed_) {
        control->setGeometry(Scale(design).translated(client));
    }
    update();
}

void Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Where Enter and the accelerators go is marked from the start, not
    // only once Tab has been pressed.
    setAttribute(Qt::WA_KeyboardFocusChange);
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
