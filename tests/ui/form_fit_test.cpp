// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Captions and check box whole whatever the font and the style: the window
// on Qt's offscreen platform, at the resolution that the test's environment
// gives the screen (QT_FONT_DPI), in the style it names (QT_STYLE_OVERRIDE)
// and with the fonts that its font configuration offers, for a table of
// design fonts and style sheets.
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QtTest>

#include <algorithm>
#include <iterator>
#include <memory>

#include "support/program.h"
#include "ui/form/tform1.h"

namespace {

// Where a control's caption is drawn: the pixels that differ between the
// control drawn with its caption and drawn without it.
QRect CaptionInk(QAbstractButton& button) {
    const QString caption = button.text();
    const QImage with = button.grab().toImage();
    button.setText(QString());
    const QImage without = button.grab().toImage();
    button.setText(caption);
    QRect ink;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) != without.pixel(x, y)) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

// Whether a control's caption is drawn whole: as wide as on the same
// control with room to spare. A caption ends where its last letter's
// advance does; the faint column of that letter's smoothing that may fall
// behind it is no part of what must fit.
bool CaptionWhole(QAbstractButton& button) {
    const QSize fitted = button.size();
    const int drawn = CaptionInk(button).width();
    button.resize(fitted.width() + 200, fitted.height());
    const int whole = CaptionInk(button).width();
    button.resize(fitted);
    return drawn > 0 && drawn >= whole - 1;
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

    void onlyInstalledFamiliesAreAskedFor_data() {
        QTest::addColumn<QString>("family");  // the design's
        QTest::newRow("the window's") << QStringLiteral("MS Sans Serif");
        QTest::newRow("one that no machine has") << QStringLiteral("Nowhere Sans 7");
        QTest::newRow("an installed one") << QStringLiteral("DejaVu Sans");
        QTest::newRow("an installed one, in other letters") << QStringLiteral("dejavu serif");
    }

    void onlyInstalledFamiliesAreAskedFor() {
        QFETCH(QString, family);
        platform::qt::Form form;
        form.Design({.Caption = QStringLiteral("NORMFLIP switcher"),
                     .ClientSize = QSize(113, 73),
                     .FontFamily = family,
                     .FontHeight = 11,
                     .DesignTextHeight = 13});
        const QFont asked = form.font();
        const QStringList askedFamilies = asked.families();
        form.FitToFont();
        const QStringList database = QFontDatabase::families();
        const auto installed = [&](const QString& name) {
            return std::any_of(database.begin(), database.end(), [&](const QString& entry) {
                const qsizetype foundry = entry.indexOf(QLatin1String(" ["));
                return (foundry < 0 ? entry : entry.left(foundry))
                           .compare(name, Qt::CaseInsensitive) == 0;
            });
        };
        QStringList expected;
        std::copy_if(askedFamilies.begin(), askedFamilies.end(), std::back_inserter(expected),
                     installed);
        if (expected.isEmpty()) {
            expected = askedFamilies;  // for the font configuration to choose from
        }
        qInfo("asked for %s, of them installed: %s", qPrintable(askedFamilies.join(", ")),
              qPrintable(form.font().families().join(", ")));
        QCOMPARE(form.font().families(), expected);
        QCOMPARE(form.font().families().first().compare(family, Qt::CaseInsensitive) == 0,
                 installed(family) || expected == askedFamilies);
        // The very font that the whole list gives, at its height.
        QCOMPARE(QFontInfo(form.font()).family(), QFontInfo(asked).family());
        QCOMPARE(QFontInfo(form.font()).styleName(), QFontInfo(asked).styleName());
        QCOMPARE(QFontMetrics(form.font()).height(), QFontMetrics(asked).height());
    }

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
        // The font's height, which the design's 13 pixels become.
        const int h = QFontMetrics(form->font()).height();
        qInfo("font %s, text height %d: window %dx%d, check box %d wide",
              qPrintable(QFontInfo(box->font()).family()), h, form->width(), form->height(),
              box->width());
        QVERIFY2(CaptionWhole(*box), "the check box's caption is clipped");
        QVERIFY2(CaptionWhole(*button), "the button's caption is clipped");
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
        const int line = box->fontMetrics().height();
        const QRect indicator = Indicator(*box);
        qInfo("check box %dx%d, its box %dx%d at %d, caption line %d", box->width(), box->height(),
              indicator.width(), indicator.height(), indicator.y(), line);
        QVERIFY2(box->rect().contains(indicator), "the check box's box is cut");
        QVERIFY2(box->height() >= line, "the check box's caption is cut");
        QVERIFY2(indicator.height() >= line, "the check box's box is smaller than its caption");
        QVERIFY2(CaptionInk(*box).left() > indicator.right() + 1,
                 "the check box's caption touches its box");
        // The design's 113 by 73 pixels at its text height of 13, at this
        // font's height, to the pixel.
        QVERIFY(form->height() * 13 >= 73 * h - 13);
        QVERIFY(box->height() * 13 >= 17 * h - 13);
        // No taller than that asks: at most a pixel beyond the check box's need.
        const int needed = std::max(indicator.height(), line);
        QVERIFY(form->height() * 13 <= 73 * h + 13 ||
                form->height() * 17 <= 73 * (needed + 1) + 17);
        // No wider than the font's height asks, or than the design's
        // proportion to the check box, which a wider caption widens.
        QVERIFY(form->width() * 13 <= 113 * h + 13 ||
                form->width() * 105 <= 113 * (box->width() + 1));
        // The measure of a whole caption sees one that is clipped.
        box->resize(box->width() / 2, box->height());
        QVERIFY(!CaptionWhole(*box));
    }
};

QTEST_MAIN(FormFitTest)
#include "form_fit_test.moc"
