// The platform's form on Qt Widgets: a fixed-size window with a dialog
// frame, laid out in pixels of a design at 96 pixels per inch and scaled to
// the screen, which sees every typed character before its controls do.
#pragma once

#include <QFont>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QKeyEvent;
class QShowEvent;
class QShowEvent;
class QStyle;

namespace platform::qt {

class Form : public QWidget {
  public:
    Form();
    ~Form() override;

    // The design: caption, client area, font (family, character height in
    // pixels) and the text height of "0" in that font at 96 pixels per inch.
    void Design(const QString& caption, int clientWidth, int clientHeight, const QString& family,
                int fontHeight, int designTextHeight);
    // A control at its design position, scaled as the window is.
    void Place(QWidget& control, int left, int top, int width, int height);

    // The typed character (Esc, letters, ...) before the focused control.
    std::function<void(QKeyEvent&)> OnKeyPress;

    // The button's accelerator: the letter behind a single '&' of its
    // caption, in upper case; 0 when it has none.
    static QChar Accelerator(const QAbstractButton& button);
    // Sets a button's caption; its accelerator is the form's to handle.
    static void SetCaption(QAbstractButton& button, const QString& caption);

    // The text height of "0" in the form's font; the first call measures it
    // and, when it is not the design's, scales the window and its controls.
    // Showing the form makes that call once the window is mapped.
    int TextHeight();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    int Scale(int pixels) const;
    bool Accelerate(const QKeyEvent& key);

    struct Placed {
        QWidget* control;
        QRect design;
    };

    QStyle* style_;
    std::vector<Placed> placed_;
    QSize designSize_;
    int textHeight_ = 0;  // 0 until measured
    int designTextHeight_ = 0;
};

}  // namespace platform::qt
