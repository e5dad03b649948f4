/*
 * Decides which folders count, finds them on disk and keeps the stored Orvik Folder list free of
 * duplicates and links. Comparisons go through path keys, while disk access needs the real
 * spelling, so folder_on_disk turns a stored path into one that exists. tidy_orvik_folders
 * resolves each entry once and then edits the index from those results. The event filter and the
 * folder walk share is_plain_folder, so both accept the same folders.
 */
#include "app/folders/orvik_folder_walks.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <system_error>

#include "base/folder_walk.h"
#include "base/text.h"
#include "core/index/folder_tables.h"
#include "core/index/path_keys.h"
#include "platform/files/file_attributes.h"

namespace tavlin::app {

namespace fs = std::filesystem;

namespace {

// The Linux form of the reparse-point attribute; a failed read is not a link.
bool is_link(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

// Tests the Sidebar folder as given and in its resolved form, since either may be reached through
// a link.
bool in_sidebar(const fs::path& path, const fs::path& sidebar, const std::optional<std::string>& sidebar_real) {
  return path_is_same_or_under(path, sidebar) || (sidebar_real && path_is_same_or_under(path, *sidebar_real));
}

// A folder stored by its key is found on disk by listing its parents, so each is looked up once.
struct Listed {
  fs::path stored;
  std::optional<fs::path> on_disk;
  // Falls back to the stored path when the folder is missing or can't be resolved, so it is never
  // empty for a stored entry.
  fs::path real;
};

std::optional<std::string> real_text_of(const std::optional<fs::path>& on_disk) {
  if (!on_disk) return std::nullopt;
  auto real = index::real_path(*on_disk);
  if (!real) return std::nullopt;
  return index::path_text(*real);
}

Listed listed_folder(fs::path stored) {
  Listed listed{.stored = std::move(stored), .on_disk = std::nullopt, .real = {}};
  listed.on_disk = folder_on_disk(listed.stored);
  const auto real = real_text_of(listed.on_disk);
  listed.real = real ? fs::path(*real) : listed.stored;
  return listed;
}

// A link whose real folder another, plain entry of the list already names.
bool another_holds(const std::vector<Listed>& listed, const Listed& self, const std::string& key) {
  return std::ranges::any_of(listed, [&](const Listed& other) {
    if (other.stored == self.stored) return false;
    // Links don't count as holders. If two links led to one folder and each counted the other,
    // both would be dropped and the folder lost.
    if (other.on_disk && is_link(*other.on_disk)) return false;
    return index::path_key(other.real) == key;
  });
}

}  // namespace

std::optional<std::string> real_folder_text(const fs::path& path) { return real_text_of(folder_on_disk(path)); }

bool path_is_same_or_under(const fs::path& path, const fs::path& base) {
  // The arguments swap here: is_under_root takes the root's key first.
  return index::is_under_root(index::path_key(base), index::path_key(path));
}

bool is_skipped_folder_name(std::string_view name) {
  static constexpr std::array<std::string_view, 4> kNames = {".git", "node_modules", "$recycle.bin",
                                                              "system volume information"};
  return std::ranges::any_of(kNames, [&](std::string_view skipped) { return equals_ignoring_ascii_case(name, skipped); });
}

bool is_plain_folder(const fs::path& path) {
  if (is_skipped_folder_name(path.filename().string())) return false;
  // Must come before is_directory, which follows links and would accept a link to a folder.
  if (is_link(path)) return false;
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return false;
  // A name beginning with "." reads as hidden; a word that cannot be read counts as neither mark.
  const auto word = platform::get_file_attributes(path).value_or(0);
  return (word & (platform::kAttributeHidden | platform::kAttributeSystem)) == 0;
}

bool is_new_folder_event(const platform::WatchEvent& event, const fs::path& path) {
  if (event.kind != platform::WatchKind::Create && !event.rename) return false;
  // Checks every part of the path, so a new folder deep under node_modules is refused although its
  // own name is fine.
  for (const auto& part : path)
    if (is_skipped_folder_name(part.string())) return false;
  return is_plain_folder(path);
}

std::vector<fs::path> files_under(const fs::path& root) {
  std::vector<fs::path> files;
  FolderWalker walker(root);
  for (;;) {
    WalkStep step = next_entry_without_reparse(walker);
    if (std::holds_alternative<WalkEnd>(step)) break;
    const auto* entry = std::get_if<WalkEntry>(&step);
    // Depth 0 is the root itself. An error step holds no entry, so the walk carries on past it.
    if (!entry || entry->depth == 0 || entry->is_folder() || entry->is_link()) continue;
    files.push_back(entry->path);
  }
  return files;
}

bool listed_by_key(const std::vector<fs::path>& list, const fs::path& path) {
  const std::string key = index::path_key(path);
  return std::ranges::any_of(list, [&](const fs::path& listed) { return index::path_key(listed) == key; });
}

std::optional<fs::path> folder_on_disk(const fs::path& stored) {
  std::error_code ec;
  // The whole path is tried first, so a correctly spelled one needs no listing. A relative path is
  // accepted only here.
  if (fs::exists(stored, ec)) return stored;
  if (!stored.is_absolute()) return std::nullopt;
  fs::path found = stored.root_path();
  for (const auto& part : stored.relative_path()) {
    if (part.empty()) continue;
    if (fs::exists(found / part, ec)) {
      found /= part;
      continue;
    }
    // No exact match, so the parent is listed and names are compared by key: for a stored
    // /home/me/work on a disk with /home/me/Work, only the last part needs this. A listing error
    // ends the loop without a match, and the answer is none.
    const std::string key = index::path_key(part);
    std::optional<fs::path> match;
    for (fs::directory_iterator it(found, ec), end; !ec && it != end; it.increment(ec)) {
      if (index::path_key(it->path().filename()) == key) {
        match = it->path();
        break;
      }
    }
    if (!match) return std::nullopt;
    found = *match;
  }
  return found;
}

std::vector<std::string> tidy_orvik_folders(const Connection& index, const std::optional<fs::path>& sidebar) {
  // A failed read is treated as an empty list, so nothing is removed.
  auto read = index::list_orvik_folders(index);
  std::vector<Listed> listed;
  for (auto& stored : read ? *read : std::vector<fs::path>{}) listed.push_back(listed_folder(std::move(stored)));
  // Finding the Sidebar folder's real path may list folders on disk: not worth it with nothing to tidy.
  if (listed.empty()) return {};
  const std::optional<std::string> sidebar_real = sidebar ? real_folder_text(*sidebar) : std::nullopt;

  std::vector<std::string> notes;
  std::vector<std::string> seen;
  for (const Listed& folder : listed) {
    const std::string stored = index::path_text(folder.stored);
    // Judged by the real path first, so a link elsewhere that leads into the Sidebar folder is
    // removed and not replaced by its target.
    if (sidebar && in_sidebar(folder.real, *sidebar, sidebar_real)) {
      (void)index::remove_orvik_folder(index, folder.stored);
      notes.push_back("refused the Sidebar folder as a Orvik Folder: " + stored);
      continue;
    }
    // The real path is known to lie outside the Sidebar folder here, so a stored path inside it
    // must pass through a link and is handled as one.
    const bool link = (sidebar && in_sidebar(folder.stored, *sidebar, sidebar_real)) ||
                      (folder.on_disk && is_link(*folder.on_disk));
    const std::string key = index::path_key(folder.real);
    const std::string same_note = stored + " is the same folder as another Orvik Folder; one kept";
    // The first entry kept for a real folder wins; later ones with the same key are removed.
    if (std::ranges::find(seen, key) != seen.end()) {
      (void)index::remove_orvik_folder(index, folder.stored);
      notes.push_back(same_note);
      continue;
    }
    if (link) {
      (void)index::remove_orvik_folder(index, folder.stored);
      // This path leaves seen unchanged on purpose. The plain entry may come later in the list,
      // and it would be removed as a duplicate if the key were already there.
      if (another_holds(listed, folder, key)) {
        notes.push_back(same_note);
        continue;
      }
      (void)index::add_orvik_folder(index, folder.real);
      notes.push_back(stored + " is held as its real folder " + index::path_text(folder.real));
    }
    // Only kept folders are recorded. With two links to one folder, the first is replaced by the
    // real folder and recorded here, and the second is then dropped as a duplicate.
    seen.push_back(key);
  }
  return notes;
}

WalkStep plain_folders_filter(FolderWalker& walker, bool include_root) {
  for (;;) {
    WalkStep step = walker.next();
    const auto* entry = std::get_if<WalkEntry>(&step);
    // Errors and the end of the walk hold no entry and go straight to the caller.
    if (!entry) return step;
    if (entry->depth == 0) {
      if (!include_root || is_plain_folder(entry->path)) return step;
      return WalkEnd{};
    }
    if (!entry->is_folder()) continue;
    if (is_plain_folder(entry->path)) return step;
    // Must follow the step that returned this folder, before next() is called again, or the walk
    // would go into it.
    walker.skip_entering();
  }
}

}  // namespace tavlin::app
