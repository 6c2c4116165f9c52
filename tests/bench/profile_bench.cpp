// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// The cost of writing a rule to the rules file: the ten profile operations
// that "SECAM on startup" makes, on a file with 100 and with 2,000 other
// sections, against the floor of ten plain write-fsync-rename cycles of a
// file of that size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/profile_file.h"

namespace {

using base::Ascii;

std::string OtherSections(std::int64_t count) {
    std::string text;
    for (std::int64_t i = 0; i < count; ++i) {
        text += "[Other" + std::to_string(i) +
                "]\r\nWatchPort=90\r\nWatchMask=00\r\n"
                "WatchValue=00\r\nWatchRegs= 02 03\r\nReg1=02 02 00 01\r\n";
    }
    return text;
}

// In /tmp, or where NORMFLIP_BENCH_DIR says (a tmpfs such as /dev/shm
// takes the disk out of the figures and leaves the work of the writer).
struct Directory {
    Directory() {
        const char* base = std::getenv("NORMFLIP_BENCH_DIR");
        std::string pattern =
            std::string(base != nullptr ? base : "/tmp") + "/normflip-bench.XXXXXX";
        path = mkdtemp(pattern.data());
    }
    ~Directory() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

void PutOnDisk(const std::filesystem::path& directory, const std::string& name,
               const std::string& contents) {
    const int fd = open((directory / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(write(fd, contents.data(), contents.size()));
    fsync(fd);
    close(fd);
    const int folder = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    fsync(folder);
    close(folder);
}

void SecamOnStartupRule(benchmark::State& state) {
    Directory dir;
    const common::Profiles profiles(dir.path);
    const std::string others = OtherSections(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // The file as a writer leaves it, on disk: a set-up still being
        // written out would be counted in the first operation's flush.
        PutOnDisk(dir.path, "busrules.ini", others);
        state.ResumeTiming();
        auto file = [&] { return common::ProfileFile(profiles, "busrules.ini"); };
        file().EraseSection(Ascii("NORMFLIP"));
        file().WriteString(Ascii("Rules"), Ascii("NORMFLIP"), Ascii(""));
        file().WriteString(Ascii("Rules"), Ascii("NORMFLIP"), Ascii("1"));
        file().WriteString(Ascii("NORMFLIP"), Ascii("WatchPort"), Ascii("88"));
        file().WriteString(Ascii("NORMFLIP"), Ascii("WatchMask"), Ascii("00"));
        file().WriteString(Ascii("NORMFLIP"), Ascii("WatchValue"), Ascii("00"));
        file().WriteString(Ascii("NORMFLIP"), Ascii("WatchRegs"), Ascii(" 01 0B 19"));
        file().WriteString(Ascii("NORMFLIP"), Ascii("Reg1"), Ascii("01 01 F8 06"));
        file().WriteString(Ascii("NORMFLIP"), Ascii("Reg2"), Ascii("19 19 00 A0"));
        file().WriteString(Ascii("NORMFLIP"), Ascii("Reg3"), Ascii("0B 0B FC 00"));
    }
    state.counters["bytes"] =
        static_cast<double>(std::filesystem::file_size(dir.path / "busrules.ini"));
}

// Ten whole-file replacements with nothing else: the least an atomic write
// of each operation can cost; with `syncDirectory`, also durable (the
// rename flushed with its directory), as the writer makes each one.
void Floor(benchmark::State& state, bool syncDirectory) {
    Directory dir;
    const std::string contents = OtherSections(state.range(0)) + std::string(240, 'x');
    const std::string target = (dir.path / "busrules.ini").string();
    const std::string temporary = (dir.path / ".busrules.ini.tmp").string();
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            benchmark::DoNotOptimize(write(fd, contents.data(), contents.size()));
            fsync(fd);
            close(fd);
            std::rename(temporary.c_str(), target.c_str());
            if (syncDirectory) {
                const int directory = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY);
                fsync(directory);
                close(directory);
            }
        }
    }
    state.counters["bytes"] = static_cast<double>(contents.size());
}

void WriteFsyncRenameFloor(benchmark::State& state) {
    Floor(state, false);
}

void WriteFsyncRenameSyncDirectoryFloor(benchmark::State& state) {
    Floor(state, true);
}

BENCHMARK(SecamOnStartupRule)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteFsyncRenameFloor)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteFsyncRenameSyncDirectoryFloor)
    ->Arg(100)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
