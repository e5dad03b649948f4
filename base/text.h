// Text helpers: ASCII lower-casing and comparison; for UTF-8, full Unicode lower-casing, white-space trimming, code-point counting and cutting.
// Invalid UTF-8 is read as U+FFFD.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavlin {

// The letters A to Z lower-cased; every other byte stays as it is.
char lower_ascii(char c);
std::string lower_ascii(std::string_view text);
// Equal when only the case of the letters A to Z differs.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Full lower-case mapping in the root locale (a capital sigma ending a word becomes the final sigma).
std::string lower_full(std::string_view text);
// Trims Unicode white space at both ends.
std::string trim_unicode(std::string_view text);
// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);
bool is_valid_utf8(std::string_view text);
bool is_unicode_space(char32_t c);
std::size_t code_point_count(std::string_view text);
// The first `count` code points of the text.
std::string cut_code_points(std::string_view text, std::size_t count);

// Calls f(code point) for each code point; invalid sequences yield U+FFFD.
template <class F>
void for_each_code_point(std::string_view text, F&& f);

// The code point at pos, moving pos past it; none for an invalid sequence, which pos then skips.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);
// As next_code_point, with U+FFFD for an invalid sequence.
char32_t decode_utf8(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);

template <class F>
void for_each_code_point(std::string_view text, F&& f) {
  std::size_t pos = 0;
  while (pos < text.size()) f(decode_utf8(text, pos));
}

}  // namespace tavlin
