/*
 * Converts between UTF-8, UTF-16 and code points, and builds validation, repair and trimming on
 * top. Two readers, one for each encoding, take a position, move it past at least one unit and
 * return none for a bad sequence. Callers then either stop or put U+FFFD in its place, so strict
 * and lossy forms share the same decoding rules and their loops always end.
 */
#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace tavlin {
namespace {

constexpr char32_t kReplacement = U'\uFFFD';

bool in_range(unsigned char b, unsigned char low, unsigned char high) { return b >= low && b <= high; }

// The allowed range of the second byte after a lead byte; the later bytes are always 80..BF. This
// keeps out overlong forms, surrogates and values past U+10FFFF.
struct Lead {
  // Bytes in the whole sequence, the lead included; 0 marks a byte that cannot start a multi-byte
  // sequence.
  int length;
  unsigned char low;
  unsigned char high;
};

// ED must be tested before the range E1 to EF that contains it, or surrogates would be accepted.
// Stray continuation bytes, C0, C1 and F5 to FF fall through to length 0.
Lead lead_of(unsigned char b) {
  if (in_range(b, 0xC2, 0xDF)) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (in_range(b, 0xE1, 0xEF)) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (in_range(b, 0xF1, 0xF3)) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void append_utf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
    return;
  }
  // Leaves 20 bits, split ten and ten over the pair: U+1F600 becomes 0xF600, giving D83D and DE00.
  // The value must not exceed U+10FFFF, which the callers' decoder ensures.
  c -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

// The code point at `pos` of UTF-16, or none for an unpaired surrogate.
std::optional<char32_t> next_utf16(std::u16string_view text, std::size_t& pos) {
  char32_t unit = text[pos++];
  if (!is_surrogate(unit)) return unit;
  if (unit >= 0xDC00 || pos >= text.size()) return std::nullopt;
  char32_t low = text[pos];
  // The position stays on the unit that failed to pair, so the next call reads it as a character
  // of its own.
  if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
  ++pos;
  return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
}

// Shared loop of the four conversions; next reads one code point and put appends it. None is
// returned only when strict is set, which is why the lossy callers can dereference the result
// unchecked.
template <class Out, class Next, class Put, class Text>
std::optional<Out> convert(Text text, bool strict, Next next, Put put) {
  Out out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto c = next(text, pos);
    if (!c && strict) return std::nullopt;
    put(out, c.value_or(kReplacement));
  }
  return out;
}

}  // namespace

std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
  auto b = static_cast<unsigned char>(text[pos++]);
  if (b < 0x80) return b;
  Lead lead = lead_of(b);
  if (lead.length == 0) return std::nullopt;
  // Keeps the payload bits of the lead byte: for length 3 the mask is 0x0F. E2 82 AC then gives
  // 0x2, 0x82 and finally 0x20AC.
  char32_t c = b & (0xFF >> (lead.length + 1));
  for (int i = 1; i < lead.length; ++i) {
    if (pos >= text.size()) return std::nullopt;
    auto next = static_cast<unsigned char>(text[pos]);
    bool ok = i == 1 ? in_range(next, lead.low, lead.high) : in_range(next, 0x80, 0xBF);
    // The offending byte is not consumed, because it may start the next character: E2 82 followed
    // by "a" yields one invalid sequence and then "a".
    if (!ok) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
    ++pos;
  }
  return c;
}


char32_t decode_utf8(std::string_view text, std::size_t& pos) {
  return next_code_point(text, pos).value_or(kReplacement);
}

void append_utf8(std::string& out, char32_t c) {
  if (is_surrogate(c) || c > 0x10FFFF) c = kReplacement;
  auto put = [&](std::uint32_t b) { out.push_back(static_cast<char>(b)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Plain ASCII runs, the bulk of paths, are checked eight bytes at a time.
    std::uint64_t word = 0;
    // The size test comes first so that the copy never reads past the end, and memcpy avoids an
    // unaligned load. The mask tests the top bit of each byte, so byte order does not matter.
    if (text.size() - pos >= 8 && (std::memcpy(&word, text.data() + pos, 8), (word & 0x8080808080808080u) == 0)) {
      pos += 8;
      continue;
    }
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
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

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trim_unicode(std::string_view text) {
  // Repairing first makes the offsets below refer to valid text; the string must outlive the view
  // into it.
  std::string valid = utf8_lossy(text);
  std::string_view view(valid);
  std::size_t start = 0;
  while (start < view.size()) {
    std::size_t next = start;
    if (!is_unicode_space(decode_utf8(view, next))) break;
    start = next;
  }
  // Scans forward, moving the end past each character that is not white space, so inner spaces
  // survive: "  a b \t\n" has start 2 and end 5, giving "a b". If all is white space, both stay at
  // the size and the result is empty.
  std::size_t end = start;
  std::size_t pos = start;
  while (pos < view.size()) {
    char32_t c = decode_utf8(view, pos);
    if (!is_unicode_space(c)) end = pos;
  }
  return std::string(view.substr(start, end - start));
}

std::string utf8_from_utf16(std::u16string_view text) {
  return *convert<std::string>(text, false, next_utf16, append_utf8);
}

std::optional<std::string> utf8_from_utf16_strict(std::u16string_view text) {
  return convert<std::string>(text, true, next_utf16, append_utf8);
}

std::u16string utf16_from_utf8(std::string_view text) {
  return *convert<std::u16string>(text, false, next_code_point, append_utf16);
}

std::optional<std::u16string> utf16_from_utf8_strict(std::string_view text) {
  return convert<std::u16string>(text, true, next_code_point, append_utf16);
}

}  // namespace tavlin
