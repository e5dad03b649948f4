// The navigation-pane entry: pointing it at a folder, and the clean-up of the old Sidebar folder,
// which only ever removes links, the two view folders and the system's own desktop.ini files.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/folders/file_removal.h"
#include "app/state/sidebar_entry.h"
#include "platform/registry/registry.h"

namespace tavlin::app {

// None when LOCALAPPDATA is not set.
SidebarPtr make_sidebar();
SidebarEntry& sidebar_with_target(SidebarEntry& sidebar, const std::filesystem::path& folder);
// The target when set, else the old folder.
std::filesystem::path sidebar_target(SidebarEntry& sidebar);

platform::RegResult<void> register_sidebar_entry(SidebarEntry& sidebar, const std::filesystem::path& icon_file);
// Whether the registry entry was written again.
platform::RegResult<bool> point_sidebar_at(SidebarEntry& sidebar, const std::filesystem::path& folder,
                                           const std::filesystem::path& icon_file);

enum class OldFolderKind { NothingThere, Removed, Left };
struct OldFolderOutcome {
  OldFolderKind kind = OldFolderKind::NothingThere;
  int removed = 0;     // links and view folders
  std::string reason;  // Left
};
OldFolderOutcome remove_old_sidebar_folder(SidebarEntry& sidebar, const RetrySleep& sleep = sleep_thread_for);
std::string old_sidebar_folder_report(SidebarEntry& sidebar, const RetrySleep& sleep = sleep_thread_for);
// The icon file of the data folder's looks, then the entry; answers the old Sidebar folder's report line.
std::expected<std::string, std::string> add_sidebar_entry(SidebarEntry& sidebar, const std::filesystem::path& data_folder);
// The removal of the whole integration's part; a desktop.ini of other content stays, and so does
// the folder then.
std::expected<void, std::string> remove_sidebar_folder(SidebarEntry& sidebar, const RetrySleep& sleep = sleep_thread_for);

}  // namespace tavlin::app
