// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/scan.h"

#include <cstdio>

namespace cardi2c {

// Calls `probe` once for each address from 0x08 to 0x77, in rising order. The row label and every
// cell are three characters wide, which keeps the columns under the digits of the heading.
std::string ScanTable(const std::function<Probe(std::uint8_t)>& probe) {
    std::string table = "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n";
    for (int row = 0; row < 0x80; row += 0x10) {
        char cell[8];
        std::snprintf(cell, sizeof cell, "%02x:", row);
        table += cell;
        for (int address = row; address < row + 0x10; ++address) {
            // I2C reserves the addresses at both ends of the 7-bit range, so they are not probed;
            // three blanks hold their places in the first and last rows.
            if (address < 0x08 || address > 0x77) {
                table += "   ";
                continue;
            }
            switch (probe(static_cast<std::uint8_t>(address))) {
                case Probe::kPresent:
                    std::snprintf(cell, sizeof cell, " %02x", address);
                    table += cell;
                    break;
                case Probe::kBusy:
                    table += " UU";
                    break;
                case Probe::kAbsent:
                    table += " --";
                    break;
            }
        }
        table += '\n';
    }
    return table;
}

}  // namespace cardi2c
