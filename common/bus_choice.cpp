// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/bus_choice.h"

#include "common/bus_forms.h"
#include "common/profile_file.h"
#include "common/warning.h"

namespace common {

namespace {

// The bus that a settings file names; nullopt when it names none.
std::optional<std::string> BusIn(const std::filesystem::path& file) {
    const Profiles directory(file.parent_path());
    const ProfileFile settings(directory, file.filename().string());
    const ProfileFile::Read read = settings.ReadText();
    if (!read.Text) {
        // One that cannot be read names no bus, as before; one refused for
        // its size is worth a word.
        if (read.TooLarge) {
            Warn("not reading " + file.string() + ": " + read.Why);
        }
        return std::nullopt;
    }
    const ProfileText& text = *read.Text;
    const ProfileText::Section* section = text.Find(kBusSection);
    const std::string* bus = section != nullptr ? section->Value(kBusKey) : nullptr;
    if (bus == nullptr || bus->empty()) {
        return std::nullopt;
    }
    return *bus;
}

// The bus apart from the input kept with it.
BusChoice Chosen(const std::string& bus, std::string source) {
    if (KindOf(bus) != BusKind::kVideo) {
        return {bus, std::move(source), std::nullopt};
    }
    return {WithoutInput(bus), std::move(source), KeptInput(bus)};
}

}  // namespace

BusChoice ChooseBus(const std::optional<std::string>& variable,
                    const std::filesystem::path& userFile,
                    const std::filesystem::path& systemFile) {
    if (variable && !variable->empty()) {
        return Chosen(*variable, std::string(kBusVariable));
    }
    for (const std::filesystem::path& file : {userFile, systemFile}) {
        if (auto bus = BusIn(file)) {
            return Chosen(*bus, file.string());
        }
    }
    return {std::string(kSimulatedBus), "the built-in default"};
}

}  // namespace common
