// The watched folders: the checks that decide whether a folder may be watched, the protected places
// that the add and the Tavlin folder choice share, the add itself, and the rows the preferences
// window lists.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/folders/device_folder_progress.h"
#include "app/state/app_state.h"
#include "app/state/reply.h"
#include "platform/loop/app_loop.h"

namespace tavlin::app {

enum class WatchRefusal : int { NotFound = 0, NotAFolder = 1, AlreadyAdded = 2, NotAllowed = 3 };

std::string_view refusal_text(WatchRefusal refusal);
// The code word folder requests report: "not_found", "not_a_folder", "already_added", "not_allowed".
std::string_view refusal_code(WatchRefusal refusal);

inline constexpr std::size_t kWatchedFolderLimit = 50;

// Places no folder may be taken from. Paths are tested by their resolved keys.
struct ProtectedPlaces {
  std::vector<std::filesystem::path> program_folders;  // same or inside
  std::vector<std::filesystem::path> own_folders;      // same or inside, or holding one
  std::optional<std::filesystem::path> windows_folder;
  std::optional<std::filesystem::path> program_data;
  std::optional<std::filesystem::path> profile_parent;  // equal only
  std::optional<std::filesystem::path> profile;         // equal only; its hidden folders: same or inside
  // The system's own trees: "/" equal only, the rest same or inside, the exceptions lifted.
  bool system_root = false;
  std::vector<std::filesystem::path> system_folders;
  std::vector<std::filesystem::path> system_exceptions;
};

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Every member, from the environment and the caller's own folders.
ProtectedPlaces protected_places(std::vector<std::filesystem::path> own_folders, const EnvLookup& env);
ProtectedPlaces protected_places(std::vector<std::filesystem::path> own_folders);
bool is_protected_place(const std::filesystem::path& path, const ProtectedPlaces& places);

// The path key of the path's real form (links followed); of the path unchanged when it cannot be resolved.
std::string resolved_path_key(const std::filesystem::path& path);

std::expected<std::filesystem::path, WatchRefusal> check_watch_folder(
    std::string_view folder_text, const std::filesystem::path& tavlin_folder,
    const std::vector<std::filesystem::path>& watched, const ProtectedPlaces& places, std::size_t limit);

// Checks and stores a folder; answers the stored path. Adds take turns for the whole add, the index
// lock is held only to read and to insert, so a slow disk never stalls the other index users.
std::expected<std::filesystem::path, WatchRefusal> add_watched_folder(AppState& state, std::string_view folder_text,
                                                                      std::optional<std::string_view> label);

// The rows in list order as JSON {folderKey, label, path, status}; a failed read gives none.
nlohmann::json list_watched_folder_rows(AppState& state, DeviceFolderTables& tables);

// The folder-picker answer and the bodies of the watched-folder commands; each change answers the rows.
Reply choose_watch_folder(const platform::AppHandle& app);
Reply watched_folders_list(AppState& state);
Reply watched_folder_add(AppState& state, const std::string& folder);
Reply watched_folder_rename(AppState& state, const std::string& folder_key, const std::string& label);
Reply watched_folder_remove(AppState& state, const std::string& folder_key);

// Folders and requests: the watched folders.
struct FoldersSeam {
  std::function<Reply(const platform::AppHandle&)> choose_watch_folder;
  std::function<Reply(AppState&)> watched_folders_list;
  std::function<Reply(AppState&, const std::string& folder)> watched_folder_add;
  std::function<Reply(AppState&, const std::string& folder_key, const std::string& label)> watched_folder_rename;
  std::function<Reply(AppState&, const std::string& folder_key)> watched_folder_remove;
};

}  // namespace tavlin::app
