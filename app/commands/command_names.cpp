/*
 * Holds the fixed list of command names with the id and run kind of each, and looks commands up by
 * name or by id. The list is built at compile time and never changes, so any thread may read it
 * without a lock. Lookup by id relies on each row sitting at its id's index, which a compile-time
 * check enforces.
 */
#include "app/commands/command_names.h"

namespace tavlin::app {

namespace {

using enum RunKind;

// Rows must stand in the order of the CommandId values. A new command needs its id, a row at the
// matching place here and a put line in make_handlers; the build fails if the row is out of place
// or the handler is absent.
constexpr std::array<CommandEntry, kCommandCount> kEntries{{
    {"cancel_transfer", CommandId::cancel_transfer, Inline},
    {"close_this_window", CommandId::close_this_window, Inline},
    {"connect_base_url", CommandId::connect_base_url, Inline},
    {"popover_resize", CommandId::popover_resize, Inline},
    {"retry_sync", CommandId::retry_sync, Inline},
    {"start_sign_in", CommandId::start_sign_in, Inline},
    {"is_signed_in", CommandId::is_signed_in, Call},
    {"open_credits_page", CommandId::open_credits_page, Call},
    {"open_proof", CommandId::open_proof, Call},
    {"open_sync_folder", CommandId::open_sync_folder, Call},
    {"open_web_place", CommandId::open_web_place, Call},
    {"sync_failures", CommandId::sync_failures, Call},
    {"account_label", CommandId::account_label, TaskPool},
    {"open_preferences", CommandId::open_preferences, Task},
    {"open_sign_in", CommandId::open_sign_in, Task},
    {"account_sign_out", CommandId::account_sign_out, Task},
    {"choose_folder", CommandId::choose_folder, Task},
    {"gear_menu_cmd", CommandId::gear_menu_cmd, TaskPool},
    {"open_status_window", CommandId::open_status_window, Task},
    {"popover_action", CommandId::popover_action, TaskPool},
    {"popover_view_cmd", CommandId::popover_view_cmd, TaskPool},
    {"prefs_change_folder", CommandId::prefs_change_folder, TaskPool},
    {"prefs_get", CommandId::prefs_get, TaskPool},
    {"prefs_set", CommandId::prefs_set, TaskPool},
    {"setup_finish", CommandId::setup_finish, TaskPool},
    {"setup_state", CommandId::setup_state, TaskPool},
    {"status_view_cmd", CommandId::status_view_cmd, TaskPool},
    {"credits_view", CommandId::credits_view, TaskPool},
    {"own_key_setup", CommandId::own_key_setup, TaskPool},
    {"own_key_view", CommandId::own_key_view, TaskPool},
    {"sign_out", CommandId::sign_out, Task},
    {"choose_watch_folder", CommandId::choose_watch_folder, Task},
    {"watched_folder_add", CommandId::watched_folder_add, TaskPool},
    {"watched_folder_remove", CommandId::watched_folder_remove, TaskPool},
    {"watched_folder_rename", CommandId::watched_folder_rename, TaskPool},
    {"watched_folders_list", CommandId::watched_folders_list, TaskPool},
}};

// The first row must have id value 0, the next 1, and so on; swapping two rows makes this false.
// The length test guards find_command, which would otherwise turn away a listed name that is too
// short or too long.
constexpr bool entries_follow_ids() {
  for (std::size_t i = 0; i < kEntries.size(); ++i) {
    if (static_cast<std::size_t>(kEntries[i].id) != i) return false;
    if (kEntries[i].name.size() < kShortestCommandName || kEntries[i].name.size() > kLongestCommandName) return false;
  }
  return true;
}
static_assert(entries_follow_ids(), "each entry sits at its id's place and its name fits the length range");

}  // namespace

const std::array<CommandEntry, kCommandCount>& command_entries() { return kEntries; }

// The length test spares names that cannot match the scan through the rows. The comparison is
// exact and case-sensitive, so "Retry_sync" is not found. The entry is returned as a copy.
std::optional<CommandEntry> find_command(std::string_view name) {
  if (name.size() < kShortestCommandName || name.size() > kLongestCommandName) return std::nullopt;
  for (const CommandEntry& entry : kEntries) {
    if (entry.name == name) return entry;
  }
  return std::nullopt;
}

// Indexes without a search or a bounds check, so the id must be a real one below kCommandCount.
std::string_view command_name(CommandId id) { return kEntries[static_cast<std::size_t>(id)].name; }

}  // namespace tavlin::app
