// The preferences the set-up and preferences windows show and change: how each is read (switches,
// on-flags, limits), which keys a page may set, and what a change sets off besides the stored
// value. The index lock is held only for the single read or write; side effects run after it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/state/app_state.h"
#include "app/state/reply.h"
#include "app/ui/page_json.h"

namespace tavlin::app {

// What a switch change sets off outside the index. An empty member skips its step.
struct SwitchEffects {
  // Publishes the Explorer snapshot again, so the marks follow the switch.
  std::function<void(AppState&)> republish_snapshot;
  // The running program's own path, or the error's text.
  std::function<std::expected<std::filesystem::path, std::string>()> program_path;
  // Registers (on) or removes (off) the Explorer extensions found in the program's folder; the
  // outcome is not reported.
  std::function<void(const std::filesystem::path& program_folder, bool on)> register_extensions;
  // Writes or removes the program's value under the current user's Run key.
  std::function<std::expected<void, std::string>(const std::filesystem::path& program, bool on)> set_run_entry;
};

// Only the exact text "1" is on; absent or unreadable is off.
bool flag_on(const Connection& index, std::string_view key);
// Absent, unreadable or not a limit: none.
std::optional<std::uint32_t> read_limit(const Connection& index, std::string_view key);
// The seven keys a page may set.
bool is_window_setting(std::string_view key);

// Stores "1" or "0" first, then carries out the key's side effect; a failed side effect leaves the
// value stored.
std::expected<void, std::string> set_switch(AppState& state, const SwitchEffects& effects, std::string_view key,
                                            bool on);
PrefsRecord prefs_record(AppState& state);
// A limit is stored as plain digits or ""; any other key's value is on only for "1" or "true".
Reply prefs_set(AppState& state, const SwitchEffects& effects, std::string_view key, std::string_view value);

}  // namespace tavlin::app
