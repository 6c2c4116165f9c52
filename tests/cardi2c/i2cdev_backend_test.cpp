// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/i2cdev_backend.h"

#include "cardi2c/lib/scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using cardi2c::DeviceCalls;
using cardi2c::I2cDevBackend;

// What the fake kernel saw, and how it answers.
struct Message {
    // Both as i2c_msg carries them: the address in its 7-bit form, and I2C_M_RD set in the flags
    // of a read.
    unsigned address, flags;
    std::string bytes;  // written bytes; for reads, the length only
};

// The default adapter offers both ways in, so a test can see which one the backend picks: Transfer
// goes out as I2C_RDWR, while Probe uses the emulated SMBus receive byte.
constexpr unsigned long kPlainI2c = I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL;
// An SMBus controller such as i2c-stub: no plain I2C at all.
constexpr unsigned long kSmbusOnly = I2C_FUNC_SMBUS_QUICK | I2C_FUNC_SMBUS_BYTE |
                                     I2C_FUNC_SMBUS_BYTE_DATA | I2C_FUNC_SMBUS_WORD_DATA |
                                     I2C_FUNC_SMBUS_I2C_BLOCK;

// One test's whole kernel: the settings that the test writes and the logs that the fakes append
// to. The fakes log a call before they decide whether it fails, so refused claims and failed
// transactions are in the logs too.
struct FakeKernel {
    std::vector<std::string> opened;
    // Zero means success here and in ioctlErrno. ioctlErrno touches only I2C_RDWR and I2C_SMBUS;
    // asking for the functions and claiming an address still succeed with it set.
    int openErrno = 0;
    int ioctlErrno = 0;
    int closes = 0;
    unsigned long functions = kPlainI2c;
    std::vector<unsigned long> requests;
    std::vector<std::string> calls;  // claims and SMBus transactions, in words
    std::vector<std::vector<Message>> transactions;
    // Repeated as often as a read needs: three bytes come out as 5E 12 5E. It must not be empty,
    // since the fakes take an index modulo its size.
    std::string readAnswer = "\x5E\x12";
    // The 7-bit addresses that answer (all, when empty), and those a driver holds.
    std::vector<unsigned> present, busy;
    // The address of the last claim that succeeded. An SMBus request carries no address of its
    // own, so FakeSmbus looks here to know which chip is meant. Closing the node does not reset
    // it.
    unsigned claimed = 0;
};

// The fakes are plain functions with no argument for context, so they find the current test's
// state through this pointer. The fixture sets it; outside an I2cDev test it is null, and the
// fakes use it without a check.
FakeKernel* kernel = nullptr;

bool Holds(const std::vector<unsigned>& list, unsigned address) {
    return std::find(list.begin(), list.end(), address) != list.end();
}

// Fails the way a system call does, with -1 returned and the reason in errno, so that a fake can
// return the result directly.
int Fail(int error) {
    errno = error;
    return -1;
}

int FakeOpen(const char* path, int flags) {
    // Only the access mode is compared, so further flags such as O_CLOEXEC would not fail the
    // test.
    EXPECT_EQ(flags & O_ACCMODE, O_RDWR);
    kernel->opened.push_back(path);
    // 42 is the descriptor that FakeIoctl insists on, which shows that the backend passes on what
    // open gave it.
    return kernel->openErrno != 0 ? Fail(kernel->openErrno) : 42;
}

// Puts the transaction into words for the log, then answers it: first whether the claimed chip is
// there, then the error that was set, and only then the read bytes. A failing read therefore
// leaves the data untouched.
int FakeSmbus(const i2c_smbus_ioctl_data& data) {
    char words[64];
    std::snprintf(words, sizeof words, "smbus %s %02x size %u", data.read_write ? "read" : "write",
                  data.command, data.size);
    std::string call = words;
    // The data is looked at only for the sizes that have some: a quick write has none, and a send
    // byte carries its value in the command, so for those data.data may be null.
    if (data.read_write == I2C_SMBUS_WRITE && data.size == I2C_SMBUS_BYTE_DATA) {
        std::snprintf(words, sizeof words, " byte %02x", data.data->byte);
        call += words;
    }
    if (data.size == I2C_SMBUS_I2C_BLOCK_DATA) {
        call += " length " + std::to_string(data.data->block[0]);
        if (data.read_write == I2C_SMBUS_WRITE) {
            call += " bytes";
            // The bytes of a block start at index 1, after the length in block[0]. The second
            // bound keeps the loop inside the array when the length is more than the 32 that a
            // block may hold.
            for (unsigned j = 1; j <= data.data->block[0] && j <= I2C_SMBUS_BLOCK_MAX; ++j) {
                std::snprintf(words, sizeof words, " %02x", data.data->block[j]);
                call += words;
            }
        }
    }
    kernel->calls.push_back(call);
    // An empty list means that every address answers, so tests that don't care about absent chips
    // need not set it.
    if (!kernel->present.empty() && !Holds(kernel->present, kernel->claimed)) {
        return Fail(ENXIO);
    }
    if (kernel->ioctlErrno != 0) {
        return Fail(kernel->ioctlErrno);
    }
    if (data.read_write == I2C_SMBUS_READ && data.data != nullptr) {
        if (data.size == I2C_SMBUS_I2C_BLOCK_DATA) {
            // The length asked for stands in block[0], where a byte would.
            for (unsigned j = 0; j < data.data->block[0] && j < I2C_SMBUS_BLOCK_MAX; ++j) {
                // block[0] stays as the caller set it and the answer goes in behind it. A length
                // of 3 with the default answer fills block[1] to block[3] with 5E 12 5E.
                data.data->block[1 + j] =
                    static_cast<__u8>(kernel->readAnswer[j % kernel->readAnswer.size()]);
            }
        } else {
            // The data is a union, so this is the same storage as block[0]. It serves byte reads
            // and receive byte alike.
            data.data->byte = static_cast<__u8>(kernel->readAnswer[0]);
        }
    }
    return 0;
}

// Logs all messages of the call as one transaction, so that a test can tell a write and a read
// joined in one ioctl from two separate ones. The read buffers are filled before the outcome is
// decided.
int FakeRdwr(const i2c_rdwr_ioctl_data& data) {
    std::vector<Message> messages;
    for (unsigned i = 0; i < data.nmsgs; ++i) {
        const i2c_msg& m = data.msgs[i];
        if (m.flags & I2C_M_RD) {
            for (unsigned j = 0; j < m.len; ++j) {
                m.buf[j] = static_cast<__u8>(kernel->readAnswer[j % kernel->readAnswer.size()]);
            }
            messages.push_back({m.addr, m.flags, std::string(m.len, '?')});
        } else {
            messages.push_back(
                {m.addr, m.flags, std::string(reinterpret_cast<char*>(m.buf), m.len)});
        }
    }
    kernel->transactions.push_back(messages);
    // The first message's address decides for the whole transaction. Unlike FakeSmbus, this does
    // not depend on the claimed address, because each message brings its own.
    if (!kernel->present.empty() && !Holds(kernel->present, data.msgs[0].addr)) {
        return Fail(ENXIO);
    }
    // I2C_RDWR returns the number of messages carried out on success, not 0.
    return kernel->ioctlErrno != 0 ? Fail(kernel->ioctlErrno) : static_cast<int>(data.nmsgs);
}

int FakeIoctl(int fd, unsigned long request, void* argument) {
    EXPECT_EQ(fd, 42);
    kernel->requests.push_back(request);
    switch (request) {
        case I2C_FUNCS:
            *static_cast<unsigned long*>(argument) = kernel->functions;
            return 0;
        case I2C_SLAVE:
        case I2C_SLAVE_FORCE: {
            // These two requests pass the address by value in the pointer argument, so it is
            // converted back and never dereferenced.
            const auto address = static_cast<unsigned>(reinterpret_cast<unsigned long>(argument));
            char words[32];
            std::snprintf(words, sizeof words, "%s %02x",
                          request == I2C_SLAVE ? "claim" : "claim by force", address);
            kernel->calls.push_back(words);
            // Only the plain claim can be refused. The refusal returns before claimed is changed,
            // so the node stays on the address it had.
            if (request == I2C_SLAVE && Holds(kernel->busy, address)) {
                return Fail(EBUSY);
            }
            kernel->claimed = address;
            return 0;
        }
        case I2C_RDWR:
            return FakeRdwr(*static_cast<i2c_rdwr_ioctl_data*>(argument));
        case I2C_SMBUS:
            return FakeSmbus(*static_cast<i2c_smbus_ioctl_data*>(argument));
        default:
            // A request the fake does not know fails the test even if the backend would cope with
            // the error.
            ADD_FAILURE() << "ioctl " << request;
            return Fail(ENOTTY);
    }
}

int FakeClose(int) {
    ++kernel->closes;
    return 0;
}

// Each test gets a fresh fake, but all backends made within one test share it. A backend is a
// local of the test body, so it is destroyed, and closes its node, while kernel still points at
// the fake.
class I2cDev : public ::testing::Test {
  protected:
    I2cDev() { kernel = &fake; }
    ~I2cDev() override { kernel = nullptr; }

    FakeKernel fake;
    DeviceCalls calls{FakeOpen, FakeIoctl, FakeClose};
};

TEST_F(I2cDev, AWriteIsOneMessageToTheSevenBitAddress) {
    I2cDevBackend backend("/dev/i2c-1", calls);
    const std::uint8_t bytes[2] = {0x01, 0x06};
    // The request holds the address in 8-bit form, with the 7-bit one in its upper bits: 0x88 >> 1
    // is 0x44. After the third field come the count to write, the count to read, and the two
    // buffers.
    EXPECT_EQ(backend.Transfer({0, 0x88, 0, 2, 0, bytes, nullptr}), 0);
    ASSERT_EQ(fake.transactions.size(), 1u);
    EXPECT_EQ(fake.requests, (std::vector<unsigned long>{I2C_FUNCS, I2C_SLAVE,
                                                         I2C_RDWR}));  // asked, claimed, sent
    EXPECT_EQ(fake.calls, std::vector<std::string>{"claim 44"});
    ASSERT_EQ(fake.transactions[0].size(), 1u);
    EXPECT_EQ(fake.transactions[0][0].address, 0x44u);
    EXPECT_EQ(fake.transactions[0][0].flags, 0u);
    EXPECT_EQ(fake.transactions[0][0].bytes, "\x01\x06");
    EXPECT_EQ(fake.opened, std::vector<std::string>{"/dev/i2c-1"});
}

// Both messages must be in one I2C_RDWR, which joins them with a repeated start. The register
// number and the read then cannot be split by another user of the bus.
TEST_F(I2cDev, AWriteThenReadIsTwoMessagesInOneTransaction) {
    I2cDevBackend backend("/dev/i2c-3", calls);
    const std::uint8_t reg = 0x01;
    std::uint8_t buffer[2] = {};
    EXPECT_EQ(backend.Transfer({0, 0x88, 0, 1, 2, &reg, buffer}), 0);
    ASSERT_EQ(fake.transactions.at(0).size(), 2u);
    EXPECT_EQ(fake.transactions[0][0].bytes, "\x01");
    EXPECT_EQ(fake.transactions[0][1].address, 0x44u);
    EXPECT_EQ(fake.transactions[0][1].flags, static_cast<unsigned>(I2C_M_RD));
    EXPECT_EQ(fake.transactions[0][1].bytes.size(), 2u);
    EXPECT_EQ(buffer[0], 0x5E);
    EXPECT_EQ(buffer[1], 0x12);
}

TEST_F(I2cDev, TheDeviceIsOpenedOnceAndClosedAtTheEnd) {
    {
        I2cDevBackend backend("/dev/i2c-1", calls);
        const std::uint8_t bytes[2] = {0x01, 0x06};
        backend.Transfer({0, 0x88, 0, 2, 0, bytes, nullptr});
        backend.Transfer({0, 0x88, 0, 2, 0, bytes, nullptr});
        EXPECT_EQ(fake.opened.size(), 1u);
    }
    // Checked after the inner scope, since it is the backend's destructor that closes the node.
    EXPECT_EQ(fake.closes, 1);
}

// The first two cases fail at open, the others at the transaction itself. Each case has its own
// backend, because a node that is already open would not be opened again and openErrno would go
// unseen.
TEST_F(I2cDev, FailuresGiveTheErrorNumberAsStatus) {
    const struct {
        int openErrno, ioctlErrno;
        std::uint16_t status;
    } cases[] = {{ENOENT, 0, ENOENT},
                 {EACCES, 0, EACCES},
                 {0, ENXIO, ENXIO},
                 {0, EREMOTEIO, EREMOTEIO},
                 {0, ETIMEDOUT, ETIMEDOUT}};
    for (const auto& c : cases) {
        fake.openErrno = c.openErrno;
        fake.ioctlErrno = c.ioctlErrno;
        I2cDevBackend backend("/dev/i2c-9", calls);
        const std::uint8_t bytes[2] = {0x01, 0x06};
        EXPECT_EQ(backend.Transfer({0, 0x88, 0, 2, 0, bytes, nullptr}), c.status);
    }
    // A failure that left errno at 0 must still not be reported as status 0, which means success.
    EXPECT_NE(cardi2c::StatusFromErrno(0), 0);
}

// Two ways to be malformed: two bytes to write with no buffer to take them from, and an address of
// 0x100, which does not fit in 8 bits even though nothing is to be transferred.
TEST_F(I2cDev, BrokenRequestsNeverReachTheKernel) {
    I2cDevBackend backend("/dev/i2c-1", calls);
    EXPECT_EQ(backend.Transfer({0, 0x88, 0, 2, 0, nullptr, nullptr}), CARDI2C_STATUS_BAD_REQUEST);
    EXPECT_EQ(backend.Transfer({0, 0x100, 0, 0, 0, nullptr, nullptr}), CARDI2C_STATUS_BAD_REQUEST);
    EXPECT_TRUE(fake.transactions.empty());
}

// The first byte written becomes the SMBus command and the rest its data. The pair 01 06 is a byte
// write of 06 to command 01, and the burst 0A 11 22 33 is a block of length 3 to command 0A.
TEST_F(I2cDev, AnSmbusAdapterGetsTheTransfersAsSmbusTransactions) {
    fake.functions = kSmbusOnly;
    I2cDevBackend backend("/dev/i2c-0", calls);
    const std::uint8_t reg = 0x01;
    const std::uint8_t pair[2] = {0x01, 0x06};
    const std::uint8_t burst[4] = {0x0A, 0x11, 0x22, 0x33};
    std::uint8_t buffer[3] = {};
    EXPECT_EQ(backend.Transfer({0, 0x88, 0, 1, 1, &reg, buffer}), 0);
    EXPECT_EQ(buffer[0], 0x5E);
    EXPECT_EQ(backend.Transfer({0, 0x88, 0, 2, 0, pair, nullptr}), 0);
    EXPECT_EQ(backend.Transfer({0, 0x88, 0, 4, 0, burst, nullptr}), 0);
    EXPECT_EQ(backend.Transfer({0, 0x88, 0, 1, 3, &reg, buffer}), 0);
    // The third byte read is 5E again, as the two-byte answer starts over.
    EXPECT_EQ(buffer[2], 0x5E);
    // One claim serves all four transfers, since the address stays the same.
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{
                  "claim 44",
                  "smbus read 01 size " + std::to_string(I2C_SMBUS_BYTE_DATA),
                  "smbus write 01 size " + std::to_string(I2C_SMBUS_BYTE_DATA) + " byte 06",
                  "smbus write 0a size " + std::to_string(I2C_SMBUS_I2C_BLOCK_DATA) +
                      " length 3 bytes 11 22 33",
                  "smbus read 01 size " + std::to_string(I2C_SMBUS_I2C_BLOCK_DATA) + " length 3",
              }));
    EXPECT_TRUE(fake.transactions.empty());  // never I2C_RDWR
    EXPECT_EQ(std::count(fake.requests.begin(), fake.requests.end(), I2C_FUNCS), 1);
}

TEST_F(I2cDev, WhatTheAdapterCannotCarryHasAStatusOfItsOwn) {
    fake.functions = I2C_FUNC_SMBUS_BYTE_DATA;  // no block transfers
    I2cDevBackend backend("/dev/i2c-0", calls);
    const std::uint8_t burst[3] = {0x0A, 0x11, 0x22};
    std::uint8_t buffer[2] = {};
    const std::uint8_t reg = 0x01;
    EXPECT_EQ(backend.Transfer({0, 0x88, 0, 3, 0, burst, nullptr}), CARDI2C_STATUS_UNSUPPORTED);
    EXPECT_EQ(backend.Transfer({0, 0x88, 0, 1, 2, &reg, buffer}), CARDI2C_STATUS_UNSUPPORTED);
    // The claim comes before the choice of transaction, so it is logged even though both requests
    // are turned down. The second request needs no claim of its own.
    EXPECT_EQ(fake.calls, std::vector<std::string>{"claim 44"});  // nothing reached the bus
}

TEST_F(I2cDev, AChipThatADriverOwnsIsBusyUnlessForced) {
    fake.busy = {0x44};
    const std::uint8_t pair[2] = {0x01, 0x06};
    {
        I2cDevBackend backend("/dev/i2c-1", calls);
        EXPECT_EQ(backend.Transfer({0, 0x88, 0, 2, 0, pair, nullptr}), EBUSY);
        EXPECT_TRUE(fake.transactions.empty());
    }
    // Drops the claim that the first backend was refused, so that the list below holds only what
    // the forced one does.
    fake.calls.clear();
    // With the third argument true the claim goes out as I2C_SLAVE_FORCE, which the fake grants
    // without looking at the busy list.
    I2cDevBackend forced("/dev/i2c-1", calls, true);
    EXPECT_EQ(forced.Transfer({0, 0x88, 0, 2, 0, pair, nullptr}), 0);
    EXPECT_EQ(forced.Transfer({0, 0x88, 0, 2, 0, pair, nullptr}), 0);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"claim by force 44"});  // claimed once
    EXPECT_EQ(fake.transactions.size(), 2u);
}

// The default adapter has SMBus emulation, so the scan goes out as receive byte and no I2C_RDWR is
// logged. The chip at 0x50 is refused at the claim, which gives UU in the table and one read fewer
// than claims: 111 against 112.
TEST_F(I2cDev, AScanOnlyReadsAndListsWhatAnswers) {
    fake.present = {0x44, 0x60};
    fake.busy = {0x50};
    I2cDevBackend backend("/dev/i2c-2", calls);
    const std::string table = cardi2c::ScanTable([&](std::uint8_t address) {
        const std::uint16_t status = backend.Probe(address);
        return status == 0       ? cardi2c::Probe::kPresent
               : status == EBUSY ? cardi2c::Probe::kBusy
                                 : cardi2c::Probe::kAbsent;
    });
    EXPECT_EQ(table,
              "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n"
              "00:                         -- -- -- -- -- -- -- --\n"
              "10: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\n"
              "20: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\n"
              "30: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\n"
              "40: -- -- -- -- 44 -- -- -- -- -- -- -- -- -- -- --\n"
              "50: UU -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\n"
              "60: 60 -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\n"
              "70: -- -- -- -- -- -- -- --                        \n");
    // 0x08 to 0x77, each claimed once and, but for the driver's, read once.
    EXPECT_EQ(std::count_if(fake.calls.begin(), fake.calls.end(),
                            [](const std::string& c) { return c.starts_with("claim "); }),
              0x70);
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(),
                         "smbus read 00 size " + std::to_string(I2C_SMBUS_BYTE)),
              0x70 - 1);
    for (const std::string& call : fake.calls) {
        EXPECT_FALSE(call.starts_with("smbus write")) << call;  // never a write
    }
    EXPECT_TRUE(fake.transactions.empty());
    EXPECT_EQ(fake.opened.size(), 1u);
}

TEST_F(I2cDev, AScanOfAnSmbusAdapterReadsByteAndWritesQuickOnlyWhenAsked) {
    fake.functions = kSmbusOnly;
    fake.present = {0x44};
    fake.busy = {0x50};
    I2cDevBackend backend("/dev/i2c-0", calls);
    EXPECT_EQ(backend.Probe(0x44), 0);
    // The refusal ends the probe at the claim: no read follows "claim 50" in the log.
    EXPECT_EQ(backend.Probe(0x50), EBUSY);
    EXPECT_EQ(backend.Probe(0x45), ENXIO);
    // By now the claim has moved on to 0x45, so 0x44 is claimed again. The second argument asks
    // for the quick write instead of the read.
    EXPECT_EQ(backend.Probe(0x44, true), 0);
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{
                  "claim 44", "smbus read 00 size " + std::to_string(I2C_SMBUS_BYTE), "claim 50",
                  "claim 45", "smbus read 00 size " + std::to_string(I2C_SMBUS_BYTE), "claim 44",
                  "smbus write 00 size " + std::to_string(I2C_SMBUS_QUICK)}));
    fake.functions = I2C_FUNC_SMBUS_BYTE_DATA;  // neither receive byte nor quick nor plain I2C
    // A new backend, because the first one has already asked its open node for the functions and
    // would not notice the change.
    I2cDevBackend bare("/dev/i2c-5", calls);
    EXPECT_EQ(bare.Probe(0x44), CARDI2C_STATUS_UNSUPPORTED);
    EXPECT_EQ(bare.Probe(0x44, true), CARDI2C_STATUS_UNSUPPORTED);
}

// The request's bytes as the fake shows them: "0a 11 12".
std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // Room for the longest piece: a space, two digits and the terminating zero.
        char byte[4];
        std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : " %02x", bytes[i]);
        text += byte;
    }
    return text;
}

// On an adapter without plain I2C, each shape of request becomes the one
// SMBus transaction that carries it, when the adapter has that one; the
// read bytes fill the caller's buffer, and not a byte beyond.
TEST_F(I2cDev, EachRequestBecomesTheSmbusTransactionOfItsShape) {
    const std::string byte = std::to_string(I2C_SMBUS_BYTE);
    const std::string byteData = std::to_string(I2C_SMBUS_BYTE_DATA);
    const std::string block = std::to_string(I2C_SMBUS_I2C_BLOCK_DATA);
    // The command 0A followed by 11, 12, 13 and so on, so that a shifted or lost byte shows up in
    // the log. The longest write in the table takes 34 of the 40 bytes.
    std::uint8_t written[40];
    for (std::size_t i = 0; i < sizeof written; ++i) {
        written[i] = static_cast<std::uint8_t>(i == 0 ? 0x0A : 0x10 + i);
    }
    // Most rows give the adapter a single ability, to show that nothing else stands in for a
    // missing one: a one-byte register access is not turned into a block of one. The rows of 32
    // and 33 lie on either side of the largest SMBus block.
    const struct {
        const char* name;
        unsigned long functions;
        std::uint16_t writes, reads;
        std::string call;  // the transaction after the claim; empty: none, unsupported
    } cases[] = {
        {"a register read", I2C_FUNC_SMBUS_READ_BYTE_DATA, 1, 1, "smbus read 0a size " + byteData},
        {"a register read with block reads alone", I2C_FUNC_SMBUS_READ_I2C_BLOCK, 1, 1, ""},
        {"a read of two", I2C_FUNC_SMBUS_READ_I2C_BLOCK, 1, 2,
         "smbus read 0a size " + block + " length 2"},
        {"a read of 32", I2C_FUNC_SMBUS_READ_I2C_BLOCK, 1, 32,
         "smbus read 0a size " + block + " length 32"},
        {"a read of 33", I2C_FUNC_SMBUS_READ_I2C_BLOCK, 1, 33, ""},
        {"a read of two without block reads", I2C_FUNC_SMBUS_READ_BYTE_DATA, 1, 2, ""},
        {"a register write", I2C_FUNC_SMBUS_WRITE_BYTE_DATA, 2, 0,
         "smbus write 0a size " + byteData + " byte 11"},
        {"a register write with block writes alone", I2C_FUNC_SMBUS_WRITE_I2C_BLOCK, 2, 0, ""},
        {"a burst of two", I2C_FUNC_SMBUS_WRITE_I2C_BLOCK, 3, 0,
         "smbus write 0a size " + block + " length 2 bytes 11 12"},
        {"a burst of 32", I2C_FUNC_SMBUS_WRITE_I2C_BLOCK, 33, 0,
         "smbus write 0a size " + block + " length 32 bytes " + Hex(written + 1, 32)},
        {"a burst of 33", I2C_FUNC_SMBUS_WRITE_I2C_BLOCK, 34, 0, ""},
        {"a burst without block writes", I2C_FUNC_SMBUS_WRITE_BYTE_DATA, 3, 0, ""},
        {"the pointer alone", I2C_FUNC_SMBUS_WRITE_BYTE, 1, 0, "smbus write 0a size " + byte},
        {"the pointer alone without send byte", I2C_FUNC_SMBUS_BYTE_DATA, 1, 0, ""},
        {"a byte received", I2C_FUNC_SMBUS_READ_BYTE, 0, 1, "smbus read 00 size " + byte},
        {"a byte received without receive byte", I2C_FUNC_SMBUS_WRITE_BYTE, 0, 1, ""},
        {"nothing", I2C_FUNC_SMBUS_QUICK, 0, 0,
         "smbus write 00 size " + std::to_string(I2C_SMBUS_QUICK)},
        {"nothing without quick", I2C_FUNC_SMBUS_BYTE, 0, 0, ""},
        {"a write and a read of two", kSmbusOnly, 2, 2, ""},
    };
    for (const auto& c : cases) {
        fake.functions = c.functions;
        fake.calls.clear();
        // Three bytes rather than two, so that the pattern does not line up with the even lengths:
        // in a read of 32 the last byte is index 31 % 3 = 1, which is 12.
        fake.readAnswer = "\x5E\x12\x34";
        I2cDevBackend backend("/dev/i2c-0", calls);
        std::uint8_t buffer[40];
        // EE does not occur in the answer, so a byte that was written by mistake can be told from
        // one left alone.
        std::memset(buffer, 0xEE, sizeof buffer);
        const std::uint16_t status =
            backend.Transfer({0, 0x88, 0, c.writes, c.reads, written, buffer});
        EXPECT_EQ(status, c.call.empty() ? CARDI2C_STATUS_UNSUPPORTED : 0) << c.name;
        // The claim is expected in the unsupported rows as well, because it precedes the choice of
        // transaction.
        std::vector<std::string> expected{"claim 44"};
        if (!c.call.empty()) {
            expected.push_back(c.call);
        }
        EXPECT_EQ(fake.calls, expected) << c.name;
        // After a status other than 0 no byte may have changed, so the whole buffer is compared
        // with EE.
        const std::size_t filled = status == 0 ? c.reads : 0;
        for (std::size_t i = 0; i < sizeof buffer; ++i) {
            const std::uint8_t want =
                i < filled ? static_cast<std::uint8_t>(fake.readAnswer[i % fake.readAnswer.size()])
                           : 0xEE;
            EXPECT_EQ(buffer[i], want) << c.name << ", byte " << i;
        }
        EXPECT_TRUE(fake.transactions.empty()) << c.name;  // never I2C_RDWR
    }
}

// A read that fails leaves the caller's buffer as it was.
TEST_F(I2cDev, AFailedSmbusReadFillsNothing) {
    fake.functions = kSmbusOnly;
    fake.ioctlErrno = EREMOTEIO;
    const std::uint8_t reg = 0x01;
    // One byte goes out as a byte read, 2 and 32 as block reads, so both paths are covered. The
    // first and last byte of each are checked.
    for (const std::uint16_t reads : {1, 2, 32}) {
        I2cDevBackend backend("/dev/i2c-0", calls);
        std::uint8_t buffer[32];
        std::memset(buffer, 0xEE, sizeof buffer);
        EXPECT_EQ(backend.Transfer({0, 0x88, 0, 1, reads, &reg, buffer}), EREMOTEIO) << reads;
        EXPECT_EQ(buffer[0], 0xEE) << reads;
        EXPECT_EQ(buffer[reads - 1], 0xEE) << reads;
    }
    I2cDevBackend backend("/dev/i2c-0", calls);
    std::uint8_t received = 0xEE;
    // Nothing is written here, so the null write buffer is allowed, and the request goes out as a
    // receive byte.
    EXPECT_EQ(backend.Transfer({0, 0x88, 0, 0, 1, nullptr, &received}), EREMOTEIO);
    EXPECT_EQ(received, 0xEE);
}

// Plain I2C takes every shape as one I2C_RDWR: a message for what is
// written (an empty one when nothing is written or read), one for what is
// read.
TEST_F(I2cDev, EachRequestIsOneTransactionOnPlainI2c) {
    const std::uint8_t bytes[2] = {0x01, 0x06};
    const unsigned read = I2C_M_RD;
    const struct {
        const char* name;
        std::uint16_t writes, reads;
        std::vector<Message> messages;
    } cases[] = {
        {"a write", 2, 0, {{0x44, 0, "\x01\x06"}}},
        {"a read alone", 0, 2, {{0x44, read, "??"}}},
        {"a write then a read", 1, 2, {{0x44, 0, "\x01"}, {0x44, read, "??"}}},
        {"nothing", 0, 0, {{0x44, 0, ""}}},
    };
    for (const auto& c : cases) {
        // Each case looks at transactions[0], so the one from the case before has to go first.
        fake.transactions.clear();
        I2cDevBackend backend("/dev/i2c-1", calls);
        std::uint8_t buffer[2] = {};
        EXPECT_EQ(backend.Transfer({0, 0x88, 0, c.writes, c.reads, bytes, buffer}), 0) << c.name;
        ASSERT_EQ(fake.transactions.size(), 1u) << c.name;
        const std::vector<Message>& got = fake.transactions[0];
        // An ASSERT, because the loop below indexes both lists by the length of one of them.
        ASSERT_EQ(got.size(), c.messages.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].address, c.messages[i].address) << c.name << ", message " << i;
            EXPECT_EQ(got[i].flags, c.messages[i].flags) << c.name << ", message " << i;
            EXPECT_EQ(got[i].bytes, c.messages[i].bytes) << c.name << ", message " << i;
        }
    }
}

// What an open node was asked (its functions, the claimed address) holds
// while it is open; once it is let go, the next transfer asks anew.
TEST_F(I2cDev, AReleasedNodeIsAskedAndClaimedAnew) {
    I2cDevBackend backend("/dev/i2c-1", calls);
    const std::uint8_t bytes[2] = {0x01, 0x06};
    EXPECT_EQ(backend.Transfer({0, 0x88, 0, 2, 0, bytes, nullptr}), 0);
    EXPECT_EQ(backend.Transfer({0, 0x88, 0, 2, 0, bytes, nullptr}), 0);
    // 0x8A >> 1 is 0x45, so the node has to be claimed for the new address.
    EXPECT_EQ(backend.Transfer({0, 0x8A, 0, 2, 0, bytes, nullptr}), 0);  // another address
    backend.Release();
    EXPECT_EQ(fake.closes, 1);
    // This shows only because the node is asked again. With the old functions still remembered,
    // the next write would go out as I2C_RDWR and be missing from the calls below.
    fake.functions = I2C_FUNC_SMBUS_BYTE_DATA;  // another adapter under that node now
    EXPECT_EQ(backend.Transfer({0, 0x8A, 0, 2, 0, bytes, nullptr}), 0);
    // The three writes before the release went out as I2C_RDWR and are logged in transactions, so
    // only their claims stand here. The second "claim 45" is the one made after the release.
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{
                  "claim 44", "claim 45", "claim 45",
                  "smbus write 01 size " + std::to_string(I2C_SMBUS_BYTE_DATA) + " byte 06"}));
    EXPECT_EQ(std::count(fake.requests.begin(), fake.requests.end(), I2C_FUNCS), 2);
    EXPECT_EQ(fake.opened.size(), 2u);
}

// A claim that was refused is asked again at the next transfer (the
// driver may have let the chip go); the node keeps the address it had
// before, which needs no claim again.
TEST_F(I2cDev, ARefusedClaimIsTriedAgainAndKeepsTheOneBefore) {
    fake.functions = kSmbusOnly;  // SMBus goes to the claimed address
    fake.busy = {0x44};
    I2cDevBackend backend("/dev/i2c-1", calls);
    const std::uint8_t bytes[2] = {0x01, 0x06};
    EXPECT_EQ(backend.Transfer({0, 0x88, 0, 2, 0, bytes, nullptr}), EBUSY);
    fake.busy.clear();
    // The refusal must not be remembered as a claim: if it were, no second "claim 44" would be
    // logged.
    EXPECT_EQ(backend.Transfer({0, 0x88, 0, 2, 0, bytes, nullptr}), 0);
    fake.busy = {0x45};
    EXPECT_EQ(backend.Transfer({0, 0x8A, 0, 2, 0, bytes, nullptr}), EBUSY);
    // The refused claim of 0x45 left the node on 0x44, so this write goes straight out. Had the
    // backend taken 0x45 for claimed, it would claim 0x44 once more here.
    EXPECT_EQ(backend.Transfer({0, 0x88, 0, 2, 0, bytes, nullptr}), 0);
    const std::string write =
        "smbus write 01 size " + std::to_string(I2C_SMBUS_BYTE_DATA) + " byte 06";
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{"claim 44", "claim 44", write, "claim 45", write}));
    EXPECT_EQ(fake.claimed, 0x44u);
}

// An adapter of plain I2C alone (no SMBus emulation) is probed with a
// read of one byte, in one message.
TEST_F(I2cDev, APlainAdapterIsProbedWithAReadOfOneByte) {
    fake.functions = I2C_FUNC_I2C;
    fake.present = {0x44};
    I2cDevBackend backend("/dev/i2c-2", calls);
    EXPECT_EQ(backend.Probe(0x44), 0);
    EXPECT_EQ(backend.Probe(0x45), ENXIO);
    // Refused for want of the quick write although the chip is present; the backend does not fall
    // back to a read. That is why only two transactions are counted below.
    EXPECT_EQ(backend.Probe(0x44, true), CARDI2C_STATUS_UNSUPPORTED);  // no quick write
    ASSERT_EQ(fake.transactions.size(), 2u);
    for (const std::vector<Message>& transaction : fake.transactions) {
        ASSERT_EQ(transaction.size(), 1u);
        EXPECT_EQ(transaction[0].flags, static_cast<unsigned>(I2C_M_RD));
        EXPECT_EQ(transaction[0].bytes.size(), 1u);
    }
    EXPECT_EQ(fake.transactions[0][0].address, 0x44u);
    // The probe of the absent chip is logged as well, since FakeRdwr records a transaction before
    // it refuses it.
    EXPECT_EQ(fake.transactions[1][0].address, 0x45u);
}

}  // namespace
