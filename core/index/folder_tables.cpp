/*
 * Keeps the index's tables of watched folders, orvik folders and unreadable files. Folders and
 * files are matched by path_key, so different spellings of one path meet in the same row.
 * take_in_folder_list feeds a hand-over file next to the database into add_orvik_folder, and
 * describe_files uses the stored orvik folders to tell which one a file belongs to. SQL errors are
 * handed back to the caller, except in describe_files, which leaves out an id it cannot look up.
 */
#include "core/index/folder_tables.h"

#include <system_error>

#include "base/clock.h"
#include "base/text.h"
#include "core/index/explorer_files.h"
#include "core/index/file_records.h"
#include "core/index/path_keys.h"

namespace tavlin::index {
namespace {

namespace fs = std::filesystem;

// Reads columns by position, so the SELECTs that use it must keep the order folder_key, path,
// label, added_unix.
WatchedFolder watched_folder_row(const Statement& stmt) {
  return {stmt.text(0), fs::path(stmt.text(1)), stmt.text(2), stmt.int64(3)};
}

// Only the absolute path of a folder that exists is worth watching; anything else in the hand-over
// list is outside input and is left out.
bool names_existing_folder(const std::string& line) {
  const fs::path path(line);
  // With the error code, a path that cannot be examined counts as no folder instead of throwing.
  std::error_code ec;
  return path.is_absolute() && fs::is_directory(path, ec);
}

}  // namespace

IndexResult<std::vector<WatchedFolder>> list_watched_folders(const Connection& db) {
  // Times are in whole seconds, so rowid settles the order of folders added within the same one.
  auto stmt = db.query("SELECT folder_key, path, label, added_unix FROM watched_folders ORDER BY added_unix, rowid");
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<WatchedFolder> folders;
  auto rows_read = for_each_row(*stmt, [&](const Statement& row) {
    folders.push_back(watched_folder_row(row));
  });
  if (!rows_read) return std::unexpected(rows_read.error());
  return folders;
}

// Adding a known path changes nothing and returns the stored row, with its old label and
// folder_key. Callers must go on with the returned key, which may differ from the one they passed.
IndexResult<WatchedFolder> add_watched_folder(const Connection& db, const fs::path& path, std::string_view label,
                                              std::string_view folder_key) {
  const std::string key = path_key(path);
  {
    // The block ends this statement before the INSERT below runs.
    auto stmt = db.query("SELECT folder_key, path, label, added_unix FROM watched_folders WHERE path_key = ?1", key);
    if (!stmt) return std::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (*row) return watched_folder_row(*stmt);
  }
  const std::string display = path_text(display_path_for(path));
  // Read once, so the returned record carries the same time as the stored row.
  const std::int64_t now = now_unix();
  auto inserted = db.execute(
      "INSERT INTO watched_folders (folder_key, path, path_key, label, added_unix) VALUES (?1, ?2, ?3, ?4, ?5)",
      folder_key, display, key, label, now);
  if (!inserted) return std::unexpected(inserted.error());
  return WatchedFolder{std::string(folder_key), fs::path(display), std::string(label), now};
}

IndexResult<bool> remove_watched_folder(const Connection& db, std::string_view folder_key) {
  auto removed = db.execute("DELETE FROM watched_folders WHERE folder_key = ?1", folder_key);
  if (!removed) return std::unexpected(removed.error());
  return *removed != 0;
}

IndexResult<bool> set_watched_folder_label(const Connection& db, std::string_view folder_key, std::string_view label) {
  auto changed = db.execute("UPDATE watched_folders SET label = ?1 WHERE folder_key = ?2", label, folder_key);
  if (!changed) return std::unexpected(changed.error());
  // SQLite counts a matched row even if the label was the same already, so false means that the
  // key is unknown.
  return *changed != 0;
}

IndexResult<void> add_orvik_folder(const Connection& db, const fs::path& path) {
  // A repeated add succeeds and keeps the first added_unix.
  auto added = db.execute("INSERT INTO orvik_folders (path, added_unix) VALUES (?1, ?2) ON CONFLICT(path) DO NOTHING",
                          path_key(path), now_unix());
  if (!added) return std::unexpected(added.error());
  return {};
}

IndexResult<std::vector<fs::path>> list_orvik_folders(const Connection& db) {
  auto stmt = db.query("SELECT path FROM orvik_folders");
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<fs::path> folders;
  auto rows_read = for_each_row(*stmt, [&](const Statement& row) {
    folders.emplace_back(row.text(0));
  });
  if (!rows_read) return std::unexpected(rows_read.error());
  return folders;
}

// Forgets the folder along with the files below it and their versions. The result counts the
// deleted file rows, not the versions.
IndexResult<std::int64_t> remove_orvik_folder(const Connection& db, const fs::path& path) {
  const std::string key = path_key(path);
  const std::string prefix = folder_prefix(key);
  if (auto r = db.execute("DELETE FROM orvik_folders WHERE path = ?1", key); !r) return std::unexpected(r.error());
  // Must run before the files are deleted, since the file ids are found through their rows.
  // Comparing with substr keeps % and _ in folder names from acting as wildcards, as they would
  // with LIKE.
  if (auto r = db.execute(
          "DELETE FROM versions WHERE file_id IN (SELECT device_local_file_id FROM files"
          " WHERE path = ?1 OR substr(path, 1, length(?2)) = ?2)",
          key, prefix);
      !r)
    return std::unexpected(r.error());
  return db.execute("DELETE FROM files WHERE path = ?1 OR substr(path, 1, length(?2)) = ?2", key, prefix);
}

IndexResult<std::int64_t> take_in_folder_list(const Connection& db) {
  const char* name = sqlite3_db_filename(db.get(), "main");
  // A database in memory has no file name, so there is no place to look for a list and nothing is
  // taken in.
  if (name == nullptr || *name == '\0' || !is_valid_utf8(name)) return 0;
  const FolderList list = read_folder_list_file(fs::path(name));
  for (const auto& line : list.lines) {
    if (!names_existing_folder(line)) continue;
    if (auto added = add_orvik_folder(db, fs::path(line)); !added) return std::unexpected(added.error());
  }
  // Reached only when the adds went through. After an error the list stays for another try, and
  // folders already added are then passed over by the conflict rule.
  remove_folder_list_file(list);
  // Counts the lines read, including those that were skipped.
  return static_cast<std::int64_t>(list.lines.size());
}

IndexResult<void> mark_unreadable(const Connection& db, const fs::path& path, std::int64_t seen_unix) {
  auto r = db.execute("INSERT OR REPLACE INTO unreadable (path, seen_unix) VALUES (?1, ?2)", path_key(path), seen_unix);
  if (!r) return std::unexpected(r.error());
  return {};
}

IndexResult<void> clear_unreadable(const Connection& db, const fs::path& path) {
  // Clearing a path that is not marked is no error.
  auto r = db.execute("DELETE FROM unreadable WHERE path = ?1", path_key(path));
  if (!r) return std::unexpected(r.error());
  return {};
}

IndexResult<std::int64_t> count_unreadable(const Connection& db) {
  auto count = db.query_int64("SELECT COUNT(*) FROM unreadable");
  if (!count) return std::unexpected(count.error());
  return count->value_or(0);
}

// Notes follow the order of ids, but an unknown or failing id gets none, so the two lists cannot
// be paired by position.
IndexResult<std::vector<FileNote>> describe_files(const Connection& db, const std::vector<std::string>& ids) {
  auto folders = list_orvik_folders(db);
  if (!folders) return std::unexpected(folders.error());
  std::vector<std::string> prefixes;
  // Runs parallel to folders: prefixes[i] belongs to (*folders)[i].
  for (const auto& folder : *folders) prefixes.push_back(folder_prefix(path_key(folder)));

  std::vector<FileNote> notes;
  for (const auto& id : ids) {
    auto stmt = db.query(
        "SELECT f.path, (SELECT COUNT(*) FROM versions v WHERE v.file_id = f.device_local_file_id)"
        " FROM files f WHERE f.device_local_file_id = ?1",
        id);
    if (!stmt) continue;
    auto row = stmt->step();
    if (!row || !*row) continue;
    FileNote note{fs::path(stmt->text(0)), std::nullopt, stmt->int64(1)};
    const std::string key = stmt->text(0);
    std::size_t best = 0;
    // When folders lie inside one another, the longest match wins. With /w and /w/sub, the file
    // /w/sub/a.txt fits both, and length 6 beats 2 in whichever order they are listed.
    for (std::size_t i = 0; i < folders->size(); ++i) {
      if (!key.starts_with(prefixes[i])) continue;
      const std::size_t length = path_text((*folders)[i]).size();
      if (!note.orvik_folder || length >= best) {
        note.orvik_folder = (*folders)[i];
        best = length;
      }
    }
    notes.push_back(std::move(note));
  }
  return notes;
}

}  // namespace tavlin::index
