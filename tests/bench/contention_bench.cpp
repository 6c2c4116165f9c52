// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Several programs calling I2CACCESS on one block at once, on the
// simulated card: how many transfers all of them make together in a
// moment, against one program alone in the same iteration (the two take
// turns going first). vs_one_program is the median of those ratios over
// the iterations, lowest and highest beside it; each program is a process
// of its own with its own library, as on a desktop. fairest_share is the
// median of the iterations' least share of one program among several (its
// transfers against the programs' mean): a lock that starves a waiter
// shows there, not in the sum.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cardi2c.h"

namespace {

constexpr double kWindowSeconds = 0.1;

double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One program: its library made and its first transfer done before it
// says it is ready; then transfers until the deadline that it is given.
[[noreturn]] void Program(int ready, int go, int done) {
    std::uint8_t reg = 0x01;
    std::uint8_t value = 0;
    BusRequest read{0, 0x88, 0, 1, 1, &reg, &value};
    I2CACCESS(&read);
    char byte = 1;
    (void)!write(ready, &byte, 1);
    double deadline = 0;
    (void)!::read(go, &deadline, sizeof deadline);
    long transfers = 0;
    while (Now() < deadline) {
        for (int i = 0; i < 20; ++i) {
            I2CACCESS(&read);
        }
        transfers += 20;
    }
    (void)!write(done, &transfers, sizeof transfers);
    _exit(read.Status == 0 ? 0 : 1);
}

struct Round {
    double perSecond = 0;   // of all the programs together; 0 when one failed
    double leastShare = 0;  // the fewest transfers of one program, against the mean
};

// Transfers of `programs` programs on the block at once.
Round Together(int programs) {
    int ready[2], go[2], done[2];
    if (pipe(ready) != 0 || pipe(go) != 0 || pipe(done) != 0) {
        return {};
    }
    std::vector<pid_t> children;
    for (int i = 0; i < programs; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            Program(ready[1], go[0], done[1]);
        }
        children.push_back(child);
    }
    for (int i = 0; i < programs; ++i) {
        char byte = 0;
        (void)!read(ready[0], &byte, 1);
    }
    const double start = Now() + 0.002;
    const double deadline = start + kWindowSeconds;
    for (int i = 0; i < programs; ++i) {
        (void)!write(go[1], &deadline, sizeof deadline);
    }
    long transfers = 0;
    long fewest = 0;
    for (int i = 0; i < programs; ++i) {
        long made = 0;
        (void)!read(done[0], &made, sizeof made);
        transfers += made;
        fewest = i == 0 ? made : std::min(fewest, made);
    }
    bool failed = false;
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        failed = failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    for (int fd : {ready[0], ready[1], go[0], go[1], done[0], done[1]}) {
        close(fd);
    }
    if (failed || transfers == 0) {
        return {};
    }
    return {static_cast<double>(transfers) / kWindowSeconds,
            static_cast<double>(fewest) * programs / static_cast<double>(transfers)};
}

void ProgramsOnOneBlock(benchmark::State& state) {
    const auto programs = static_cast<int>(state.range(0));
    std::vector<double> ratios;
    std::vector<double> shares;
    double together = 0;
    long round = 0;
    for (auto _ : state) {
        Round one, many;
        if (round++ % 2 == 0) {
            one = Together(1);
            many = Together(programs);
        } else {
            many = Together(programs);
            one = Together(1);
        }
        if (one.perSecond == 0 || many.perSecond == 0) {
            state.SkipWithError("a transfer failed");
            return;
        }
        state.SetIterationTime(kWindowSeconds);
        ratios.push_back(many.perSecond / one.perSecond);
        shares.push_back(many.leastShare);
        together += many.perSecond;
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(shares.begin(), shares.end());
    state.counters["fairest_share"] = shares[shares.size() / 2];
    state.counters["vs_one_program"] = ratios[ratios.size() / 2];
    state.counters["lowest"] = ratios.front();
    state.counters["highest"] = ratios.back();
    state.counters["transfers_per_s"] =
        benchmark::Counter(together, benchmark::Counter::kAvgIterations);
}

BENCHMARK(ProgramsOnOneBlock)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // A block of the benchmark's own; this process never uses the library
    // itself, so that each program's library is its own.
    const std::string name = "/normflip-bench-" + std::to_string(getpid());
    setenv("CARDI2C_SHM", name.c_str(), 1);
    setenv("CARDI2C_BUS", "sim", 1);
    char windows[] = "/tmp/normflip-bench.XXXXXX";
    if (mkdtemp(windows) == nullptr) {
        return 1;
    }
    setenv("WINDIR", windows, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* suffix : {"", ".undo", ".lock"}) {
        shm_unlink((name + suffix).c_str());
    }
    rmdir(windows);
    return 0;
}
