// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// One click's work on the simulated card (two reads, one write, one rule
// replacement) against three bare I2CACCESS calls; the same click behind
// 63 rules of other programs, whose undo record copies the whole table.
// The ...VsThreeBareTransfers benchmarks measure both side by side: each
// iteration times a batch of clicks and a batch of bare transfer triples,
// taking turns going first, and vs_three_bare is the median of the
// iterations' ratios of a click to a triple (lowest and highest beside it).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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

// The three transfers of a click, each with the library's lock of its own.
void ThreeTransfers() {
    std::uint8_t reg = 0x01, value = 0;
    const std::uint8_t write[2] = {0x01, 0x03};
    BusRequest read{0, 0x88, 0, 1, 1, &reg, &value};
    I2CACCESS(&read);
    I2CACCESS(&read);
    BusRequest written{0, 0x88, 0, 2, 0, write, nullptr};
    I2CACCESS(&written);
    benchmark::DoNotOptimize(value);
}

double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Seconds per call of `call` over a batch of `count`.
template <typename Call>
double PerCall(Call&& call, int count) {
    const double start = Now();
    for (int i = 0; i < count; ++i) {
        call();
    }
    return (Now() - start) / count;
}

// One click with `others` rules of other programs before NORMFLIP in the
// table: the undo record of each edit copies every rule in use. With
// `sideBySide`, each iteration is a batch of clicks and a batch of bare
// triples.
void Click(benchmark::State& state, int others, bool sideBySide = false) {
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
    if (!sideBySide) {
        for (auto _ : state) {
            standard.ToggleStandard(button);
        }
        return;
    }
    constexpr int kBatch = 2000;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto click = [&] { standard.ToggleStandard(button); };
        double clicks = 0, triples = 0;
        if (ratios.size() % 2 == 0) {
            clicks = PerCall(click, kBatch);
            triples = PerCall(ThreeTransfers, kBatch);
        } else {
            triples = PerCall(ThreeTransfers, kBatch);
            clicks = PerCall(click, kBatch);
        }
        state.SetIterationTime(clicks * kBatch);
        ratios.push_back(clicks / triples);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["vs_three_bare"] = ratios[ratios.size() / 2];
    state.counters["lowest"] = ratios.front();
    state.counters["highest"] = ratios.back();
}

void ToggleStandard(benchmark::State& state) {
    Click(state, 0);
}

void ToggleStandardBehind63Rules(benchmark::State& state) {
    Click(state, 63);
}

void ThreeBareTransfers(benchmark::State& state) {
    for (auto _ : state) {
        ThreeTransfers();
    }
}

void ClickVsThreeBareTransfers(benchmark::State& state) {
    Click(state, 0, true);
}

void ClickBehind63RulesVsThreeBareTransfers(benchmark::State& state) {
    Click(state, 63, true);
}

// The look that keeps the window's caption fresh, once a second while it is
// shown, against one bare read: each iteration times a batch of each,
// taking turns going first; vs_bare_read is the median ratio.
void LookVsOneBareRead(benchmark::State& state) {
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
    const auto bareRead = [] {
        std::uint8_t reg = 0x01, value = 0;
        BusRequest read{0, 0x88, 0, 1, 1, &reg, &value};
        I2CACCESS(&read);
        benchmark::DoNotOptimize(value);
    };
    constexpr int kBatch = 5000;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto look = [&] { standard.RefreshSwitchCaption(button); };
        double looks = 0, reads = 0;
        if (ratios.size() % 2 == 0) {
            looks = PerCall(look, kBatch);
            reads = PerCall(bareRead, kBatch);
        } else {
            reads = PerCall(bareRead, kBatch);
            looks = PerCall(look, kBatch);
        }
        state.SetIterationTime(looks * kBatch);
        ratios.push_back(looks / reads);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["vs_bare_read"] = ratios[ratios.size() / 2];
    state.counters["lowest"] = ratios.front();
    state.counters["highest"] = ratios.back();
}

BENCHMARK(ThreeBareTransfers);
BENCHMARK(ToggleStandard);
BENCHMARK(ToggleStandardBehind63Rules);
BENCHMARK(ClickVsThreeBareTransfers)->UseManualTime()->Iterations(21);
BENCHMARK(ClickBehind63RulesVsThreeBareTransfers)->UseManualTime()->Iterations(21);
BENCHMARK(LookVsOneBareRead)->UseManualTime()->Iterations(21);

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
    shm_unlink((name + ".lock").c_str());
    return 0;
}
