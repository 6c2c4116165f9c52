// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The window on a Wayland compositor (tests/e2e/wayland.sh starts one):
// made, shown and run as start-up runs it, its design size fixed, a key
// switching the standard and Esc ending the loop with 0. Keys go in through
// QtTest, as a headless compositor has no keyboard to type on.
#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include "support/program.h"
#include "ui/form/tform1.h"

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
                if (form->TextHeight() == 13) {
                    QCOMPARE(form->size(), QSize(113, 73));
                }
                QWindow* window = form->windowHandle();
                QVERIFY(window != nullptr);
                QCOMPARE(window->minimumSize(), form->size());
                QCOMPARE(window->maximumSize(), form->size());
                QCOMPARE(form->windowTitle(), QStringLiteral("NORMFLIP switcher"));
                QCOMPARE(form->cbSwitch->text(), QStringLiteral("&SECAM"));
                // Where the keys go: the focused control, as the window has it.
                QWidget* focused = form->focusWidget() != nullptr ? form->focusWidget() : form;
                QTest::keyClick(focused, Qt::Key_S);
                QCOMPARE(program.entry.registers[0x01], std::uint8_t{0x06});
                QCOMPARE(form->cbSwitch->text(), QStringLiteral("&PAL"));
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

QTEST_MAIN(WaylandTest)
#include "wayland_test.moc"
