// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Captions and check box whole whatever the font and the style: the window
// on Qt's offscreen platform, at the resolution that the test's environment
// gives the screen (QT_FONT_DPI), in the style it names (QT_STYLE_OVERRIDE)
// and with the fonts that its font configuration offers, for a table of
// design fonts and style sheets.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QtTest>

#include <memory>

#include "support/program.h"
#include "ui/form/tform1.h"

namespace {

// How far a control's caption reaches past the room it has: 0 or less when
// it is whole. A check box's caption starts after the box and the gap; a
// button's is centred between its margins.
int Overhang(const QAbstractButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const bool checkBox = qobject_cast<const QCheckBox*>(&button) != nullptr;
    const QRect room = button.style()->subElementRect(
        checkBox ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option, &button);
    const int caption =
        button.fontMetrics().horizontalAdvance(platform::qt::Form::PlainCaption(button.text()));
    return checkBox ? room.left() + caption - button.width() : caption - room.width();
}

// Where a check box's style puts its box.
QRect Indicator(const QCheckBox& box) {
    QStyleOptionButton option;
    option.initFrom(&box);
    return box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
}

}  // namespace

class FormFitTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY(QGuiApplication::primaryScreen() != nullptr);
        qInfo("screen at %.0f dpi, style %s",
              QGuiApplication::primaryScreen()->logicalDotsPerInch(),
              qPrintable(QApplication::style()->name()));
        // A style that is not installed falls back to another without a word.
        if (qEnvironmentVariableIsSet("QT_STYLE_OVERRIDE")) {
            QCOMPARE(QApplication::style()->name(),
                     qEnvironmentVariable("QT_STYLE_OVERRIDE").toLower());
        }
    }

    void cleanup() { qApp->setStyleSheet(QString()); }

    void everyCaptionFitsItsControl_data() {
        QTest::addColumn<QString>("family");  // the design's font; empty: the window's own
        QTest::addColumn<QString>("styleSheet");
        const QString sheets[][2] = {
            {QStringLiteral("no style sheet"), QString()},
            {QStringLiteral("a serif caption"),
             QStringLiteral("QCheckBox, QPushButton { font-family: \"DejaVu Serif\"; }")},
            {QStringLiteral("a wider gap"),
             QStringLiteral("QCheckBox { spacing: 8px; padding-left: 2px; }")},
            {QStringLiteral("bold captions"),
             QStringLiteral("QCheckBox, QPushButton { font-weight: bold; }")},
            {QStringLiteral("a 20-pixel font"),
             QStringLiteral("QCheckBox, QPushButton { font-size: 20px; }")},
        };
        const QString families[] = {QString(), QStringLiteral("DejaVu Sans"),
                                    QStringLiteral("DejaVu Serif"),
                                    QStringLiteral("DejaVu Sans Mono")};
        for (const QString& family : families) {
            for (const auto& [name, sheet] : sheets) {
                const QString row =
                    (family.isEmpty() ? QStringLiteral("the window") : family) + ", " + name;
                QTest::newRow(row.toUtf8().constData()) << family << sheet;
            }
        }
    }

    void everyCaptionFitsItsControl() {
        QFETCH(QString, family);
        QFETCH(QString, styleSheet);
        qApp->setStyleSheet(styleSheet);
        testing_support::Program<testing_support::DecoderBusEntry> program;
        program.entry.registers[0x01] = 0x03;  // PAL: the longer caption, "&SECAM"
        std::unique_ptr<platform::qt::Form> form;
        QPushButton* button = nullptr;
        QCheckBox* box = nullptr;
        if (family.isEmpty()) {
            auto window =
                std::make_unique<ui::TForm1>(program.standard, program.errors, program.language);
            program.errors.Handle([&] { window->FormCreate(); });
            button = window->cbSwitch;
            box = window->CheckBox1;
            form = std::move(window);
        } else {
            // The window's design in another font.
            form = std::make_unique<platform::qt::Form>();
            form->Design({.Caption = QStringLiteral("NORMFLIP switcher"),
                          .ClientSize = QSize(113, 73),
                          .FontFamily = family,
                          .FontHeight = 11,
                          .DesignTextHeight = 13});
            button = new QPushButton(QStringLiteral("&SECAM"), form.get());
            box = new QCheckBox(QStringLiteral("SECAM on startup"), form.get());
            form->Place(*button, QRect(0, 0, 113, 41));
            form->Place(*box, QRect(4, 52, 105, 17));
        }
        form->FitToFont();
        qInfo("font %s, text height %d: window %dx%d, check box %d wide",
              qPrintable(QFontInfo(box->font()).family()), form->TextHeight(), form->width(),
              form->height(), box->width());
        QVERIFY2(Overhang(*box) <= 0, "the check box's caption is clipped");
        QVERIFY2(Overhang(*button) <= 0, "the button's caption is clipped");
        // The design's arrangement, scaled: fixed, the button the whole
        // width, the check box below it with a margin on either side.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QCOMPARE(button->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(button->width(), form->width());
        QVERIFY(box->y() > button->geometry().bottom());
        QVERIFY(box->x() > 0 && box->geometry().right() < form->width() - 1);
        QVERIFY(form->rect().contains(box->geometry()));
        // Heights: at least what the text height gives, and more where the
        // check box's box or its caption's line needs it; the box is then
        // whole, no smaller than its caption's text, and apart from it.
        const int h = form->TextHeight();
        const int line = box->fontMetrics().height();
        const QRect indicator = Indicator(*box);
        qInfo("check box %dx%d, its box %dx%d at %d, caption line %d", box->width(), box->height(),
              indicator.width(), indicator.height(), indicator.y(), line);
        QVERIFY2(box->rect().contains(indicator), "the check box's box is cut");
        QVERIFY2(box->height() >= line, "the check box's caption is cut");
        QVERIFY2(indicator.height() >= line, "the check box's box is smaller than its caption");
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect contents =
            box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        // The gap: the design's 3 pixels at its text height, as the caption
        // grows, up to the style's own.
        const int styleGap = QApplication::style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        QVERIFY2(
            contents.left() - indicator.right() - 1 >= std::min(styleGap, (3 * line + 6) / 13) - 1,
            "the check box's caption touches its box");
        QVERIFY(form->height() >= (73 * h + 6) / 13);
        QVERIFY(box->height() >= (17 * h + 6) / 13);
        // No taller than that asks: at most a pixel beyond the check box's need.
        const int needed = std::max(indicator.height(), line);
        QVERIFY(form->height() <= std::max((73 * h + 6) / 13, 73 * (needed + 1) / 17));
        // No wider than the widest caption asks: at most the height's ratio
        // or a pixel beyond what the check box needs.
        QVERIFY(form->width() <= std::max((113 * h + 6) / 13, 113 * (box->width() + 1) / 105));
    }
};

QTEST_MAIN(FormFitTest)
#include "form_fit_test.moc"
