/*
 * Turns a stamp's UTC text into a short local date with a zone label. The text is trimmed and its
 * separators are checked at fixed positions; only then are the numbers read from those positions,
 * so the shape check has to come first. The fields then go through the local time conversion, and
 * where that gives nothing the UTC fields are printed with the label "UTC". Text that does not
 * parse gives no date at all.
 */
#include "windows-shell/context-menu/stamp_date.h"

#include <cstdio>
#include <vector>

#include "base/utf8.h"
#include "windows-shell/context-menu/local_time.h"

namespace tavlin::shell {
namespace {

// The caller must have checked the length, since substr throws when the start lies past the end.
// One leading plus is skipped, so "+5" reads as 5 and a lone "+" gives none. Widths here are at
// most 4, so the largest value, 9999, fits 16 bits.
std::optional<std::uint16_t> number_at(std::string_view text, std::size_t at, std::size_t width) {
  std::string_view digits = text.substr(at, width);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return static_cast<std::uint16_t>(value);
}

bool shape_ok(std::string_view t) {
  if (t.size() < 19 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != ' ') || t[13] != ':' || t[16] != ':') {
    return false;
  }
  std::size_t at = 19;
  while (at < t.size() && ((t[at] >= '0' && t[at] <= '9') || t[at] == '.')) ++at;
  std::string_view rest = t.substr(at);
  return rest.empty() || rest == "Z" || rest == "+00:00";
}

std::string date_text(int year, int month, int day, int hour, int minute, std::string_view label) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", year, month, day, hour, minute);
  std::string out = text;
  if (!label.empty()) out.append(" ").append(label);
  return out;
}

}  // namespace

std::optional<UtcStamp> parse_proven_on(std::string_view text) {
  std::string trimmed = trim_unicode(text);
  if (!shape_ok(trimmed)) return std::nullopt;
  auto year = number_at(trimmed, 0, 4), month = number_at(trimmed, 5, 2), day = number_at(trimmed, 8, 2);
  auto hour = number_at(trimmed, 11, 2), minute = number_at(trimmed, 14, 2), second = number_at(trimmed, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  return UtcStamp{*year, *month, *day, *hour, *minute, static_cast<std::uint16_t>(*second > 59 ? 59 : *second)};
}

std::string zone_label(std::string_view zone_name) {
  std::vector<std::string> words;
  std::string word;
  for_each_code_point(zone_name, [&](char32_t c) {
    if (is_unicode_space(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has no promised content, so it is emptied before the next word is
      // collected.
      word.clear();
    } else {
      append_utf8(word, c);
    }
  });
  if (!word.empty()) words.push_back(std::move(word));
  // Words are stored only when not empty, so front() is valid here and in the loop below.
  // Bracketed words go before the count is taken, so they do not count towards the two words that
  // initials need.
  std::erase_if(words, [](const std::string& w) { return w.front() == '('; });
  if (words.size() < 2) return trim_unicode(zone_name);
  std::string initials;
  // Zone names are ASCII; a word that starts with anything but a letter gives no initial.
  for (const auto& w : words) {
    char first = w.front();
    if (first >= 'a' && first <= 'z') initials += static_cast<char>(first - 'a' + 'A');
    else if (first >= 'A' && first <= 'Z') initials += first;
  }
  return initials;
}

std::optional<std::string> stamp_date(std::string_view proven_on) {
  auto utc = parse_proven_on(proven_on);
  if (!utc) return std::nullopt;
  auto local = to_local_time(*utc);
  if (!local) return date_text(utc->year, utc->month, utc->day, utc->hour, utc->minute, "UTC");
  return date_text(local->year, local->month, local->day, local->hour, local->minute, zone_label(local->zone_name));
}

}  // namespace tavlin::shell
