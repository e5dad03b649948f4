/*
 * Reads and writes preferences straight through the given connection and interprets two of them: a
 * bandwidth limit and the installation's actor identifier. A database error is passed up to the
 * caller, while limit text that can't be read simply means no limit.
 */
#include "core/index/prefs.h"

#include <charconv>

#include "base/text.h"

namespace tavlin::index {

IndexResult<std::optional<std::string>> pref_get(const Connection& db, std::string_view key) {
  return db.query_text("SELECT value FROM prefs WHERE key = ?1", key);
}

IndexResult<void> pref_set(const Connection& db, std::string_view key, std::string_view value) {
  auto done = db.execute(
      "INSERT INTO prefs (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value", key,
      value);
  if (!done) return std::unexpected(done.error());
  return {};
}

std::optional<std::uint32_t> parse_limit_kbps(std::string_view text) {
  const std::string trimmed = trim_unicode(text);
  if (equals_ignoring_ascii_case(trimmed, "none") || equals_ignoring_ascii_case(trimmed, "no limit")) return std::nullopt;
  std::string_view digits(trimmed);
  // One plus sign is removed, so "++5" still has a sign left and fails the digit test.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // 4294967296 doesn't fit 32 bits, so from_chars reports a range error and the answer is none
  // rather than a wrapped number.
  if (ec != std::errc{} || end != digits.data() + digits.size() || value == 0) return std::nullopt;
  return value;
}

IndexResult<bool> set_install_actor(const Connection& db, std::string_view actor_id) {
  auto stored = pref_get(db, "install_actor_id");
  if (!stored) return std::unexpected(stored.error());
  if (*stored && **stored == actor_id) return false;
  // Versions the service reported as someone else's stay sent: sending them again proves nothing.
  auto requeued = db.execute(
      "UPDATE versions SET submitted_unix = NULL WHERE submitted_unix IS NOT NULL AND registered_by_other = 0");
  if (!requeued) return std::unexpected(requeued.error());
  // The identifier is stored last: if requeuing fails, the old one remains and the next call tries
  // again.
  if (auto saved = pref_set(db, "install_actor_id", actor_id); !saved) return std::unexpected(saved.error());
  return true;
}

}  // namespace tavlin::index
