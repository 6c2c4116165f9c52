// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// A rules file of many present rules, each a SECAM rule as a switch
// writes it under a name of its own (Rule0, Rule1, ...): what the tests and
// benchmarks of large files load.
#pragma once

#include <string>

namespace testing_support {

inline std::string ManyRulesFile(long rules) {
    std::string present = "[Rules]\r\n";
    std::string sections;
    for (long i = 0; i < rules; ++i) {
        const std::string name = "Rule" + std::to_string(i);
        present += name + "=1\r\n";
        sections += "[" + name +
                    "]\r\nWatchPort=88\r\nWatchMask=00\r\nWatchValue=00\r\nWatchRegs= 01 0B 19\r\n"
                    "Reg1=01 01 F8 06\r\nReg2=19 19 00 A0\r\nReg3=0B 0B FC 00\r\n";
    }
    return present + sections;
}

}  // namespace testing_support
