// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Short string: at most Capacity (255 or fewer) bytes of Windows-1250 text
// with the length kept beside them. Whatever would pass the capacity is
// dropped on assignment and concatenation; comparison is exact.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/code_page.h"

namespace base {

template <std::size_t Capacity = 255>
class ShortString {
    static_assert(Capacity >= 1 && Capacity <= 255, "a short string's length fits one byte");

  public:
    constexpr ShortString() = default;

    // Code-page bytes as they are.
    static constexpr ShortString FromBytes(std::string_view bytes) {
        ShortString text;
        text.Append(bytes);
        return text;
    }

    // Text written in UTF-8 (the program's literals), converted to the code page.
    static ShortString FromUtf8(std::string_view utf8) { return FromBytes(Utf8ToCp1250(utf8)); }

    template <std::size_t Other>
    constexpr ShortString(const ShortString<Other>& other) {  // NOLINT: assignment cuts, as said
        Append(other.Bytes());
    }

    constexpr ShortString& Append(std::string_view bytes) {
        const std::size_t room = Capacity - length_;
        const std::size_t taken = std::min(room, bytes.size());
        std::copy_n(bytes.begin(), taken, chars_.begin() + length_);
        length_ = static_cast<std::uint8_t>(length_ + taken);
        return *this;
    }
    constexpr ShortString& Append(char c) { return Append(std::string_view(&c, 1)); }

    template <std::size_t Other>
    constexpr ShortString& operator+=(const ShortString<Other>& other) {
        return Append(other.Bytes());
    }
    constexpr ShortString& operator+=(char c) { return Append(c); }

    // Removes the first character.
    constexpr void DeleteFirst() {
        if (length_ > 0) {
            std::copy(chars_.begin() + 1, chars_.begin() + length_, chars_.begin());
            --length_;
        }
    }

    constexpr std::size_t Length() const { return length_; }
    constexpr bool Empty() const { return length_ == 0; }
    // Character i, counting from 0.
    constexpr char operator[](std::size_t i) const { return chars_[i]; }
    constexpr std::string_view Bytes() const { return {chars_.data(), length_}; }

    // The text as UTF-8, for display.
    std::string ToUtf8() const { return Cp1250ToUtf8(Bytes()); }

    template <std::size_t Other>
    constexpr bool operator==(const ShortString<Other>& other) const {
        return Bytes() == other.Bytes();
    }

  private:
    std::uint8_t length_ = 0;
    std::array<char, Capacity> chars_{};
};

using String = ShortString<255>;

template <std::size_t A, std::size_t B>
constexpr String operator+(const ShortString<A>& left, const ShortString<B>& right) {
    String joined(left);
    joined += right;
    return joined;
}

// A literal of ASCII text (no conversion needed).
constexpr String Ascii(std::string_view text) {
    return String::FromBytes(text);
}

// A number in decimal: a minus sign when negative, no blanks or leading zeros.
String Decimal(std::int64_t value);

}  // namespace base
