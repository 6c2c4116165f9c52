// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "common/bus_failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cardi2c.h"
#include "common/escaped.h"

namespace common {

namespace {

// Only the low byte is printed, so the text has four characters and fits the buffer: a port of
// 0x88 gives "0x88", and 0x0188 would give the same.
std::string Address(std::uint16_t port) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", port & 0xFF);
    return text;
}

// Each text in both languages, the one asked for chosen where it is said.
class Say {
  public:
    // The language is fixed here, once for each failure described; the helpers take this object by
    // reference and never ask for the language themselves.
    explicit Say(FailureLanguage language) : czech_(language == FailureLanguage::kCzech) {}
    // Two arguments are the same words in English and in Czech, not a cause and a fix. Both are
    // built before the call, whichever is returned, so an argument that uses Detail must make
    // sense in either language, also when Detail is empty.
    std::string operator()(const std::string& english, const std::string& czech) const {
        return czech_ ? czech : english;
    }
    // The four-argument form pairs a cause with its fix, the English pair first. All four are
    // plain strings, so the compiler does not notice two that are swapped. An empty fix is
    // allowed: FailureLine then leaves out the "; " part.
    FailureWords operator()(const std::string& englishCause, const std::string& englishFix,
                            const std::string& czechCause, const std::string& czechFix) const {
        return czech_ ? FailureWords{czechCause, czechFix} : FailureWords{englishCause, englishFix};
    }

  private:
    // Set from the constructor's comparison with kCzech, so any other language value gets English.
    bool czech_;
};

// The words that hold on any bus: the library's own numbers.
bool LibraryWords(const FailureContext& f, const Say& say, FailureWords& words) {
    // Asked before the tables of each kind of bus, so a status listed here reads the same on all
    // of them. CARDI2C_STATUS_NO_DEVICE is left to those tables, because its words depend on the
    // bus and on the address.
    switch (f.Status) {
        case CARDI2C_STATUS_BAD_REQUEST:
            words = say("a request whose counts and buffers do not fit", "",
                        "požadavek, jehož počty a vyrovnávací paměti si neodpovídají", "");
            return true;
        case CARDI2C_STATUS_NO_BACKEND:
            words = say("the bus names no backend",
                        "choose one of sim, /dev/i2c-N, i2c:NAME or v4l2:/dev/videoN with "
                        "'cardi2c use'",
                        "sběrnice neurčuje žádný ovladač",
                        "zvolte jednu ze sim, /dev/i2c-N, i2c:NAME nebo v4l2:/dev/videoN "
                        "příkazem 'cardi2c use'");
            return true;
        case CARDI2C_STATUS_LIBRARY_FAULT:
            words = say("the bus library failed (out of memory?)", "",
                        "knihovna sběrnice selhala (nedostatek paměti?)", "");
            return true;
        case CARDI2C_STATUS_NOT_PLUGGED_IN:
            // Detail holds the cards that are plugged in now and goes into the fix, while the
            // cause stays the same. With Detail "A, B" the fix reads "plugged in now: A, B; plug
            // it in, or choose one of those with 'cardi2c use'"; with none it says that no card is
            // plugged in.
            words = say("the card is not plugged in",
                        f.Detail.empty() ? std::string("no card is plugged in now; plug it in, or "
                                                       "choose another with 'cardi2c use'")
                                         : "plugged in now: " + f.Detail +
                                               "; plug it in, or choose one of those with "
                                               "'cardi2c use'",
                        "karta není zapojena",
                        f.Detail.empty() ? std::string("teď není zapojena žádná karta; zapojte ji, "
                                                       "nebo zvolte jinou příkazem 'cardi2c use'")
                                         : "teď jsou zapojeny: " + f.Detail +
                                               "; zapojte ji, nebo zvolte některou z nich "
                                               "příkazem 'cardi2c use'");
            return true;
        case CARDI2C_STATUS_UNSUPPORTED:
            words = say("the adapter cannot carry such a transfer",
                        "this adapter speaks SMBus only; the card's decoder is probably on another "
                        "bus ('cardi2c scan -b BUS')",
                        "adaptér takový přenos neumí",
                        "tento adaptér umí jen SMBus; dekodér karty je nejspíš na jiné sběrnici "
                        "('cardi2c scan -b BUS')");
            return true;
        // Here Detail, when there is one, is the whole cause and not an addition to it. It is used
        // as it stands in both languages, so a Czech line carries it untranslated.
        case CARDI2C_STATUS_STANDARD_NOT_TAKEN:
            words =
                say(f.Detail.empty() ? std::string("the driver chose another standard") : f.Detail,
                    "'cardi2c list' shows which",
                    f.Detail.empty() ? std::string("ovladač zvolil jinou normu") : f.Detail,
                    "kterou, ukáže 'cardi2c list'");
            return true;
        // As with the standard not taken, Detail replaces the cause in both languages; the fix,
        // with its line counts, does not depend on it.
        case CARDI2C_STATUS_NO_COUNTERPART:
            words = say(
                f.Detail.empty()
                    ? std::string("no standard of that colour system has the device's lines")
                    : f.Detail,
                "PAL-M, PAL-60 and NTSC have 525 lines and SECAM none; the device keeps "
                "its standard (v4l2-ctl -s sets another)",
                f.Detail.empty() ? std::string("žádná norma té barevné soustavy nemá počet řádků "
                                               "zařízení")
                                 : f.Detail,
                "PAL-M, PAL-60 a NTSC mají 525 řádků a SECAM takovou nemá; zařízení si "
                "ponechá svou normu (jinou nastaví v4l2-ctl -s)");
            return true;
        case CARDI2C_STATUS_NOT_CAPTURE:
            words = say("this node is not a capture device (an output or metadata node?)",
                        "'cardi2c list' shows the capture nodes",
                        "tento uzel není snímací zařízení (výstupní uzel nebo uzel metadat?)",
                        "snímací uzly ukáže 'cardi2c list'");
            return true;
        case CARDI2C_STATUS_NO_SUCH_STANDARD:
            words = say("register 0x01 names no standard (3 PAL, 6 SECAM)", "",
                        "registr 0x01 neurčuje žádnou normu (3 PAL, 6 SECAM)", "");
            return true;
        case CARDI2C_STATUS_NAME_SHARED:
            words = say("several adapters have this name (" + f.Detail + ")",
                        "choose one by its number with 'cardi2c use N' (numbers can change)",
                        "tento název má několik adaptérů (" + f.Detail + ")",
                        "zvolte jeden podle čísla příkazem 'cardi2c use N' (čísla se mohou "
                        "změnit)");
            return true;
        // The words stay untouched, and false sends DescribeFailure on to the table for the kind
        // of bus.
        default:
            return false;
    }
}

FailureWords I2cWords(const FailureContext& f, const Say& say) {
    // True for the stages after the node was opened: kCheck, kClaim and kTransfer. kUnknown counts
    // as not opened, so a bare ENODEV without a stage is reported as a missing bus and not as a
    // silent chip. kInjected does not get here, as DescribeFailure answers it first.
    const bool opened = f.Stage != FailureStage::kOpen && f.Stage != FailureStage::kFind &&
                        f.Stage != FailureStage::kUnknown;
    // Built before the switch because several statuses share these words: a bus that works but has
    // no chip at the address.
    const FailureWords nothing = say("no device answers at " + Address(f.Port),
                                     "find the card's bus with 'cardi2c scan -b BUS'",
                                     "na adrese " + Address(f.Port) + " neodpovídá žádné zařízení",
                                     "sběrnici karty najděte příkazem 'cardi2c scan -b BUS'");
    // The other shared answer: the bus node itself is missing, so the fix starts with the i2c-dev
    // module, which creates the nodes.
    const FailureWords noBus = say("there is no such bus device",
                                   "load i2c-dev (modprobe i2c-dev) and find the card's bus with "
                                   "'cardi2c buses'",
                                   "takové zařízení sběrnice není",
                                   "zaveďte i2c-dev (modprobe i2c-dev) a sběrnici karty najděte "
                                   "příkazem 'cardi2c buses'");
    switch (f.Status) {
        case ENOENT:
            return noBus;
        // The stage decides. ENODEV at kTransfer with port 0x88 gives "no device answers at 0x88";
        // the same number at kOpen gives "there is no such bus device".
        case ENODEV:
            // i2c-stub answers an address without a chip so.
            return opened ? nothing : noBus;
        case EACCES:
        case EPERM:
            return say("permission denied",
                       "add your user to group i2c, which i2c-tools' udev rule gives the i2c-dev "
                       "nodes (sudo usermod -aG i2c $USER), and log in again; without i2c-tools, "
                       "see PERMISSIONS in cardi2c(1)",
                       "přístup odepřen",
                       "přidejte svého uživatele do skupiny i2c, které pravidlo udev z i2c-tools "
                       "dává uzly i2c-dev (sudo usermod -aG i2c $USER), a znovu se přihlaste; "
                       "bez i2c-tools viz PERMISSIONS v cardi2c(1)");
        // Adapter drivers do not agree on the errno for an address that nobody acknowledges, so
        // these three get the same words, at any stage.
        case ENXIO:  // also the library's CARDI2C_STATUS_NO_DEVICE
        case EREMOTEIO:
        case ETIMEDOUT:
            return nothing;
        // Detail, when known, is the name of the driver. The 0x44 is the decoder's 7-bit address,
        // as kernel tools write it: the 8-bit 0x88 used elsewhere in these messages, shifted right
        // by one. It is fixed text and does not follow Port.
        case EBUSY:
            return say((f.Detail.empty() ? std::string("a kernel driver")
                                         : "the kernel driver " + f.Detail) +
                           " holds the decoder at 0x44",
                       "use its video device (cardi2c use v4l2:/dev/videoN), or claim it all the "
                       "same with -f if you know the driver leaves it alone",
                       "dekodér na 0x44 drží ovladač jádra" +
                           (f.Detail.empty() ? std::string() : " " + f.Detail),
                       "použijte jeho videozařízení (cardi2c use v4l2:/dev/videoN), nebo si ho "
                       "přesto vezměte volbou -f, víte-li, že ho ovladač nechá být");
        // ENOTTY is the kernel's answer to an ioctl that a node does not know: the node exists,
        // but it is not an I2C bus.
        case ENOTTY:
            return say("this is not an I2C bus device", "'cardi2c buses' lists them",
                       "toto není zařízení sběrnice I2C", "vypíše je 'cardi2c buses'");
        default:
            // The system's own text for the errno. It does not pass through say, so it follows the
            // process's locale and not the language asked for, and it comes without a fix.
            return {std::strerror(f.Status), ""};
    }
}

FailureWords VideoWords(const FailureContext& f, const Say& say) {
    // The library names the inputs that have standards, and the line that
    // chooses one.
    const std::string inputs =
        f.Detail.empty() ? say("'cardi2c list' shows the inputs", "vstupy ukáže 'cardi2c list'")
                         : f.Detail;
    // Detail has two uses below. For EBUSY it names the programs that hold the device and becomes
    // part of the cause; for EINVAL, ENODATA and the later ENOTTY it goes through inputs and
    // becomes the fix.
    switch (f.Status) {
        // Unlike on I2C, the stage does not matter here: both numbers mean that the video node is
        // missing.
        case ENOENT:
        case ENODEV:
            return say("there is no such video device", "'cardi2c list' shows them",
                       "takové videozařízení není", "ukáže je 'cardi2c list'");
        case EACCES:
        case EPERM:
            return say("permission denied",
                       "add your user to the video group (sudo usermod -aG video $USER) and log "
                       "in again",
                       "přístup odepřen",
                       "přidejte svého uživatele do skupiny video (sudo usermod -aG video $USER) "
                       "a znovu se přihlaste");
        case EBUSY:
            // The library names the programs of this user that hold it.
            return say(
                "the device is busy: " + (f.Detail.empty()
                                              ? std::string("another program is streaming from it")
                                              : f.Detail),
                "stop it, or change the standard there",
                "zařízení je obsazené: " +
                    (f.Detail.empty() ? std::string("jiný program z něj přenáší obraz") : f.Detail),
                "ukončete ho, nebo normu změňte v něm");
        case EINVAL:
            // The two-argument form gives the cause alone, as inputs is already in the chosen
            // language and is added as the fix.
            return {
                say("the current input has no such standard", "nynější vstup takovou normu nemá"),
                inputs};
        // V4L2 uses ENODATA where the current input has no standards at all, and EINVAL where it
        // has some but not the one asked for; hence the separate causes with the same fix.
        case ENODATA:
            return {say("the current input has no video standard (a digital input?)",
                        "nynější vstup nemá žádnou videonormu (digitální vstup?)"),
                    inputs};
        case ENOTTY:
            // At kCheck the node refused even the question of what it is, so it is no Video4Linux
            // device. At another stage the same number means that it lacks the calls for
            // standards, and choosing another input may help.
            if (f.Stage == FailureStage::kCheck) {
                return say("this is no Video4Linux device", "'cardi2c list' shows them",
                           "toto není zařízení Video4Linux", "ukáže je 'cardi2c list'");
            }
            return {say("the device has no standard support on this input",
                        "zařízení na tomto vstupu normy nepodporuje"),
                    inputs};
        case CARDI2C_STATUS_NO_DEVICE:
            // A video device offers the decoder's address only. Port 0x8A gives "only the decoder
            // at 0x88 is there, not 0x8A"; for 0x88 itself that sentence would contradict itself,
            // so the system's text is used.
            if (f.Port != 0x88) {
                return {say("only the decoder at 0x88 is there, not " + Address(f.Port),
                            "je tu jen dekodér na 0x88, ne " + Address(f.Port)),
                        ""};
            }
            return {std::strerror(f.Status), ""};
        default:
            return {std::strerror(f.Status), ""};
    }
}

}  // namespace

// The order of the tests matters: first the injected stage, then the library's own numbers, then
// the table for the kind of bus, and last a general text for what none of them covers.
FailureWords DescribeFailure(const FailureContext& failure, FailureLanguage language) {
    const Say say(language);
    // An injected failure can carry a number that also has a real meaning, such as ENXIO. Tested
    // later, it would send the user looking for a missing chip.
    if (failure.Stage == FailureStage::kInjected) {
        return say("a failure that 'cardi2c fail' asked for", "'cardi2c fail 0' clears it",
                   "selhání, o které požádal 'cardi2c fail'", "zruší ho 'cardi2c fail 0'");
    }
    FailureWords words;
    if (LibraryWords(failure, say, words)) {
        return words;
    }
    switch (failure.Kind) {
        case BusKind::kI2c:
            return I2cWords(failure, say);
        case BusKind::kVideo:
            return VideoWords(failure, say);
        case BusKind::kSimulated:
            if (failure.Status == CARDI2C_STATUS_NO_DEVICE) {
                // The sentence ends in "not " in both languages, so the address is simply
                // appended.
                return {say("the simulated card has only the decoder at 0x88, not ",
                            "simulovaná karta má jen dekodér na 0x88, ne ") +
                            Address(failure.Port),
                        ""};
            }
            // Other statuses on the simulated card share the general text below with kNone.
            break;
        case BusKind::kNone:
            break;
    }
    // A status below 256 is taken as an errno: 5 gives the system's text for EIO. From 256 on,
    // strerror would have nothing useful to say, so the library is named instead.
    return {failure.Status < 256 ? std::strerror(failure.Status)
                                 : say("the library's own failure", "vlastní selhání knihovny"),
            ""};
}

// For example, an I2C transfer to port 0x88 on /dev/i2c-1 that ends with ENXIO (6 on Linux) gives
// "/dev/i2c-1: no device answers at 0x88 (status 6); find the card's bus with 'cardi2c scan -b
// BUS'".
std::string FailureLine(const FailureContext& failure, FailureLanguage language) {
    const Say say(language);
    const FailureWords words = DescribeFailure(failure, language);
    // The device is the user's own text (CARDI2C_BUS, the chosen bus):
    // never a control sequence for the terminal.
    std::string device = Escaped(failure.Device);
    // The library names the simulated card in English.
    if (failure.Kind == BusKind::kSimulated && language == FailureLanguage::kCzech &&
        failure.Device == "the simulated card") {
        // The comparison above needs the library's exact English words; if they change there, the
        // Czech line shows the English name again.
        device = "simulovaná karta";
    }
    // Without a device the line starts with the cause, with no stray colon.
    std::string line = device.empty() ? std::string() : device + ": ";
    // The number is printed in decimal even when the words are general, so that a report still
    // tells which status it was.
    line += words.Cause + say(" (status ", " (stav ") + std::to_string(failure.Status) + ")";
    if (!words.Fix.empty()) {
        line += "; " + words.Fix;
    }
    return line;
}

}  // namespace common
