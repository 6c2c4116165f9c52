// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The bus-choice files on any content: the user's and the system's, as the
// library reads them when it is first used, and the user's as `cardi2c use`
// rewrites it. The choice never fails; a file that names a bus is that
// bus's source; what `use` wrote is the bus read back.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "common/bus_choice.h"
#include "common/profile_file.h"
#include "run_directory.h"

namespace {

using fuzz_run::Directory;

void Write(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The user's file, 0xFF, the system's.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\xFF');
    const std::string_view user = input.substr(0, split);
    const std::string_view system =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    const std::filesystem::path userFile = std::filesystem::path(Directory()) / "cardi2c.conf";
    const std::filesystem::path systemFile = std::filesystem::path(Directory()) / "system.conf";
    Write(userFile, user);
    Write(systemFile, system);

    const common::BusChoice choice = common::ChooseBus(std::nullopt, userFile, systemFile);
    if (choice.Bus.empty() ||
        (choice.Source != userFile.string() && choice.Source != systemFile.string() &&
         choice.Source != "the built-in default")) {
        std::abort();
    }
    if (choice.Source == "the built-in default" && choice.Bus != "sim") {
        std::abort();
    }

    // `cardi2c use /dev/i2c-7`: where it writes, the bus reads back, from
    // the user's file.
    const common::Profiles directory(userFile.parent_path());
    try {
        common::ProfileFile(directory, userFile.filename().string())
            .WriteString(base::String::FromBytes(common::kBusSection),
                         base::String::FromBytes(common::kBusKey),
                         base::String::FromBytes("/dev/i2c-7"));
    } catch (const common::ProfileWriteError&) {
        return 0;  // a UTF-16 file, say: left as it is
    }
    const common::BusChoice used = common::ChooseBus(std::nullopt, userFile, systemFile);
    if (used.Bus != "/dev/i2c-7" || used.Source != userFile.string()) {
        std::abort();
    }
    return 0;
}
