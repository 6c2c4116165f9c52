// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// One click's work on the simulated card (two reads, one write, one rule
// replacement) against three bare I2CACCESS calls, and against the least
// that a program of the public header alone needs for the same work (the
// block's lock held once, the same transfers, the rule replaced by hand in
// the table); the same click behind 63 rules of other programs, whose undo
// record copies the whole table. The ...Vs... benchmarks measure side by
// side: each iteration times a batch of clicks and a batch of the floor,
// taking turns going first, and the counter (vs_three_bare, vs_least) is
// the median of the iterations' ratios of a click to the floor (lowest and
// highest beside it).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/library_link.h"
#include "bus/library_bus_entry.h"
#include "bus/transfers.h"
#include "cardi2c_admin.h"
#include "common/decoder.h"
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

// A click as a program of the public header alone makes it, with the least
// it needs: the lock held once around the click's transfers, and the rule
// NORMFLIP replaced in the table by hand (the later rules moved down, the
// new one written whole before the count takes it in).
void LeastClick() {
    static constexpr char kName[] = "NORMFLIP";
    static constexpr RuleEntry kSecam[] = {
        {0x01, 0x01, 0xF8, 0x06}, {0x19, 0x19, 0x00, 0xA0}, {0x0B, 0x0B, 0xFC, 0x00}};
    static constexpr RuleEntry kPal[] = {{0x01, 0x01, 0xF8, 0x03}, {0x19, 0x19, 0x00, 0x72}};
    if (cardi2c_lock_block() != 0) {
        return;
    }
    std::uint8_t reg = common::FormatRegister, format = 0;
    BusRequest read{0, common::DecoderAddress, 0, 1, 1, &reg, &format};
    I2CACCESS(&read);
    const bool toSecam = (format & common::kStandardBits) == common::kPalCode;
    I2CACCESS(&read);
    SharedBlock& block = *TORVA_GETSHAREDPTR();
    int count = block.RuleCount;
    for (int i = 0; i < count; ++i) {
        const SharedRule& rule = block.RuleTable[i];
        if (rule.Name[0] == sizeof kName - 1 &&
            std::memcmp(rule.Name + 1, kName, rule.Name[0]) == 0) {
            std::memmove(&block.RuleTable[i], &block.RuleTable[i + 1],
                         static_cast<std::size_t>(count - i - 1) * sizeof(SharedRule));
            block.RuleCount = static_cast<std::int16_t>(--count);
            break;
        }
    }
    SharedRule rule{};
    rule.Name[0] = sizeof kName - 1;
    std::memcpy(rule.Name + 1, kName, sizeof kName - 1);
    rule.WatchPort = common::DecoderAddress;
    rule.WatchRegs[0] = 0x02;
    rule.WatchRegs[1] = 0x08;
    rule.WatchRegs[3] = 0x02;
    rule.EntryCount = toSecam ? 3 : 2;
    std::memcpy(rule.Entries, toSecam ? kSecam : kPal, rule.EntryCount * sizeof(RuleEntry));
    std::memcpy(&block.RuleTable[count], &rule, sizeof rule);
    block.RuleCount = static_cast<std::int16_t>(count + 1);
    const std::uint8_t write[2] = {
        common::FormatRegister,
        static_cast<std::uint8_t>((format & 0xF8) |
                                  (toSecam ? common::kSecamCode : common::kPalCode))};
    BusRequest written{0, common::DecoderAddress, 0, 2, 0, write, nullptr};
    I2CACCESS(&written);
    cardi2c_unlock_block();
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

// The window's program without its window, as normflip makes it at start:
// the message language chosen, the library linked, and the transfers, the
// rules and the standard's control over them.
struct Program {
    Program() {
        language.SelectLanguage();
        link.LinkLibrary();
    }

    const common::Profiles profiles{std::filesystem::temp_directory_path()};
    NoBoxes boxes;
    bus::LibraryBusEntry entry;
    app::Language language{profiles, [] { return 1; }, ""};
    rules::RuleRegistry registry;
    app::LibraryLink link{entry, language, boxes, registry, ""};
    bus::Transfers transfers{entry, language, boxes};
    rules::Rules rules{link, registry, profiles};
    ui::VideoStandard standard{transfers, rules};
    NoCaption button;
};

// What a click is measured against, side by side.
enum class Floor { kNone, kThreeBare, kLeast };

// One click with `others` rules of other programs before NORMFLIP in the
// table: the undo record of each hold copies every rule in use. With a
// floor, each iteration is a batch of clicks and a batch of the floor's.
void Click(benchmark::State& state, int others, Floor floor = Floor::kNone) {
    Program program;
    ui::VideoStandard& standard = program.standard;
    NoCaption& button = program.button;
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
    if (floor == Floor::kNone) {
        for (auto _ : state) {
            standard.ToggleStandard(button);
        }
        return;
    }
    constexpr int kBatch = 2000;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto click = [&] { standard.ToggleStandard(button); };
        void (*const least)() = floor == Floor::kLeast ? LeastClick : ThreeTransfers;
        double clicks = 0, floors = 0;
        if (ratios.size() % 2 == 0) {
            clicks = PerCall(click, kBatch);
            floors = PerCall(least, kBatch);
        } else {
            floors = PerCall(least, kBatch);
            clicks = PerCall(click, kBatch);
        }
        state.SetIterationTime(clicks * kBatch);
        ratios.push_back(clicks / floors);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters[floor == Floor::kLeast ? "vs_least" : "vs_three_bare"] =
        ratios[ratios.size() / 2];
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
    Click(state, 0, Floor::kThreeBare);
}

void ClickBehind63RulesVsThreeBareTransfers(benchmark::State& state) {
    Click(state, 63, Floor::kThreeBare);
}

void ClickVsLeastOfThePublicHeader(benchmark::State& state) {
    Click(state, 0, Floor::kLeast);
}

void ClickBehind63RulesVsLeastOfThePublicHeader(benchmark::State& state) {
    Click(state, 63, Floor::kLeast);
}

// The look that keeps the window's caption fresh, once a second while it is
// shown, against one bare read: each iteration times a batch of each,
// taking turns going first; vs_bare_read is the median ratio.
void LookVsOneBareRead(benchmark::State& state) {
    Program program;
    ui::VideoStandard& standard = program.standard;
    NoCaption& button = program.button;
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
BENCHMARK(ClickVsLeastOfThePublicHeader)->UseManualTime()->Iterations(21);
BENCHMARK(ClickBehind63RulesVsLeastOfThePublicHeader)->UseManualTime()->Iterations(21);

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
