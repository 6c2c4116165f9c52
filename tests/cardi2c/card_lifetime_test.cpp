// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// A card that comes and goes: the library holds its node only while it
// uses it, finds it by a name that lasts, and says what failed where.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cardi2c/lib/bus_names.h"
#include "cardi2c/lib/library.h"
#include "common/bus_failure.h"
#include "support/captured_stderr.h"
#include "support/temp_dir.h"

namespace {

using cardi2c::DeviceCalls;
using cardi2c::Library;
using cardi2c::SystemPaths;

// The kernel as the library's system calls see it: which nodes open, what
// their transfers answer, and every open and close in order.
struct FakeKernel {
    // The fakes also add "refused PATH", "absent PATH", "transfer" and "S_STD". Most tests compare
    // the whole list, so an extra call or another order fails them.
    std::vector<std::string> events;      // "open /dev/i2c-0", "close", "write", "read"
    std::set<std::string> missing;        // nodes that do not open (ENOENT)
    std::map<std::string, int> refused;   // nodes that do not open, and why
    std::set<std::string> notVideo;       // nodes that answer VIDIOC_QUERYCAP with ENOTTY
    // An errno, or 0 for success. It applies to I2C_RDWR and to VIDIOC_S_STD, not to opening a
    // node or asking what it can do.
    int transferErrno = 0;                // what a transfer answers
    v4l2_std_id standard = V4L2_STD_PAL;  // a video node's, as S_STD set it
    // Opens that succeeded less closes: 0 after a call shows that the library held nothing back.
    int openFiles = 0;
    // The path opened last. Every open returns the same descriptor, so FakeIoctl can tell the node
    // only by this; a close leaves it as it is.
    std::string open;
};

// The fakes are plain functions with no argument for a context, so they reach their state through
// this pointer. The fixture sets it for the length of one test; a fake called outside that would
// follow a null pointer.
FakeKernel* kernel = nullptr;

// Fails as a system call does, with errno set and -1 returned, so that a fake can do both in one
// return statement.
int Fail(int error) {
    errno = error;
    return -1;
}

// Goes by the two sets alone and never looks at the file system: a path in neither one opens, even
// if no such file exists. `refused` is asked first, so its error wins over ENOENT for a node that
// is in both.
int FakeOpen(const char* path, int) {
    if (const auto refused = kernel->refused.find(path); refused != kernel->refused.end()) {
        kernel->events.push_back("refused " + std::string(path));
        return Fail(refused->second);
    }
    if (kernel->missing.contains(path)) {
        kernel->events.push_back(std::string("absent ") + path);
        return Fail(ENOENT);
    }
    kernel->events.push_back(std::string("open ") + path);
    kernel->open = path;
    ++kernel->openFiles;
    // Not a real descriptor. It must reach only FakeIoctl and FakeClose, which ignore its value.
    return 5;
}

// Answers the requests by the path opened last and the errno a test has set; what is not listed
// here fails as an unknown request.
int FakeIoctl(int, unsigned long request, void* argument) {
    switch (request) {
        case I2C_FUNCS:
            *static_cast<unsigned long*>(argument) = I2C_FUNC_I2C;
            return 0;
        case I2C_SLAVE:
            return 0;
        case I2C_RDWR:
            // Recorded before the outcome is chosen, so a transfer that fails is in the list as
            // well.
            kernel->events.push_back("transfer");
            return kernel->transferErrno != 0 ? Fail(kernel->transferErrno) : 1;
        case VIDIOC_QUERYCAP: {
            // This check comes before any switch of standard, so a node listed here can fail with
            // ENOTTY without an "S_STD" event.
            if (kernel->notVideo.contains(kernel->open)) {
                return Fail(ENOTTY);
            }
            auto* capability = static_cast<v4l2_capability*>(argument);
            *capability = {};
            capability->capabilities = V4L2_CAP_VIDEO_CAPTURE;
            return 0;
        }
        case VIDIOC_S_STD:
            kernel->events.push_back("S_STD");
            // A failed switch leaves `standard` as it was, and a later VIDIOC_G_STD still reports
            // the old one.
            if (kernel->transferErrno != 0) {
                return Fail(kernel->transferErrno);
            }
            kernel->standard = *static_cast<v4l2_std_id*>(argument);
            return 0;
        // Leaves no event, so the lists that tests expect hold the switches of the standard but
        // not the questions about it. The answer outlasts a close, as the standard belongs to the
        // node and not to the open file.
        case VIDIOC_G_STD:
            *static_cast<v4l2_std_id*>(argument) = kernel->standard;
            return 0;
        default:
            return Fail(ENOTTY);
    }
}

int FakeClose(int) {
    kernel->events.push_back("close");
    --kernel->openFiles;
    return 0;
}

// A system of our own: adapters under sys/bus/i2c/devices, nodes under dev.
class System {
  public:
    // Adapter() makes its own folder, but the node files and the by-path links need their parent
    // folders to be there first.
    System() {
        std::filesystem::create_directories(dir_.Path() / "sys/bus/i2c/devices");
        std::filesystem::create_directories(dir_.Path() / "dev/v4l/by-path");
    }
    SystemPaths Paths() const { return {dir_.Path() / "sys", dir_.Path() / "dev"}; }
    // The full path inside the temporary folder. A bus string that should meet these nodes has to
    // be built with it, as a plain "/dev/i2c-0" is another path.
    std::string Dev(const std::string& name) const { return (dir_.Path() / "dev" / name).string(); }

    // An adapter is two things: a folder in sys whose `name` file ends in a newline, as in sysfs,
    // and an empty file for the node. A second call with the same number gives that adapter a new
    // name.
    void Adapter(int number, const std::string& name) const {
        const auto folder = dir_.Path() / "sys/bus/i2c/devices" / ("i2c-" + std::to_string(number));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "name") << name << '\n';
        std::ofstream(Dev("i2c-" + std::to_string(number)));
    }
    // Takes away both the folder and the node, but FakeOpen does not notice: a test that wants the
    // old node to fail must also put it in `missing` or `refused`.
    void Unplug(int number) const {
        std::filesystem::remove_all(dir_.Path() / "sys/bus/i2c/devices" /
                                    ("i2c-" + std::to_string(number)));
        std::filesystem::remove(Dev("i2c-" + std::to_string(number)));
    }
    void Video(const std::string& node, const std::string& link) const {
        std::ofstream(Dev(node));
        if (!link.empty()) {
            // The target is relative to the link's own folder: from dev/v4l/by-path,
            // "../../video0" leads to dev/video0. With an empty `link` the node has no lasting
            // name.
            std::filesystem::create_symlink("../../" + node, Dev("v4l/by-path/" + link));
        }
    }

  private:
    testing_support::TempDir dir_;
};

// Gives each test a fake kernel, a tree of adapters and nodes, and libraries that are wired to
// both. A test sets up the tree and the errors, writes through a library, then compares the status
// and the recorded events.
class Lifetime : public ::testing::Test {
  protected:
    Lifetime() { kernel = &fake; }
    // The libraries are locals of the test bodies and are gone by now, so a close of theirs still
    // found the fake kernel.
    ~Lifetime() override {
        kernel = nullptr;
        for (const std::string& name : blocks) {
            testing_support::RemoveSharedObjects(name);
        }
    }

    // A library of its own on `bus`, with a block or (`shared` false) without.
    std::unique_ptr<Library> On(const std::string& bus, bool shared = true) {
        if (shared) {
            // A new name for each library keeps blocks apart, and the list lets the destructor
            // remove their shared objects even when a test fails.
            blocks.push_back(testing_support::UniqueShmName());
        }
        return std::make_unique<Library>(shared ? blocks.back() : "", bus, windir.Path(),
                                         "the test", calls, system.Paths());
    }
    // Writes `format` to register 0x01 of the chip at port 0x88 and returns the status: 0, an
    // errno or a CARDI2C_STATUS value. `bytes` lives only as long as this call.
    static std::uint16_t Write(Library& library, std::uint8_t format = 0x06) {
        const std::uint8_t bytes[2] = {0x01, format};
        return library.Access({0, 0x88, 0, 2, 0, bytes, nullptr});
    }
    // Hands over the events and empties the list, so each check sees only what came after the one
    // before. Tests also call it bare to drop the events of their setup.
    std::vector<std::string> Events() { return std::exchange(fake.events, {}); }

    FakeKernel fake;
    DeviceCalls calls{FakeOpen, FakeIoctl, FakeClose};
    System system;
    testing_support::TempDir windir;
    std::vector<std::string> blocks;  // removed at the end
};

// The second write must open the node again: a descriptor kept between transactions would show as
// a missing "open" and a count other than 0.
TEST_F(Lifetime, EachTransactionOpensTheNodeAndClosesItAfter) {
    for (const bool shared : {true, false}) {
        const auto library = On("/dev/i2c-3", shared);
        EXPECT_EQ(Write(*library), 0);
        EXPECT_EQ(Write(*library), 0);
        EXPECT_EQ(Events(), (std::vector<std::string>{"open /dev/i2c-3", "transfer", "close",
                                                      "open /dev/i2c-3", "transfer", "close"}))
            << (shared ? "with a block" : "without one");
        EXPECT_EQ(fake.openFiles, 0);
    }
}

// Two holds need two releases. The node is opened by the first write, not by the lock, and closed
// when the last hold ends; after that a single write opens and closes for itself again.
TEST_F(Lifetime, ABatchUnderTheBlocksLockOpensOnceAndClosesAtTheEnd) {
    const auto library = On("/dev/i2c-3");
    ASSERT_TRUE(library->LockBlock());
    ASSERT_TRUE(library->LockBlock());  // it nests
    EXPECT_EQ(Write(*library), 0);
    EXPECT_EQ(Write(*library), 0);
    library->UnlockBlock();
    EXPECT_EQ(fake.openFiles, 1);  // the outer hold goes on
    library->UnlockBlock();
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"open /dev/i2c-3", "transfer", "transfer", "close"}));
    EXPECT_EQ(Write(*library), 0);
    EXPECT_EQ(Events(), (std::vector<std::string>{"open /dev/i2c-3", "transfer", "close"}));
}

TEST_F(Lifetime, AVideoNodeIsOpenOnlyForItsTransaction) {
    system.Video("video0", "");
    const auto library = On("v4l2:" + system.Dev("video0"));
    // From PAL to SECAM and back: each a switch of the standard.
    EXPECT_EQ(Write(*library, 0x06), 0);
    EXPECT_EQ(Write(*library, 0x03), 0);
    // The fake starts with PAL, so 0x06 switches to SECAM and 0x03 switches back. Were the first
    // value PAL too, there would be no change to make.
    const std::vector<std::string> once = {"open " + system.Dev("video0"), "S_STD", "close"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(Events(), twice);
}

TEST_F(Lifetime, AnAdapterIsFoundByItsNameWhereverItIsNumbered) {
    system.Adapter(0, "SMBus stub driver");
    system.Adapter(1, "radeonfb dvi");
    const auto library = On("i2c:SMBus stub driver");
    EXPECT_EQ(Write(*library), 0);
    EXPECT_EQ(Events().front(), "open " + system.Dev("i2c-0"));
    // Taken away and back under another number; another adapter at 0.
    system.Unplug(0);
    system.Unplug(1);
    system.Adapter(0, "radeonfb dvi");
    system.Adapter(4, "SMBus stub driver");
    // The library still remembers number 0, and that node opens, since FakeOpen knows nothing of
    // the swap. Only the adapter's name in sys shows that it now belongs to "radeonfb dvi".
    EXPECT_EQ(Write(*library), 0);
    const std::vector<std::string> events = Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "transfer"), 1);
    // The node of the old number opened, was found to be another adapter's
    // and closed untouched; the transfer went to the new number.
    EXPECT_EQ(events,
              (std::vector<std::string>{"open " + system.Dev("i2c-0"), "close",
                                        "open " + system.Dev("i2c-4"), "transfer", "close"}));
}

// Only a node that is gone (ENOENT, or ENODEV for a device that went
// away under it) sends the library looking for the adapter again; any
// other refusal is the answer.
TEST_F(Lifetime, OnlyANodeThatIsGoneIsLookedForAgain) {
    // `error` is what the old node answers and `status` what the write returns: 0 where the new
    // search finds i2c-4, otherwise the same errno.
    const struct {
        const char* name;
        int error;
        std::uint16_t status;
        bool again;
    } cases[] = {
        {"a missing node", ENOENT, 0, true},
        {"a device gone under its node", ENODEV, 0, true},
        {"no permission", EACCES, EACCES, false},
        {"busy", EBUSY, EBUSY, false},
    };
    for (const auto& c : cases) {
        system.Adapter(0, "SMBus stub driver");
        // A new library in each round, so that the number it remembers is the 0 found by the first
        // write.
        const auto library = On("i2c:SMBus stub driver");
        EXPECT_EQ(Write(*library), 0) << c.name;
        Events();
        system.Unplug(0);
        system.Adapter(4, "SMBus stub driver");
        // Only the old node refuses. The adapter waits at i2c-4 in every case, so a library that
        // searched after EACCES or EBUSY would succeed and be caught.
        fake.refused = {{system.Dev("i2c-0"), c.error}};
        EXPECT_EQ(Write(*library), c.status) << c.name;
        std::vector<std::string> expected = {"refused " + system.Dev("i2c-0")};
        if (c.again) {
            expected.insert(expected.end(), {"open " + system.Dev("i2c-4"), "transfer", "close"});
        }
        EXPECT_EQ(Events(), expected) << c.name;
        // Otherwise the next round would have two adapters of one name, at 0 and 4, and the name
        // would drive none.
        system.Unplug(4);
        fake.refused.clear();
    }
}

// The node of the number found last is gone (the adapter was taken away
// and came back under another number): the adapters are looked through
// again, once.
TEST_F(Lifetime, AnAdapterWhoseNodeIsGoneIsLookedForAgain) {
    system.Adapter(0, "SMBus stub driver");
    const auto library = On("i2c:SMBus stub driver");
    EXPECT_EQ(Write(*library), 0);
    Events();
    system.Unplug(0);
    system.Adapter(4, "SMBus stub driver");
    fake.missing = {system.Dev("i2c-0")};
    EXPECT_EQ(Write(*library), 0);
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"absent " + system.Dev("i2c-0"),
                                        "open " + system.Dev("i2c-4"), "transfer", "close"}));
    // Gone under its new number too, and not back: not plugged in.
    system.Unplug(4);
    fake.missing.insert(system.Dev("i2c-4"));
    // The one attempt goes to i2c-4, not i2c-0: the search before had replaced the remembered
    // number. The search after it finds no adapter of that name, so no second node is tried.
    EXPECT_EQ(Write(*library), CARDI2C_STATUS_NOT_PLUGGED_IN);
    EXPECT_EQ(Events(), std::vector<std::string>{"absent " + system.Dev("i2c-4")});
}

TEST_F(Lifetime, ACardThatIsNotThereIsNeverReplacedByAnother) {
    system.Adapter(0, "radeonfb dvi");
    system.Video("video0", "platform-other-video-index0");
    const struct {
        std::string bus;
        std::uint16_t status;
    } cases[] = {
        {"i2c:SMBus stub driver", CARDI2C_STATUS_NOT_PLUGGED_IN},
        {"v4l2:" + system.Dev("v4l/by-path/platform-vivid.0-video-index0"),
         CARDI2C_STATUS_NOT_PLUGGED_IN},
    };
    // FakeOpen would open the link's path although no such link exists. The I2C case needs no
    // entry, as no adapter has the name and so there is no node to try.
    fake.missing = {system.Dev("v4l/by-path/platform-vivid.0-video-index0")};
    for (const auto& c : cases) {
        const auto library = On(c.bus);
        EXPECT_EQ(Write(*library), c.status) << c.bus;
        // An "absent" event is allowed, as trying the chosen path is how a missing video card is
        // noticed. Opening another node or sending it anything is not.
        for (const std::string& event : Events()) {
            EXPECT_FALSE(event.starts_with("open")) << c.bus << ": " << event;
            EXPECT_NE(event, "transfer") << c.bus;
        }
        const std::string text = library->FailureText(c.status);
        EXPECT_NE(text.find("not plugged in"), std::string::npos) << text;
        // ... and says which are.
        EXPECT_NE(text.find(c.bus.starts_with("i2c:") ? "i2c:radeonfb dvi" : "other"),
                  std::string::npos)
            << text;
    }
}

TEST_F(Lifetime, ANameThatSeveralAdaptersShareDrivesNone) {
    system.Adapter(2, "bt878 #0 [sw]");
    system.Adapter(5, "bt878 #0 [sw]");
    const auto library = On("i2c:bt878 #0 [sw]");
    EXPECT_EQ(Write(*library), CARDI2C_STATUS_NAME_SHARED);
    // Not even an open: the names in sys are enough to see that the choice is not clear, and the
    // text then lists both nodes to choose from.
    EXPECT_TRUE(Events().empty());
    EXPECT_NE(library->FailureText(CARDI2C_STATUS_NAME_SHARED).find("i2c-2, i2c-5"),
              std::string::npos);
}

// A bus given by number becomes one given by name or link where exactly one fits; otherwise it
// stays as it is, with a note. Forms that do not depend on a number come back unchanged and
// without a note.
TEST_F(Lifetime, TheLastingFormOfABus) {
    system.Adapter(0, "SMBus stub driver");
    system.Adapter(2, "bt878 #0 [sw]");
    system.Adapter(3, "bt878 #0 [sw]");
    system.Video("video0", "pci-0000:00:0b.0-video-index0");
    system.Video("video1", "");
    const struct {
        std::string bus, stable;
        bool note;
    } cases[] = {
        {system.Dev("i2c-0"), "i2c:SMBus stub driver", false},
        {system.Dev("i2c-2"), system.Dev("i2c-2"), true},  // its name is shared
        {system.Dev("i2c-7"), system.Dev("i2c-7"), true},  // no such adapter
        {"v4l2:" + system.Dev("video0"),
         "v4l2:" + system.Dev("v4l/by-path/pci-0000:00:0b.0-video-index0"), false},
        {"v4l2:" + system.Dev("video1"), "v4l2:" + system.Dev("video1"), true},
        {"i2c:SMBus stub driver", "i2c:SMBus stub driver", false},
        {"sim", "sim", false},
    };
    for (const auto& c : cases) {
        const cardi2c::StableBus stable = cardi2c::Stable(system.Paths(), c.bus);
        EXPECT_EQ(stable.Bus, c.stable) << c.bus;
        // Only whether there is a note is compared, not its words.
        EXPECT_EQ(!stable.Note.empty(), c.note) << c.bus << ": " << stable.Note;
    }
}

TEST_F(Lifetime, AStatusMeansWhatTheStepWhereItCameSays) {
    using common::BusKind;
    using common::FailureStage;
    // The same number means different things at different steps: ENODEV is a silent chip in a
    // transfer but a missing bus on opening, and ENOTTY has three causes by kind and stage. An
    // injected 7 is not explained as an errno at all.
    const struct {
        BusKind kind;
        FailureStage stage;
        std::uint16_t status;
        const char* cause;
    } cases[] = {
        {BusKind::kI2c, FailureStage::kTransfer, ENODEV, "no device answers at 0x88"},
        {BusKind::kI2c, FailureStage::kOpen, ENODEV, "there is no such bus device"},
        {BusKind::kI2c, FailureStage::kOpen, ENOENT, "there is no such bus device"},
        {BusKind::kI2c, FailureStage::kTransfer, ENXIO, "no device answers at 0x88"},
        {BusKind::kI2c, FailureStage::kCheck, ENOTTY, "not an I2C bus device"},
        {BusKind::kVideo, FailureStage::kCheck, ENOTTY, "no Video4Linux device"},
        {BusKind::kVideo, FailureStage::kTransfer, ENOTTY, "no standard support"},
        {BusKind::kVideo, FailureStage::kOpen, EACCES, "video group"},
        {BusKind::kI2c, FailureStage::kInjected, 7, "'cardi2c fail'"},
    };
    for (const auto& c : cases) {
        common::FailureContext failure;
        failure.Kind = c.kind;
        failure.Stage = c.stage;
        failure.Status = c.status;
        failure.Port = 0x88;
        failure.Device = "/dev/x";
        const std::string line = common::FailureLine(failure);
        EXPECT_NE(line.find(c.cause), std::string::npos) << line;
        EXPECT_TRUE(line.starts_with("/dev/x: ")) << line;
        EXPECT_NE(line.find("(status " + std::to_string(c.status) + ")"), std::string::npos);
    }
}

TEST_F(Lifetime, TheLibraryKnowsWhetherTheNodeOpened) {
    const auto library = On("/dev/i2c-3");
    fake.transferErrno = ENODEV;
    EXPECT_EQ(Write(*library), ENODEV);
    EXPECT_NE(library->FailureText(ENODEV).find("/dev/i2c-3: no device answers at 0x88"),
              std::string::npos)
        << library->FailureText(ENODEV);
    // The transfer error is still set, but opening comes first, so the answer changes from ENODEV
    // to ENOENT.
    fake.missing = {"/dev/i2c-3"};
    EXPECT_EQ(Write(*library), ENOENT);
    EXPECT_NE(library->FailureText(ENOENT).find("no such bus device"), std::string::npos);
    // A node that is no Video4Linux device is not one without standards.
    fake.notVideo = {"/dev/null"};
    const auto video = On("v4l2:/dev/null");
    // ENODEV is still set for a switch of the standard, so ENOTTY shows that the check of the node
    // ended the write before that.
    EXPECT_EQ(Write(*video), ENOTTY);
    EXPECT_NE(video->FailureText(ENOTTY).find("no Video4Linux device"), std::string::npos)
        << video->FailureText(ENOTTY);
}

TEST_F(Lifetime, ARuleCountsAsAppliedOnlyWhenItsWritesWent) {
    testing_support::TempDir rules;
    // The rules have to be in the library's folder before they are applied; `windir` is the folder
    // that On() passes.
    std::ofstream(windir.Path() / "busrules.ini") << testing_support::SecamRulesFile();
    const auto library = On("/dev/i2c-3");
    fake.transferErrno = ENXIO;
    // Neither 0 nor 1, so both checks below prove that the call wrote the count.
    int failed = -1;
    testing_support::CapturedStderr captured;
    // The result is 1 whether or not the writes went; only `failed` tells the two apart.
    EXPECT_EQ(library->ApplyPersistentRules(&failed), 1);
    const std::string said = captured.Take();
    EXPECT_EQ(failed, 1);
    EXPECT_NE(said.find("\"NORMFLIP\" was not applied: could not read register 0x01: "
                        "/dev/i2c-3: no device answers at 0x88"),
              std::string::npos)
        << said;
    fake.transferErrno = 0;
    // The same library tries the rule again once the chip answers, and the count of failures
    // starts anew instead of adding up.
    EXPECT_EQ(library->ApplyPersistentRules(&failed), 1);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(fake.openFiles, 0);
}

// On success `result` is the node that the bus leads to; on failure it is a text, which for an
// unknown adapter names those that are there.
TEST_F(Lifetime, CheckingABusTouchesNoChipAndLetsGo) {
    system.Adapter(0, "SMBus stub driver");
    std::string result;
    EXPECT_EQ(cardi2c::CheckBus("i2c:SMBus stub driver", result, calls, system.Paths()), 0);
    EXPECT_EQ(result, system.Dev("i2c-0"));
    EXPECT_EQ(cardi2c::CheckBus("i2c:nothing", result, calls, system.Paths()),
              CARDI2C_STATUS_NOT_PLUGGED_IN);
    EXPECT_NE(result.find("i2c:SMBus stub driver"), std::string::npos) << result;
    // Opened by the fake alone, so the real file is not touched. It stands for a path that opens
    // but is no video device.
    fake.notVideo = {"/etc/passwd"};
    EXPECT_EQ(cardi2c::CheckBus("v4l2:/etc/passwd", result, calls, system.Paths()), ENOTTY);
    const std::vector<std::string> events = Events();
    // Opens and closes are allowed here, as the check has to look at the node; a transfer would
    // reach a chip.
    EXPECT_EQ(std::count(events.begin(), events.end(), "transfer"), 0);
    EXPECT_EQ(fake.openFiles, 0);
}

}  // namespace
