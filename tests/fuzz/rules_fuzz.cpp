// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The rule operations and the library's rule application on a block of any
// content: nothing may reach outside the block (AddressSanitizer watches).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "cardi2c/lib/persistent_rules.h"
#include "cardi2c/lib/rule_application.h"
#include "common/shared_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // First the operations, three bytes each; what follows is the block's
    // content from its start (the rest zero). The block is exactly as large
    // as the library's, so that ASan sees its end.
    if (size == 0) {
        return 0;
    }
    const std::size_t operations = std::min<std::size_t>(data[0], (size - 1) / 3) * 3;
    const std::uint8_t* content = data + 1 + operations;
    const std::size_t contentSize = std::min(size - 1 - operations, sizeof(SharedBlock));
    auto block = std::make_unique<std::uint8_t[]>(sizeof(SharedBlock));
    std::memset(block.get(), 0, sizeof(SharedBlock));
    std::memcpy(block.get(), content, contentSize);
    data += 1;
    size = operations;

    auto* shared = reinterpret_cast<SharedBlock*>(block.get());
    common::SharedRuleTable table(*shared);
    const base::RegisterSet watched{0x01, 0x0B, 0x19};
    for (std::size_t i = 0; i + 3 <= size; i += 3) {
        const std::uint8_t op = data[i];
        const std::uint16_t word = static_cast<std::uint16_t>(data[i + 1] | (data[i + 2] << 8));
        const base::String name = base::String::FromBytes(
            std::string_view(reinterpret_cast<const char*>(data + i + 1), (op >> 4) % 3));
        switch (op % 5) {
            case 0:
                table.AddSharedRule(name, word, watched, word, word);
                break;
            case 1:
                table.AddSharedEntry(static_cast<std::int16_t>(word), word, word, word, word);
                break;
            case 2:
                table.DeleteSharedRule(name);
                break;
            case 3:
                table.SharedRuleExists(name);
                break;
            default: {
                std::uint8_t bytes[4] = {data[i + 1], data[i + 2], op, 0};
                cardi2c::ApplyRules(table, 0x88, bytes);
                break;
            }
        }
    }
    return 0;
}
