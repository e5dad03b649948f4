#include "app/explorer/folder_rename.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "app/looks/folder_look_paths.h"
#include "app/looks/saved_looks.h"
#include "base/utf8.h"
#include "core/index/path_keys.h"
#include "core/index/path_moves.h"
#include "core/index/prefs.h"
#include "core/sync/sync_db.h"

namespace tavlin::app {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 4> kRecordSuffixes = {"", "-wal", "-shm", "-journal"};

bool is_folder(const fs::path& path) {
  struct stat meta {};
  return ::stat(path.c_str(), &meta) == 0 && S_ISDIR(meta.st_mode);
}

// Never over something that appeared since it was checked.
std::expected<void, std::string> rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  return std::unexpected(std::generic_category().message(errno));
}

fs::path with_suffix(const fs::path& file, std::string_view suffix) {
  fs::path out = file;
  out += std::string(suffix);
  return out;
}

// The chosen folder, trailing separators removed; none when unset, blank or unreadable.
std::optional<fs::path> chosen_folder(const Connection& index) {
  auto stored = index::pref_get(index, "sync_folder");
  if (!stored || !*stored || trim_unicode(**stored).empty()) return std::nullopt;
  std::string text = **stored;
  while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
  return fs::path(text);
}

struct Move {
  fs::path data_folder, old_folder, new_folder;
};

void undo_record_and_folder(const Move& move) {
  (void)move_sync_record(move.data_folder, move.new_folder, move.old_folder);
  (void)rename_no_replace(move.new_folder, move.old_folder);
}

// Steps after the folder itself was renamed; the failure's words.
std::optional<std::string> move_what_follows(const Move& move, const Connection& index) {
  if (auto record = move_sync_record(move.data_folder, move.old_folder, move.new_folder); !record) {
    (void)rename_no_replace(move.new_folder, move.old_folder);
    return "could not move the sync record: " + record.error();
  }
  if (auto paths = index::rename_path_prefix(index, move.old_folder, move.new_folder); !paths) {
    undo_record_and_folder(move);
    return "could not update the file records: " + paths.error().text();
  }
  const fs::path icons_dir = folder_look_paths(move.data_folder).icons_dir;
  if (auto looks = move_saved_looks(icons_dir, move.old_folder, move.new_folder); !looks) {
    (void)index::rename_path_prefix(index, move.new_folder, move.old_folder);
    undo_record_and_folder(move);
    return "could not move the saved folder looks: " + looks.error();
  }
  return std::nullopt;
}

}  // namespace

std::expected<void, std::string> move_sync_record(const fs::path& data_folder, const fs::path& from, const fs::path& to) {
  const fs::path old_db = sync::sync_db_path(data_folder, from);
  const fs::path new_db = sync::sync_db_path(data_folder, to);
  if (!exists_here(old_db) || exists_here(new_db)) return {};
  std::vector<std::string_view> moved;
  for (std::string_view suffix : kRecordSuffixes) {
    if (!exists_here(with_suffix(old_db, suffix))) continue;
    if (auto renamed = rename_no_replace(with_suffix(old_db, suffix), with_suffix(new_db, suffix)); !renamed) {
      for (std::string_view back : moved) (void)rename_no_replace(with_suffix(new_db, back), with_suffix(old_db, back));
      return renamed;
    }
    moved.push_back(suffix);
  }
  return {};
}

FolderRename record_rename_failure(bool sync_folder_unset, const fs::path& old_folder, const Connection& index,
                                   std::string message) {
  if (sync_folder_unset) (void)index::pref_set(index, "sync_folder", index::path_text(old_folder));
  (void)index::pref_set(index, "folder_rename_pending", "1");
  return {FolderRenameOutcome::Failed, std::move(message)};
}

FolderRename move_sync_folder(const fs::path& data_folder, const fs::path& base, const Connection& index) {
  const Move move{data_folder, base / "Orvik Files", base / "Tavlin"};
  const auto chosen = chosen_folder(index);
  if (chosen && index::path_key(*chosen) != index::path_key(move.old_folder)) return {};
  if (!chosen && !is_folder(move.old_folder)) return {};
  if (!is_folder(move.old_folder)) {
    (void)index::pref_set(index, "folder_rename_pending", "0");
    return {};
  }
  const bool unset = !chosen;
  if (exists_here(move.new_folder))
    return record_rename_failure(unset, move.old_folder, index, index::path_text(move.new_folder) + " already exists");
  if (auto renamed = rename_no_replace(move.old_folder, move.new_folder); !renamed)
    return record_rename_failure(unset, move.old_folder, index,
                                 "could not rename " + index::path_text(move.old_folder) + ": " + renamed.error());
  if (auto failed = move_what_follows(move, index)) return record_rename_failure(unset, move.old_folder, index, *failed);
  (void)index::pref_set(index, "sync_folder", index::path_text(move.new_folder));
  (void)index::pref_set(index, "folder_rename_pending", "0");
  return {FolderRenameOutcome::Renamed, {}};
}

}  // namespace tavlin::app
