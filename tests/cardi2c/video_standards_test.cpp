// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/video_standards.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/decoder.h"

namespace {

using cardi2c::LastSwitch;
using cardi2c::StandardChoice;
using Kind = StandardChoice::Kind;

// V4L2 defines ready groups for PAL-B/G and SECAM-D/K but none for SECAM-B/G, so the mask is put
// together here. It has two bits, 0x10000 and 0x40000, where V4L2_STD_PAL_BG has three: PAL's B1
// has no counterpart in SECAM.
constexpr v4l2_std_id kSecamBg = V4L2_STD_SECAM_B | V4L2_STD_SECAM_G;

// What a driver with every standard enumerates (the kernel's own list for
// V4L2_STD_ALL, as vivid's TV input gives it).
const std::vector<v4l2_std_id> kEveryStandard = {
    V4L2_STD_NTSC,    V4L2_STD_NTSC_M,  V4L2_STD_NTSC_M_JP, V4L2_STD_NTSC_M_KR, V4L2_STD_NTSC_443,
    V4L2_STD_PAL,     V4L2_STD_PAL_BG,  V4L2_STD_PAL_H,     V4L2_STD_PAL_I,     V4L2_STD_PAL_DK,
    V4L2_STD_PAL_M,   V4L2_STD_PAL_N,   V4L2_STD_PAL_Nc,    V4L2_STD_PAL_60,    V4L2_STD_SECAM,
    V4L2_STD_SECAM_B, V4L2_STD_SECAM_G, V4L2_STD_SECAM_H,   V4L2_STD_SECAM_DK,  V4L2_STD_SECAM_L,
    V4L2_STD_SECAM_LC};

// The id in hexadecimal, where its bits can be read off: kSecamBg gives 0x50000. A 64-bit id takes
// at most 19 characters with the prefix and the terminator, so the buffer cannot cut it short. The
// cast makes the argument match %llx whatever integer type is behind v4l2_std_id.
std::string Hex(v4l2_std_id id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(id));
    return text;
}

// BitNames spells out the set bits in ascending order and writes the family once in front of them.
// V4L2_STD_PAL_DK is 0xe0, the bits D, D1 and K, and so reads PAL-D/D1/K. The order is why 443
// stands between M-JP and M-KR in the last row: NTSC-443 is 0x4000, between 0x2000 and 0x8000.
// Families are parted by a space.
TEST(VideoStandards, BitNamesAreThoseOfV4l2Ctl) {
    const struct {
        v4l2_std_id standard;
        const char* name;
    } cases[] = {
        {V4L2_STD_PAL, "PAL-B/B1/G/H/I/D/D1/K"},
        {V4L2_STD_SECAM, "SECAM-B/D/G/H/K/K1/L/Lc"},
        {V4L2_STD_PAL_DK, "PAL-D/D1/K"},
        {V4L2_STD_SECAM_DK, "SECAM-D/K/K1"},
        {V4L2_STD_PAL_M, "PAL-M"},
        {V4L2_STD_PAL_Nc, "PAL-Nc"},
        {V4L2_STD_PAL_60, "PAL-60"},
        {V4L2_STD_NTSC, "NTSC-M/M-JP/M-KR"},
        {V4L2_STD_NTSC_443, "NTSC-443"},
        {V4L2_STD_SECAM_LC, "SECAM-Lc"},
        {V4L2_STD_ATSC_8_VSB, "ATSC-8-VSB"},
        {V4L2_STD_PAL_I | V4L2_STD_SECAM_L, "PAL-I SECAM-L"},
        {V4L2_STD_ALL,
         "PAL-B/B1/G/H/I/D/D1/K/M/N/Nc/60 NTSC-M/M-JP/443/M-KR SECAM-B/D/G/H/K/K1/L/Lc"},
    };
    for (const auto& c : cases) {
        // A failed expectation does not end the test, so one run reports all the wrong rows. They
        // fail on the same line, and the hex mask tells them apart.
        EXPECT_EQ(cardi2c::BitNames(c.standard), c.name) << Hex(c.standard);
    }
}

// SystemName groups bits into systems, so D1 and K1 vanish from a whole D/K. If a family holds a
// system in part, the whole family falls back to its bits: PAL_B with PAL_DK is 0xe1, where D/K is
// complete but B/G lacks B1 and G, and it reads PAL-B/D/D1/K.
TEST(VideoStandards, SystemNamesAreThoseOfTheTransmitters) {
    const struct {
        // Two masks can share a name: SECAM's D and K without K1 (0x120000) are spelled as bits
        // and read SECAM-D/K, just as the whole group (0x320000) does. A name cannot be turned
        // back into its mask.
        v4l2_std_id standard;
        // Systems are listed as B/G, H, D/K and not by bit: SECAM without L and Lc reads
        // SECAM-B/G/H/D/K, where BitNames' order would give B/D/G/H/K/K1.
        const char* name;
    } cases[] = {
        {V4L2_STD_PAL_DK, "PAL-D/K"},
        {V4L2_STD_SECAM_DK, "SECAM-D/K"},
        {V4L2_STD_PAL_BG, "PAL-B/G"},
        {kSecamBg, "SECAM-B/G"},
        {V4L2_STD_PAL, "PAL"},
        {V4L2_STD_SECAM, "SECAM"},
        {V4L2_STD_NTSC, "NTSC"},
        {V4L2_STD_SECAM_L, "SECAM-L"},
        {V4L2_STD_PAL_I, "PAL-I"},
        {V4L2_STD_PAL_M, "PAL-M"},
        {V4L2_STD_NTSC_M, "NTSC-M"},
        {V4L2_STD_SECAM & ~(V4L2_STD_SECAM_L | V4L2_STD_SECAM_LC), "SECAM-B/G/H/D/K"},
        {V4L2_STD_PAL_BG | V4L2_STD_PAL_DK, "PAL-B/G/D/K"},
        // Part of a system: its bits, as v4l2-ctl has them.
        {V4L2_STD_PAL_B, "PAL-B"},
        {V4L2_STD_SECAM_D | V4L2_STD_SECAM_K, "SECAM-D/K"},
        {V4L2_STD_PAL_B | V4L2_STD_PAL_DK, "PAL-B/D/D1/K"},
        {V4L2_STD_PAL_DK | V4L2_STD_SECAM_DK, "PAL-D/K SECAM-D/K"},
        {0, "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cardi2c::SystemName(c.standard), c.name) << Hex(c.standard);
    }
}

// FormatCode gives a code for a mask that lies wholly in one family, PAL or SECAM, even if its
// standards differ in lines, as PAL-M with PAL-B/G does. NTSC, ATSC, an empty mask and a mix of
// families give 0; so does PAL-M with NTSC-M, although both have 525 lines.
TEST(VideoStandards, EveryPalReadsAsPalEverySecamAsSecam) {
    const struct {
        v4l2_std_id standard;
        // The codes are written as plain numbers, so a change of their values fails here.
        std::uint8_t code;
    } cases[] = {
        {V4L2_STD_PAL_BG, 3},
        {V4L2_STD_PAL, 3},
        {V4L2_STD_PAL_M, 3},
        {V4L2_STD_PAL_N, 3},
        {V4L2_STD_PAL_Nc, 3},
        {V4L2_STD_PAL_60, 3},
        {V4L2_STD_PAL_M | V4L2_STD_PAL_BG, 3},
        {V4L2_STD_SECAM_L, 6},
        {V4L2_STD_SECAM, 6},
        {V4L2_STD_NTSC_M, 0},
        {V4L2_STD_NTSC_443, 0},
        {V4L2_STD_PAL_BG | V4L2_STD_SECAM_L, 0},
        {V4L2_STD_PAL_M | V4L2_STD_NTSC_M, 0},
        {V4L2_STD_ATSC, 0},
        {0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cardi2c::FormatCode(c.standard), c.code) << Hex(c.standard);
    }
}

// ChooseStandard looks for standards of the wanted family with the current one's sound system and
// line count, among those the device enumerates. It answers in three ways: set a target, keep the
// current standard because it is already in the family, or refuse. Where no exact counterpart
// exists but the lines agree, it takes a substitute and Explain gives the reason.
TEST(VideoStandards, ASwitchKeepsTheSoundSystemAndTheLines) {
    const v4l2_std_id kPal = cardi2c::kPalStandards, kSecam = cardi2c::kSecamStandards;
    // Each entry is a single bit, so no entry alone covers B/G: the target 0x50000 has to be
    // joined from SECAM_B and SECAM_G.
    const std::vector<v4l2_std_id> bitByBit = {V4L2_STD_PAL_B,   V4L2_STD_PAL_G,
                                               V4L2_STD_SECAM_B, V4L2_STD_SECAM_G,
                                               V4L2_STD_SECAM_D, V4L2_STD_SECAM_K};
    // This list has PAL-D/K but no SECAM-D/K. The choice then widens to the SECAM standards the
    // device does have, SECAM_B and SECAM_L, 0x410000 together, and says why.
    const std::vector<v4l2_std_id> withoutDk = {V4L2_STD_PAL, V4L2_STD_PAL_BG, V4L2_STD_PAL_DK,
                                                V4L2_STD_SECAM_B, V4L2_STD_SECAM_L};
    const struct {
        const char* what;
        v4l2_std_id current, family;
        // An empty list means that the device enumerated nothing, not that it has no standards:
        // PAL-D/K still finds V4L2_STD_SECAM_DK.
        std::vector<v4l2_std_id> enumerated;
        // From, then To. The memory counts if its To is the current standard: at SECAM-L, {PAL-I,
        // SECAM-L} leads back to PAL-I, while {PAL-I, SECAM-Lc} is passed over and PAL-B/G chosen,
        // as with no memory at all.
        LastSwitch last;
        // Keep and set are told apart because both carry a target: SECAM-L asked for SECAM is kept
        // as SECAM-L and not widened to the whole family.
        Kind kind;
        // For a kept standard this is the current one. Rows that are refused hold a 0 here, which
        // is not compared.
        v4l2_std_id target;
        const char* why;  // a part of the reason; "" for none
    } cases[] = {
        {"D/K to SECAM",
         V4L2_STD_PAL_DK,
         kSecam,
         kEveryStandard,
         {},
         Kind::kSet,
         V4L2_STD_SECAM_DK,
         ""},
        {"D/K back to PAL",
         V4L2_STD_SECAM_DK,
         kPal,
         kEveryStandard,
         {},
         Kind::kSet,
         V4L2_STD_PAL_DK,
         ""},
        {"B/G to SECAM", V4L2_STD_PAL_BG, kSecam, kEveryStandard, {}, Kind::kSet, kSecamBg, ""},
        {"B/G back to PAL", kSecamBg, kPal, kEveryStandard, {}, Kind::kSet, V4L2_STD_PAL_BG, ""},
        {"H", V4L2_STD_PAL_H, kSecam, kEveryStandard, {}, Kind::kSet, V4L2_STD_SECAM_H, ""},
        {"K1 is D/K's",
         V4L2_STD_SECAM_K1,
         kPal,
         kEveryStandard,
         {},
         Kind::kSet,
         V4L2_STD_PAL_DK,
         ""},
        {"one system in two bands",
         V4L2_STD_PAL_BG | V4L2_STD_PAL_H,
         kSecam,
         kEveryStandard,
         {},
         Kind::kSet,
         kSecamBg | V4L2_STD_SECAM_H,
         ""},
        {"SECAM-L to SECAM",
         V4L2_STD_SECAM_L,
         kSecam,
         kEveryStandard,
         {},
         Kind::kKeep,
         V4L2_STD_SECAM_L,
         ""},
        {"PAL-M to PAL", V4L2_STD_PAL_M, kPal, kEveryStandard, {}, Kind::kKeep, V4L2_STD_PAL_M, ""},
        {"SECAM-L to PAL",
         V4L2_STD_SECAM_L,
         kPal,
         kEveryStandard,
         {},
         Kind::kSet,
         V4L2_STD_PAL_BG,
         "AM at 6.5 MHz"},
        {"SECAM-Lc to PAL",
         V4L2_STD_SECAM_LC,
         kPal,
         kEveryStandard,
         {},
         Kind::kSet,
         V4L2_STD_PAL_BG,
         "France's neighbours"},
        {"PAL-I to SECAM",
         V4L2_STD_PAL_I,
         kSecam,
         kEveryStandard,
         {},
         Kind::kSet,
         V4L2_STD_SECAM_L,
         "FM at 6.0 MHz"},
        {"back to PAL-I",
         V4L2_STD_SECAM_L,
         kPal,
         kEveryStandard,
         {V4L2_STD_PAL_I, V4L2_STD_SECAM_L},
         Kind::kSet,
         V4L2_STD_PAL_I,
         "back to PAL-I, which the switch to SECAM-L came from"},
        {"another switch's memory",
         V4L2_STD_SECAM_L,
         kPal,
         kEveryStandard,
         {V4L2_STD_PAL_I, V4L2_STD_SECAM_LC},
         Kind::kSet,
         V4L2_STD_PAL_BG,
         "AM"},
        {"a memory that agrees says nothing",
         V4L2_STD_SECAM_DK,
         kPal,
         kEveryStandard,
         {V4L2_STD_PAL_DK, V4L2_STD_SECAM_DK},
         Kind::kSet,
         V4L2_STD_PAL_DK,
         ""},
        {"PAL-N to SECAM",
         V4L2_STD_PAL_N,
         kSecam,
         kEveryStandard,
         {},
         Kind::kSet,
         V4L2_STD_SECAM,
         "FM at 4.5 MHz"},
        {"several systems",
         V4L2_STD_PAL,
         kSecam,
         kEveryStandard,
         {},
         Kind::kSet,
         V4L2_STD_SECAM & ~(V4L2_STD_SECAM_L | V4L2_STD_SECAM_LC),
         "PAL spans the systems B/G, H, I and D/K: chose SECAM-B/G/H/D/K, the same systems in "
         "SECAM (which has no I)"},
        {"all of SECAM back",
         V4L2_STD_SECAM,
         kPal,
         kEveryStandard,
         {},
         Kind::kSet,
         V4L2_STD_PAL_BG | V4L2_STD_PAL_H | V4L2_STD_PAL_DK,
         "SECAM spans"},
        {"PAL-M to SECAM",
         V4L2_STD_PAL_M,
         kSecam,
         kEveryStandard,
         {},
         Kind::kRefused,
         0,
         "no SECAM standard has PAL-M's 525 lines: it stays PAL-M"},
        {"PAL-60 to SECAM",
         V4L2_STD_PAL_60,
         kSecam,
         kEveryStandard,
         {},
         Kind::kRefused,
         0,
         "525 lines"},
        {"NTSC to SECAM",
         V4L2_STD_NTSC_M,
         kSecam,
         kEveryStandard,
         {},
         Kind::kRefused,
         0,
         "525 lines"},
        {"NTSC-M to PAL",
         V4L2_STD_NTSC_M,
         kPal,
         kEveryStandard,
         {},
         Kind::kSet,
         V4L2_STD_PAL_M,
         ""},
        {"NTSC-M-JP to PAL",
         V4L2_STD_NTSC_M_JP,
         kPal,
         kEveryStandard,
         {},
         Kind::kSet,
         V4L2_STD_PAL_M,
         ""},
        {"NTSC-443 to PAL",
         V4L2_STD_NTSC_443,
         kPal,
         kEveryStandard,
         {},
         Kind::kSet,
         V4L2_STD_PAL_60,
         ""},
        {"a mix",
         V4L2_STD_PAL_BG | V4L2_STD_SECAM_L,
         kPal,
         kEveryStandard,
         {},
         Kind::kSet,
         V4L2_STD_PAL_BG,
         "mixes colour systems: kept its PAL part, PAL-B/G"},
        {"no standard", 0, kPal, kEveryStandard, {}, Kind::kSet, V4L2_STD_PAL, "names no"},
        {"ATSC",
         V4L2_STD_ATSC_8_VSB,
         kSecam,
         kEveryStandard,
         {},
         Kind::kRefused,
         0,
         "the lines and sound of ATSC-8-VSB"},
        {"bit by bit",
         V4L2_STD_PAL_B | V4L2_STD_PAL_G,
         kSecam,
         bitByBit,
         {},
         Kind::kSet,
         kSecamBg,
         ""},
        {"the device lacks it",
         V4L2_STD_PAL_DK,
         kSecam,
         withoutDk,
         {},
         Kind::kSet,
         V4L2_STD_SECAM_B | V4L2_STD_SECAM_L,
         "the device has no SECAM standard of PAL-D/K's sound"},
        // The kernel's own group of that sound system, which it narrows to
        // what the device has.
        {"nothing enumerated", V4L2_STD_PAL_DK, kSecam, {}, {}, Kind::kSet, V4L2_STD_SECAM_DK, ""},
        {"nothing enumerated, B/G",
         V4L2_STD_SECAM_B | V4L2_STD_SECAM_G,
         kPal,
         {},
         {},
         Kind::kSet,
         V4L2_STD_PAL_BG,
         ""},
    };
    for (const auto& c : cases) {
        const StandardChoice choice =
            cardi2c::ChooseStandard(c.current, c.family, c.enumerated, c.last);
        EXPECT_EQ(choice.What, c.kind) << c.what;
        // A refusal is checked by its kind and its reason alone.
        if (c.kind != Kind::kRefused) {
            // Compared as text so that a failure prints both masks in hex and not as decimal
            // numbers.
            EXPECT_EQ(Hex(choice.Target), Hex(c.target)) << c.what;
        }
        const std::string why = cardi2c::Explain(choice);
        // An empty text needs a branch of its own: find("") succeeds at position 0 in any string,
        // so the search below would let an unexpected reason pass. Exact counterparts, kept
        // standards and a memory that changes nothing must give no reason.
        if (*c.why == '\0') {
            EXPECT_EQ(why, "") << c.what;
        } else {
            // A part is enough, so the rest of the sentence can be reworded without touching these
            // rows.
            EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        }
    }
}

// The state holds the last switch of four devices, keyed by bus info. The steps build on one
// another: the later evictions depend on the order of the earlier calls, so a call added or moved
// here changes which device is pushed out.
TEST(VideoStandards, EachDeviceKeepsItsOwnLastSwitch) {
    cardi2c::LibraryState state{};
    // A device that is not known gives a switch whose To is 0, and that is how callers tell that
    // there is none.
    EXPECT_EQ(cardi2c::FindLastSwitch(state, "platform:vivid-000").To, 0U);
    cardi2c::KeepLastSwitch(state, "platform:vivid-000", {V4L2_STD_PAL_I, V4L2_STD_SECAM_L});
    cardi2c::KeepLastSwitch(state, "platform:vivid-001", {V4L2_STD_PAL_DK, V4L2_STD_SECAM_DK});
    EXPECT_EQ(cardi2c::FindLastSwitch(state, "platform:vivid-000").From, V4L2_STD_PAL_I);
    EXPECT_EQ(cardi2c::FindLastSwitch(state, "platform:vivid-001").From, V4L2_STD_PAL_DK);
    // The device's newer switch replaces its older one.
    cardi2c::KeepLastSwitch(state, "platform:vivid-000", {V4L2_STD_SECAM_L, V4L2_STD_PAL_I});
    EXPECT_EQ(cardi2c::FindLastSwitch(state, "platform:vivid-000").From, V4L2_STD_SECAM_L);
    EXPECT_EQ(cardi2c::FindLastSwitch(state, "platform:vivid-001").From, V4L2_STD_PAL_DK);
    // A fifth device pushes out the one that switched longest ago.
    for (const char* device : {"usb-1", "usb-2", "usb-3"}) {
        // vivid-000 and vivid-001 are held already, so usb-1 and usb-2 fill the four places and
        // usb-3 needs one freed. vivid-000 was added first but switched again after vivid-001, so
        // vivid-001 is the one to go. Eviction by first arrival would fail the next two checks.
        cardi2c::KeepLastSwitch(state, device, {V4L2_STD_PAL_BG, kSecamBg});
    }
    EXPECT_EQ(cardi2c::FindLastSwitch(state, "platform:vivid-001").To, 0U);
    EXPECT_EQ(cardi2c::FindLastSwitch(state, "platform:vivid-000").To, V4L2_STD_PAL_I);
    EXPECT_EQ(cardi2c::FindLastSwitch(state, "usb-3").To, kSecamBg);
    // Nothing to find it by, or a driver's own standard: nothing kept.
    const cardi2c::LibraryState before = state;
    cardi2c::KeepLastSwitch(state, "", {V4L2_STD_PAL_BG, kSecamBg});
    // Bit 40 lies in the upper 32 bits, which V4L2 reserves for standards that drivers define. One
    // such id is enough for the switch to be dropped, though its other half is an ordinary
    // standard.
    cardi2c::KeepLastSwitch(state, "usb-4", {1ULL << 40, kSecamBg});
    // One character more than the 32 that the field holds: the name is turned away, not shortened,
    // since a shortened key could match another device.
    cardi2c::KeepLastSwitch(state, std::string(33, 'x'), {V4L2_STD_PAL_BG, kSecamBg});
    // The whole state is compared, not just lookups, so a rejected call that evicted a device or
    // changed the order of the entries would show as well.
    EXPECT_EQ(std::memcmp(&before, &state, sizeof state), 0);
    EXPECT_EQ(cardi2c::FindLastSwitch(state, "").To, 0U);
    // A bus info of the field's whole width is kept without its end.
    const std::string wide(32, 'w');
    cardi2c::KeepLastSwitch(state, wide, {V4L2_STD_PAL_BG, kSecamBg});
    EXPECT_EQ(cardi2c::FindLastSwitch(state, wide).To, kSecamBg);
    // The first 31 characters must not match the entry of 32, so a lookup has to compare the full
    // width and not just a common beginning.
    EXPECT_EQ(cardi2c::FindLastSwitch(state, wide.substr(0, 31)).To, 0U);
}

}  // namespace

namespace {

// SignalCode is stricter than FormatCode: a detected mask must lie in one family and also have 625
// lines. PAL-M has the PAL code in FormatCode but is refused here for its 525 lines. PAL-D/K with
// SECAM-D/K is refused because the colour system stays open, and it gets the same general name as
// V4L2_STD_625_50.
TEST(VideoStandards, TheSignalIsNamedAndSwitchedToOnlyWhereItNamesOneSystem) {
    const struct {
        v4l2_std_id detected;
        const char* name;
        std::uint8_t code;
        const char* why;  // a part of the refusal
    } cases[] = {
        {V4L2_STD_SECAM_DK, "SECAM-D/K", common::kSecamCode, ""},
        {V4L2_STD_SECAM, "SECAM", common::kSecamCode, ""},
        {V4L2_STD_PAL_BG, "PAL-B/G", common::kPalCode, ""},
        {V4L2_STD_PAL_N, "PAL-N", common::kPalCode, ""},
        {V4L2_STD_625_50, "625 lines, 50 Hz (PAL or SECAM)", 0, "cannot tell"},
        {V4L2_STD_PAL_DK | V4L2_STD_SECAM_DK, "625 lines, 50 Hz (PAL or SECAM)", 0, "cannot tell"},
        {V4L2_STD_525_60, "525 lines, 60 Hz (PAL or NTSC)", 0, "525 lines"},
        {V4L2_STD_PAL_M, "PAL-M", 0, "525 lines"},
        {V4L2_STD_NTSC_M, "NTSC-M", 0, "525 lines"},
        {V4L2_STD_PAL_60, "PAL-60", 0, "525 lines"},
        {V4L2_STD_ALL, "PAL, NTSC or SECAM", 0, "cannot tell"},
        {0, "no signal", 0, "no signal"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cardi2c::SignalName(c.detected), c.name) << c.name;
        // Filled beforehand to show that SignalCode empties the reason on success and does not
        // leave an older one standing.
        std::string why = "stale";
        EXPECT_EQ(cardi2c::SignalCode(c.detected, why), c.code) << c.name;
        if (c.code != 0) {
            EXPECT_EQ(why, "") << c.name;
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
        }
    }
}

// OfferedName joins the families with commas where SystemName uses a space. A whole family goes by
// its bare name, and V4L2_STD_ALL reads just PAL, NTSC, SECAM even though it also holds PAL-M,
// PAL-N and PAL-60; a single system keeps its letters.
TEST(VideoStandards, AnInputsOfferIsNamedByFamily) {
    const struct {
        v4l2_std_id offered;
        const char* name;
    } cases[] = {
        {V4L2_STD_ALL, "PAL, NTSC, SECAM"},
        {V4L2_STD_PAL_DK | V4L2_STD_SECAM_DK, "PAL-D/K, SECAM-D/K"},
        {V4L2_STD_PAL, "PAL"},
        {V4L2_STD_NTSC_M, "NTSC-M"},
        {0, "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cardi2c::OfferedName(c.offered), c.name);
    }
}

}  // namespace
