// Text helpers: ASCII lower-casing and comparison; for UTF-8, full Unicode lower-casing, code-point
// counting and cutting. Invalid UTF-8 is read as U+FFFD (decoding, white space and trimming are in
// utf8.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace tavlin {

// The letters A to Z lower-cased; every other byte stays as it is.
inline char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string lower_ascii(std::string_view text);
// Equal when only the case of the letters A to Z differs.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Full lower-case mapping in the root locale (a capital sigma ending a word becomes the final sigma).
std::string lower_full(std::string_view text);
std::size_t code_point_count(std::string_view text);
// The first `count` code points of the text.
std::string cut_code_points(std::string_view text, std::size_t count);

}  // namespace tavlin
