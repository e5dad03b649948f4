/*
 * Gives folders an icon and columns by editing their desktop.ini, and records how they looked
 * before. apply_orvik_folder_look handles one folder and apply_columns_under a tree; both read the
 * file, save the old state if no record exists, write the new text and then set the final
 * attributes. A later look does not overwrite an existing record's saved state, but can turn it
 * from columns-only into a full one. A folder that already carries the icon marker skips the
 * saving.
 */
#include "app/looks/folder_looks.h"

#include <sys/stat.h>

#include <optional>

#include "app/folders/orvik_folder_walks.h"
#include "app/looks/desktop_ini.h"
#include "app/looks/saved_looks.h"
#include "app/state/output_lines.h"
#include "base/folder_walk.h"
#include "base/utf8.h"
#include "core/index/path_keys.h"
#include "platform/files/file_attributes.h"
#include "platform/shell/shell_notices.h"

namespace tavlin::app {

namespace fs = std::filesystem;
using platform::get_file_attributes;
using platform::set_file_attributes;

namespace {

constexpr std::uint32_t kHiddenSystem = platform::kAttributeHidden | platform::kAttributeSystem;
constexpr std::size_t kFoldersPerCheck = 25;

using Result = std::expected<void, std::string>;

struct IniFile {
  fs::path path;
  std::optional<Bytes> bytes;  // none: absent or unreadable
  std::string text;
};

IniFile read_ini(const fs::path& folder) {
  IniFile ini{folder / "desktop.ini", std::nullopt, {}};
  if (auto bytes = read_look_file(ini.path)) {
    ini.text = decode_ini_text(*bytes);
    ini.bytes = std::move(*bytes);
  }
  return ini;
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Result written_json(const fs::path& json, const Saved& saved) { return write_look_file(json, as_bytes(saved_to_json(saved))); }

std::expected<Saved, std::string> read_saved(const fs::path& json) {
  auto bytes = read_look_file(json);
  if (!bytes) return std::unexpected(bytes.error());
  auto saved = saved_from_json(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!saved) return std::unexpected("the saved look cannot be read: " + saved.error());
  return saved;
}

// A record could not name a folder whose path is no UTF-8 text again.
Result path_is_text(const fs::path& folder) {
  if (is_valid_utf8(folder.native())) return {};
  return std::unexpected(std::string("its path is not valid UTF-8"));
}

Result make_icons_dir(const FolderLookPaths& paths) {
  std::error_code ec;
  fs::create_directories(paths.icons_dir, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

// The saved look as it is now: the folder's own word, with its desktop.ini copied first.
std::expected<std::uint32_t, std::string> save_look(const SavedFiles& files, const fs::path& folder,
                                                    const IniFile& ini, bool columns_only) {
  std::uint32_t ini_word = 0;
  if (ini.bytes) {
    auto word = get_file_attributes(ini.path);
    if (!word) return std::unexpected(word.error());
    ini_word = *word;
  }
  auto folder_word = get_file_attributes(folder);
  if (!folder_word) return std::unexpected(folder_word.error());
  // The backup goes before the record, so a record that tells of a desktop.ini has its copy
  // already written; a failed copy leaves no record.
  if (ini.bytes)
    if (auto copied = write_look_file(files.backup, *ini.bytes); !copied) return std::unexpected(copied.error());
  const Saved saved{index::path_text(folder), ini.bytes.has_value(), ini_word, *folder_word, columns_only};
  if (auto recorded = written_json(files.json, saved); !recorded) return std::unexpected(recorded.error());
  return *folder_word;
}

Bytes columns_bytes(const IniFile& ini) {
  const std::string text = add_columns_lines(ini.text);
  // An existing file keeps its form: FF FE at the start means UTF-16 and stays so, EF BB BF means
  // UTF-8 and keeps its mark. A new file is written as UTF-16. The size tests come first so that a
  // file shorter than the mark is not indexed past its end.
  if (!ini.bytes || (ini.bytes->size() >= 2 && (*ini.bytes)[0] == 0xFF && (*ini.bytes)[1] == 0xFE))
    return encode_utf16_with_bom(text);
  const bool marked = ini.bytes->size() >= 3 && (*ini.bytes)[0] == 0xEF && (*ini.bytes)[1] == 0xBB && (*ini.bytes)[2] == 0xBF;
  Bytes out = marked ? Bytes{0xEF, 0xBB, 0xBF} : Bytes{};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// Writes the columns into a present or absent desktop.ini, putting its word back on a failure.
Result write_columns(const IniFile& ini) {
  std::optional<std::uint32_t> remembered;
  if (ini.bytes) {
    // A word that cannot be read does not stop the write; there is then nothing to put back, and
    // the file ends with the normal word.
    if (auto word = get_file_attributes(ini.path)) remembered = *word;
    if (auto normal = set_file_attributes(ini.path, platform::kAttributeNormal); !normal) {
      if (remembered) (void)set_file_attributes(ini.path, *remembered);
      return normal;
    }
  }
  if (auto written = write_look_file(ini.path, columns_bytes(ini)); !written) {
    if (remembered) (void)set_file_attributes(ini.path, *remembered);
    return written;
  }
  // Set after the write, because that puts a new file in place of the old. A desktop.ini made here
  // becomes hidden and system; an existing one gets its own word back.
  const std::uint32_t word = !ini.bytes ? kHiddenSystem : remembered.value_or(platform::kAttributeNormal);
  return set_file_attributes(ini.path, word);
}

Result give_columns(const FolderLookPaths& paths, const fs::path& folder, const IniFile& ini, const SavedFiles& files) {
  if (auto text = path_is_text(folder); !text) return text;
  if (auto made = make_icons_dir(paths); !made) return made;
  std::uint32_t folder_word = 0;
  // Where a record exists, its folder word is used instead of the present one and no new backup is
  // made, since the folder may already have been changed.
  if (!exists_here(files.json)) {
    auto saved = save_look(files, folder, ini, true);
    if (!saved) return std::unexpected(saved.error());
    folder_word = *saved;
  } else {
    auto saved = read_saved(files.json);
    if (!saved) return std::unexpected(saved.error());
    folder_word = saved->folder_attributes;
  }
  if (auto written = write_columns(ini); !written) return written;
  // Windows looks into a folder's desktop.ini when the folder is marked read-only, so the mark is
  // set once the file is complete.
  if (auto set = set_file_attributes(folder, folder_word | platform::kAttributeReadOnly); !set) return set;
  (void)platform::notify_item_updated(folder);
  return {};
}

void columns_for(const FolderLookPaths& paths, const fs::path& folder, ColumnsSummary& summary) {
  const IniFile ini = read_ini(folder);
  const SavedFiles files = saved_look_files(paths.icons_dir, folder);
  // Text that already sets a folder type is left alone. With a saved record the folder counts as
  // already done; without one the type is not known to come from here and counts as kept.
  if (has_folder_type(ini.text)) {
    ++(exists_here(files.json) ? summary.already : summary.kept);
    return;
  }
  if (auto given = give_columns(paths, folder, ini, files); !given) {
    const std::string where = index::path_text(folder);
    print_err("folder_icon: could not give " + where + " the Orvik Files columns: " + given.error());
    summary.failures.push_back(where + ": " + given.error());
    return;
  }
  ++summary.written;
}

bool carries_icon_marker(const IniFile& ini) {
  if (!ini.bytes) return false;
  std::string_view rest = ini.text;
  while (!rest.empty()) {
    // On the last line find gives npos and substr takes the whole rest, so a marker without a line
    // break after it is found too. Otherwise the line and its break are dropped: of "a", break,
    // "b" only "b" remains.
    const std::size_t end = rest.find('\n');
    if (trim_unicode(rest.substr(0, end)) == kIconMarker) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

// The icon is there already: the columns go in beside it, the file's word and the saved look stay.
std::expected<LookOutcome, std::string> columns_beside_icon(const fs::path& folder, const IniFile& ini) {
  if (has_folder_type(ini.text)) return LookOutcome::AlreadyThere;
  // The word is needed for the last step, so failing to read it ends the work before anything is
  // changed.
  auto word = get_file_attributes(ini.path);
  if (!word) return std::unexpected(word.error());
  if (auto normal = set_file_attributes(ini.path, platform::kAttributeNormal); !normal)
    return std::unexpected(normal.error());
  if (auto written = write_look_file(ini.path, encode_utf16_with_bom(add_columns_lines(ini.text))); !written)
    return std::unexpected(written.error());
  if (auto set = set_file_attributes(ini.path, *word); !set) return std::unexpected(set.error());
  (void)platform::notify_item_updated(folder);
  return LookOutcome::Applied;
}

// A folder that had the columns keeps the look saved then, its first one; it is now a full look.
Result keep_saved_look(const SavedFiles& files) {
  auto saved = read_saved(files.json);
  if (!saved) return std::unexpected(saved.error());
  // Only the flag changes; the attribute words and the backup stay as saved before the columns, so
  // the record still describes the folder's first look.
  saved->columns_only = false;
  return written_json(files.json, *saved);
}

}  // namespace

std::expected<LookOutcome, std::string> apply_orvik_folder_look(const FolderLookPaths& paths, const fs::path& folder) {
  std::error_code ec;
  // The overload with an error code does not throw, so a missing path or a failed lookup ends as
  // Skipped and not as an error.
  if (!fs::is_directory(folder, ec)) return LookOutcome::Skipped;
  const IniFile ini = read_ini(folder);
  // Decided before the icon file and the record are touched, as a folder with the marker needs at
  // most the columns.
  if (carries_icon_marker(ini)) return columns_beside_icon(folder, ini);
  if (auto text = path_is_text(folder); !text) return std::unexpected(text.error());
  if (auto icon = ensure_folder_icon_file(paths); !icon) return std::unexpected(icon.error());
  if (auto made = make_icons_dir(paths); !made) return std::unexpected(made.error());
  auto folder_word = get_file_attributes(folder);
  if (!folder_word) return std::unexpected(folder_word.error());
  const SavedFiles files = saved_look_files(paths.icons_dir, folder);
  // An existing record must not be saved anew, or a desktop.ini that already has the columns would
  // be taken for the original.
  if (exists_here(files.json)) {
    if (auto kept = keep_saved_look(files); !kept) return std::unexpected(kept.error());
  } else if (auto saved = save_look(files, folder, ini, false); !saved) {
    return std::unexpected(saved.error());
  }
  const std::string text = add_columns_lines(add_icon_lines(ini.text, index::path_text(paths.icon_file)));
  if (ini.bytes)
    if (auto normal = set_file_attributes(ini.path, platform::kAttributeNormal); !normal)
      return std::unexpected(normal.error());
  if (auto written = write_look_file(ini.path, encode_utf16_with_bom(text)); !written)
    return std::unexpected(written.error());
  // Hidden and system are set whatever word the old file had, unlike in write_columns, which
  // restores it.
  if (auto set = set_file_attributes(ini.path, kHiddenSystem); !set) return std::unexpected(set.error());
  if (auto set = set_file_attributes(folder, *folder_word | platform::kAttributeReadOnly); !set)
    return std::unexpected(set.error());
  (void)platform::notify_item_updated(folder);
  return LookOutcome::Applied;
}

ColumnsSummary apply_columns_under(const FolderLookPaths& paths, const fs::path& root, bool include_root,
                                   const std::function<bool()>& keep_going) {
  ColumnsSummary summary;
  FolderWalker walker(root);
  std::size_t processed = 0;
  for (;;) {
    const WalkStep step = plain_folders_filter(walker, include_root);
    if (std::holds_alternative<WalkEnd>(step)) break;
    const auto* entry = std::get_if<WalkEntry>(&step);
    // Steps that are neither the end nor an entry are passed over, and so is the root unless it
    // was asked for; they do not count towards the next check.
    if (!entry || (entry->depth == 0 && !include_root)) continue;
    columns_for(paths, entry->path, summary);
    // Failed and untouched folders count as well. keep_going is called after folder 25, 50 and so
    // on: 40 folders bring one call, 24 bring none.
    if (++processed % kFoldersPerCheck == 0 && !keep_going()) break;
  }
  return summary;
}

// The outcome is dropped, so a skipped folder also comes back as success.
std::expected<void, std::string> OrvikFolderLooks::show_orvik_folder_icon(const FolderLookPaths& paths,
                                                                          const fs::path& folder) {
  auto applied = apply_orvik_folder_look(paths, folder);
  if (!applied) return std::unexpected(applied.error());
  return {};
}

void OrvikFolderLooks::put_back_folder_look(const FolderLookPaths& paths, const fs::path& folder) {
  (void)put_back_looks_under(paths, folder);
}

std::expected<void, std::string> OrvikFolderLooks::ensure_orvik_folder_icon(const FolderLookPaths& paths) {
  return ensure_folder_icon_file(paths);
}

std::expected<bool, std::string> OrvikFolderLooks::point_left_pane_entry(LeftPaneEntry& entry,
                                                                         const fs::path& tavlin_folder) {
  // With no function set, the entry is left alone and the answer is false, not an error.
  if (!point_left_pane_) return false;
  return point_left_pane_(entry, tavlin_folder);
}

}  // namespace tavlin::app
