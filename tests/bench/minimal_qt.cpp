// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The least a Qt Widgets program with one button and one check box does:
// the baseline that normflip's start-up is measured against.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.setFixedSize(113, 73);
    QPushButton button(QStringLiteral("&SECAM"), &window);
    button.setGeometry(0, 0, 113, 41);
    QCheckBox box(QStringLiteral("SECAM on startup"), &window);
    box.setGeometry(4, 52, 105, 17);
    window.show();
    return QApplication::exec();
}
