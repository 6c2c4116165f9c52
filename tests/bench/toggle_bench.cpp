// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// One click's work on the simulated card (two reads, one write, one rule
// replacement) against three bare I2CACCESS calls; the same click behind
// 63 rules of other programs, whose undo record copies the whole table.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/library_link.h"
#include "bus/library_bus_entry.h"
#include "bus/transfers.h"
#include "cardi2c_admin.h"
#include "common/shared_rules.h"
#include "platform/error_display.h"
#include "rules/rules.h"
#include "ui/video_standard.h"

namespace {

struct NoBoxes final : platform::MessageBoxes {
    void SystemMessageBox(const base::String&, const base::String&, std::uint16_t) override {}
    void ApplicationMessageBox(const base::String&, const base::String&, std::uint16_t) override {}
};

struct NoCaption final : ui::Captioned {
    void SetCaption(const base::String&) override {}
};

// One click with `others` rules of other programs before NORMFLIP in the
// table: the undo record of each edit copies every rule in use.
void Click(benchmark::State& state, int others) {
    const common::Profiles profiles(std::filesystem::temp_directory_path());
    NoBoxes boxes;
    bus::LibraryBusEntry entry;
    app::Language language(
        profiles, [] { return 1; }, "");
    language.SelectLanguage();
    rules::RuleRegistry registry;
    app::LibraryLink link(entry, language, boxes, registry, "");
    link.LinkLibrary();
    bus::Transfers transfers(entry, language, boxes);
    rules::Rules rules(link, registry, profiles);
    ui::VideoStandard standard(transfers, rules);
    NoCaption button;
    // The others first; the first click puts NORMFLIP behind them.
    if (cardi2c_lock_block() == 0) {
        SharedBlock& block = *TORVA_GETSHAREDPTR();
        block.RuleCount = 0;
        common::SharedRuleTable table(block);
        for (int i = 0; i < others; ++i) {
            table.AddSharedRule(base::String::FromBytes("OTHER" + std::to_string(i)), 0x90,
                                base::RegisterSet{0x30}, 0, 0);
        }
        cardi2c_unlock_block();
    }
    for (auto _ : state) {
        standard.ToggleStandard(button);
    }
}

void ToggleStandard(benchmark::State& state) {
    Click(state, 0);
}

void ToggleStandardBehind63Rules(benchmark::State& state) {
    Click(state, 63);
}

void ThreeBareTransfers(benchmark::State& state) {
    std::uint8_t reg = 0x01, value = 0;
    const std::uint8_t write[2] = {0x01, 0x03};
    for (auto _ : state) {
        BusRequest read{0, 0x88, 0, 1, 1, &reg, &value};
        I2CACCESS(&read);
        I2CACCESS(&read);
        BusRequest written{0, 0x88, 0, 2, 0, write, nullptr};
        I2CACCESS(&written);
        benchmark::DoNotOptimize(value);
    }
}

BENCHMARK(ThreeBareTransfers);
BENCHMARK(ToggleStandard);
BENCHMARK(ToggleStandardBehind63Rules);

}  // namespace

int main(int argc, char** argv) {
    // A block and a Windows directory of the benchmark's own.
    const std::string name = "/normflip-bench-" + std::to_string(getpid());
    setenv("CARDI2C_SHM", name.c_str(), 1);
    setenv("CARDI2C_BUS", "sim", 1);
    setenv("WINDIR", std::filesystem::temp_directory_path().c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shm_unlink(name.c_str());
    shm_unlink((name + ".undo").c_str());
    return 0;
}
