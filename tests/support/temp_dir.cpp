// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace testing_support {

namespace {

// Gives tests directories and shared-memory names of their own, and reads files back whole. The
// directories and names get their endings here, from a random seed drawn once per process and a
// counter, so with seed 123 the fifth call gives 123-4. A TempDir removes its tree when it ends,
// while shared objects need a call of RemoveSharedObjects.
std::string UniqueSuffix() {
    static std::atomic<int> counter{0};
    static const unsigned seed = std::random_device{}();
    std::ostringstream suffix;
    suffix << seed << '-' << counter++;
    return suffix.str();
}

}  // namespace

// Whether others may pass through `folder` and every folder above it.
static bool OthersGetThrough(const std::filesystem::path& folder) {
    // Made absolute first, because the parents of a relative path end in an empty path, which stat
    // refuses. The root is its own parent, and that ends the walk.
    for (std::filesystem::path at = std::filesystem::absolute(folder);; at = at.parent_path()) {
        struct stat status {};
        if (::stat(at.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) {
            return false;
        }
        if (at == at.parent_path()) {
            return true;
        }
    }
}

static std::filesystem::path EveryUsersTemporaryDirectory() {
    for (const std::filesystem::path& candidate :
         {std::filesystem::temp_directory_path(), std::filesystem::path("/tmp"),
          std::filesystem::path("/var/tmp"), std::filesystem::path("/dev/shm")}) {
        if (OthersGetThrough(candidate)) {
            return candidate;
        }
    }
    // No candidate lets others through, so the usual directory has to do.
    return std::filesystem::temp_directory_path();
}

TempDir::TempDir()
    : path_(std::filesystem::temp_directory_path() / ("normflip-test-" + UniqueSuffix())) {
    std::filesystem::create_directories(path_);
}

TempDir::TempDir(EveryUser)
    : path_(EveryUsersTemporaryDirectory() / ("normflip-test-" + UniqueSuffix())) {
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken away the directory's permissions, and without them its entries could
    // not be listed or removed. The error code keeps the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path file = path_ / name;
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before its path is returned.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

std::string UniqueShmName() {
    return "/normflip-test-" + UniqueSuffix();
}

void RemoveSharedObjects(const std::string& name) {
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
        // Marks the test as failed but goes on, so the caller then gets an empty string.
        ADD_FAILURE() << "no fixture " << path;
    }
    return ReadFile(path);
}

std::string SecamRulesFile() {
    return Fixture("secam_rule.ini");
}

}  // namespace testing_support
