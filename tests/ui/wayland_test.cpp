// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The window on a Wayland compositor that draws no frames (tests/e2e/
// wayland.sh starts one): made, shown and run as start-up runs it, with a
// frame of its own around the design's client area, its size fixed, a key
// switching the standard and Esc ending the loop with 0.
#include <QApplication>
#include <QFontMetrics>

#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/qt/drawn_frame.h"
#include "platform/qt/frame_host.h"
#include "platform/qt/qt_message_boxes.h"
#include "support/program.h"
#include "ui/form/tform1.h"

namespace {

// A way of closing a box, applied once the box is on the screen.
struct BoxClose {
    const char* name;
    std::function<void(QWidget& box, const platform::qt::DrawnFrame& frame)> close;
};

std::vector<BoxClose> BoxCloses() {
    return {
        {"Enter",
         [](QWidget& box, const platform::qt::DrawnFrame&) {
             QTest::keyClick(box.focusWidget() != nullptr ? box.focusWidget() : &box,
                             Qt::Key_Return);
         }},
        {"Esc",
         [](QWidget& box, const platform::qt::DrawnFrame&) {
             QTest::keyClick(box.focusWidget() != nullptr ? box.focusWidget() : &box,
                             Qt::Key_Escape);
         }},
        {"the close box",
         [](QWidget& box, const platform::qt::DrawnFrame& frame) {
             QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, frame.CloseRect().center());
         }},
        {"minimized by the compositor",
         [](QWidget& box, const platform::qt::DrawnFrame&) {
             box.setWindowState(Qt::WindowMinimized);
         }},
    };
}

bool BlockedByABox(const QWidget& window) {
    // A window under a modal box takes no input: it is blocked.
    return window.windowHandle() != nullptr && QGuiApplication::modalWindow() != nullptr &&
           QGuiApplication::modalWindow() != window.windowHandle();
}

// An error box over the window, as a failed transfer shows it, closed by
// `how` once it has the window's frame.
void BoxAndClose(QWidget& owner, const BoxClose& how) {
    bool checked = false;
    QTimer::singleShot(0, &owner, [&] {
        auto check = [&] {
            QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr);
            QWidget& box = *QApplication::activeModalWidget();
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            const platform::qt::FrameHost* host = platform::qt::FrameHost::Of(&box);
            QVERIFY(host != nullptr);
            QTRY_VERIFY(host->Frame() != nullptr);
            QVERIFY(box.windowHandle()->flags() & Qt::FramelessWindowHint);
            QCOMPARE(box.windowHandle()->frameMargins(), QMargins());
            QVERIFY(!(box.windowFlags() &
                      (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
            // Its commands in the window's language, its client area within the frame.
            QCOMPARE(host->CloseCommand(), platform::qt::FrameHost::Of(&owner)->CloseCommand());
            QVERIFY(box.contentsRect().top() >= host->Frame()->CaptionRect().bottom());
            QCOMPARE(host->Frame()->VisibleTitle(), QStringLiteral("I2C"));
            how.close(box, *host->Frame());
            checked = true;
        };
        check();
        if (auto* left = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            left != nullptr && !checked) {
            left->done(0);  // whatever failed, the box goes
        }
    });
    platform::qt::QtMessageBoxes boxes;
    boxes.ApplicationMessageBox(base::String::FromUtf8("A box"), base::String::FromUtf8("I2C"),
                                0x10);
    QVERIFY2(checked, how.name);
}

}  // namespace

class WaylandTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland")); }

    void theWindowRunsAsOnX() {
        testing_support::Program<testing_support::DecoderBusEntry> program;
        program.entry.registers[0x01] = 0x03;
        bool done = false;
        QTimer::singleShot(0, this, [&] {
            ui::TForm1* form = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                form = form != nullptr ? form : dynamic_cast<ui::TForm1*>(widget);
            }
            auto check = [&] {
                QVERIFY(form != nullptr);
                QVERIFY(QTest::qWaitForWindowExposed(form));
                form->FitToFont();
                // Qt's own frame would offer minimize and maximize: the
                // window draws its own, once it is shown, and asks for none.
                QTRY_VERIFY(form->windowHandle() != nullptr &&
                            (form->windowHandle()->flags() & Qt::FramelessWindowHint));
                if (QFontMetrics(form->font()).height() == 13) {
                    QCOMPARE(form->ClientRect().size(), QSize(113, 73));
                }
                QVERIFY(form->rect().contains(form->ClientRect()));
                QVERIFY(form->ClientRect().top() > 0);
                QCOMPARE(form->cbSwitch->geometry().topLeft(), form->ClientRect().topLeft());
                QVERIFY(form->ClientRect().contains(form->CheckBox1->geometry()));
                QWindow* window = form->windowHandle();
                QVERIFY(window != nullptr);
                QCOMPARE(window->frameMargins(), QMargins());
                QVERIFY(window->flags() & Qt::FramelessWindowHint);
                QCOMPARE(window->minimumSize(), form->size());
                QCOMPARE(window->maximumSize(), form->size());
                // As much of the title as fits, from its start.
                const QString title = form->VisibleTitle();
                QVERIFY2(title == form->windowTitle() ||
                             (title.endsWith(QChar(0x2026)) && title.size() > 8 &&
                              form->windowTitle().startsWith(title.chopped(1))),
                         qPrintable(title));
                QCOMPARE(form->windowTitle(), QStringLiteral("NORMFLIP switcher"));
                // Right to left (-reverse): the window and its check box
                // mirrored, the close box at the bar's start.
                const Qt::LayoutDirection direction = QApplication::layoutDirection();
                QCOMPARE(form->layoutDirection(), direction);
                QCOMPARE(form->CheckBox1->layoutDirection(), direction);
                const auto* frame = platform::qt::FrameHost::Of(form)->Frame();
                QVERIFY(frame != nullptr);
                QCOMPARE(frame->CloseRect().center().x() < frame->CaptionRect().center().x(),
                         direction == Qt::RightToLeft);
                QCOMPARE(form->cbSwitch->text(), QStringLiteral("&SECAM"));
                // Where the keys go: the focused control, as the window has it.
                QWidget* focused = form->focusWidget() != nullptr ? form->focusWidget() : form;
                QTest::keyClick(focused, Qt::Key_S);
                QCOMPARE(program.entry.registers[0x01], std::uint8_t{0x06});
                QCOMPARE(form->cbSwitch->text(), QStringLiteral("&PAL"));
                // Every box has the window's frame, and leaves the window
                // working however it is closed.
                for (const BoxClose& how : BoxCloses()) {
                    BoxAndClose(*form, how);
                    if (QTest::currentTestFailed()) {
                        return;
                    }
                    QTRY_VERIFY2(QApplication::activeModalWidget() == nullptr, how.name);
                    QVERIFY2(!BlockedByABox(*form), how.name);
                }
                // The compositor decides where the keyboard goes now; the
                // window takes the keys that reach it.
                focused = form->focusWidget() != nullptr ? form->focusWidget() : form;
                QTest::keyClick(focused, Qt::Key_P);
                QCOMPARE(program.entry.registers[0x01], std::uint8_t{0x03});
                QTest::keyClick(focused, Qt::Key_Escape);
                QVERIFY(!form->isVisible());
                done = true;
            };
            check();
            if (form != nullptr && form->isVisible()) {
                form->close();  // whatever failed, the loop ends
            }
        });
        const int exitCode = ui::RunMainWindow(program.standard, program.errors, program.language);
        QVERIFY(done);
        QCOMPARE(exitCode, 0);
        QVERIFY(program.boxes.shown.empty());
    }
};

// As the program does: Qt 6.4's Wayland platform can deadlock when it is
// torn down, so the test ends without tearing it down.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    WaylandTest test;
    const int failed = QTest::qExec(&test, argc, argv);
    std::fflush(nullptr);
    std::_Exit(failed == 0 ? 0 : 1);
}

#include "wayland_test.moc"
