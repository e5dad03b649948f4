/*
 * Decodes the text into code points and lowers them one by one through sorted tables. The whole
 * text is decoded first because the form of a sigma depends on the characters around it.
 */
#include "windows-shell/explorer-snap/key_lower.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "base/utf8.h"

namespace tavlin::shell {
namespace {

struct LowerMapping {
  char32_t from;
  char32_t to[3];
};
struct CodeRange {
  char32_t first;
  char32_t last;
};

#include "windows-shell/explorer-snap/key_case_table.inc"

template <std::size_t N>
bool in_ranges(const CodeRange (&ranges)[N], char32_t c) {
  // The search finds the first range that starts after c, so only the range before it can hold c.
  // This needs sorted ranges that do not overlap: with 10 to 20 and 30 to 40, 25 is tested against
  // 20 and fails.
  auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                             [](char32_t value, const CodeRange& r) { return value < r.first; });
  return it != std::begin(ranges) && c <= std::prev(it)->last;
}

bool cased(char32_t c) { return in_ranges(kCasedRanges, c); }
bool ignorable(char32_t c) { return in_ranges(kCaseIgnorableRanges, c); }

// Final sigma: a cased letter before it and none after it, case-ignorable characters skipped.
bool ends_word(const std::vector<char32_t>& text, std::size_t at) {
  std::size_t before = at;
  while (before > 0 && ignorable(text[before - 1])) --before;
  if (before == 0 || !cased(text[before - 1])) return false;
  std::size_t after = at + 1;
  while (after < text.size() && ignorable(text[after])) ++after;
  return after == text.size() || !cased(text[after]);
}

}  // namespace

std::string key_lower(std::string_view text) {
  std::vector<char32_t> points;
  for_each_code_point(text, [&](char32_t c) { points.push_back(c); });
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    char32_t c = points[i];
    // Neighbours are read from the undecorated input points, not from the lowered output. A sigma
    // standing alone has no cased letter before it and becomes the ordinary small sigma.
    if (c == U'\u03A3') {
      append_utf8(out, ends_word(points, i) ? U'\u03C2' : U'\u03C3');
      continue;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
      continue;
    }
    auto it = std::lower_bound(std::begin(kLowerMappings), std::end(kLowerMappings), c,
                               [](const LowerMapping& m, char32_t value) { return m.from < value; });
    if (it == std::end(kLowerMappings) || it->from != c) {
      append_utf8(out, c);
      continue;
    }
    // One character can lower to several, and unused slots are zero: U+0130 becomes "i" plus
    // U+0307.
    for (char32_t m : it->to) {
      if (m) append_utf8(out, m);
    }
  }
  return out;
}

}  // namespace tavlin::shell
