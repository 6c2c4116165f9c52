// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/sim_backend.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include "cardi2c/lib/library.h"
#include "support/captured_stderr.h"
#include "support/temp_dir.h"

namespace {

using cardi2c::Library;

// Builds a write-only request: the write count is the vector's size and the read count is 0. The
// request borrows the bytes, so the vector must outlive the call that uses it.
BusRequest Write(std::uint16_t port, const std::vector<std::uint8_t>& bytes) {
    return {0, port, 0, static_cast<std::uint16_t>(bytes.size()), 0, bytes.data(), nullptr};
}

class SimulatedCard : public ::testing::Test {
  protected:
    // Runs after the libraries local to the test body are gone, and before the member name, which
    // it still reads, is destroyed.
    ~SimulatedCard() override { testing_support::RemoveSharedObjects(name); }

    std::uint16_t Set(Library& library, std::vector<std::uint8_t> bytes,
                      std::uint16_t port = 0x88) {
        const BusRequest request = Write(port, bytes);
        return library.Access(request);
    }
    std::vector<std::uint8_t> Get(Library& library, std::uint8_t reg, std::uint16_t count,
                                  std::uint16_t* status = nullptr) {
        // The filler 0xEE makes it visible when a failed transfer left the buffer untouched.
        std::vector<std::uint8_t> buffer(count, 0xEE);
        const BusRequest request{0, 0x88, 0, 1, count, &reg, buffer.data()};
        const std::uint16_t result = library.Access(request);
        if (status != nullptr) {
            *status = result;
        }
        return buffer;
    }

    std::string name = testing_support::UniqueShmName();
    testing_support::TempDir windir;
};

// The first byte written sets the register pointer and the rest follow from there, so 0x11, 0x22
// and 0x33 land in 0x0A, 0x0B and 0x0C. A pointer set to 0x0B therefore reads 0x22 and 0x33. In
// the wrap, 0x44 goes to 0xFF and 0x55 to 0x00, and the read wraps likewise.
TEST_F(SimulatedCard, PowersOnWithPalAndWritesFromTheRegisterPointerOn) {
    Library library(name, "sim", windir.Path());
    EXPECT_EQ(Get(library, 0x01, 1), std::vector<std::uint8_t>{0x03});
    EXPECT_EQ(Set(library, {0x0A, 0x11, 0x22, 0x33}), 0);
    EXPECT_EQ(Get(library, 0x0A, 3), (std::vector<std::uint8_t>{0x11, 0x22, 0x33}));
    // The pointer alone, then a plain read: it goes on from the pointer.
    EXPECT_EQ(Set(library, {0x0B}), 0);
    std::uint8_t read[2] = {};
    const BusRequest readOnly{0, 0x88, 0, 0, 2, nullptr, read};
    EXPECT_EQ(library.Access(readOnly), 0);
    EXPECT_EQ(read[0], 0x22);
    EXPECT_EQ(read[1], 0x33);
    // The pointer wraps at 256.
    EXPECT_EQ(Set(library, {0xFF, 0x44, 0x55}), 0);
    EXPECT_EQ(Get(library, 0xFF, 2), (std::vector<std::uint8_t>{0x44, 0x55}));
}

TEST_F(SimulatedCard, OtherAddressesAndBrokenRequestsFail) {
    Library library(name, "sim", windir.Path());
    EXPECT_EQ(Set(library, {0x01, 0x06}, 0x8A), CARDI2C_STATUS_NO_DEVICE);
    // The low byte of 0x188 is 0x88, so a port cut to eight bits would reach the decoder; it has
    // to be refused instead.
    EXPECT_EQ(Set(library, {0x01, 0x06}, 0x188), CARDI2C_STATUS_BAD_REQUEST);
    // Asks for one byte written and four read, with a null pointer for both.
    const BusRequest noBuffer{0, 0x88, 0, 1, 4, nullptr, nullptr};
    EXPECT_EQ(library.Access(noBuffer), CARDI2C_STATUS_BAD_REQUEST);
    EXPECT_EQ(Get(library, 0x01, 1), std::vector<std::uint8_t>{0x03});  // nothing was written
}

TEST_F(SimulatedCard, EveryLibraryOnTheObjectSeesOneDecoder) {
    Library first(name, "sim", windir.Path());
    Library second(name, "sim", windir.Path());
    EXPECT_EQ(Set(first, {0x01, 0x06}), 0);
    EXPECT_EQ(Get(second, 0x01, 1), std::vector<std::uint8_t>{0x06});
    EXPECT_TRUE(second.Poke(0x01, 0xA3));
    EXPECT_EQ(Get(first, 0x01, 1), std::vector<std::uint8_t>{0xA3});
}

TEST_F(SimulatedCard, InjectedFailuresTakeTheNextTransfersOfAnyProgram) {
    Library tool(name, "sim", windir.Path());
    Library program(name, "sim", windir.Path());
    // Status 7 for two transfers: the read below takes the first and leaves 1, the write takes the
    // second, and the read after that succeeds.
    ASSERT_TRUE(tool.InjectFailure(7, 2));
    std::uint16_t pending = 0;
    EXPECT_EQ(program.PendingFailures(pending), 2u);  // what is still to come, for everyone
    EXPECT_EQ(pending, 7);
    std::uint16_t status = 0;
    const auto failed = Get(program, 0x01, 1, &status);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(tool.PendingFailures(pending), 1u);
    EXPECT_EQ(failed, std::vector<std::uint8_t>{0xEE});  // the buffer is left alone
    EXPECT_EQ(Set(program, {0x01, 0x06}), 7);
    EXPECT_EQ(Get(program, 0x01, 1, &status), std::vector<std::uint8_t>{0x03});  // not written
    EXPECT_EQ(status, 0);
    EXPECT_EQ(program.PendingFailures(pending), 0u);

    ASSERT_TRUE(tool.InjectFailure(9, 100));
    ASSERT_TRUE(tool.InjectFailure(0, 100));  // fail 0 clears
    // Had the hundred failures of status 9 stayed in force, this write would return 9.
    EXPECT_EQ(Set(program, {0x01, 0x06}), 0);
}

TEST_F(SimulatedCard, ResetPutsEverythingBackAtPowerOn) {
    Library library(name, "sim", windir.Path());
    library.Block()->Version = 1;
    library.Block()->RuleCount = 3;
    Set(library, {0x01, 0x06});
    // Injected after the write, which would otherwise use up a failure and leave the register
    // unchanged. Reset has to drop these too, or the last read would fail and return 0xEE.
    library.InjectFailure(5, 10);
    ASSERT_TRUE(library.Reset());
    EXPECT_EQ(library.Block()->Version, 2);
    EXPECT_EQ(library.Block()->RuleCount, 0);
    EXPECT_EQ(Get(library, 0x01, 1), std::vector<std::uint8_t>{0x03});
}

// Registers can be read and written without a block, but injected failures and the reset need one,
// so those calls report false or 0.
TEST_F(SimulatedCard, WithoutABlockTheDecoderIsTheProcesssOwn) {
    Library library("", "sim", windir.Path());
    EXPECT_EQ(library.Block(), nullptr);
    EXPECT_EQ(Get(library, 0x01, 1), std::vector<std::uint8_t>{0x03});
    EXPECT_EQ(Set(library, {0x01, 0x06}), 0);
    EXPECT_EQ(Get(library, 0x01, 1), std::vector<std::uint8_t>{0x06});
    EXPECT_FALSE(library.InjectFailure(7, 1));
    std::uint16_t pending = 0;
    EXPECT_EQ(library.PendingFailures(pending), 0u);
    EXPECT_FALSE(library.Reset());
}

TEST_F(SimulatedCard, AnUnknownBusFailsEveryTransfer) {
    // The capture must begin before the library is built, since the message is written during
    // construction.
    testing_support::CapturedStderr captured;
    Library library(name, "usb", windir.Path());
    EXPECT_NE(captured.Take().find("the bus \"usb\" (from CARDI2C_BUS)"), std::string::npos);
    EXPECT_EQ(Set(library, {0x01, 0x06}), CARDI2C_STATUS_NO_BACKEND);
    EXPECT_FALSE(library.Poke(0x01, 0x06));
}

}  // namespace
