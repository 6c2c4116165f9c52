// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace testing_support {

namespace {

// Supplies tests with directories, files and shared-memory names of their own, and reads files
// back byte for byte. Directories and shared-memory names take their suffix from one source: a
// random number drawn once per process and an atomic counter, so 123-0 is followed by 123-1
// whichever kind asks.
std::string UniqueSuffix() {
    static std::atomic<int> counter{0};
    static const unsigned seed = std::random_device{}();
    std::ostringstream suffix;
    suffix << seed << '-' << counter++;
    return suffix.str();
}

}  // namespace

TempDir::TempDir()
    : path_(std::filesystem::temp_directory_path() / ("normflip-test-" + UniqueSuffix())) {
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // A destructor must not throw, so both calls report into an error code that nobody reads.
    std::error_code ignored;
    // A test may have taken rights away from the directory; without them its entries could not be
    // removed.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path file = path_ / name;
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before its path is returned. Binary mode keeps \r\n as given.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

std::string UniqueShmName() {
    return "/normflip-test-" + UniqueSuffix();
}

void RemoveSharedObjects(const std::string& name) {
    // The results are ignored, so objects that were never made do no harm.
    shm_unlink(name.c_str());
    shm_unlink((name + ".undo").c_str());
    shm_unlink((name + ".lock").c_str());
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string Fixture(const std::string& name) {
    const std::filesystem::path path =
        std::filesystem::path(NORMFLIP_TEST_SOURCE_DIR) / "fixtures" / name;
    if (!std::filesystem::exists(path)) {
        // This marks the test as failed without ending it; the caller goes on with empty text.
        ADD_FAILURE() << "no fixture " << path;
    }
    return ReadFile(path);
}

std::string SecamRulesFile() {
    return Fixture("secam_rule.ini");
}

}  // namespace testing_support
