/*
 * Builds a fresh `SyncSettings` from the stored preferences, starting from the defaults and
 * changing a field only where the stored text asks for it.
 */
#include "core/sync/sync_settings.h"

#include <string>

#include "core/index/prefs.h"

namespace tavlin::sync {
namespace {

// A failed read and a missing key both come back as none, so the caller cannot tell them apart and
// keeps the default.
std::optional<std::string> read_pref(const Connection& index, std::string_view key) {
  auto value = index::pref_get(index, key);
  if (!value) return std::nullopt;
  return *value;
}

}  // namespace

std::uint32_t rate_kbit_per_sec(std::optional<std::string_view> stored_kbytes) {
  const auto kbytes = stored_kbytes ? index::parse_limit_kbps(*stored_kbytes) : std::nullopt;
  if (!kbytes) return 0;
  // Widened before multiplying: 536870912 * 8 is 4294967296, which would wrap to 0 in 32 bits and
  // so mean no cap. In 64 bits it is seen as too large and held at 4294967295.
  const std::uint64_t kbits = std::uint64_t{*kbytes} * 8;
  return kbits > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                           : static_cast<std::uint32_t>(kbits);
}

SyncSettings read_sync_settings(const Connection& index) {
  SyncSettings settings;
  // Mass-delete pausing is on unless the text is exactly "0", while the metered pause is off
  // unless it is exactly "1".
  if (read_pref(index, "pause_on_mass_delete") == "0") settings.mass_delete_threshold = kNoMassDeleteLimit;
  settings.pause_on_metered = read_pref(index, "net_pause_metered") == "1";
  // These strings must outlive the calls below, which get only views into them.
  auto upload = read_pref(index, "net_upload_kbps");
  auto download = read_pref(index, "net_download_kbps");
  settings.upload_kbit_per_sec = rate_kbit_per_sec(upload ? std::optional<std::string_view>(*upload) : std::nullopt);
  settings.download_kbit_per_sec =
      rate_kbit_per_sec(download ? std::optional<std::string_view>(*download) : std::nullopt);
  return settings;
}

}  // namespace tavlin::sync
