/*
 * Lower-cases, compares, counts and cuts text held in string views. Lower-casing sends only text
 * with a byte of 0x80 or above through ICU, while counting and cutting go through the shared UTF-8
 * decoder, so an invalid sequence counts as one code point.
 */
#include "base/text.h"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tavlin {

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower_ascii(c);
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  }
  return true;
}

std::string lower_full(std::string_view text) {
  // Paths are mostly ASCII, which the root locale lowers byte for byte; ICU is the cost of a scan.
  if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return lower_ascii(text);
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for_each_code_point(text, [&](char32_t) { ++count; });
  return count;
}

std::string cut_code_points(std::string_view text, std::size_t count) {
  std::string out;
  std::size_t pos = 0;
  // Decoding and re-encoding, instead of slicing, writes an invalid sequence as U+FFFD, so the
  // result can outgrow the input: "a\xFF" cut to 2 gives four bytes.
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) append_utf8(out, decode_utf8(text, pos));
  return out;
}

}  // namespace tavlin
