// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 normflip maintainers <maintainers@normflip.example.org>
// Windows-1250, the code page of every text the program builds, and its
// conversion to and from UTF-8 at the edges where texts are shown or typed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// The character that a byte stands for. The five bytes that the code page
// leaves unassigned stand for the C1 control of the same number.
char32_t Cp1250ToUnicode(std::uint8_t byte);

// Appends one character as UTF-8 (up to U+FFFF, all that the code page has).
void AppendUtf8(std::string& out, char32_t c);

// UTF-8 for display; a carriage return not followed by a line feed becomes a
// line break.
std::string Cp1250ToUtf8(std::string_view bytes);

// Code-page bytes for UTF-8 text; a character that the code page lacks, or
// a malformed sequence, becomes '?'.
std::string Utf8ToCp1250(std::string_view utf8);

}  // namespace base
