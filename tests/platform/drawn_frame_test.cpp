// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The drawn frame as it paints, on Qt's offscreen platform: each case
// renders the frame into an image and holds it against a reference drawn
// in the same run (the title drawn where and how large it belongs, the
// style's own close box in a bar of the size where its cross reads), so
// that no font or style version can break a stored picture.
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionTitleBar>
#include <QWidget>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "platform/qt/drawn_frame.h"

using platform::qt::DrawnFrame;

namespace {

const QString kTitle = QStringLiteral("NORMFLIP switcher");

// A window of a style, font and width, for a frame to be measured on.
struct Window {
    Window(QStyle* style, const QFont& font, int width, const QString& title = kTitle,
           Qt::LayoutDirection direction = Qt::LeftToRight) {
        widget.setStyle(style);
        widget.setFont(font);
        widget.setLayoutDirection(direction);
        widget.setWindowTitle(title);
        widget.resize(width, 90);
    }
    QWidget widget;
};

QImage Render(const QWidget& window, const DrawnFrame& frame) {
    QImage image(window.size(), QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    frame.Paint(painter);
    return image;
}

double Luminance(QRgb pixel) {
    return (0.2126 * qRed(pixel) + 0.7152 * qGreen(pixel) + 0.0722 * qBlue(pixel)) / 255.0;
}

// The bounding box of the pixels within `area` where two images differ.
QRect Difference(const QImage& a, const QImage& b, const QRect& area) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

int DifferentPixels(const QImage& a, const QImage& b, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return count;
}

// The extent of a glyph drawn in a box: the pixels that stand out from the
// box's face, its most common shade, away from its outline.
QRect GlyphExtent(const QImage& image, const QRect& box) {
    const QRect inner = box.adjusted(2, 2, -2, -2);
    std::map<int, int> shades;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        for (int x = inner.left(); x <= inner.right(); ++x) {
            ++shades[static_cast<int>(std::lround(Luminance(image.pixel(x, y)) * 20))];
        }
    }
    const int face =
        std::max_element(shades.begin(), shades.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    QRect extent;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        for (int x = inner.left(); x <= inner.right(); ++x) {
            if (std::abs(Luminance(image.pixel(x, y)) - face / 20.0) > 0.3) {
                extent |= QRect(x, y, 1, 1);
            }
        }
    }
    return extent;
}

// Where the title belongs and how it reads: from the bar's start, clear of
// the close box by a gap of a sixth of the bar's height (two pixels at
// least) from the bar's edge and twice that from the box; in the window's
// font, or the largest size down to four fifths of it at which it fits;
// cut short where it fits at none.
struct TitleLayout {
    QRect room;
    QFont font;
    QString text;
};

TitleLayout ExpectedTitle(const QWidget& window, const DrawnFrame& frame) {
    const QRect caption = frame.CaptionRect();
    const QRect close = frame.CloseRect();
    const int gap = std::max(2, caption.height() / 6);
    TitleLayout layout;
    if (window.layoutDirection() == Qt::RightToLeft) {
        layout.room = QRect(QPoint(close.right() + 2 * gap, caption.top()),
                            QPoint(caption.right() - gap, caption.bottom()));
    } else {
        layout.room = QRect(QPoint(caption.left() + gap, caption.top()),
                            QPoint(close.left() - 2 * gap, caption.bottom()));
    }
    const int full = window.fontInfo().pixelSize();
    layout.font = window.font();
    layout.font.setPixelSize(full);
    for (int size = full; 5 * size >= 4 * full; --size) {
        QFont smaller = window.font();
        smaller.setPixelSize(size);
        if (QFontMetricsF(smaller).horizontalAdvance(window.windowTitle()) <= layout.room.width()) {
            layout.font = smaller;
            break;
        }
    }
    layout.text = QFontMetrics(layout.font)
                      .elidedText(window.windowTitle(), Qt::ElideRight, layout.room.width());
    return layout;
}

// The bar of a frame whose title is drawn by the reference painter: the
// same frame without its title, then the title where it belongs.
QImage ReferenceDrawing(QWidget& window, const TitleLayout& layout) {
    const QString title = window.windowTitle();
    window.setWindowTitle(QString());
    const DrawnFrame untitled(window);
    QImage image = Render(window, untitled);
    window.setWindowTitle(title);
    QPainter painter(&image);
    painter.setFont(layout.font);
    painter.setPen(Qt::black);
    const Qt::Alignment side =
        window.layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    painter.drawText(layout.room, Qt::AlignAbsolute | side | Qt::AlignVCenter | Qt::TextSingleLine,
                     layout.text);
    return image;
}

// A style that draws a caption bar alike whether its window is active or
// not.
class ActiveAlways final : public QProxyStyle {
  public:
    ActiveAlways() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        if (const auto* bar = qstyleoption_cast<const QStyleOptionTitleBar*>(option)) {
            QStyleOptionTitleBar active = *bar;
            active.state |= State_Active;
            active.titleBarState =
                static_cast<int>(Qt::WindowActive) | static_cast<int>(State_Active);
            active.palette.setCurrentColorGroup(QPalette::Active);
            QProxyStyle::drawComplexControl(control, &active, painter, widget);
            return;
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
};

// The window's font as the form sets it, at the screen's resolution.
QFont FormFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(11 * dpi / 96))));
    return font;
}

}  // namespace

class DrawnFrameTest : public QObject {
    Q_OBJECT

  private slots:
    void theTitleIsDrawnWhereAndAsLargeAsItFits_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<bool>("whole");
        // The title's advance at the window's size, for widths around it.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(20);
        const int advance = QFontMetrics(font).horizontalAdvance(kTitle);
        QTest::newRow("room to spare") << advance * 2 << kTitle << false << true;
        QTest::newRow("a little short: smaller") << advance + 30 << kTitle << false << true;
        QTest::newRow("far too short: cut") << advance / 2 + 40 << kTitle << false << false;
        // Negative: the title fits at that many pixels, not at one more.
        QTest::newRow("fits at four fifths") << -16 << kTitle << false << true;
        QTest::newRow("fits below four fifths: cut") << -15 << kTitle << false << false;
        QTest::newRow("right to left, room to spare") << advance * 2 << kTitle << true << true;
        QTest::newRow("right to left, smaller") << advance + 30 << kTitle << true << true;
        QTest::newRow("right to left, cut") << advance / 2 + 40 << kTitle << true << false;
    }
    void theTitleIsDrawnWhereAndAsLargeAsItFits() {
        QFETCH(int, width);
        QFETCH(QString, title);
        QFETCH(bool, rightToLeft);
        QFETCH(bool, whole);
        std::unique_ptr<QStyle> style(QStyleFactory::create(QStringLiteral("Fusion")));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(20);
        if (width < 0) {
            Window probe(style.get(), font, 1000, title);
            const DrawnFrame probed(probe.widget);
            QFont fitting = font;
            fitting.setPixelSize(-width);
            width = static_cast<int>(std::ceil(QFontMetricsF(fitting).horizontalAdvance(title))) +
                    1000 - ExpectedTitle(probe.widget, probed).room.width();
        }
        Window window(style.get(), font, width, title,
                      rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        const DrawnFrame frame(window.widget);
        const TitleLayout expected = ExpectedTitle(window.widget, frame);
        QCOMPARE(frame.VisibleTitle() == title, whole);
        QCOMPARE(frame.VisibleTitle(), expected.text);
        // The close box at the bar's end: the right, or the left.
        const QRect caption = frame.CaptionRect();
        QCOMPARE(frame.CloseRect().center().x() > caption.center().x(), !rightToLeft);

        QWidget& widget = window.widget;
        const QImage drawn = Render(widget, frame);
        const QImage reference = ReferenceDrawing(widget, expected);
        widget.setWindowTitle(QString());
        const QImage untitled = Render(widget, DrawnFrame(widget));
        widget.setWindowTitle(title);
        const QRect ink = Difference(drawn, untitled, caption);
        const QRect wanted = Difference(reference, untitled, caption);
        QVERIFY(!wanted.isEmpty());
        const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
        QVERIFY2(near(ink.left(), wanted.left()) && near(ink.right(), wanted.right()) &&
                     near(ink.top(), wanted.top()) && near(ink.bottom(), wanted.bottom()),
                 qPrintable(QStringLiteral("the title's ink is at %1,%2 %3x%4, not %5,%6 %7x%8")
                                .arg(ink.x())
                                .arg(ink.y())
                                .arg(ink.width())
                                .arg(ink.height())
                                .arg(wanted.x())
                                .arg(wanted.y())
                                .arg(wanted.width())
                                .arg(wanted.height())));
    }

    void aFontSetInPointsIsDrawnAtItsSize() {
        std::unique_ptr<QStyle> style(QStyleFactory::create(QStringLiteral("Fusion")));
        QFont points(QStringLiteral("DejaVu Sans"));
        points.setPointSize(12);
        Window inPoints(style.get(), points, 300);
        QVERIFY(inPoints.widget.font().pixelSize() <= 0);
        QFont pixels = points;
        pixels.setPixelSize(inPoints.widget.fontInfo().pixelSize());
        Window inPixels(style.get(), pixels, 300);
        const DrawnFrame pointFrame(inPoints.widget);
        const DrawnFrame pixelFrame(inPixels.widget);
        QCOMPARE(pointFrame.VisibleTitle(), kTitle);
        QCOMPARE(pointFrame.Margins(), pixelFrame.Margins());
        QVERIFY(Render(inPoints.widget, pointFrame) == Render(inPixels.widget, pixelFrame));
    }

    void theCloseBoxShowsWhenItIsPointedAtAndPressed() {
        std::unique_ptr<QStyle> style(QStyleFactory::create(QStringLiteral("Fusion")));
        Window window(style.get(), FormFont(), 200);
        DrawnFrame frame(window.widget);
        const QRect close = frame.CloseRect();
        const QImage plain = Render(window.widget, frame);
        frame.SetHovered(DrawnFrame::Part::kClose);
        const QImage hovered = Render(window.widget, frame);
        frame.SetPressed(DrawnFrame::Part::kClose);
        const QImage pressed = Render(window.widget, frame);
        // Pressed, then the pointer gone from it: pointed at, not pressed.
        frame.SetHovered(DrawnFrame::Part::kCaption);
        const QImage pressedAway = Render(window.widget, frame);
        frame.SetPressed(DrawnFrame::Part::kCaption);
        const QImage captionPressed = Render(window.widget, frame);

        QVERIFY(DifferentPixels(plain, hovered, close) > 0);
        QVERIFY(DifferentPixels(hovered, pressed, close) > 0);
        QVERIFY(DifferentPixels(pressed, pressedAway, close) > 0);
        QCOMPARE(DifferentPixels(hovered, pressedAway, close), 0);
        QVERIFY(captionPressed == plain);
        // Only the box changes.
        const QRect bar = frame.CaptionRect();
        QImage outside = hovered.copy();
        QImage pressedOutside = pressed.copy();
        for (QImage* image : {&outside, &pressedOutside}) {
            QPainter painter(image);
            painter.fillRect(close, Qt::black);
        }
        QCOMPARE(DifferentPixels(outside, pressedOutside, bar), 0);
    }

    void activeAndInactiveLookApart_data() {
        QTest::addColumn<QString>("styleName");
        for (const char* name : {"Fusion", "Windows", "Adwaita", "ActiveAlways"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }
    void activeAndInactiveLookApart() {
        QFETCH(QString, styleName);
        std::unique_ptr<QStyle> style(styleName == QLatin1String("ActiveAlways")
                                          ? new ActiveAlways
                                          : QStyleFactory::create(styleName));
        if (style == nullptr) {
            QSKIP("the style is not installed");
        }
        Window window(style.get(), FormFont(), 200);
        const DrawnFrame frame(window.widget);
        const QImage inactive = Render(window.widget, frame);
        window.widget.show();
        window.widget.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window.widget));
        const QImage active = Render(window.widget, frame);
        window.widget.hide();
        const QRect bar = frame.CaptionRect();
        const int apart = DifferentPixels(active, inactive, bar);
        QVERIFY2(20 * apart >= bar.width() * bar.height(),
                 qPrintable(QStringLiteral("%1 of the bar's %2 pixels differ")
                                .arg(apart)
                                .arg(bar.width() * bar.height())));
    }

    void theCrossReadsAsAtTheDesignsSize_data() {
        QTest::addColumn<QString>("styleName");
        for (const char* name : {"Fusion", "Windows", "Adwaita"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }
    void theCrossReadsAsAtTheDesignsSize() {
        QFETCH(QString, styleName);
        std::unique_ptr<QStyle> style(QStyleFactory::create(styleName));
        if (style == nullptr) {
            QSKIP("the style is not installed");
        }
        Window window(style.get(), FormFont(), 200);
        const DrawnFrame frame(window.widget);
        const QImage drawn = Render(window.widget, frame);
        const QRect cross = GlyphExtent(drawn, frame.CloseRect());

        // The reference: the style's own bar, as tall as the design's at 96
        // pixels per inch with a 13-pixel text, where a cross reads.
        QStyleOptionTitleBar option;
        option.initFrom(&window.widget);
        option.rect = QRect(0, 0, 200, 24);
        option.titleBarFlags =
            Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        option.subControls = QStyle::SC_TitleBarLabel | QStyle::SC_TitleBarCloseButton;
        option.state &= ~QStyle::State_Active;
        option.palette.setCurrentColorGroup(QPalette::Inactive);
        QImage reference(option.rect.size(), QImage::Format_ARGB32);
        reference.fill(option.palette.color(QPalette::Window));
        {
            QPainter painter(&reference);
            style->drawComplexControl(QStyle::CC_TitleBar, &option, &painter, &window.widget);
        }
        const QRect referenceBox = style->subControlRect(
            QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarCloseButton, &window.widget);
        const QRect wanted = GlyphExtent(reference, referenceBox);
        QVERIFY(wanted.width() >= 4 && wanted.height() >= 4);
        QVERIFY2(2 * cross.width() >= wanted.width() && 2 * cross.height() >= wanted.height(),
                 qPrintable(QStringLiteral("the cross is %1x%2 pixels, the style's own %3x%4")
                                .arg(cross.width())
                                .arg(cross.height())
                                .arg(wanted.width())
                                .arg(wanted.height())));
    }
};

// Not QTEST_MAIN, which sets Qt::AA_Use96Dpi: the styles would size the
// caption bar and its close box for 96 pixels per inch whatever
// QT_FONT_DPI the test is run with.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    DrawnFrameTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "drawn_frame_test.moc"
