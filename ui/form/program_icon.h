// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The window's icon as it is built into the program: the pixels of the PNG
// files of data/icons (made from data/normflip.svg), one image a size that
// window managers and task bars ask for, written out at build time by
// icon_pixels. The window sets them as they are: nothing is decoded and no
// image plugin is looked for while it is being made.
#pragma once

#include <cstdint>

namespace ui {

struct IconImage {
    int Size;                     // pixels a side
    const std::uint32_t* Pixels;  // Size * Size, row by row, 0xAARRGGBB (not premultiplied)
};

extern const IconImage kProgramIcon[];
extern const int kProgramIconSizes;

}  // namespace ui
