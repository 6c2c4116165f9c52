#include "cardi2c/lib/i2cdev_backend.h"

#include "cardi2c/lib/scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

using cardi2c::DeviceCalls;
using cardi2c::I2cDevBackend;

// What the fake kernel saw, and how it answers.
struct Message {
    unsigned address, flags;
    std::string bytes;  // written bytes; for reads, the length only
};

struct FakeKernel {
    std::vector<std::string> opened;
    int openErrno = 0;
    int ioctlErrno = 0;
    int closes = 0;
    std::vector<unsigned long> requests;
    std::vector<std::vector<Message>> transactions;
    std::string readAnswer = "\x5E\x12";
    // For scans: the 7-bit addresses that answer, and those a driver holds.
    std::vector<unsigned> present, busy;
};

FakeKernel* kernel = nullptr;

int FakeOpen(const char* path, int flags) {
    EXPECT_EQ(flags & O_ACCMODE, O_RDWR);
    kernel->opened.push_back(path);
    if (kernel->openErrno != 0) {
        errno = kernel->openErrno;
        return -1;
    }
    return 42;
}

int FakeIoctl(int fd, unsigned long request, void* argument) {
    EXPECT_EQ(fd, 42);
    kernel->requests.push_back(request);
    auto* data = static_cast<i2c_rdwr_ioctl_data*>(argument);
    std::vector<Message> messages;
    for (unsigned i = 0; i < data->nmsgs; ++i) {
        const i2c_msg& m = data->msgs[i];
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
    if (!kernel->present.empty() || !kernel->busy.empty()) {
        const unsigned address = data->msgs[0].addr;
        auto holds = [&](const std::vector<unsigned>& list) {
            return std::find(list.begin(), list.end(), address) != list.end();
        };
        errno = holds(kernel->busy) ? EBUSY : ENXIO;
        return holds(kernel->present) ? 1 : -1;
    }
    if (kernel->ioctlErrno != 0) {
        errno = kernel->ioctlErrno;
        return -1;
    }
    return static_cast<int>(data->nmsgs);
}

int FakeClose(int) {
    ++kernel->closes;
    return 0;
}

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
    EXPECT_EQ(backend.Transfer({0, 0x88, 0, 2, 0, bytes, nullptr}), 0);
    ASSERT_EQ(fake.transactions.size(), 1u);
    EXPECT_EQ(fake.requests[0], static_cast<unsigned long>(I2C_RDWR));
    ASSERT_EQ(fake.transactions[0].size(), 1u);
    EXPECT_EQ(fake.transactions[0][0].address, 0x44u);
    EXPECT_EQ(fake.transactions[0][0].flags, 0u);
    EXPECT_EQ(fake.transactions[0][0].bytes, "\x01\x06");
    EXPECT_EQ(fake.opened, std::vector<std::string>{"/dev/i2c-1"});
}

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
    EXPECT_EQ(fake.closes, 1);
}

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
    EXPECT_NE(cardi2c::StatusFromErrno(0), 0);
}

TEST_F(I2cDev, BrokenRequestsNeverReachTheKernel) {
    I2cDevBackend backend("/dev/i2c-1", calls);
    EXPECT_EQ(backend.Transfer({0, 0x88, 0, 2, 0, nullptr, nullptr}), CARDI2C_STATUS_BAD_REQUEST);
    EXPECT_EQ(backend.Transfer({0, 0x100, 0, 0, 0, nullptr, nullptr}), CARDI2C_STATUS_BAD_REQUEST);
    EXPECT_TRUE(fake.transactions.empty());
}

TEST_F(I2cDev, AScanOnlyReadsAndListsWhatAnswers) {
    fake.present = {0x44, 0x60};
    fake.busy = {0x50};
    I2cDevBackend backend("/dev/i2c-2", calls);
    const std::string table = cardi2c::ScanTable([&](std::uint8_t address) {
        const std::uint16_t status = backend.ProbeRead(address);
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
    ASSERT_EQ(fake.transactions.size(), 0x70u);  // 0x08 to 0x77, once each
    for (const auto& transaction : fake.transactions) {
        ASSERT_EQ(transaction.size(), 1u);
        EXPECT_EQ(transaction[0].flags, static_cast<unsigned>(I2C_M_RD));  // never a write
        EXPECT_EQ(transaction[0].bytes.size(), 1u);
    }
    EXPECT_EQ(fake.opened.size(), 1u);
}

}  // namespace
