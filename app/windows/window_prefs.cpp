/*
 * Reads and writes the preferences behind the windows. A change enters at prefs_set, which refuses
 * unlisted keys, brings the value to one stored form and hands it to store, directly for a limit
 * or through set_switch for the rest. prefs_record goes the other way and gathers the stored
 * values into one record for the page.
 */
#include "app/windows/window_prefs.h"

#include <algorithm>
#include <array>
#include <string>

#include "app/account/account.h"
#include "app/state/sync_wire.h"
#include "base/utf8.h"
#include "core/index/prefs.h"

namespace tavlin::app {

namespace {

constexpr std::string_view kNotASetting = "That is not a Tavlin setting.";
constexpr std::array<std::string_view, 7> kWindowSettings = {
    "notify", "explorer_shell", "net_upload_kbps", "net_download_kbps", "net_pause_metered", "start_with_windows",
    "pause_on_mass_delete"};

bool is_limit(std::string_view key) { return key == "net_upload_kbps" || key == "net_download_kbps"; }

// The lock lives only as long as this call, so the effects that set_switch runs afterwards start
// with it released.
std::expected<void, std::string> store(AppState& state, std::string_view key, std::string_view value) {
  auto index = state.index.lock();
  auto written = index::pref_set(*index, key, value);
  if (!written) return std::unexpected(written.error().text());
  return {};
}

// Nothing here reaches the reply. The snapshot is published even when the program path is unknown;
// only the registration is then skipped.
void explorer_marks_changed(AppState& state, const SwitchEffects& effects, bool on) {
  if (effects.republish_snapshot) effects.republish_snapshot(state);
  if (!effects.program_path || !effects.register_extensions) return;
  const auto program = effects.program_path();
  if (!program || !program->has_parent_path()) return;
  effects.register_extensions(program->parent_path(), on);
}

// Unlike the Explorer step, a missing path or a failed write is returned to the caller.
std::expected<void, std::string> start_with_windows_changed(const SwitchEffects& effects, bool on) {
  if (!effects.program_path || !effects.set_run_entry) return {};
  const auto program = effects.program_path();
  if (!program) return std::unexpected(program.error());
  return effects.set_run_entry(*program, on);
}

}  // namespace

bool flag_on(const Connection& index, std::string_view key) {
  const auto value = index::pref_get(index, key);
  // Three checks in order: the read worked, the key has a value, the value is "1".
  return value && *value && **value == "1";
}

std::optional<std::uint32_t> read_limit(const Connection& index, std::string_view key) {
  const auto value = index::pref_get(index, key);
  if (!value || !*value) return std::nullopt;
  return index::parse_limit_kbps(**value);
}

bool is_window_setting(std::string_view key) { return std::ranges::find(kWindowSettings, key) != kWindowSettings.end(); }

std::expected<void, std::string> set_switch(AppState& state, const SwitchEffects& effects, std::string_view key,
                                            bool on) {
  // The value must be stored before the effects run, because republish_snapshot receives only the
  // state and has to find the new value there.
  if (auto stored = store(state, key, on ? "1" : "0"); !stored) return stored;
  if (key == "explorer_shell") explorer_marks_changed(state, effects, on);
  if (key == "start_with_windows") return start_with_windows_changed(effects, on);
  return {};
}

PrefsRecord prefs_record(AppState& state) {
  // Asked before the index lock is taken, so the call does not run under it.
  const auto account = account_status(state);
  auto index = state.index.lock();
  PrefsRecord record;
  record.folder = utf8_lossy(read_sync_folder(*index).string());
  record.start_with_windows = switch_on(*index, "start_with_windows");
  record.explorer_marks = switch_on(*index, "explorer_shell");
  record.pause_on_mass_delete = switch_on(*index, "pause_on_mass_delete");
  record.signed_in = account.signed_in;
  // The name stays unset when signed out, and the page then gets null.
  if (account.signed_in) record.account_name = account.display_name;
  record.notices_on = switch_on(*index, "notify");
  record.upload_limit_kbps = read_limit(*index, "net_upload_kbps");
  record.download_limit_kbps = read_limit(*index, "net_download_kbps");
  record.pause_metered = flag_on(*index, "net_pause_metered");
  return record;
}

Reply prefs_set(AppState& state, const SwitchEffects& effects, std::string_view key, std::string_view value) {
  if (!is_window_setting(key)) return std::unexpected(std::string(kNotASetting));
  std::expected<void, std::string> done;
  if (is_limit(key)) {
    const auto limit = index::parse_limit_kbps(value);
    // The parsed number is written back, not the text: " 1024 " is stored as "1024", while "0" or
    // "12a" becomes "" and reads back as no limit.
    done = store(state, key, limit ? std::to_string(*limit) : std::string());
  } else {
    done = set_switch(state, effects, key, value == "1" || value == "true");
  }
  if (!done) return std::unexpected(done.error());
  return nullptr;
}

}  // namespace tavlin::app
