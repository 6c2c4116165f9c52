// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The platform's form on Qt Widgets: a fixed-size window with a dialog
// frame, laid out in pixels of a design at 96 pixels per inch and scaled to
// the screen, which sees every typed character before its controls do.
#pragma once

#include <QFont>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QKeyEvent;
class QShowEvent;

namespace platform::qt {

class DesignStyle;
class FrameHost;

// A window as designed at 96 pixels per inch.
struct FormDesign {
    QString Caption;
    QSize ClientSize;
    QString FontFamily;
    int FontHeight = 0;        // the character height in pixels
    int DesignTextHeight = 0;  // the text height of "0" in that font
    // The commands of the system menu of a frame that the form draws itself.
    QString MoveCommand = QStringLiteral("&Move");
    QString CloseCommand = QStringLiteral("&Close");
};

class Form : public QWidget {
  public:
    Form();
    ~Form() override;

    void Design(const FormDesign& design);
    // A control at its design position (client pixels), scaled as the window is.
    void Place(QWidget& control, const QRect& design);

    // The typed character (Esc, letters, ...) before the focused control.
    std::function<void(QKeyEvent&)> OnKeyPress;
    // The window has become the active one (again).
    std::function<void()> OnActivate;

    // The button's accelerator: the letter behind a single '&' of its
    // caption, in upper case; 0 when it has none.
    static QChar Accelerator(const QAbstractButton& button);
    // Sets a button's caption; its accelerator is the form's to handle.
    static void SetCaption(QAbstractButton& button, const QString& caption);
    // A caption as it reads, without its accelerator's '&' ("&&" is '&').
    static QString PlainCaption(const QString& caption);

    // Leaves out of the form's font the families that are not installed
    // (unless none is), then measures the text height of "0" in that font,
    // once, and when it
    // is not the design's scales the window and its controls by the ratio.
    // Where a control's caption would still not fit its scaled width (a
    // wider font, a style sheet), every width and left edge of the design
    // grows by the ratio that makes the widest such caption fit; where what
    // a control shows would not fit its scaled height (a style's taller
    // check box), every height and top edge grows alike. Showing the form
    // does this once the window is mapped.
    void FitToFont();

    // The client area: the whole window, unless the form draws its frame.
    QRect ClientRect() const;
    // The title as the drawn frame shows it; empty without one.
    QString VisibleTitle() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // A scale factor as a fraction, so that a width scaled to fit a
    // caption comes out exactly as wide as the caption needs.
    struct Ratio {
        int numerator = 1;
        int denominator = 1;
    };
    static int Scale(int pixels, Ratio ratio);
    QRect Scale(const QRect& design) const;
    bool Accelerate(const QKeyEvent& key);
    // The window's size and its controls' places, as scaled, within the frame.
    void Lay();

    struct Placed {
        QWidget* control;
        QRect design;
    };

    DesignStyle* style_;
    FrameHost* frame_;  // a child of the window
    std::vector<Placed> placed_;
    QSize designSize_;
    int textHeight_ = 0;  // 0 until measured
    int designTextHeight_ = 0;
    Ratio horizontal_;  // widths and left edges
    Ratio vertical_;    // heights and top edges
};

}  // namespace platform::qt
