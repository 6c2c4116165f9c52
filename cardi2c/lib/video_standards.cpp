// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/lib/video_standards.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "cardi2c.h"
#include "common/decoder.h"

namespace cardi2c {

namespace {

// How a transmitter sends its sound beside the picture.
enum class Sound {
    kFm55,    // FM at 5.5 MHz: B, G, H
    kFm60,    // FM at 6.0 MHz: I
    kFm65,    // FM at 6.5 MHz: D, K, K1
    kAm65,    // AM at 6.5 MHz: L
    kFm45,    // FM at 4.5 MHz: M, N
    kNoneOf,  // no broadcast system: PAL-60, NTSC-443 (tapes and players)
};

// One bit of the standard mask.
struct StandardBit {
    v4l2_std_id Bit;
    Sound Carrier;
    int Lines;
    // The same system (sound and lines) in the other colour system: SECAM's
    // for PAL, PAL's for SECAM and NTSC; 0 where there is none.
    v4l2_std_id Counterpart;
    // Where there is none: what a viewer of this system takes instead, and
    // why (0: nothing, the other system has none of these lines).
    v4l2_std_id Instead;
    const char* Why;
};

constexpr v4l2_std_id kSecamBg = V4L2_STD_SECAM_B | V4L2_STD_SECAM_G;

constexpr const char* kPalIWhy =
    "no SECAM standard has its sound (FM at 6.0 MHz); SECAM-L is the one of France, the "
    "SECAM country next to the British Isles";
constexpr const char* kPalNWhy =
    "no SECAM standard has its sound (FM at 4.5 MHz); any of SECAM's 625-line standards shows "
    "the picture, and the driver picks one";
constexpr const char* kSecamLWhy =
    "no PAL standard has its sound (AM at 6.5 MHz); PAL-B/G is the one of France's neighbours";

constexpr std::array<StandardBit, 24> kBits = {{
    {V4L2_STD_PAL_B, Sound::kFm55, 625, V4L2_STD_SECAM_B, 0, nullptr},
    {V4L2_STD_PAL_B1, Sound::kFm55, 625, V4L2_STD_SECAM_B, 0, nullptr},
    {V4L2_STD_PAL_G, Sound::kFm55, 625, V4L2_STD_SECAM_G, 0, nullptr},
    {V4L2_STD_PAL_H, Sound::kFm55, 625, V4L2_STD_SECAM_H, 0, nullptr},
    {V4L2_STD_PAL_I, Sound::kFm60, 625, 0, V4L2_STD_SECAM_L, kPalIWhy},
    {V4L2_STD_PAL_D, Sound::kFm65, 625, V4L2_STD_SECAM_D, 0, nullptr},
    {V4L2_STD_PAL_D1, Sound::kFm65, 625, V4L2_STD_SECAM_D, 0, nullptr},
    {V4L2_STD_PAL_K, Sound::kFm65, 625, V4L2_STD_SECAM_K, 0, nullptr},
    {V4L2_STD_PAL_M, Sound::kFm45, 525, 0, 0, nullptr},
    {V4L2_STD_PAL_N, Sound::kFm45, 625, 0, V4L2_STD_SECAM, kPalNWhy},
    {V4L2_STD_PAL_Nc, Sound::kFm45, 625, 0, V4L2_STD_SECAM, kPalNWhy},
    {V4L2_STD_PAL_60, Sound::kNoneOf, 525, 0, 0, nullptr},
    {V4L2_STD_NTSC_M, Sound::kFm45, 525, V4L2_STD_PAL_M, 0, nullptr},
    {V4L2_STD_NTSC_M_JP, Sound::kFm45, 525, V4L2_STD_PAL_M, 0, nullptr},
    {V4L2_STD_NTSC_443, Sound::kNoneOf, 525, V4L2_STD_PAL_60, 0, nullptr},
    {V4L2_STD_NTSC_M_KR, Sound::kFm45, 525, V4L2_STD_PAL_M, 0, nullptr},
    {V4L2_STD_SECAM_B, Sound::kFm55, 625, V4L2_STD_PAL_B, 0, nullptr},
    {V4L2_STD_SECAM_D, Sound::kFm65, 625, V4L2_STD_PAL_D, 0, nullptr},
    {V4L2_STD_SECAM_G, Sound::kFm55, 625, V4L2_STD_PAL_G, 0, nullptr},
    {V4L2_STD_SECAM_H, Sound::kFm55, 625, V4L2_STD_PAL_H, 0, nullptr},
    {V4L2_STD_SECAM_K, Sound::kFm65, 625, V4L2_STD_PAL_K, 0, nullptr},
    {V4L2_STD_SECAM_K1, Sound::kFm65, 625, V4L2_STD_PAL_K, 0, nullptr},
    {V4L2_STD_SECAM_L, Sound::kAm65, 625, 0, V4L2_STD_PAL_BG, kSecamLWhy},
    {V4L2_STD_SECAM_LC, Sound::kAm65, 625, 0, V4L2_STD_PAL_BG, kSecamLWhy},
}};

// A colour system's part of the mask, its bits' letters as v4l2-ctl has
// them, and its systems as viewers name them.
struct Group {
    v4l2_std_id Bits;
    const char* Name;
};

struct Family {
    const char* Name;
    v4l2_std_id Bits;
    int Shift;
    std::array<const char*, 12> Letters;
    v4l2_std_id Whole;  // the standard named by the family's name alone
    std::array<Group, 8> Systems;
};

const std::array<Family, 4> kFamilies = {{
    {"PAL",
     kPalStandards,
     0,
     {"B", "B1", "G", "H", "I", "D", "D1", "K", "M", "N", "Nc", "60"},
     V4L2_STD_PAL,
     {{{V4L2_STD_PAL_BG, "B/G"},
       {V4L2_STD_PAL_H, "H"},
       {V4L2_STD_PAL_I, "I"},
       {V4L2_STD_PAL_DK, "D/K"},
       {V4L2_STD_PAL_M, "M"},
       {V4L2_STD_PAL_N, "N"},
       {V4L2_STD_PAL_Nc, "Nc"},
       {V4L2_STD_PAL_60, "60"}}}},
    {"NTSC",
     kNtscStandards,
     12,
     {"M", "M-JP", "443", "M-KR"},
     V4L2_STD_NTSC,
     {{{V4L2_STD_NTSC_M, "M"},
       {V4L2_STD_NTSC_M_JP, "M-JP"},
       {V4L2_STD_NTSC_443, "443"},
       {V4L2_STD_NTSC_M_KR, "M-KR"}}}},
    {"SECAM",
     kSecamStandards,
     16,
     {"B", "D", "G", "H", "K", "K1", "L", "Lc"},
     V4L2_STD_SECAM,
     {{{kSecamBg, "B/G"},
       {V4L2_STD_SECAM_H, "H"},
       {V4L2_STD_SECAM_DK, "D/K"},
       {V4L2_STD_SECAM_L, "L"},
       {V4L2_STD_SECAM_LC, "Lc"}}}},
    {"ATSC", V4L2_STD_ATSC, 24, {"8-VSB", "16-VSB"}, 0, {}},
}};

// "PAL-B/B1/G", as v4l2-ctl builds each part.
std::string LetterNames(const Family& family, v4l2_std_id part) {
    std::string name = std::string(family.Name) + "-";
    bool first = true;
    for (std::size_t i = 0; i < family.Letters.size() && family.Letters[i] != nullptr; ++i) {
        if ((part >> (family.Shift + static_cast<int>(i)) & 1) != 0) {
            name += first ? "" : "/";
            name += family.Letters[i];
            first = false;
        }
    }
    return name;
}

// The family's name, its systems' ("PAL-B/G/D/K"), or its bits' letters.
std::string PartName(const Family& family, v4l2_std_id part) {
    if (part == family.Whole) {
        return family.Name;
    }
    std::string systems;
    v4l2_std_id covered = 0;
    for (const Group& group : family.Systems) {
        if (group.Name != nullptr && (part & group.Bits) == group.Bits) {
            systems += systems.empty() ? "" : "/";
            systems += group.Name;
            covered |= group.Bits;
        }
    }
    return covered == part ? std::string(family.Name) + "-" + systems : LetterNames(family, part);
}

template <typename NameOf>
std::string NameByFamily(v4l2_std_id standard, NameOf nameOf) {
    std::string name;
    for (const Family& family : kFamilies) {
        if (const v4l2_std_id part = standard & family.Bits; part != 0) {
            name += name.empty() ? "" : " ";
            name += nameOf(family, part);
        }
    }
    return name;
}

template <typename Visit>
void ForEachBit(v4l2_std_id standard, Visit visit) {
    for (const StandardBit& entry : kBits) {
        if ((standard & entry.Bit) != 0) {
            visit(entry);
        }
    }
}

// The systems that the standard spans, as viewers name them: "B/G, H".
std::vector<std::string> SystemsOf(v4l2_std_id standard) {
    std::vector<std::string> systems;
    for (const Family& family : kFamilies) {
        for (const Group& group : family.Systems) {
            if (group.Name != nullptr && (standard & group.Bits) != 0) {
                systems.push_back(group.Name);
            }
        }
    }
    return systems;
}

// Whether a driver that picks one of the standard's bits may pick another
// sound than the viewer's.
bool SpansSoundSystems(v4l2_std_id standard) {
    unsigned carriers = 0;
    ForEachBit(standard,
               [&](const StandardBit& bit) { carriers |= 1U << static_cast<int>(bit.Carrier); });
    return (carriers & (carriers - 1)) != 0;
}

std::string Listed(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += i == 0 ? "" : i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

std::string_view DeviceOf(const VideoSwitch& kept) {
    return std::string_view(kept.Device, strnlen(kept.Device, sizeof kept.Device));
}

bool IsWholeFamily(v4l2_std_id id) {
    return id == V4L2_STD_PAL || id == V4L2_STD_SECAM || id == V4L2_STD_NTSC;
}

// `wanted` with the rest of each of the kernel's groups of one sound system
// that it touches (PAL-B/B1/G, PAL-D/D1/K, SECAM-D/K/K1): what a device
// that enumerates its standards by those groups lists.
v4l2_std_id Grouped(v4l2_std_id wanted) {
    for (const v4l2_std_id group : {V4L2_STD_PAL_BG, V4L2_STD_PAL_DK, V4L2_STD_SECAM_DK}) {
        if ((wanted & group) != 0) {
            wanted |= group;
        }
    }
    return wanted;
}

// The device's standards of the family that meet `wanted`: the members it
// enumerates, whole; `wanted` in the kernel's groups when it enumerates
// none of the family (or its list was not asked for).
v4l2_std_id Offered(v4l2_std_id wanted, v4l2_std_id family,
                    const std::vector<v4l2_std_id>& enumerated, bool& lacking) {
    v4l2_std_id members = 0;
    v4l2_std_id meeting = 0;
    for (const v4l2_std_id id : enumerated) {
        if (!Within(id, family) || IsWholeFamily(id)) {
            continue;
        }
        members |= id;
        if ((id & wanted) != 0) {
            meeting |= id;
        }
    }
    lacking = members != 0 && meeting == 0;
    return members == 0 ? Grouped(wanted) : lacking ? members : meeting;
}

std::string FamilyName(v4l2_std_id family) {
    return family == kPalStandards ? "PAL" : "SECAM";
}

// The table's choice, without the memory of the last switch. It says why
// only by its reason: the words are made when someone asks for them.
StandardChoice ChooseByTable(v4l2_std_id current, v4l2_std_id family,
                             const std::vector<v4l2_std_id>& enumerated) {
    using Kind = StandardChoice::Kind;
    using Reason = StandardChoice::Reason;
    const auto choice = [&](Kind what, v4l2_std_id target, Reason because) {
        return StandardChoice{what, target, because, current, family};
    };
    if (current == 0) {
        return choice(Kind::kSet, family == kPalStandards ? V4L2_STD_PAL : V4L2_STD_SECAM,
                      Reason::kNoStandard);
    }
    if (Within(current, family)) {
        return choice(Kind::kKeep, current, Reason::kCounterpart);
    }
    if (const v4l2_std_id part = current & family; part != 0) {
        return choice(Kind::kSet, part, Reason::kMixed);
    }
    v4l2_std_id exact = 0;
    v4l2_std_id instead = 0;
    ForEachBit(current, [&](const StandardBit& bit) {
        if (Within(bit.Counterpart, family)) {
            exact |= bit.Counterpart;
        } else if (Within(bit.Instead, family)) {
            instead |= bit.Instead;
        }
    });
    if (exact == 0 && instead == 0) {
        return choice(Kind::kRefused, 0, Reason::kNoLines);
    }
    bool lacking = false;
    const v4l2_std_id target = Offered(exact != 0 ? exact : instead, family, enumerated, lacking);
    const Reason because = lacking                      ? Reason::kLacking
                           : exact == 0                 ? Reason::kInstead
                           : SpansSoundSystems(current) ? Reason::kSpans
                                                        : Reason::kCounterpart;
    return choice(Kind::kSet, target, because);
}

// The bits of `standard` without a counterpart in `family`.
v4l2_std_id Unmatched(v4l2_std_id standard, v4l2_std_id family) {
    v4l2_std_id unmatched = 0;
    ForEachBit(standard, [&](const StandardBit& bit) {
        if (!Within(bit.Counterpart, family)) {
            unmatched |= bit.Bit;
        }
    });
    return unmatched;
}

// Why the first bit of `standard` that has no counterpart in `family` is
// given another standard of it instead.
const char* InsteadWhy(v4l2_std_id standard, v4l2_std_id family) {
    const char* why = nullptr;
    ForEachBit(standard, [&](const StandardBit& bit) {
        if (why == nullptr && !Within(bit.Counterpart, family) && Within(bit.Instead, family)) {
            why = bit.Why;
        }
    });
    return why != nullptr ? why : "";
}

}  // namespace

bool Within(v4l2_std_id standard, v4l2_std_id family) {
    return standard != 0 && (standard & ~family) == 0;
}

std::uint8_t FormatCode(v4l2_std_id standard) {
    return Within(standard, kPalStandards)     ? common::kPalCode
           : Within(standard, kSecamStandards) ? common::kSecamCode
                                               : 0;
}

std::string BitNames(v4l2_std_id standard) {
    return NameByFamily(standard, LetterNames);
}

std::string SystemName(v4l2_std_id standard) {
    const std::string name = NameByFamily(standard, PartName);
    return name.empty() ? "none" : name;
}

std::string OfferedName(v4l2_std_id offered) {
    std::string name;
    for (const Family& family : kFamilies) {
        if (const v4l2_std_id part = offered & family.Bits; part != 0) {
            name += name.empty() ? "" : ", ";
            name += part == family.Bits ? std::string(family.Name) : PartName(family, part);
        }
    }
    return name.empty() ? "none" : name;
}

std::string SignalName(v4l2_std_id detected) {
    if (detected == 0) {
        return "no signal";
    }
    for (const v4l2_std_id family : {kPalStandards, kSecamStandards, kNtscStandards}) {
        if (Within(detected, family)) {
            return SystemName(detected);
        }
    }
    std::vector<std::string> families;
    for (const Family& family : kFamilies) {
        if ((detected & family.Bits) != 0) {
            families.push_back(family.Name);
        }
    }
    std::string names;
    for (std::size_t i = 0; i < families.size(); ++i) {
        names += i == 0 ? "" : i + 1 == families.size() ? " or " : ", ";
        names += families[i];
    }
    if (Within(detected, V4L2_STD_625_50)) {
        return "625 lines, 50 Hz (" + names + ")";
    }
    if (Within(detected, V4L2_STD_525_60)) {
        return "525 lines, 60 Hz (" + names + ")";
    }
    return names;
}

std::uint8_t SignalCode(v4l2_std_id detected, std::string& why) {
    why.clear();
    const std::string name = SignalName(detected);
    if (detected == 0) {
        why = "there is no signal on the input";
    } else if (Within(detected, V4L2_STD_525_60)) {
        why = "the signal (" + name +
              ") has 525 lines; the switch is between PAL and SECAM of 625 lines";
    } else if (Within(detected, kPalStandards & V4L2_STD_625_50)) {
        return common::kPalCode;
    } else if (Within(detected, kSecamStandards)) {
        return common::kSecamCode;
    } else {
        why = "the signal may be " + name + ": the driver cannot tell one colour system";
    }
    return 0;
}

StandardChoice ChooseStandard(v4l2_std_id current, v4l2_std_id family,
                              const std::vector<v4l2_std_id>& enumerated, const LastSwitch& last) {
    StandardChoice choice = ChooseByTable(current, family, enumerated);
    // Back where the last switch came from: a viewer of PAL-I who looked at
    // SECAM-L for a moment wants PAL-I again, not the table's PAL-B/G.
    if (choice.What == StandardChoice::Kind::kSet && current == last.To &&
        Within(last.From, family) && last.From != choice.Target) {
        choice.Target = last.From;
        choice.Because = StandardChoice::Reason::kBack;
    }
    return choice;
}

std::string Explain(const StandardChoice& choice) {
    using Reason = StandardChoice::Reason;
    if (choice.Because == Reason::kCounterpart) {
        return {};  // the plain counterpart: nothing to say, nothing to name
    }
    const std::string from = SystemName(choice.From);
    const std::string family = FamilyName(choice.Family);
    const std::string target = SystemName(choice.Target);
    switch (choice.Because) {
        case Reason::kCounterpart:
            return {};
        case Reason::kNoStandard:
            return "the device names no standard: chose " + family + ", and the driver picks one";
        case Reason::kMixed:
            return from + " mixes colour systems: kept its " + family + " part, " + target;
        case Reason::kNoLines:
            return "no " + family + " standard has " +
                   (Within(choice.From, V4L2_STD_525_60) ? from + "'s 525 lines"
                                                         : "the lines and sound of " + from) +
                   ": it stays " + from;
        case Reason::kInstead:
            return from + ": " + InsteadWhy(choice.From, choice.Family) + "; chose " + target;
        case Reason::kSpans: {
            const v4l2_std_id unmatched = Unmatched(choice.From, choice.Family);
            return from + " spans the systems " + Listed(SystemsOf(choice.From)) + ": chose " +
                   target + ", the same systems in " + family +
                   (unmatched != 0 ? " (which has no " + Listed(SystemsOf(unmatched)) + ")" : "") +
                   ", and the driver picks one";
        }
        case Reason::kLacking:
            return "the device has no " + family + " standard of " + from + "'s sound: chose " +
                   target + ", and the driver picks one";
        case Reason::kBack:
            return "back to " + target + ", which the switch to " + from + " came from";
    }
    return {};
}

LastSwitch FindLastSwitch(const LibraryState& state, const std::string& device) {
    for (const VideoSwitch& kept : state.VideoSwitches) {
        if (!device.empty() && DeviceOf(kept) == device) {
            return {kept.From, kept.To};
        }
    }
    return {};
}

void KeepLastSwitch(LibraryState& state, const std::string& device, const LastSwitch& last) {
    if (device.empty() || device.size() > sizeof VideoSwitch::Device || (last.From >> 32) != 0 ||
        (last.To >> 32) != 0) {
        return;  // nothing to find it by, or a driver's own standard
    }
    // The newest first; the device's earlier switch, or else the oldest, goes.
    int slot = kVideoSwitches - 1;
    for (int i = 0; i < kVideoSwitches; ++i) {
        if (DeviceOf(state.VideoSwitches[i]) == device) {
            slot = i;
            break;
        }
    }
    for (int i = slot; i > 0; --i) {
        state.VideoSwitches[i] = state.VideoSwitches[i - 1];
    }
    VideoSwitch& newest = state.VideoSwitches[0];
    std::memset(&newest, 0, sizeof newest);
    std::memcpy(newest.Device, device.data(), device.size());
    newest.From = static_cast<std::uint32_t>(last.From);
    newest.To = static_cast<std::uint32_t>(last.To);
}

}  // namespace cardi2c
