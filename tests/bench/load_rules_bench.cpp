// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// What loading the persistent rules costs as the rules file grows: reading
// and parsing a file of 50 to 100,000 rule sections (done before the
// block's lock), and putting the rules into the table (the only part done
// under it). The time per section should not grow with the file.
// ReadRules reads again and again in one process, where a small file's
// memory comes back warm and a large one's is given back to the system and
// faulted in anew each time; ReadRulesOnce reads once in a new process for
// each iteration, as 'cardi2c apply' at a login does, where both pay for
// their memory alike.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "cardi2c/lib/persistent_rules.h"
#include "support/many_rules_file.h"

namespace {

using testing_support::ManyRulesFile;

struct Directory {
    explicit Directory(std::int64_t rules) {
        char pattern[] = "/tmp/normflip-bench.XXXXXX";
        path = mkdtemp(pattern);
        std::ofstream(path / "busrules.ini", std::ios::binary) << ManyRulesFile(rules);
    }
    ~Directory() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

void ReadRules(benchmark::State& state) {
    const Directory dir(state.range(0));
    const common::Profiles profiles(dir.path);
    for (auto _ : state) {
        benchmark::DoNotOptimize(cardi2c::ReadPersistentRules(profiles));
    }
    state.counters["per_section"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ReadRulesOnce(benchmark::State& state) {
    const Directory dir(state.range(0));
    for (auto _ : state) {
        int timed[2];
        if (pipe(timed) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(cardi2c::ReadPersistentRules(common::Profiles(dir.path)));
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            (void)!write(timed[1], &seconds, sizeof seconds);
            _exit(0);
        }
        close(timed[1]);
        double seconds = 0;
        if (read(timed[0], &seconds, sizeof seconds) != sizeof seconds) {
            state.SkipWithError("the child did not say");
        }
        close(timed[0]);
        waitpid(child, nullptr, 0);
        state.SetIterationTime(seconds);
    }
    state.counters["per_section"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void PutRules(benchmark::State& state) {
    const Directory dir(state.range(0));
    const auto rules = cardi2c::ReadPersistentRules(common::Profiles(dir.path));
    auto block = std::make_unique<SharedBlock>();
    for (auto _ : state) {
        std::memset(block.get(), 0, sizeof(SharedBlock));
        common::SharedRuleTable table(*block);
        benchmark::DoNotOptimize(cardi2c::PutPersistentRules(table, *rules));
    }
}

BENCHMARK(ReadRules)->Arg(50)->Arg(400)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(
    benchmark::kMillisecond);
BENCHMARK(ReadRulesOnce)
    ->Arg(2000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PutRules)->Arg(50)->Arg(400)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
