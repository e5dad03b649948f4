/*
 * Turns one snapshot entry into the finished strings of the page, with a fallback wording wherever
 * a field is empty or cannot be read. The date is worked out once and shared by the stamp line and
 * the version line, so the two cannot disagree. The version line shows it whatever the entry's
 * status is.
 */
#include "windows-shell/context-menu/page_texts.h"

#include <cstdint>
#include <optional>

#include "base/utf8.h"
#include "windows-shell/context-menu/stamp_date.h"

namespace tavlin::shell {
namespace {

constexpr std::string_view kDot = " \u00B7 ";

// The limit is tested after each digit, so the 64-bit value cannot wrap on long input: "+3" gives
// 3, while "4294967296", "-1" and "" give none.
std::optional<std::uint32_t> parse_count(std::string_view text) {
  std::string trimmed = trim_unicode(text);
  std::string_view digits(trimmed);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Skips non-hex characters and keeps the first 32 digits, so a 64-digit hash shows its first half
// as four groups of eight.
std::string fingerprint_groups(std::string_view sha256) {
  std::string digits;
  for (char c : sha256) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (hex && digits.size() < 32) digits += c;
  }
  std::string out;
  for (std::size_t i = 0; i < digits.size(); i += 8) {
    if (!out.empty()) out += ' ';
    out += digits.substr(i, 8);
  }
  return out;
}

std::string stamp_line(const EntryFields& entry, const std::optional<std::string>& date) {
  if (entry.status == "pending") return "Stamping\u2026";
  if (entry.status == "proven" || entry.status == "listed") return date ? "Existed by " + *date : "Stamped";
  return "Not stamped yet";
}

}  // namespace

PageTexts page_texts(const EntryFields& entry) {
  auto date = stamp_date(entry.proven_on);
  PageTexts texts;
  texts.stamp_line = stamp_line(entry, date);
  texts.fingerprint = fingerprint_groups(entry.sha256);
  if (auto count = parse_count(entry.version_count)) {
    texts.version_line = "Version " + std::to_string(*count) + std::string(kDot) + "current" + (date ? " " + *date : "");
  } else {
    texts.version_line = "This computer has not read its versions yet";
  }
  std::string also_in = trim_unicode(entry.also_in);
  // Empty and a lone em dash are different answers, so both are tested before the joined form.
  if (also_in.empty()) texts.places = "This computer";
  else if (also_in == "\u2014") texts.places = "Only this folder";
  else texts.places = also_in + std::string(kDot) + "this computer";
  std::string sharing = trim_unicode(entry.sharing);
  texts.who_has_it = sharing.empty() ? "Only you" : sharing;
  return texts;
}

}  // namespace tavlin::shell
