// UTF-8 text helpers: full Unicode lower-casing, code-point counting and cutting. Invalid UTF-8 is
// read as U+FFFD (decoding, white space and trimming are in utf8.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace tavlin {

// Full lower-case mapping in the root locale (a capital sigma ending a word becomes the final sigma).
std::string lower_full(std::string_view text);
std::size_t code_point_count(std::string_view text);
// The first `count` code points of the text.
std::string cut_code_points(std::string_view text, std::size_t count);

}  // namespace tavlin
