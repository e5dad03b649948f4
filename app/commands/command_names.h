// The names the pages may call, each with where its work runs. The look-up is a fixed table: it
// allocates nothing, refuses a name outside the table's length range on its length alone and
// otherwise compares byte for byte (no case folding, no trimming).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tavlin::app {

enum class RunKind {
  Inline,    // in the table, on the thread that delivers the call
  Call,      // a synchronous handler on that same thread
  Task,      // a task on the runtime
  TaskPool,  // a task that hands its work to the blocking pool and waits for it
};

enum class CommandId {
  cancel_transfer,
  close_this_window,
  connect_base_url,
  popover_resize,
  retry_sync,
  start_sign_in,
  is_signed_in,
  open_credits_page,
  open_proof,
  open_sync_folder,
  open_web_place,
  sync_failures,
  account_label,
  open_preferences,
  open_sign_in,
  account_sign_out,
  choose_folder,
  gear_menu_cmd,
  open_status_window,
  popover_action,
  popover_view_cmd,
  prefs_change_folder,
  prefs_get,
  prefs_set,
  setup_finish,
  setup_state,
  status_view_cmd,
  credits_view,
  own_key_setup,
  own_key_view,
  sign_out,
  choose_watch_folder,
  watched_folder_add,
  watched_folder_remove,
  watched_folder_rename,
  watched_folders_list,
};

struct CommandEntry {
  std::string_view name;
  CommandId id;
  RunKind runs;
};

inline constexpr std::size_t kCommandCount = 36;
inline constexpr std::size_t kShortestCommandName = 8;
inline constexpr std::size_t kLongestCommandName = 21;

const std::array<CommandEntry, kCommandCount>& command_entries();
std::optional<CommandEntry> find_command(std::string_view name);
std::string_view command_name(CommandId id);

}  // namespace tavlin::app
