// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The main window on Qt's offscreen platform: layout, handlers, keyboard.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QtTest>

#include <iterator>
#include <memory>

#include "platform/qt/frame_host.h"
#include "support/program.h"
#include "ui/form/program_icon.h"
#include "ui/form/tform1.h"

using testing_support::DecoderBusEntry;
using testing_support::SecamRulesFile;

// Drives the real main window with synthetic clicks, keys and accessibility actions, and checks
// the captions, tooltips, rules file, bus writes and message boxes that result. A test that needs
// the window builds its own Window, whose fake decoder holds the colour format in register 0x01,
// and calls Make to construct the form and run FormCreate. Whatever start-up should find, such as
// a rules file or a queued failure, must be in place before Make. Afterwards a test acts on the
// form, or changes the registers or the file behind its back and waits for the window to notice.
class FormTest : public QObject {
    Q_OBJECT

  private:
    // One program with its own fake bus, temporary directory and message boxes, so several windows
    // in one test do not disturb each other.
    struct Window : testing_support::Program<DecoderBusEntry> {
        // The default 0x03 makes the button offer SECAM; 0x06, 0x5E and 0x00 make it offer PAL.
        explicit Window(int format = 0x03) {
            entry.registers[0x01] = static_cast<std::uint8_t>(format);
        }
        // Made and created as start-up makes it; shown and active when asked.
        ui::TForm1& Make(bool show = true) {
            form = std::make_unique<ui::TForm1>(standard, errors, language);
            // Run inside errors.Handle, whose messages go to the recording boxes, so a test can
            // read them from boxes.shown and still get its form.
            errors.Handle([this] { form->FormCreate(); });
            if (show) {
                form->show();
                form->activateWindow();
                // QVERIFY returns without a value and so cannot stand in a function that returns a
                // reference. A warning is logged instead, to explain the focus and key checks that
                // may fail later.
                if (!QTest::qWaitForWindowActive(form.get())) {
                    qWarning("the window did not become active");
                }
            }
            return *form;
        }
        void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            // Keys go to the focused control, as from a keyboard, so the window's own routing of
            // accelerators and arrows is tested too. With no focus they go to the form.
            QWidget* target =
                QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
            QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
        }
        // A member of the derived struct, so it is destroyed before the standard, errors and
        // language in the base that it was constructed with.
        std::unique_ptr<ui::TForm1> form;
    };

  private slots:
    // Qt runs this once before the other slots, and runs none of them if it fails.
    void initTestCase() { QVERIFY(QGuiApplication::primaryScreen() != nullptr); }

    void theWindowHasItsDesign() {
        Window w;
        ui::TForm1& form = w.Make(false);
        QCOMPARE(form.windowTitle(), QStringLiteral("NORMFLIP switcher"));
        QCOMPARE(form.cbSwitch->text(), QStringLiteral("&SECAM"));
        QCOMPARE(form.CheckBox1->text(), QStringLiteral("SECAM on startup"));
        QVERIFY(!form.CheckBox1->isTristate());
        QVERIFY(!form.CheckBox1->isChecked());
        QCOMPARE(form.CheckBox1->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(form.font().pixelSize(), 11);  // the offscreen screen has 96 pixels per inch
        // The program's icon at the sizes window managers ask for, pixel for
        // pixel the PNG files it is built from, in the form that the window
        // system takes (not premultiplied), held where the program has them.
        QVERIFY(!form.windowIcon().isNull());
        // In the order of ui::kProgramIcon, since the same index is used for both below.
        const int sides[] = {16, 22, 24, 32, 48, 64, 128};
        // Checked before the loop, which would otherwise read past the end of sides if an icon
        // were added.
        QCOMPARE(ui::kProgramIconSizes, static_cast<int>(std::size(sides)));
        for (int i = 0; i < ui::kProgramIconSizes; ++i) {
            const int side = sides[i];
            QVERIFY(form.windowIcon().availableSizes().contains(QSize(side, side)));
            const QImage built = form.windowIcon().pixmap(QSize(side, side)).toImage();
            const QImage file(
                QStringLiteral(NORMFLIP_TEST_SOURCE_DIR "/../data/icons/normflip-%1.png")
                    .arg(side));
            QVERIFY2(!file.isNull(), qPrintable(QString::number(side)));
            // The format comes first: the pixel comparison below converts the file to it, and
            // would not show that the built image is in another one.
            QCOMPARE(built.format(), QImage::Format_ARGB32);
            QCOMPARE(built, file.convertToFormat(QImage::Format_ARGB32));
            QCOMPARE(ui::kProgramIcon[i].Size, side);
            // Compares addresses, not contents: it holds only while the image still points into
            // the program's own array.
            QVERIFY2(
                built.constBits() == reinterpret_cast<const uchar*>(ui::kProgramIcon[i].Pixels),
                "the icon's pixels were copied");
        }
        const QImage icon = form.windowIcon().pixmap(QSize(32, 32)).toImage();
        QCOMPARE(icon.pixelColor(16, 4).alpha(), 0);      // above the set: transparent
        QVERIFY(icon.pixelColor(16, 20).alpha() == 255);  // the screen
        // Make(false) does not show the window, so the fit is asked for here before any size is
        // read.
        form.FitToFont();
        // Only at a text height of 13, the design's own, is the scale 1 and can the design's
        // numbers be compared to the pixel. The skip ends the test here, so the focus order and
        // window flags below are not checked either.
        if (QFontMetrics(form.font()).height() != 13) {
            QSKIP("this machine's fallback font is not 13 pixels high; the layout is scaled");
        }
        QCOMPARE(form.size(), QSize(113, 73));
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(form.cbSwitch->geometry(), QRect(0, 0, 113, 41));
        // The check box ends at 4 + 105 = 109 of 113 pixels, which leaves the same margin of 4 on
        // the right as on the left.
        QCOMPARE(form.CheckBox1->geometry(), QRect(4, 52, 105, 17));
        QCOMPARE(form.cbSwitch->nextInFocusChain(), form.CheckBox1);
        // Neither default nor auto-default, so that Enter clicks the button only while it has the
        // focus.
        QVERIFY(!form.cbSwitch->isDefault());
        QVERIFY(!form.cbSwitch->autoDefault());
        const Qt::WindowFlags flags = form.windowFlags();
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
    }

    void aTallerFontScalesTheLayout() {
        // A design whose font comes out taller than the design's text height:
        // window and controls grow by the ratio, and keep their arrangement.
        platform::qt::Form form;
        // The real window's design at twice its font height, 22 instead of 11, with the text
        // height still given as 13.
        form.Design({.Caption = QStringLiteral("scaled"),
                     .ClientSize = QSize(113, 73),
                     .FontFamily = QStringLiteral("MS Sans Serif"),
                     .FontHeight = 22,
                     .DesignTextHeight = 13});
        // Declared after the form, so both controls are destroyed first and leave its list of
        // children. The other way round, the form would delete objects that live on the stack.
        QPushButton button(&form);
        QCheckBox box(&form);
        form.Place(button, QRect(0, 0, 113, 41));
        form.Place(box, QRect(4, 52, 105, 17));
        QCOMPARE(form.size(), QSize(113, 73));  // nothing measured yet
        form.FitToFont();
        const int h = QFontMetrics(form.font()).height();
        QVERIFY2(h >= 20, "a 22-pixel font is at least 20 pixels high");
        // The lower bound for a text height of 20: 113 * 20 / 13 is 173 in whole pixels.
        QVERIFY(form.width() >= 113 * 20 / 13);
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(button.geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(button.width(), form.width());  // still the whole width
        // bottom() is the button's last row, not the one after it, so a greater y means that the
        // two do not overlap.
        QVERIFY(box.y() > button.geometry().bottom());
        QVERIFY(form.rect().contains(box.geometry()));
        // The window's last column is width() - 1, and right() is the box's last column, so this
        // asks for at least one free pixel on the right.
        QVERIFY(box.x() > 0 && box.geometry().right() < form.width() - 1);  // margins both sides
        // Measured once: a later call changes nothing.
        const QSize size = form.size();
        form.FitToFont();
        QCOMPARE(form.size(), size);
    }

    void aRightToLeftLayoutMirrorsTheCheckBox() {
        // As `-reverse` or a right-to-left locale has it: the box on the
        // right, its caption whole before it.
        QApplication::setLayoutDirection(Qt::RightToLeft);
        // A shared_ptr runs its deleter even for a null pointer, so the direction is restored also
        // when a failed check returns early. Otherwise the tests after this one would run
        // mirrored.
        const std::shared_ptr<void> restore(
            nullptr, [](void*) { QApplication::setLayoutDirection(Qt::LeftToRight); });
        Window w;
        ui::TForm1& form = w.Make();
        form.FitToFont();
        QCheckBox& box = *form.CheckBox1;
        QCOMPARE(box.layoutDirection(), Qt::RightToLeft);
        QStyleOptionButton option;
        option.initFrom(&box);
        // initFrom copies the widget's general state but not its text, so the caption is set by
        // hand.
        option.text = box.text();
        const QRect indicator =
            box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
        const QRect caption =
            box.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &box);
        // The indicator has to start in the right half, and the caption has to end before it.
        QVERIFY(indicator.left() > box.width() / 2);
        QVERIFY(caption.right() < indicator.left());
        // The style must leave the caption at least the width that its text takes in the box's
        // font.
        QVERIFY2(caption.width() >= box.fontMetrics().horizontalAdvance(box.text()),
                 qPrintable(QStringLiteral("%1 pixels for the caption").arg(caption.width())));
        QVERIFY(caption.left() >= 0);
    }

    void theSystemMenuSpeaksTheWindowsLanguageInItsFont() {
        Window w;
        ui::TForm1& form = w.Make(false);
        QFont font = form.font();
        // Seven pixels more than the design's 11 gives 18, so a menu that kept the application's
        // font would fail the comparison below.
        font.setPixelSize(font.pixelSize() + 7);  // unlike the application's
        form.setFont(font);
        const platform::qt::FrameHost* frame = platform::qt::FrameHost::Of(&form);
        QVERIFY(frame != nullptr);
        // The caller owns the menu, which is built on request from the window as it is at that
        // moment.
        const std::unique_ptr<QMenu> menu = frame->SystemMenu();
        QCOMPARE(menu->font(), form.font());
        QVERIFY(menu->font() != QApplication::font(menu.get()));
        // Move and Close alone, in keeping with a window that has no minimise or maximise button.
        QCOMPARE(menu->actions().size(), 2);
        const bool english = w.language.IsEnglish();
        // The expected words follow the program's own answer, so the check holds in either
        // language.
        QCOMPARE(menu->actions().at(0)->text(),
                 english ? QStringLiteral("&Move") : QStringLiteral("&Přesunout"));
        QCOMPARE(menu->actions().at(1)->text(),
                 english ? QStringLiteral("&Close") : QStringLiteral("&Zavřít"));
    }

    void aScreenReaderHearsWhatEachControlDoes() {
        Window w(0x03);
        ui::TForm1& form = w.Make();
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(form.cbSwitch);
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(form.CheckBox1);
        QVERIFY(button != nullptr && box != nullptr);
        // The window is a dialog with its caption, not a bare area.
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
        QVERIFY(window != nullptr);
        QCOMPARE(window->role(), QAccessible::Dialog);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("NORMFLIP switcher"));
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(box->role(), QAccessible::CheckBox);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Switch to SECAM"));
        QCOMPARE(box->text(QAccessible::Name), QStringLiteral("SECAM on startup"));
        QVERIFY(!box->state().checked);
        // Pressed as a screen reader presses it (an animated click, which
        // Qt finishes from its event loop): the name follows the decoder.
        QVERIFY(button->actionInterface() != nullptr);
        // Made before the action, so that the click cannot be missed.
        QSignalSpy clicked(form.cbSwitch, &QPushButton::clicked);
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The animated click finishes later, from the event loop, so the register must not be read
        // before the signal has come.
        QVERIFY(clicked.wait());
        QCOMPARE(w.entry.registers[0x01], std::uint8_t{0x06});
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Switch to PAL"));
        w.Key(Qt::Key_P);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Switch to SECAM"));
        // Another program switched meanwhile: the name is read anew as the caption is.
        w.entry.registers[0x01] = 0x06;
        // A second window takes the activation away, so that the form really loses it and gets it
        // back; coming back is what the test needs. Each change is waited for, because it arrives
        // as an event.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Switch to PAL"));
        // The check box: its caption, and its state as it changes.
        box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(form.CheckBox1->isChecked());
        QVERIFY(box->state().checked);
        QCOMPARE(box->text(QAccessible::Name), QStringLiteral("SECAM on startup"));
        QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
        QVERIFY(!box->state().checked);
    }

    void aPlainCaptionLosesOnlyTheAcceleratorsAmpersand() {
        using platform::qt::Form;
        QCOMPARE(Form::PlainCaption(QStringLiteral("&SECAM")), QStringLiteral("SECAM"));
        QCOMPARE(Form::PlainCaption(QStringLiteral("P&AL")), QStringLiteral("PAL"));
        // A doubled ampersand stands for a real one, so one of the pair is kept.
        QCOMPARE(Form::PlainCaption(QStringLiteral("A && B")), QStringLiteral("A & B"));
        // An ampersand with no letter after it marks nothing and is dropped.
        QCOMPARE(Form::PlainCaption(QStringLiteral("end&")), QStringLiteral("end"));
        QCOMPARE(Form::PlainCaption(QString()), QString());
    }

    void theCaptionFollowsTheDecoder() {
        // Of these three only 0x03 makes the button offer SECAM. 0x00 matters because it is also
        // the value that a failed read leaves to the caption.
        Window pal(0x03), secam(0x5E), zero(0x00);
        QCOMPARE(pal.Make(false).cbSwitch->text(), QStringLiteral("&SECAM"));
        QCOMPARE(secam.Make(false).cbSwitch->text(), QStringLiteral("&PAL"));
        QCOMPARE(zero.Make(false).cbSwitch->text(), QStringLiteral("&PAL"));
    }

    void theCaptionFollowsTheDecoderWhenTheWindowComesBack() {
        Window w(0x03);
        ui::TForm1& form = w.Make();
        QCOMPARE(form.cbSwitch->text(), QStringLiteral("&SECAM"));
        QWidget other;
        auto comeBack = [&] {
            other.show();
            other.activateWindow();
            // A QVERIFY that fails in a lambda returns from the lambda only, so the test goes on
            // to its next check.
            QVERIFY(QTest::qWaitForWindowActive(&other));
            form.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&form));
        };
        w.entry.registers[0x01] = 0x06;  // another program switched to SECAM
        comeBack();
        QCOMPARE(form.cbSwitch->text(), QStringLiteral("&PAL"));
        // A look that fails shows nothing and leaves the caption.
        w.entry.registers[0x01] = 0x03;
        // The register now holds 0x03, for which a look that worked would show "&SECAM". That the
        // caption stays "&PAL" therefore shows that the value was not taken.
        w.entry.failures.push_back(7);
        comeBack();
        QCOMPARE(form.cbSwitch->text(), QStringLiteral("&PAL"));
        QVERIFY(w.boxes.shown.empty());
    }

    // While the window is shown, the caption follows the decoder whatever
    // changed it, without the window coming back to the front: another
    // program's switch shows within the look's interval, and the key of the
    // old caption then changes nothing.
    void theCaptionFollowsTheDecoderWhileTheWindowIsShown() {
        Window w(0x03);
        ui::TForm1& form = w.Make();
        QCOMPARE(form.cbSwitch->text(), QStringLiteral("&SECAM"));
        // Waits for the repeated looks to begin, since the change below has to be found by one of
        // them and not by an activation.
        QTRY_VERIFY(form.KeepingFresh());
        w.entry.registers[0x01] = 0x06;  // cardi2c standard secam, say
        // One interval should do; ten leave room for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(form.cbSwitch->text(), QStringLiteral("&PAL"),
                                  10 * ui::TForm1::kKeepFreshMs);
        QCOMPARE(QAccessible::queryAccessibleInterface(form.cbSwitch)->text(QAccessible::Name),
                 QStringLiteral("Switch to PAL"));
        // S belonged to the old caption. Now that the button says "&PAL", it must not switch
        // anything.
        w.Key(Qt::Key_S);
        QVERIFY(w.entry.Writes().empty());
        w.Key(Qt::Key_P);
        // A recorded write is the register followed by its value: 0x03 into register 0x01.
        QCOMPARE(w.entry.Writes(), std::vector<std::string>{"\x01\x03"});
        // A look that fails changes nothing and says nothing.
        const std::size_t before = w.entry.requests.size();
        w.entry.registers[0x01] = 0x06;
        w.entry.failEvery = 7;
        // No events run between taking the count and setting the failure, so the two requests
        // waited for both fail. The caption would have become "&PAL" had either delivered the
        // 0x06.
        QTRY_VERIFY_WITH_TIMEOUT(w.entry.requests.size() > before + 1,
                                 10 * ui::TForm1::kKeepFreshMs);
        QCOMPARE(form.cbSwitch->text(), QStringLiteral("&SECAM"));
        // Status 7 leaves the tooltip empty, unlike the status for a card that is not plugged in,
        // which the tooltip reports.
        QCOMPARE(form.cbSwitch->toolTip(), QString());
        QVERIFY(w.boxes.shown.empty());
    }

    // The caption went stale just before the click (the look had no turn
    // yet): the click never switches to what the caption does not name.
    void aClickOnAStaleCaptionSetsItRightAndWritesNothing() {
        // Both values call for "&PAL", so the caption "&SECAM" is wrong for either.
        for (const int other : {0x06, 0x00}) {
            Window w(0x03);
            ui::TForm1& form = w.Make();
            w.entry.registers[0x01] = static_cast<std::uint8_t>(other);
            // The register is looked at before the click is carried out. What it holds no longer
            // fits the caption, so the caption is corrected and this click does no more.
            QTest::mouseClick(form.cbSwitch, Qt::LeftButton);
            QCOMPARE(form.cbSwitch->text(), QStringLiteral("&PAL"));
            QVERIFY(w.entry.Writes().empty());
            // Nothing was registered in the shared block either; a completed switch to SECAM makes
            // this count 1.
            QCOMPARE(w.block->RuleCount, std::int16_t{0});
            // The caption now names what the click does, so the second click writes.
            QTest::mouseClick(form.cbSwitch, Qt::LeftButton);
            QCOMPARE(w.entry.Writes(), std::vector<std::string>{"\x01\x03"});
        }
    }

    // A card that is gone: the caption keeps its text, and the tooltip and
    // the accessible description say it, until the card answers again; no
    // box for what the user did not ask about.
    void aCardThatIsGoneIsSaidUntilItComesBack() {
        Window w(0x03);
        ui::TForm1& form = w.Make();
        form.SetButtonNote(QStringLiteral("A note."));
        QCOMPARE(form.cbSwitch->toolTip(), QStringLiteral("A note."));
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(form.cbSwitch);
        // Requests keep failing with this status until failEvery is 0 again, while an entry in
        // failures stands for a single failure.
        w.entry.failEvery = CARDI2C_STATUS_NOT_PLUGGED_IN;
        // The status goes before the note, on a line of its own, and does not replace it.
        const QString gone = QStringLiteral("The card is not plugged in.\nA note.");
        QTRY_COMPARE_WITH_TIMEOUT(form.cbSwitch->toolTip(), gone, 10 * ui::TForm1::kKeepFreshMs);
        QCOMPARE(button->text(QAccessible::Description), gone);
        // The last known caption stays, since no read has said otherwise.
        QCOMPARE(form.cbSwitch->text(), QStringLiteral("&SECAM"));
        QVERIFY(w.boxes.shown.empty());
        // A click says it in its one box, and writes nothing.
        QTest::mouseClick(form.cbSwitch, Qt::LeftButton);
        QCOMPARE(w.boxes.shown.size(), std::size_t{1});
        QVERIFY(w.entry.Writes().empty());
        w.entry.failEvery = 0;
        // Changed while the card was away, so the caption can only be right at the end if the
        // decoder is read anew on its return.
        w.entry.registers[0x01] = 0x06;
        QTRY_COMPARE_WITH_TIMEOUT(form.cbSwitch->toolTip(), QStringLiteral("A note."),
                                  10 * ui::TForm1::kKeepFreshMs);
        QTRY_COMPARE(form.cbSwitch->text(), QStringLiteral("&PAL"));
        QCOMPARE(button->text(QAccessible::Description), QStringLiteral("A note."));
    }

    // Hidden or minimised, the window reads nothing.
    void aHiddenOrMinimisedWindowReadsNothing() {
        Window w(0x03);
        ui::TForm1& form = w.Make();
        QTRY_VERIFY(form.KeepingFresh());
        // showNormal at the end of each round undoes both ways of leaving the screen, so one
        // window serves for both.
        for (const bool minimise : {false, true}) {
            if (minimise) {
                form.showMinimized();
            } else {
                form.hide();
            }
            QTRY_VERIFY(!form.KeepingFresh());
            // Counted only once the looks have stopped, so that one still due does not spoil the
            // comparison.
            const std::size_t before = w.entry.requests.size();
            // Three intervals, in which looks that had not stopped would have added requests.
            QTest::qWait(3 * ui::TForm1::kKeepFreshMs);
            QCOMPARE(w.entry.requests.size(), before);
            form.showNormal();
            QTRY_VERIFY(form.KeepingFresh());
        }
    }

    // Cleared elsewhere (a second window, cardi2c startup off), the box shows
    // it when the window comes back, and its next click writes the rule
    // rather than clearing it; set elsewhere, likewise.
    void theCheckBoxFollowsTheRulesFileWhenTheWindowComesBack() {
        Window w;
        w.dir.Write("busrules.ini", SecamRulesFile());
        ui::TForm1& form = w.Make();
        QVERIFY(form.CheckBox1->isChecked());
        QWidget other;
        // Made after Make, so a change of the box during start-up is not counted.
        QSignalSpy toggled(form.CheckBox1, &QCheckBox::toggled);
        auto comeBack = [&] {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            form.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&form));
        };
        // An empty value is how the program itself clears the rule, as theCheckBoxKeepsTheRuleFile
        // shows.
        w.dir.Write("busrules.ini", "[Rules]\r\nNORMFLIP=\r\n");
        comeBack();
        QVERIFY(!form.CheckBox1->isChecked());
        QCOMPARE(w.RulesText(), std::string("[Rules]\r\nNORMFLIP=\r\n"));  // nothing written
        QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
        // The box had followed the file to unchecked, so the click checks it and writes the whole
        // rule. Had it stayed checked, the click would have cleared the rule.
        QCOMPARE(QString::fromStdString(w.RulesText()), QString::fromStdString(SecamRulesFile()));

        const std::string set = w.RulesText();
        w.dir.Write("busrules.ini", "[Rules]\r\nNORMFLIP=\r\n");
        // Brings the box back to unchecked first, so that the next return has a change to follow.
        comeBack();
        // The extra line makes the file differ from what the program writes, so a rewrite on the
        // window's return would show in the comparison.
        w.dir.Write("busrules.ini", set + "; another program's\r\n");
        comeBack();
        QVERIFY(form.CheckBox1->isChecked());
        QCOMPARE(w.RulesText(), set + "; another program's\r\n");  // not written anew
        QCOMPARE(toggled.count(), 1);  // the click alone: following the file raises no event
        QVERIFY(w.boxes.shown.empty());
    }

    void aRulePresentAtStartIsWrittenAnew() {
        Window w;
        // An incomplete rule with a key that is not the program's. After start-up the file equals
        // the complete rule, so the missing lines have been added and Extra is gone.
        w.dir.Write("busrules.ini",
                    "[Rules]\r\nNORMFLIP=1\r\n[NORMFLIP]\r\nWatchPort=88\r\nExtra=1\r\n");
        ui::TForm1& form = w.Make(false);
        QVERIFY(form.CheckBox1->isChecked());
        QCOMPARE(QString::fromStdString(w.RulesText()), QString::fromStdString(SecamRulesFile()));
    }

    void noRuleAtStartWritesNothing() {
        // Both a 0 and an empty value count as no rule, and start-up leaves either as it finds it.
        for (const char* value : {"0", ""}) {
            Window w;
            const std::string before = std::string("[Rules]\r\nNORMFLIP=") + value + "\r\n";
            w.dir.Write("busrules.ini", before);
            QVERIFY(!w.Make(false).CheckBox1->isChecked());
            QCOMPARE(w.RulesText(), before);
        }
        Window none;
        QVERIFY(!none.Make(false).CheckBox1->isChecked());
        // Without a rules file, start-up does not create one.
        QVERIFY(!std::filesystem::exists(none.RulesFile()));
    }

    void theCheckBoxKeepsTheRuleFile() {
        Window w;
        ui::TForm1& form = w.Make();
        QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
        QCOMPARE(QString::fromStdString(w.RulesText()), QString::fromStdString(SecamRulesFile()));
        QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
        // Clearing removes the rule's own section but keeps its name in [Rules] with an empty
        // value.
        QCOMPARE(QString::fromStdString(w.RulesText()), QStringLiteral("[Rules]\r\nNORMFLIP=\r\n"));
        QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
        QVERIFY(form.CheckBox1->isChecked());
        // The third click starts from that empty value rather than from no file, and has to bring
        // back both the entry and the registers.
        QVERIFY(w.RulesText().find("NORMFLIP=1") != std::string::npos);
        QVERIFY(w.RulesText().find("Reg3=0B 0B FC 00") != std::string::npos);
    }

    // What the signal is joins the tooltip and the accessible description,
    // asked again whenever the caption is set: at a click, and when the
    // window comes back to the front.
    void theButtonSaysWhatTheSignalIs() {
        Window w(0x03);
        ui::TForm1& form = w.Make();
        int asked = 0;
        std::string signal = "The signal is SECAM";
        // The function reads signal by reference, so the test changes the answer by assigning to
        // it, and asked counts how often the form wanted one.
        form.SetButtonNotes(QStringLiteral("Simulated card"), [&] {
            ++asked;
            return signal;
        });
        // Already set on return from SetButtonNotes, without a click: the note first, then the
        // signal on a line of its own.
        QCOMPARE(form.cbSwitch->toolTip(), QStringLiteral("Simulated card\nThe signal is SECAM"));
        QCOMPARE(form.cbSwitch->accessibleDescription(), form.cbSwitch->toolTip());
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(form.cbSwitch);
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(QAccessible::Description),
                 QStringLiteral("Simulated card\nThe signal is SECAM"));
        signal = "There is no signal on the input";
        const int before = asked;
        QTest::mouseClick(form.cbSwitch, Qt::LeftButton);
        // Asks for at least one more call and no exact number, since the caption may be set more
        // than once.
        QVERIFY(asked > before);
        QCOMPARE(form.cbSwitch->toolTip(),
                 QStringLiteral("Simulated card\nThere is no signal on the input"));
        signal = "The signal is PAL";
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.cbSwitch->toolTip(), QStringLiteral("Simulated card\nThe signal is PAL"));
        // Nothing to say of the signal: the note alone; neither: nothing.
        signal.clear();
        form.SetButtonNotes(QStringLiteral("Simulated card"), [&] { return signal; });
        // An empty answer adds no line break after the note.
        QCOMPARE(form.cbSwitch->toolTip(), QStringLiteral("Simulated card"));
        // An empty function is allowed and counts as nothing to say. It also replaces the one that
        // refers to signal, which is destroyed before w.
        form.SetButtonNotes(QString(), {});
        QCOMPARE(form.cbSwitch->toolTip(), QString());
        QCOMPARE(form.cbSwitch->accessibleDescription(), QString());
        // Nothing else in the window changes: the caption is the click's.
        QCOMPARE(form.cbSwitch->text(), QStringLiteral("&PAL"));
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Switch to PAL"));
    }

    void aClickSwitchesTheDecoder() {
        Window w;
        ui::TForm1& form = w.Make();
        QTest::mouseClick(form.cbSwitch, Qt::LeftButton);
        QCOMPARE(w.entry.registers[0x01], std::uint8_t{0x06});
        QCOMPARE(form.cbSwitch->text(), QStringLiteral("&PAL"));
        // Switching to SECAM also registers its rule in the shared block.
        QCOMPARE(w.block->RuleCount, std::int16_t{1});
        QTest::mouseClick(form.cbSwitch, Qt::LeftButton);
        QCOMPARE(w.entry.registers[0x01], std::uint8_t{0x03});
        QCOMPARE(form.cbSwitch->text(), QStringLiteral("&SECAM"));
    }

    void theAcceleratorClicksTheButtonAndNeverReachesTheForm() {
        Window w;
        ui::TForm1& form = w.Make();
        // The keys below go to the focused control, so the test has to start with the button
        // focused.
        QVERIFY(QApplication::focusWidget() == form.cbSwitch);
        QStringList seen;
        // The form's own handler is kept and called from the new one, so listening does not change
        // what the keys do.
        const auto original = form.OnKeyPress;
        form.OnKeyPress = [&](QKeyEvent& key) {
            seen << key.text();
            original(key);
        };
        w.Key(Qt::Key_P);  // not the accelerator while the caption is "&SECAM"
        QCOMPARE(w.entry.Writes().size(), std::size_t{0});
        w.Key(Qt::Key_S);
        QCOMPARE(w.entry.Writes(), std::vector<std::string>{"\x01\x06"});
        QCOMPARE(form.cbSwitch->text(), QStringLiteral("&PAL"));
        w.Key(Qt::Key_S);  // now it is P's turn
        QCOMPARE(w.entry.Writes().size(), std::size_t{1});
        // Alt with the letter works as the bare letter does.
        w.Key(Qt::Key_P, Qt::AltModifier);
        QCOMPARE(form.cbSwitch->text(), QStringLiteral("&SECAM"));
        w.Key(Qt::Key_S, Qt::ShiftModifier);  // a capital S
        QCOMPARE(form.cbSwitch->text(), QStringLiteral("&PAL"));
        w.Key(Qt::Key_P, Qt::ControlModifier);  // Ctrl is no accelerator
        QCOMPARE(form.cbSwitch->text(), QStringLiteral("&PAL"));
        // The three writes come from S, Alt+P and Shift+S.
        QCOMPARE(w.entry.Writes().size(), std::size_t{3});
        // The form saw the letters that clicked nothing, never the ones that did.
        QCOMPARE(seen.size(), 3);  // p, s and the Ctrl+P
        // The text of the third key, Ctrl+P, is counted above but not compared.
        QCOMPARE(seen.mid(0, 2), (QStringList{QStringLiteral("p"), QStringLiteral("s")}));
        // From the check box too.
        form.CheckBox1->setFocus();
        // The check box has the focus now, and the letter must still reach the button.
        w.Key(Qt::Key_P);
        QCOMPARE(form.cbSwitch->text(), QStringLiteral("&SECAM"));
    }

    void enterClicksOnlyTheFocusedButtonWithoutModifiers() {
        Window w;
        ui::TForm1& form = w.Make();
        w.Key(Qt::Key_Return, Qt::ShiftModifier);
        w.Key(Qt::Key_Return, Qt::ControlModifier);
        // Return and Enter are separate keys in Qt, the second being the one on the keypad, so
        // both are tried.
        w.Key(Qt::Key_Enter, Qt::AltModifier);
        QCOMPARE(w.entry.Writes().size(), std::size_t{0});
        w.Key(Qt::Key_Return);
        QCOMPARE(w.entry.Writes().size(), std::size_t{1});
        // The keypad's Enter carries this modifier by itself, so it must not count as a held key.
        w.Key(Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(w.entry.Writes().size(), std::size_t{2});
        form.CheckBox1->setFocus();
        w.Key(Qt::Key_Return);
        // With the focus on the check box, Return neither clicks the button nor toggles the box.
        QCOMPARE(w.entry.Writes().size(), std::size_t{2});
        QVERIFY(!form.CheckBox1->isChecked());
    }

    void tabAndArrowsMoveTheFocus() {
        Window w;
        ui::TForm1& form = w.Make();
        QCOMPARE(QApplication::focusWidget(), form.cbSwitch);
        w.Key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.CheckBox1);
        // Shift+Tab reaches a Qt program as Backtab with Shift.
        w.Key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), form.cbSwitch);
        // Down and Right go to the next control, Left and Up to the one before; each arrow is
        // tried from the control where it has somewhere to go.
        w.Key(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), form.CheckBox1);
        w.Key(Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), form.cbSwitch);
        w.Key(Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), form.CheckBox1);
        w.Key(Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), form.cbSwitch);
        // Moving the focus must not switch the decoder.
        QCOMPARE(w.entry.Writes().size(), std::size_t{0});
    }

    void escapeClosesFromEitherControl() {
        for (bool onCheckBox : {false, true}) {
            // A new window for each round, since Escape closes it.
            Window w;
            ui::TForm1& form = w.Make();
            if (onCheckBox) {
                form.CheckBox1->setFocus();
            }
            w.Key(Qt::Key_Escape);
            QVERIFY(!form.isVisible());
        }
    }

    void aFailedRulesWriteIsShownAndTheProgramGoesOn() {
        Window w;
        w.dir.Write("busrules.ini", "[Rules]\r\n");
        // Set after the text is written, since the file cannot be written afterwards. The
        // directory keeps its own permissions, so TempDir can still remove the file.
        std::filesystem::permissions(w.RulesFile(), std::filesystem::perms::owner_read);
        ui::TForm1& form = w.Make();
        QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
        QVERIFY(form.CheckBox1->isChecked());  // it keeps the state the click gave it
        QCOMPARE(w.boxes.shown.size(), std::size_t{1});
        QCOMPARE(w.boxes.shown[0].Text, std::string("Unable to write to busrules.ini."));
        QCOMPARE(w.boxes.shown[0].Caption, std::string("Normflip"));
        QCOMPARE(w.boxes.shown[0].Style, std::uint16_t{0x10});
        // The failed write left the file as it was, with no part of the rule in it.
        QCOMPARE(w.RulesText(), std::string("[Rules]\r\n"));
        QTest::mouseClick(form.cbSwitch, Qt::LeftButton);  // and the program goes on
        QCOMPARE(w.entry.registers[0x01], std::uint8_t{0x06});
    }

    void aFailedRulesWriteWhileTheWindowIsMadeLeavesTheBoxChecked() {
        Window w;
        // A rule present at start is written anew by FormCreate, and this is the write that fails
        // here, without any click.
        w.dir.Write("busrules.ini", "[Rules]\r\nNORMFLIP=1\r\n");
        std::filesystem::permissions(w.RulesFile(), std::filesystem::perms::owner_read);
        ui::TForm1& form = w.Make(false);
        // The box shows the rule that the file still holds, although writing it anew failed.
        QVERIFY(form.CheckBox1->isChecked());
        QCOMPARE(w.boxes.shown.size(), std::size_t{1});
        QCOMPARE(w.boxes.shown[0].Text, std::string("Unable to write to busrules.ini."));
    }

    void aFailedReadWhileTheWindowIsMadeIsReportedFirst() {
        Window w(0x03);
        // Queued before Make, so that it meets the first read that FormCreate makes.
        w.entry.failures.push_back(7);
        ui::TForm1& form = w.Make(false);
        QCOMPARE(w.boxes.shown.size(), std::size_t{1});
        QCOMPARE(w.boxes.shown[0].Caption, std::string("I2C"));
        // The number in the text is the status queued above.
        QCOMPARE(w.boxes.shown[0].Text,
                 std::string("Error #7 occured while reading from port 0x88 of I2C device."));
        QCOMPARE(form.cbSwitch->text(), QStringLiteral("&PAL"));  // from the 0 of the failed read
    }
};

// Creates the QApplication and runs the private slots in the order of their declaration. The class
// is declared in a .cpp file, so its moc output has to be included below it.
QTEST_MAIN(FormTest)
#include "form_test.moc"
