#include "app/state/sync_wire.h"

#include "base/text.h"
#include "core/index/folder_tables.h"
#include "core/index/path_keys.h"
#include "core/index/prefs.h"
#include "platform/system/environment.h"

namespace tavlin::app {

namespace {

std::optional<std::string> pref(const Connection& index, std::string_view key) {
  auto value = index::pref_get(index, key);
  return value ? *value : std::nullopt;
}

std::string without_trailing_slashes(std::string key) {
  while (!key.empty() && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

std::filesystem::path read_sync_folder(const Connection& index) {
  auto value = pref(index, "sync_folder");
  if (value && !trim_unicode(*value).empty()) return std::filesystem::path(*value);
  return default_sync_folder();
}

std::filesystem::path default_sync_folder() {
  auto home = platform::env_var("USERPROFILE");
  if (!home) home = platform::env_var("HOME");
  if (!home) return "Tavlin";
  return std::filesystem::path(*home) / "Tavlin";
}

bool setup_done(const Connection& index) { return pref(index, "setup_done") == "1"; }

std::optional<std::string> old_folders_note(const Connection& index) { return pref(index, "old_folders_note"); }

void dismiss_old_folders_note(const Connection& index) {
  (void)index::pref_set(index, "old_folders_note", kOldFoldersDismissed);
}

bool switch_on(const Connection& index, std::string_view key) {
  const auto value = index::pref_get(index, key);
  return !(value && *value && **value == "0");
}

std::vector<std::filesystem::path> retire_old_orvik_folders(const Connection& index) {
  auto listed = index::list_orvik_folders(index);
  std::vector<std::filesystem::path> folders = listed ? std::move(*listed) : std::vector<std::filesystem::path>{};
  if (!setup_done(index)) return folders;
  const std::string key = without_trailing_slashes(index::path_key(read_sync_folder(index)));
  const std::string prefix = key + "/";
  std::vector<std::filesystem::path> kept;
  bool retired = false;
  for (auto& folder : folders) {
    const std::string folder_key = index::path_key(folder);
    if (folder_key == key || folder_key.starts_with(prefix)) {
      kept.push_back(std::move(folder));
      continue;
    }
    retired = true;
    (void)index::remove_orvik_folder(index, folder);
  }
  if (retired && !old_folders_note(index)) (void)index::pref_set(index, "old_folders_note", kOldFoldersPending);
  return kept;
}

bool is_network_error(std::string_view error_text) { return error_text.contains("network error"); }

}  // namespace tavlin::app
