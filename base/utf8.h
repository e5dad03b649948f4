// UTF-8 decoding and encoding, validity, and the UTF-8/UTF-16 conversions: a lossy pair that puts
// U+FFFD where a sequence cannot be converted, and a strict pair that refuses the whole text. Plain
// code without ICU, so that the Windows build of the shell extensions has the same rules.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavlin {

// The code point at `pos`, or none for an invalid sequence; `pos` moves past what was read either way.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);
// The code point at `pos`, advancing past it; an invalid sequence yields U+FFFD and advances past
// its longest valid-looking start (at least one byte).
char32_t decode_utf8(std::string_view text, std::size_t& pos);
// Appends the code point; a surrogate or a value past U+10FFFF is appended as U+FFFD.
void append_utf8(std::string& out, char32_t c);
bool is_valid_utf8(std::string_view text);
// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);

// Calls f(code point) for each code point; invalid sequences yield U+FFFD.
template <class F>
void for_each_code_point(std::string_view text, F&& f) {
  std::size_t pos = 0;
  while (pos < text.size()) f(decode_utf8(text, pos));
}

// Unicode White_Space (a fixed set of 25 code points).
bool is_unicode_space(char32_t c);
// Trims Unicode white space at both ends; invalid UTF-8 is read as U+FFFD.
std::string trim_unicode(std::string_view text);

// Unpaired surrogates become U+FFFD.
std::string utf8_from_utf16(std::u16string_view text);
// None when the text holds an unpaired surrogate.
std::optional<std::string> utf8_from_utf16_strict(std::u16string_view text);
// Invalid UTF-8 sequences become U+FFFD.
std::u16string utf16_from_utf8(std::string_view text);
// None when the text is not valid UTF-8.
std::optional<std::u16string> utf16_from_utf8_strict(std::string_view text);

}  // namespace tavlin
