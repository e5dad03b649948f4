/*
 * Decides which folders may be watched, keeps their rows in the index and answers the page's list,
 * choose, add, rename and remove requests. An add gathers the protected places and the stored
 * rows, passes the typed text through check_watch_folder, and stores the resolved path with a
 * label and a new key. The check goes from text tests to disk tests to comparisons of path keys,
 * and the first refusal ends it. Changes to the list answer with the whole list, read again from
 * the index. Adds hold a turn lock around the shorter index locks.
 */
#include "app/folders/watched_folders.h"

#include <array>
#include <iostream>
#include <system_error>
#include <variant>

#include "app/state/sidebar_entry.h"
#include "app/state/sync_wire.h"
#include "app/ui/page_json.h"
#include "base/text.h"
#include "core/index/folder_tables.h"
#include "core/index/path_keys.h"
#include "core/service/device_folder_report.h"
#include "core/service/display_texts.h"
#include "platform/shell/folder_picker.h"
#include "platform/system/environment.h"

namespace tavlin::app {

namespace fs = std::filesystem;
using nlohmann::json;

// NotAllowed shares the final return, so a value outside the enumerators gets that text too, and
// every path returns something.
std::string_view refusal_text(WatchRefusal refusal) {
  switch (refusal) {
    case WatchRefusal::NotFound:
      return "Tavlin can't find or read that folder.";
    case WatchRefusal::NotAFolder:
      return "That is not a folder. Choose a folder.";
    case WatchRefusal::AlreadyAdded:
      return "That folder is already added, or is your Tavlin folder, or is inside one that is.";
    case WatchRefusal::NotAllowed:
      break;
  }
  return "Tavlin can't watch that place. Choose a folder of your own, not a drive or a system folder.";
}

std::string_view refusal_code(WatchRefusal refusal) {
  switch (refusal) {
    case WatchRefusal::NotFound:
      return "not_found";
    case WatchRefusal::NotAFolder:
      return "not_a_folder";
    case WatchRefusal::AlreadyAdded:
      return "already_added";
    case WatchRefusal::NotAllowed:
      break;
  }
  return "not_allowed";
}

// Links are resolved first, so two spellings of one folder give one key. A path that cannot be
// resolved, such as a protected place absent on this machine, is keyed as written.
std::string resolved_path_key(const fs::path& path) {
  if (auto real = index::real_path(path)) return index::path_key(index::strip_extended_prefix(*real));
  return index::path_key(path);
}

namespace {

std::optional<fs::path> env_path(const EnvLookup& env, std::string_view name) {
  auto value = env(name);
  // An empty variable counts as unset, so it never becomes an empty path among the protected
  // places.
  if (!value || value->empty()) return std::nullopt;
  return fs::path(*value);
}

bool same_or_inside(const std::string& key, const std::optional<fs::path>& base) {
  // is_under_root takes the outer folder first and the candidate second; holds_own_folder turns
  // the two round. A place that is not set matches nothing.
  return base && index::is_under_root(resolved_path_key(*base), key);
}

bool inside_any(const std::string& key, const std::vector<fs::path>& bases) {
  for (const auto& base : bases) {
    if (index::is_under_root(resolved_path_key(base), key)) return true;
  }
  return false;
}

bool equals(const std::string& key, const std::optional<fs::path>& place) {
  return place && resolved_path_key(*place) == key;
}

// A folder directly in the home folder whose name begins with "." (where programs keep keys and
// passwords), or anything inside one.
bool in_hidden_home_folder(const std::string& key, const std::optional<fs::path>& profile) {
  if (!profile) return false;
  const std::string prefix = index::folder_prefix(resolved_path_key(*profile));
  // With the prefix "/home/me/" of nine characters, "/home/me/.keys/a" has a "." at index 9 and
  // matches, while "/home/me/docs/.old" has a "d" there and does not. The size test keeps the
  // index inside the string.
  return key.starts_with(prefix) && key.size() > prefix.size() && key[prefix.size()] == '.';
}

bool has_system_name(const fs::path& path) {
  // Looks at the last part of the path as given, not at its key, and ignores ASCII case.
  const std::string name = path.filename().string();
  if (name.empty()) return false;
  return equals_ignoring_ascii_case(name, "system volume information") ||
         equals_ignoring_ascii_case(name, "$recycle.bin");
}

// The own folder lies in the candidate: watching it would take the program's own files along.
bool holds_own_folder(const std::string& key, const std::vector<fs::path>& own) {
  for (const auto& folder : own) {
    if (index::is_under_root(key, resolved_path_key(folder))) return true;
  }
  return false;
}

}  // namespace

ProtectedPlaces protected_places(std::vector<fs::path> own_folders, const EnvLookup& env) {
  ProtectedPlaces places;
  for (std::string_view name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
    if (auto folder = env_path(env, name)) places.program_folders.push_back(*folder);
  }
  places.own_folders = std::move(own_folders);
  places.windows_folder = env_path(env, "SystemRoot");
  // windir is asked only when SystemRoot is unset or empty.
  if (!places.windows_folder) places.windows_folder = env_path(env, "windir");
  places.program_data = env_path(env, "ProgramData");
  places.profile = env_path(env, "USERPROFILE");
  // For a profile of /home/me this is /home. Both are protected only as themselves, so folders
  // below them can still be chosen.
  if (places.profile) places.profile_parent = places.profile->parent_path();
  places.system_root = true;
  for (const char* folder : {"/usr", "/etc", "/var", "/opt", "/boot", "/proc", "/sys", "/dev", "/run"}) {
    places.system_folders.emplace_back(folder);
  }
  // Lies inside /var from the list above; is_protected_place lets it through that one test.
  places.system_exceptions.emplace_back("/var/tmp");
  return places;
}

ProtectedPlaces protected_places(std::vector<fs::path> own_folders) {
  return protected_places(std::move(own_folders), [](std::string_view name) { return platform::env_var(name); });
}

bool is_protected_place(const fs::path& path, const ProtectedPlaces& places) {
  // The key comes from the resolved path, so a link that leads into /etc is judged as /etc.
  const std::string key = resolved_path_key(path);
  if (same_or_inside(key, places.windows_folder) || inside_any(key, places.program_folders) ||
      same_or_inside(key, places.program_data) || equals(key, places.profile_parent) ||
      equals(key, places.profile)) {
    return true;
  }
  if (places.system_root && key == resolved_path_key("/")) return true;
  // /var/tmp/x is inside /var but also inside an exception, so it goes on to the tests below;
  // /var/log is refused here.
  if (inside_any(key, places.system_folders) && !inside_any(key, places.system_exceptions)) return true;
  if (in_hidden_home_folder(key, places.profile)) return true;
  if (has_system_name(path)) return true;
  // Refused in both directions: with an own folder /data/app, both /data/app/x and /data are
  // protected.
  return inside_any(key, places.own_folders) || holds_own_folder(key, places.own_folders);
}

namespace {

std::string clean_folder_text(std::string_view text) {
  // Trimming comes before the quotes are taken off, so spaces inside the quotes are kept: "/data/a
  // b" in quotes gives /data/a b.
  std::string trimmed = trim_unicode(text);
  std::string_view view = trimmed;
  while (!view.empty() && view.front() == '"') view.remove_prefix(1);
  while (!view.empty() && view.back() == '"') view.remove_suffix(1);
  return std::string(view);
}

// The text-only tests, before the disk is touched.
std::optional<WatchRefusal> refuse_text(std::string_view text) {
  // C path calls stop at a NUL, so text after one would be dropped and another folder opened than
  // the one tested.
  if (text.empty() || text.find('\0') != std::string_view::npos) return WatchRefusal::NotFound;
  // "//?/" and "//./" begin with a slash and would pass the absolute-path test below, so they have
  // to be caught here.
  for (std::string_view device : {"\\\\?\\", "\\\\.\\", "//?/", "//./"}) {
    if (text.starts_with(device)) return WatchRefusal::NotAllowed;
  }
  if (!text.starts_with('/')) return WatchRefusal::NotAllowed;
  for (const auto& part : fs::path(text)) {
    // Whole parts are compared: "/data/../etc" is refused, "/data/..old" is not.
    if (part == "..") return WatchRefusal::NotAllowed;
  }
  return std::nullopt;
}

// The disk tests: the candidate, a real folder with a parent.
std::expected<fs::path, WatchRefusal> real_folder(const fs::path& path) {
  std::error_code error;
  // status follows links, so a link to a folder is accepted, and the candidate becomes the real
  // folder behind it.
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) return std::unexpected(WatchRefusal::NotFound);
  auto real = index::real_path(path);
  if (!real) return std::unexpected(WatchRefusal::NotFound);
  if (fs::is_symlink(status)) return std::unexpected(WatchRefusal::NotFound);
  if (!fs::is_directory(status)) return std::unexpected(WatchRefusal::NotAFolder);
  fs::path candidate = index::strip_extended_prefix(*real);
  // Only a root is its own parent.
  if (candidate.parent_path() == candidate) return std::unexpected(WatchRefusal::NotAllowed);
  return candidate;
}

}  // namespace

// Returns the resolved folder, not the typed text, and that is what gets stored. The watched list
// has to stay unchanged until the result is stored, or the duplicate and limit tests no longer
// hold; add_watched_folder sees to that with its turn lock.
std::expected<fs::path, WatchRefusal> check_watch_folder(std::string_view folder_text, const fs::path& tavlin_folder,
                                                        const std::vector<fs::path>& watched,
                                                        const ProtectedPlaces& places, std::size_t limit) {
  const std::string text = clean_folder_text(folder_text);
  if (auto refusal = refuse_text(text)) return std::unexpected(*refusal);
  auto candidate = real_folder(fs::path(text));
  if (!candidate) return candidate;
  if (is_protected_place(*candidate, places)) return std::unexpected(WatchRefusal::NotAllowed);

  const std::string key = index::path_key(*candidate);
  const std::string tavlin = resolved_path_key(tavlin_folder);
  // With the Tavlin folder at /data/T, /data/T/a counts as already added, while /data, which would
  // take the Tavlin folder in, is not allowed.
  if (index::is_under_root(tavlin, key)) return std::unexpected(WatchRefusal::AlreadyAdded);
  if (index::is_under_root(key, tavlin)) return std::unexpected(WatchRefusal::NotAllowed);
  std::vector<std::string> watched_keys;
  for (const auto& folder : watched) watched_keys.push_back(resolved_path_key(folder));
  for (const auto& other : watched_keys) {
    if (index::is_under_root(other, key)) return std::unexpected(WatchRefusal::AlreadyAdded);
  }
  // A folder that contains a watched one is refused as well, so no two watched folders lie inside
  // each other.
  for (const auto& other : watched_keys) {
    if (index::is_under_root(key, other)) return std::unexpected(WatchRefusal::AlreadyAdded);
  }
  // With a limit of 10, eight watched folders give 9 and another is accepted; nine give 10 and it
  // is refused.
  if (watched.size() + 1 >= limit) return std::unexpected(WatchRefusal::NotAllowed);

  std::error_code error;
  // Opened only to learn whether the folder can be listed; one that cannot be read is reported as
  // NotFound, whose text covers both.
  fs::directory_iterator listing(*candidate, error);
  if (error) return std::unexpected(WatchRefusal::NotFound);
  return candidate;
}

namespace {

// Adds take turns, so two cannot both pass the duplicate and limit tests.
Guarded<std::monostate>& add_turn() {
  static Guarded<std::monostate> turn("watched-folder adds");
  return turn;
}

struct AddInputs {
  std::vector<fs::path> watched;
  fs::path tavlin_folder;
};

std::expected<AddInputs, WatchRefusal> read_add_inputs(AppState& state) {
  // The lock ends with this function, so the slower disk tests of an add run while others can use
  // the index.
  auto index = state.index.lock();
  auto rows = index::list_watched_folders(*index);
  if (!rows) return std::unexpected(WatchRefusal::NotAllowed);
  AddInputs inputs;
  for (const auto& row : *rows) inputs.watched.push_back(row.path);
  inputs.tavlin_folder = read_sync_folder(*index);
  return inputs;
}

// The data folder, and the navigation-pane entry's own folder when there is one.
std::vector<fs::path> own_folders_of(const AppState& state) {
  std::vector<fs::path> own{state.data_folder};
  if (state.sidebar) own.push_back(state.sidebar->old_folder);
  return own;
}

}  // namespace

std::expected<fs::path, WatchRefusal> add_watched_folder(AppState& state, std::string_view folder_text,
                                                         std::optional<std::string_view> label) {
  const ProtectedPlaces places = protected_places(own_folders_of(state));
  // The turn is taken before the index and held to the end, so the rows read below are still the
  // full list when the new row is added. Another path that adds rows needs the same turn, in the
  // same order.
  auto turn = add_turn().lock();
  auto inputs = read_add_inputs(state);
  if (!inputs) return std::unexpected(inputs.error());
  auto accepted = check_watch_folder(folder_text, inputs->tavlin_folder, inputs->watched, places, kWatchedFolderLimit);
  if (!accepted) return accepted;

  // A blank label falls back to the folder's own name, not to the generic one.
  const bool has_label = label && !service::clean_text(*label, service::kLabelLimit).empty();
  const std::string name =
      has_label ? service::clean_folder_label(*label) : service::folder_label_for_path(*accepted);
  const std::string key = service::new_folder_key();
  auto index = state.index.lock();
  if (!index::add_watched_folder(*index, *accepted, name, key)) return std::unexpected(WatchRefusal::NotAllowed);
  return accepted;
}

json list_watched_folder_rows(AppState& state, DeviceFolderTables& tables) {
  std::vector<index::WatchedFolder> rows;
  {
    // Released at the end of this block, before the progress lock is taken, so the two are not
    // held together. If the listing fails, rows stays empty and the page gets an empty list.
    auto index = state.index.lock();
    if (auto listed = index::list_watched_folders(*index)) rows = std::move(*listed);
  }
  std::vector<FolderRow> out;
  auto progress = tables.progress.lock();
  for (const auto& row : rows) {
    auto found = progress->find(row.folder_key);
    // A folder without a progress entry yet is shown as indexing, with 0 of 0 read.
    const std::string status = found == progress->end()
                                   ? folder_status_line(ProgressState::Indexing, 0, 0)
                                   : folder_status_line(found->second.state, found->second.read, found->second.total);
    out.push_back({row.folder_key, row.label, index::path_text(row.path), status});
  }
  return page_json(out);
}

Reply watched_folders_list(AppState& state) { return list_watched_folder_rows(state, device_folder_tables()); }

Reply choose_watch_folder(const platform::AppHandle&) {
  auto chosen = platform::pick_folder("Choose a folder to watch");
  if (!chosen) return std::unexpected(chosen.error());
  // No choice, or a path that is not absolute, answers null, which is not an error.
  if (!*chosen || !(*chosen)->is_absolute()) return nullptr;
  return index::path_text(**chosen);
}

Reply watched_folder_add(AppState& state, const std::string& folder) {
  auto added = add_watched_folder(state, folder, std::nullopt);
  if (!added) return std::unexpected(std::string(refusal_text(added.error())));
  return watched_folders_list(state);
}

Reply watched_folder_rename(AppState& state, const std::string& folder_key, const std::string& label) {
  {
    // The block ends this lock before watched_folders_list locks the index again.
    auto index = state.index.lock();
    auto renamed = index::set_watched_folder_label(*index, folder_key, service::clean_folder_label(label));
    if (!renamed) return std::unexpected(renamed.error().message);
  }
  return watched_folders_list(state);
}

Reply watched_folder_remove(AppState& state, const std::string& folder_key) {
  {
    auto index = state.index.lock();
    auto removed = index::remove_watched_folder(*index, folder_key);
    // On a failure the error goes back in place of the list.
    if (!removed) return std::unexpected(removed.error().message);
  }
  return watched_folders_list(state);
}

}  // namespace tavlin::app
