#include "base/text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tavlin {

std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
  auto length = static_cast<int32_t>(text.size());
  auto i = static_cast<int32_t>(pos);
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, length, c);
  pos = static_cast<std::size_t>(i);
  if (c < 0) return std::nullopt;
  return static_cast<char32_t>(c);
}

char32_t decode_utf8(std::string_view text, std::size_t& pos) { return next_code_point(text, pos).value_or(U'\uFFFD'); }

void append_utf8(std::string& out, char32_t c) {
  uint8_t buffer[4];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(buffer, length, 4, static_cast<UChar32>(c), error);
  if (error) {
    append_utf8(out, U'\uFFFD');
    return;
  }
  out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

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
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

bool is_unicode_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!next_code_point(text, pos)) return false;
  }
  return true;
}

std::string utf8_lossy(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  for_each_code_point(text, [&](char32_t c) { append_utf8(out, c); });
  return out;
}

std::string trim_unicode(std::string_view text) {
  std::string valid = utf8_lossy(text);
  std::string_view view(valid);
  std::size_t start = 0;
  while (start < view.size()) {
    std::size_t next = start;
    if (!is_unicode_space(decode_utf8(view, next))) break;
    start = next;
  }
  std::size_t end = start;
  std::size_t pos = start;
  while (pos < view.size()) {
    char32_t c = decode_utf8(view, pos);
    if (!is_unicode_space(c)) end = pos;
  }
  return std::string(view.substr(start, end - start));
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for_each_code_point(text, [&](char32_t) { ++count; });
  return count;
}

std::string cut_code_points(std::string_view text, std::size_t count) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) append_utf8(out, decode_utf8(text, pos));
  return out;
}

}  // namespace tavlin
