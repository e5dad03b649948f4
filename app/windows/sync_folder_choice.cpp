/*
 * Takes a folder through a row of refusals, then makes it, tests it with a probe file and records
 * it in the index. The refusals come before anything is written, so a refused place gets no new
 * folder. Paths are compared with links resolved, but the path is stored as it was given. The
 * index is locked briefly to read the watched folders, and again from storing the choice until the
 * stamped files have been moved.
 */
#include "app/windows/sync_folder_choice.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "app/folders/watched_folders.h"
#include "app/state/output_lines.h"
#include "app/state/sync_wire.h"
#include "app/windows/stamped_move.h"
#include "base/unique_fd.h"
#include "core/app_identity.h"
#include "core/index/folder_tables.h"
#include "core/index/path_keys.h"
#include "core/index/prefs.h"
#include "platform/system/environment.h"

namespace tavlin::app {

namespace fs = std::filesystem;

namespace {

using Choice = std::expected<std::size_t, std::string>;

Choice refuse(std::string_view text) { return std::unexpected(std::string(text)); }

// Relative paths and ".." parts are refused outright: the pages only send what a picker answered.
bool names_a_drive_or_no_place(const fs::path& path) {
  // "/" is absolute but has an empty relative part, which is how a bare root is told from a
  // folder.
  if (path.empty() || !path.is_absolute() || path.relative_path().empty()) return true;
  for (const auto& part : path) {
    if (part == "..") return true;
  }
  return false;
}

bool is_existing_file(const fs::path& path) {
  std::error_code error;
  const auto status = fs::status(path, error);
  // A missing path is no file here, and neither is one below a file, such as file.txt/new; that
  // one fails later, when the folder is made.
  return !error && fs::exists(status) && !fs::is_directory(status);
}

bool is_own_place(const fs::path& path, const std::optional<fs::path>& extra) {
  ProtectedPlaces places;
  places.own_folders = own_folders(extra);
  // A folder not made yet is judged where it would be made, links on the way followed.
  std::error_code error;
  // For link/new, where link points into an own folder, this gives the real target although "new"
  // does not exist yet.
  const fs::path weak = fs::weakly_canonical(path, error);
  return is_protected_place(error ? path : weak, places);
}

// The folder as the file system spells it, links followed; a part not made yet stays as written.
fs::path real_form(const fs::path& path) {
  std::error_code error;
  fs::path weak = fs::weakly_canonical(path, error);
  return error ? path.lexically_normal() : weak;
}

// Part by part and letter case included: on this system ~/Share and ~/share are two folders.
bool same_or_inside(const fs::path& path, const fs::path& base) {
  // Comparing whole parts keeps /a/Shared out of /a/Share, which a text prefix would not. A base
  // written with a trailing slash ends in an empty part, and the second test lets that part go
  // unmatched.
  const auto base_end = std::mismatch(base.begin(), base.end(), path.begin(), path.end()).first;
  return base_end == base.end() || (std::next(base_end) == base.end() && base_end->empty());
}

std::optional<std::string> watched_place_refusal(AppState& state, const fs::path& path) {
  index::IndexResult<std::vector<index::WatchedFolder>> watched;
  {
    // The block ends the lock before the paths are resolved on disk.
    auto index = state.index.lock();
    watched = index::list_watched_folders(*index);
  }
  if (!watched) return watched.error().text();
  const fs::path chosen = real_form(path);
  for (const auto& folder : *watched) {
    const fs::path real = real_form(folder.path);
    // Both directions count: the choice may lie in a watched folder or hold one.
    if (same_or_inside(chosen, real) || same_or_inside(real, chosen)) return std::string(kWatchedPlace);
  }
  return std::nullopt;
}

// Makes and removes a file the sync never takes up.
bool can_write_in(const fs::path& folder) {
  const fs::path probe = folder / (".tavlin-write-check-" + std::to_string(::getpid()) + ".tmp");
  // O_EXCL makes the open fail rather than reuse a file of that name, so the remove below deletes
  // nothing but the probe.
  auto made = UniqueFd::open(probe, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (!made) return false;
  std::error_code error;
  return fs::remove(probe, error) && !error;
}

}  // namespace

std::vector<fs::path> own_folders(const std::optional<fs::path>& extra) {
  std::vector<fs::path> folders;
  if (extra) folders.push_back(*extra);
  // An empty variable is passed over, since joining a name to an empty path would give a relative
  // folder.
  if (auto appdata = platform::env_var("APPDATA"); appdata && !appdata->empty()) {
    folders.push_back(fs::path(*appdata) / std::string(kAppIdentifier));
  }
  if (auto local = platform::env_var("LOCALAPPDATA"); local && !local->empty()) {
    folders.push_back(fs::path(*local) / "Orvik Files");
  }
  folders.push_back(platform::platform_root());
  return folders;
}

Choice set_sync_folder(AppState& state, const fs::path& data_folder, const fs::path& path) {
  if (names_a_drive_or_no_place(path)) return refuse(kWholeDrive);
  if (is_existing_file(path)) return refuse(kIsAFile);
  if (is_own_place(path, std::nullopt) || is_own_place(path, data_folder)) return refuse(kOwnFolder);
  if (auto refusal = watched_place_refusal(state, path)) return std::unexpected(*refusal);
  std::error_code made;
  fs::create_directories(path, made);
  if (made) return std::unexpected("Couldn't make that folder: " + made.message());
  if (!can_write_in(path)) return refuse(kNotWritable);

  auto index = state.index.lock();
  // Read before the new choice is stored in its place.
  const fs::path old_folder = read_sync_folder(*index);
  if (auto stored = index::pref_set(*index, "sync_folder", index::path_text(path)); !stored) {
    return std::unexpected(stored.error().text());
  }
  if (auto added = index::add_orvik_folder(*index, path); !added) return std::unexpected(added.error().text());
  // Resolved keys let two spellings of one folder count as the same. Without this test, choosing
  // the current folder again would remove the row just added, and its file rows with it.
  if (resolved_path_key(old_folder) != resolved_path_key(path) && setup_done(*index)) {
    (void)index::remove_orvik_folder(*index, old_folder);  // a leftover row only costs a look
  }
  // A file that cannot move does not undo the choice: it gets a line on the error output, and the
  // count of moved files is returned, 0 included.
  const MoveOutcome outcome = move_stamped_files(*index, path);
  for (const auto& failure : outcome.failures) {
    print_err("upgrade: left " + failure.source.string() + " where it is (" + failure.reason + ")");
  }
  return outcome.moved;
}

}  // namespace tavlin::app
