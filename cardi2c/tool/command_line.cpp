// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
#include "cardi2c/tool/command_line.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "cardi2c/tool/commands.h"
#include "common/escaped.h"

namespace cardi2c_tool {

namespace {

// Turns the program's arguments into a ParsedLine in two stages: one pass sorts them into options
// and plain words, then the first word is looked up with FindCommand and the rest is checked
// against that command's table entry. Numbers go through ParseNumber, words with fixed choices
// through IsChoice. Nothing is printed or run here. A caller must look at invocation.info, then at
// error, before it uses command, which may be null when either of them is set.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexDigit(char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Whether `word` is one of the blank-separated `choices`, in any case.
bool IsChoice(std::string_view word, std::string_view choices) {
    while (!choices.empty()) {
        const std::size_t blank = choices.find(' ');
        const std::string_view choice = choices.substr(0, blank);
        // The sizes are compared first because std::equal runs over the whole of choice and would
        // read past the end of a shorter word. This also keeps a mere beginning such as "sec" from
        // matching "secam".
        if (choice.size() == word.size() &&
            std::equal(choice.begin(), choice.end(), word.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return true;
        }
        // At the last choice blank is npos, and npos + 1 wraps to 0: without this case the same
        // choice would be looked at forever.
        choices = blank == std::string_view::npos ? std::string_view() : choices.substr(blank + 1);
    }
    return false;
}

// "neither pal nor secam", "none of a, b, c".
std::string NoneOf(std::string_view choices) {
    std::vector<std::string_view> words;
    // With "pal secam auto" (14 characters) at goes 0, 4, 10 and then 15, which ends the loop. The
    // min turns a missing blank into the end of the text, so the last word is taken too.
    for (std::size_t at = 0; at <= choices.size();) {
        const std::size_t blank = std::min(choices.find(' ', at), choices.size());
        words.push_back(choices.substr(at, blank - at));
        at = blank + 1;
    }
    if (words.size() == 2) {
        return "neither " + std::string(words[0]) + " nor " + std::string(words[1]);
    }
    std::string text = "none of ";
    for (std::size_t i = 0; i < words.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::string(words[i]);
    }
    return text;
}

// An option is a word of a dash and a letter; "-1" is a number.
bool IsOption(const std::string& word) {
    // A lone "-" stays a plain word, while "--" passes as an option and so reaches the branch that
    // ends them.
    return word.size() > 1 && word[0] == '-' && !IsDigit(word[1]);
}

}  // namespace

std::string Quoted(std::string_view text) {
    return "'" + common::Escaped(text) + "'";
}

Number ParseNumber(std::string_view text, std::string_view what, long long low, long long high) {
    const std::string name(what);
    auto notANumber = [&] {
        return Number{
            0, name + " " + Quoted(text) + " is not a number (decimal, or hexadecimal after 0x)"};
    };
    std::string_view digits = text;
    bool negative = false;
    int base = 10;
    // The minus and the 0x prefix exclude each other: "-0x10" takes the other branch, stays
    // decimal and fails at the x.
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
        if (digits.empty()) {
            return {0, name + " " + Quoted(text) + " has no hexadecimal digits after 0x"};
        }
    } else if (!digits.empty() && digits[0] == '-') {
        negative = true;
        digits.remove_prefix(1);
    }
    // Catches an empty text and a lone minus, for which the loop below would give 0.
    if (digits.empty()) {
        return notANumber();
    }
    // Past 2^40 every range of ours is left behind; counting on stops there.
    constexpr long long kFar = 1LL << 40;
    long long magnitude = 0;
    for (const char c : digits) {
        const int digit = base == 16 ? HexDigit(c) : (IsDigit(c) ? c - '0' : -1);
        if (digit < 0) {
            return notANumber();
        }
        // Below 2^40 one more step stays under 2^44, so long long cannot overflow. Later digits
        // are no longer added but still examined, so a bad character far into a long text is
        // reported as no number. The bounds low and high must lie within 2^40 of zero for this to
        // work.
        if (magnitude < kFar) {
            magnitude = magnitude * base + digit;
        }
    }
    const long long value = negative ? -magnitude : magnitude;
    if (value < low || value > high) {
        // By now the text holds only digits and perhaps a minus or 0x, so it needs no escaping.
        // For a register, 0x100 adds up as 1, 16, 256 and fails against 255.
        return {0, name + " " + std::string(text) + " out of range " + std::to_string(low) + ".." +
                       std::to_string(high)};
    }
    return {value, {}};
}

ParsedLine ParseCommandLine(const std::vector<std::string>& arguments) {
    ParsedLine parsed;
    Invocation& call = parsed.invocation;
    std::vector<std::string> words;
    bool yesGiven = false, quickGiven = false, forceGiven = false;
    std::string error;  // the first fault; help and version win over it
    // Parsing goes on after a fault, so that a later -h is still found; only the first text is
    // kept.
    auto fault = [&](std::string text) {
        if (error.empty()) {
            error = std::move(text);
        }
    };
    bool options = true;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (!options || !IsOption(word)) {
            words.push_back(word);
            continue;
        }
        if (word == "--") {
            options = false;
        } else if (word == "--help") {
            call.info = call.info == Invocation::Info::kNone ? Invocation::Info::kHelp : call.info;
        } else if (word == "--version") {
            call.info =
                call.info == Invocation::Info::kNone ? Invocation::Info::kVersion : call.info;
        } else if (word == "--yes") {
            yesGiven = true;
        } else if (word == "--quick") {
            quickGiven = true;
        } else if (word == "--force") {
            forceGiven = true;
        } else if (word == "--bus" || word.starts_with("--bus=")) {
            if (word == "--bus" && i + 1 >= arguments.size()) {
                fault("option --bus needs a bus");
            } else {
                // The next argument is taken even if it begins with a dash, and ++i keeps the loop
                // from reading it again. 6 is the length of "--bus=". A repeated option replaces
                // the earlier bus.
                call.bus = word == "--bus" ? arguments[++i] : word.substr(6);
            }
        } else if (word.starts_with("--")) {
            fault("unknown option " + Quoted(word));
        } else {
            for (std::size_t k = 1; k < word.size(); ++k) {
                const char letter = word[k];
                if (letter == 'h' || letter == 'V') {
                    if (call.info == Invocation::Info::kNone) {
                        call.info =
                            letter == 'h' ? Invocation::Info::kHelp : Invocation::Info::kVersion;
                    }
                } else if (letter == 'y') {
                    yesGiven = true;
                } else if (letter == 'q') {
                    quickGiven = true;
                } else if (letter == 'f') {
                    forceGiven = true;
                } else if (letter == 'b') {
                    if (k + 1 < word.size()) {
                        call.bus = word.substr(k + 1);
                    } else if (i + 1 < arguments.size()) {
                        call.bus = arguments[++i];
                    } else {
                        fault("option -b needs a bus");
                    }
                    // The bus has used up the rest of the word or the next argument. Without the
                    // break, "-bsim" would go on to read s, i and m as options.
                    break;
                } else {
                    fault("unknown option " + Quoted(std::string("-") + letter));
                }
            }
        }
    }
    // This comes before the fault is looked at, so help is given even on a faulty line; command is
    // still null then.
    if (call.info != Invocation::Info::kNone) {
        return parsed;
    }
    if (!error.empty()) {
        parsed.error = error;
        return parsed;
    }
    if (words.empty()) {
        parsed.error = "no command given";
        return parsed;
    }
    call.command = words.front();
    call.operands.assign(words.begin() + 1, words.end());
    call.yes = yesGiven;
    call.quick = quickGiven;
    call.force = forceGiven;
    const Command* command = FindCommand(call.command);
    if (command == nullptr) {
        parsed.error = "unknown command " + Quoted(call.command);
        return parsed;
    }
    parsed.command = command;
    if (command->info != Invocation::Info::kNone) {
        call.info = command->info;  // whatever follows
        return parsed;
    }
    const std::vector<Operand>& operands = command->operands;
    const std::size_t most = operands.size();
    // The subtraction is unsigned, so optional must not exceed the operands listed. For fail, 2 -
    // 1 = 1: the status is needed, the count is not.
    const std::size_t least = most - command->optional;
    const auto refuses = [&](Flag flag) { return (command->flags & flag) == 0; };
    if (call.operands.size() < least) {
        // The number of operands given is also the index of the first one missing: "set 1" gives
        // "set: missing value".
        parsed.error = call.command + ": missing " + operands[call.operands.size()].name;
    } else if (call.operands.size() > most) {
        parsed.error = call.command + ": unexpected " + Quoted(call.operands[most]);
    } else if (call.bus && refuses(kBusFlag)) {
        parsed.error = call.command + " takes " + command->noBus;
    } else if (forceGiven && refuses(kForceFlag)) {
        parsed.error = call.command + " takes no -f: it claims no device";
    } else if (yesGiven && refuses(kYesFlag)) {
        parsed.error = call.command + " takes no -y: it asks nothing";
    } else if (quickGiven && refuses(kQuickFlag)) {
        parsed.error = call.command + " takes no -q: only scan probes";
    }
    if (!parsed.error.empty()) {
        return parsed;
    }
    // Every number is checked before anything happens.
    for (std::size_t i = 0; i < call.operands.size(); ++i) {
        const Operand& operand = operands[i];
        if (!operand.number) {
            if (operand.choices != nullptr && !IsChoice(call.operands[i], operand.choices)) {
                parsed.error = call.command + ": " + Quoted(call.operands[i]) + " is " +
                               NoneOf(operand.choices);
                return parsed;
            }
            continue;
        }
        const Number number =
            ParseNumber(call.operands[i], operand.name, operand.low, operand.high);
        if (!number.error.empty()) {
            parsed.error = number.error;
            return parsed;
        }
        // An operand left out adds nothing here, so a command with an optional number must check
        // the size of numbers before reading it.
        call.numbers.push_back(number.value);
    }
    return parsed;
}

}  // namespace cardi2c_tool
