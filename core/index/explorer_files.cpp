/*
 * Moves path keys between roots and handles the hand-over list of folders beside the index file.
 * The list takes two calls: read_folder_list_file answers the lines and the file, and the caller
 * gives the same FolderList to remove_folder_list_file once the lines are stored, so that a stop
 * in between loses nothing.
 */
#include "core/index/explorer_files.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "base/text.h"

namespace tavlin::index {

std::filesystem::path view_links_file(const std::filesystem::path& folder) { return folder / kViewLinksName; }

std::optional<std::string> reroot_key(std::string_view key, std::string_view from, std::string_view to) {
  if (from.empty() || key.empty()) return std::nullopt;
  while (!to.empty() && to.back() == '/') to.remove_suffix(1);
  if (key == from) return std::string(to);
  // The slash test keeps siblings out: "c:/t/ab" starts with "c:/t/a" but has a "b" where the
  // slash must be.
  if (key.size() > from.size() && key.starts_with(from) && key[from.size()] == '/') {
    std::string moved(to);
    moved += key.substr(from.size());
    return moved;
  }
  return std::nullopt;
}

FolderList read_folder_list_file(const std::filesystem::path& index_file) {
  FolderList list;
  const auto folder = index_file.parent_path();
  if (folder.empty()) return list;
  const auto file = folder / kFolderListName;
  std::ifstream in(file, std::ios::binary);
  if (!in) return list;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // One invalid byte drops the whole list, and with `file` unset nothing can be removed later.
  if (in.bad() || !is_valid_utf8(text)) return list;
  if (text.empty()) return list;

  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto trimmed = trim_unicode(line); !trimmed.empty()) list.lines.push_back(std::move(trimmed));
    start = end + 1;
  }
  // Set only after every early return, so a list of blank lines still names its file for removal.
  list.file = file;
  return list;
}

void remove_folder_list_file(const FolderList& list) {
  if (!list.file) return;
  std::error_code ignored;
  std::filesystem::remove(*list.file, ignored);
}

}  // namespace tavlin::index
