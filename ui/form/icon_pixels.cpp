// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// icon_pixels: a build step. Reads the window's icon from PNG files, one a
// size, and writes them as the C++ source of kProgramIcon
// (ui/form/program_icon.h), the sizes in the order given.
//   icon_pixels OUTPUT.cpp ICON.png...
#include <QImage>
#include <QString>

#include <cstdio>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: icon_pixels OUTPUT.cpp ICON.png...\n", stderr);
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << "// Written by icon_pixels from the PNG files of data/icons.\n"
           "#include \"ui/form/program_icon.h\"\n\nnamespace ui {\n\nnamespace {\n\n";
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) {
        QImage image(QString::fromLocal8Bit(argv[i]), "png");
        if (image.isNull() || image.width() != image.height()) {
            std::fprintf(stderr, "icon_pixels: %s is no square PNG image\n", argv[i]);
            return 1;
        }
        image = image.convertToFormat(QImage::Format_ARGB32);
        const int size = image.width();
        sizes.push_back(size);
        out << "const std::uint32_t kPixels" << size << "[] = {";
        for (int y = 0; y < size; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < size; ++x) {
                char word[16];
                std::snprintf(word, sizeof word, "%s0x%08x", (x % 8 == 0) ? "\n    " : " ",
                              static_cast<unsigned>(row[x]));
                out << word << ',';
            }
        }
        out << "\n};\n\n";
    }
    out << "}  // namespace\n\nconst IconImage kProgramIcon[] = {\n";
    for (const int size : sizes) {
        out << "    {" << size << ", kPixels" << size << "},\n";
    }
    out << "};\n\nconst int kProgramIconSizes = " << sizes.size() << ";\n\n}  // namespace ui\n";
    out.close();
    if (!out) {
        std::fprintf(stderr, "icon_pixels: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
