// What the set-up step and the verb hand-over need of the other parts of the program, one seam per
// step they own, and where their diagnostic lines go. A seam left empty is skipped; the program
// fills every one (start_up_check.h).
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/explorer/folder_rename.h"
#include "app/state/app_state.h"
#include "app/state/engine.h"
#include "app/state/output_lines.h"
#include "app/sync/sync_control.h"
#include "base/sqlite.h"
#include "platform/loop/app_loop.h"

namespace tavlin::app {

using AppPtr = std::shared_ptr<AppState>;
using EnginePtr = std::shared_ptr<Engine>;
using SyncPtr = std::shared_ptr<SyncControl>;
using WindowOpen = std::function<std::expected<void, std::string>(const platform::AppHandle&, std::string_view page)>;

struct StartUpSeams {
  // The sync loop and stamping.
  std::function<std::filesystem::path(const Connection& index)> sync_folder_path;
  // The program keeps it as its Engine; the watch loop nudges the worker through it.
  std::function<SyncPtr(const platform::AppHandle&, const AppPtr&)> start_sync_worker;
  std::function<void(const AppPtr&)> apply_folder_requests_and_publish;
  // Fails when the loop's context lacks a part it runs with: the start then fails.
  std::function<std::expected<void, std::string>(const platform::AppHandle&, const AppPtr&, const SyncPtr&)>
      start_watch_loop;
  // Windows, tray and UI commands.
  std::function<std::expected<std::size_t, std::string>(const AppPtr&, const std::filesystem::path&)> adopt_sync_folder;
  std::function<std::expected<void, std::string>(const platform::AppHandle&)> build_tray_icon;
  std::function<void(const platform::AppHandle&)> start_theme_watcher;
  // Takes the index lock itself: called without it.
  std::function<void(AppState&, const std::filesystem::path& program)> sync_autostart_entry;
  std::function<void(const platform::AppHandle&, const AppPtr&, const EnginePtr&)> start_sync_ui_loop;
  WindowOpen show_setup_window;
  WindowOpen show_popover_window;
  // Why the start failed, shown where a program started at login can be seen: a desktop notice.
  std::function<void(std::string_view reason)> show_start_failure;
  // Folders and requests.
  std::function<void(const platform::AppHandle&, const AppPtr&)> start_device_folders;
  std::function<void(const platform::AppHandle&, const AppPtr&, const std::string& path)> add_to_tavlin;
  // Explorer integration.
  std::function<FolderRename(const std::filesystem::path& data_folder, const std::filesystem::path& home,
                             const Connection& index)> move_sync_folder;
  std::function<void(bool explorer_shell, bool explorer_menu, const std::filesystem::path& program_folder)>
      register_shell_handlers;
  // The navigation-pane entry for the Tavlin folder: its record (none when it cannot be made), kept
  // in the state, then its set-up, which answers the line to report or the error.
  std::function<std::shared_ptr<SidebarEntry>(const std::filesystem::path& tavlin_folder)> new_sidebar_entry;
  std::function<std::expected<std::string, std::string>(SidebarEntry& entry, const std::filesystem::path& data_folder)>
      add_sidebar_entry;
};

}  // namespace tavlin::app
