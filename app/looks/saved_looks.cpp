/*
 * Puts saved folder looks back and moves their records when a folder gets a new path. A look is
 * found by a name hashed from the folder's path key, which gives a .json record and, if there was
 * a desktop.ini, an .ini backup. The calls for a whole tree or for all looks first read the
 * records into a list, then hand each folder to put_back_folder_look, which restores the file and
 * the attribute words and deletes the saved files last. A failure there is printed and the loop
 * goes on.
 */
#include "app/looks/saved_looks.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "app/folders/orvik_folder_walks.h"
#include "app/looks/desktop_ini.h"
#include "app/state/output_lines.h"
#include "base/utf8.h"
#include "core/index/path_keys.h"
#include "platform/files/file_attributes.h"
#include "platform/shell/shell_notices.h"

namespace tavlin::app {

namespace fs = std::filesystem;

namespace {

// ENOENT and ENOTDIR, or something that is not a folder: the folder is gone. Other failures are errors.
std::expected<bool, std::string> folder_is_gone(const fs::path& folder) {
  struct stat meta {};
  if (::stat(folder.c_str(), &meta) == 0) return !S_ISDIR(meta.st_mode);
  if (errno == ENOENT || errno == ENOTDIR) return true;
  // A failure such as ELOOP or a denied access does not prove the folder gone. As an error it
  // makes the put-back stop with the record still in place.
  return std::unexpected(std::generic_category().message(errno));
}

std::expected<void, std::string> remove_file(const fs::path& path) {
  if (std::remove(path.c_str()) != 0) return std::unexpected(std::generic_category().message(errno));
  return {};
}

// Expects the caller to have set an existing desktop.ini to normal; each path that writes the file
// gives it its final word afterwards.
std::expected<void, std::string> restore_ini(const fs::path& ini, const Saved& saved, const fs::path& backup) {
  if (saved.had_desktop_ini) {
    auto bytes = read_look_file(backup);
    if (!bytes) return std::unexpected(bytes.error());
    if (auto written = write_look_file(ini, *bytes); !written) return written;
    return platform::set_file_attributes(ini, saved.desktop_ini_attributes);
  }
  if (!exists_here(ini)) return {};
  // After a full look nothing is kept and the file goes. After columns only, lines added by others
  // stay: the three columns lines followed by [X] and Y=1 leave [X] and Y=1, while the columns
  // lines alone leave nothing and the file is removed.
  const std::string left =
      saved.columns_only ? remove_columns_lines(decode_ini_text(bytes_or_empty(read_look_file(ini)))) : std::string();
  if (trim_unicode(left).empty()) return remove_file(ini);
  if (auto written = write_look_file(ini, encode_utf16_with_bom(left)); !written) return written;
  return platform::set_file_attributes(ini, platform::kAttributeHidden | platform::kAttributeSystem);
}

// The records in the folder, read and parsed; those that fail either are left out.
std::vector<Saved> saved_records(const fs::path& icons_dir, bool& listed) {
  std::error_code ec;
  fs::directory_iterator it(icons_dir, ec);
  listed = !ec;
  std::vector<fs::path> files;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->path().extension() == ".json") files.push_back(it->path());
  std::ranges::sort(files);
  std::vector<Saved> records;
  for (const auto& file : files) {
    auto bytes = read_look_file(file);
    if (!bytes) continue;
    auto saved = saved_from_json(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (saved) records.push_back(std::move(*saved));
  }
  return records;
}

void report_put_back_failure(const fs::path& folder, const std::string& error) {
  print_err("folder_icon: could not put back " + index::path_text(folder) + ": " + error);
}

// Skips as many path parts as old_folder has and appends the rest to new_folder: /a/Old/x/y with
// /a/Old and /b/New gives /b/New/x/y. Parts are counted, not compared, because records are matched
// by path key and may spell the old folder in other letter case.
fs::path rebased(const fs::path& folder, const fs::path& old_folder, const fs::path& new_folder) {
  auto part = folder.begin();
  for (auto old_part = old_folder.begin(); old_part != old_folder.end() && part != folder.end(); ++old_part) ++part;
  fs::path out = new_folder;
  for (; part != folder.end(); ++part) out /= *part;
  return out;
}

// What take_back needs to undo one move; backup turns true only after the backup file has been
// renamed.
struct MovedLook {
  SavedFiles from, to;
  bool backup = false;
};

// Renames the backups to their old names and removes the new records. The old records need no
// rewriting, since move_saved_looks deletes them only after the last move has succeeded.
void take_back(const std::vector<MovedLook>& moved) {
  for (const auto& look : moved) {
    if (look.backup) (void)std::rename(look.to.backup.c_str(), look.from.backup.c_str());
    (void)std::remove(look.to.json.c_str());
  }
}

// Writes the new record first and renames the backup second. If the rename fails, the new record
// is removed again, so this look needs no entry in the list given to take_back.
std::expected<void, std::string> move_one_look(const fs::path& icons_dir, Saved saved, const fs::path& new_folder,
                                               MovedLook& look) {
  look.from = saved_look_files(icons_dir, saved.folder);
  look.to = saved_look_files(icons_dir, new_folder);
  saved.folder = index::path_text(new_folder);
  const std::string json = saved_to_json(saved);
  if (auto written = write_look_file(look.to.json, std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
      !written)
    return written;
  if (!exists_here(look.from.backup)) return {};
  if (std::rename(look.from.backup.c_str(), look.to.backup.c_str()) != 0) {
    const std::string error = std::generic_category().message(errno);
    (void)std::remove(look.to.json.c_str());
    return std::unexpected(error);
  }
  look.backup = true;
  return {};
}

}  // namespace

std::expected<void, std::string> move_saved_looks(const fs::path& icons_dir, const fs::path& old_folder,
                                                  const fs::path& new_folder) {
  const std::string key = index::path_key(old_folder);
  const std::string prefix = index::folder_prefix(key);
  bool listed = false;
  std::vector<MovedLook> moved;
  for (const auto& saved : saved_records(icons_dir, listed)) {
    // Compared by path key, so the spelling in the record does not matter. The folder itself
    // matches by equality and those beneath it by prefix.
    const std::string folder_key = index::path_key(fs::path(saved.folder));
    if (folder_key != key && !folder_key.starts_with(prefix)) continue;
    MovedLook look;
    if (auto done = move_one_look(icons_dir, saved, rebased(saved.folder, old_folder, new_folder), look); !done) {
      take_back(moved);
      return done;
    }
    moved.push_back(std::move(look));
  }
  for (const auto& look : moved) (void)std::remove(look.from.json.c_str());
  return {};
}

// The names are those of files already on disk, so a change to the hash or to path_key would leave
// existing records unfound.
std::string saved_look_name(const fs::path& folder) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char byte : index::path_key(folder)) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  // 16 digits and the closing NUL; %016llx pads a small hash with leading zeros, so the length
  // stays the same.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

SavedFiles saved_look_files(const fs::path& icons_dir, const fs::path& folder) {
  const std::string name = saved_look_name(folder);
  return {icons_dir / (name + ".json"), icons_dir / (name + ".ini")};
}

Bytes bytes_or_empty(std::expected<Bytes, std::string> read) { return read ? std::move(*read) : Bytes{}; }

// The order matters: file, folder word, notice, and only then the saved files. When a restoring
// step fails, record and backup are still there and the call can be repeated. A record file that
// cannot be read counts as no saved look, but one that is read and refused by the parser is an
// error.
std::expected<LookOutcome, std::string> put_back_folder_look(const fs::path& icons_dir, const fs::path& folder) {
  const auto files = saved_look_files(icons_dir, folder);
  auto bytes = read_look_file(files.json);
  if (!bytes) return LookOutcome::Skipped;
  auto saved = saved_from_json(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!saved) return std::unexpected("the saved look cannot be read: " + saved.error());
  // The record's own spelling: on a disk that tells letter case apart, that is the folder it saved.
  const fs::path saved_folder(saved->folder);
  auto gone = folder_is_gone(saved_folder);
  if (!gone) return std::unexpected(gone.error());
  // For a folder that is gone there is nothing to restore, but its saved files are still deleted
  // and the answer is PutBack.
  if (!*gone) {
    const fs::path ini = saved_folder / "desktop.ini";
    if (exists_here(ini))
      if (auto normal = platform::set_file_attributes(ini, platform::kAttributeNormal); !normal)
        return std::unexpected(normal.error());
    if (auto restored = restore_ini(ini, *saved, files.backup); !restored) return std::unexpected(restored.error());
    if (auto set = platform::set_file_attributes(saved_folder, saved->folder_attributes); !set)
      return std::unexpected(set.error());
    (void)platform::notify_item_updated(saved_folder);
  }
  (void)remove_file(files.backup);
  if (auto removed = remove_file(files.json); !removed) return std::unexpected(removed.error());
  return LookOutcome::PutBack;
}

std::vector<fs::path> put_back_looks_under(const FolderLookPaths& paths, const fs::path& folder) {
  const std::string prefix = index::folder_prefix(index::path_key(folder));
  std::vector<fs::path> handled;
  bool listed = false;
  for (const auto& saved : saved_records(paths.icons_dir, listed)) {
    const fs::path beneath(saved.folder);
    if (!index::path_key(beneath).starts_with(prefix)) continue;
    if (auto done = put_back_folder_look(paths.icons_dir, beneath); !done) report_put_back_failure(beneath, done.error());
    else handled.push_back(beneath);
  }
  // The prefix matches only folders beneath, so the folder itself comes here, last. It is listed
  // only if a look was put back, as it may have had no record.
  auto own = put_back_folder_look(paths.icons_dir, folder);
  if (!own) report_put_back_failure(folder, own.error());
  else if (*own == LookOutcome::PutBack) handled.push_back(folder);
  return handled;
}

std::vector<fs::path> put_back_all_looks(const FolderLookPaths& paths) {
  bool listed = false;
  const auto records = saved_records(paths.icons_dir, listed);
  // Without a folder of records the icon file is not touched either.
  if (!listed) return {};
  std::vector<fs::path> handled;
  for (const auto& saved : records) {
    const fs::path folder(saved.folder);
    if (auto done = put_back_folder_look(paths.icons_dir, folder); !done) report_put_back_failure(folder, done.error());
    else handled.push_back(folder);
  }
  std::error_code ignored;
  fs::remove(paths.icons_dir, ignored);  // only when empty
  fs::remove(paths.icon_file, ignored);
  return handled;
}

}  // namespace tavlin::app
