#include "core/sync/local_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>

#include "base/text.h"
#include "core/index/path_rules.h"

namespace tavlin::sync {

namespace {

constexpr std::string_view kPartSuffix = ".kzsync.part";
// The system opens no path of PATH_MAX bytes or more; the files there are listed apart, at most
// this many.
constexpr std::size_t kTooLongListLimit = 1000;

struct CloseDir {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, CloseDir>;

enum class Kind { Folder, Link, Other };

// The entry's kind, from the listing when it tells, else from the entry itself.
Kind kind_of(DIR* dir, const dirent& entry) {
  switch (entry.d_type) {
    case DT_DIR:
      return Kind::Folder;
    case DT_LNK:
      return Kind::Link;
    case DT_UNKNOWN:
      break;
    default:
      return Kind::Other;
  }
  struct stat st {};
  if (fstatat(dirfd(dir), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Other;
  if (S_ISDIR(st.st_mode)) return Kind::Folder;
  if (S_ISLNK(st.st_mode)) return Kind::Link;
  return Kind::Other;
}

bool is_dot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

struct Folder {
  std::string path;
  std::string rel;
  bool rel_valid = true;

  std::string_view name() const { return std::string_view(path).substr(path.rfind('/') + 1); }
};

std::string join(const std::string& base, std::string_view name) {
  std::string out;
  out.reserve(base.size() + 1 + name.size());
  out += base;
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string join_rel(const std::string& rel, std::string_view name) {
  if (rel.empty()) return std::string(name);
  std::string out;
  out.reserve(rel.size() + 1 + name.size());
  out += rel;
  out += '/';
  out += name;
  return out;
}

// Lists one folder that is not a link: `visit` sees each listed entry and answers whether a
// folder is to be entered; those are added to `entered`. False when the folder cannot be listed.
template <class Visit>
bool list_folder(const Folder& folder, Visit& visit, std::vector<Folder>& entered) {
  DirHandle dir(opendir(folder.path.c_str()));
  if (!dir) return false;
  visit.begin_folder(folder);
  while (const dirent* entry = readdir(dir.get())) {
    if (is_dot(entry->d_name)) continue;
    const Kind kind = kind_of(dir.get(), *entry);
    const std::string_view name(entry->d_name);
    if (kind == Kind::Link) continue;
    const bool too_long = folder.path.size() + 1 + name.size() >= PATH_MAX;
    if constexpr (requires { visit.too_long(folder, dir.get(), name, true); }) {
      if (too_long) {
        visit.too_long(folder, dir.get(), name, kind == Kind::Folder);
        continue;
      }
    }
    if (kind == Kind::Folder) {
      if (!visit.enter(folder, name)) continue;
      const bool valid = folder.rel_valid && is_valid_utf8(name);
      entered.push_back({join(folder.path, name), valid ? join_rel(folder.rel, name) : std::string(), valid});
      continue;
    }
    visit.file(folder, dir.get(), name);
  }
  visit.end_folder(folder);
  return true;
}

// Visits every folder under the root that is not a link, depth first, in no set order.
template <class Visit>
void walk(const std::filesystem::path& root, Visit&& visit) {
  std::vector<Folder> stack{{root.string(), std::string(), true}};
  while (!stack.empty()) {
    Folder folder = std::move(stack.back());
    stack.pop_back();
    list_folder(folder, visit, stack);
  }
}

// The relative paths of the files in and below the folder `name` of `parent`, opened one name at a
// time from the descriptor above, since the folder's own path is too long to open.
void files_below(int parent, std::string_view name, const std::string& rel, std::vector<std::string>& out) {
  if (out.size() >= kTooLongListLimit) return;
  const int fd = openat(parent, std::string(name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DirHandle dir(fdopendir(fd));
  if (!dir) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(dir.get())) {
    if (is_dot(entry->d_name)) continue;
    const std::string_view child(entry->d_name);
    if (!is_valid_utf8(child)) continue;
    const Kind kind = kind_of(dir.get(), *entry);
    if (kind == Kind::Folder) files_below(dirfd(dir.get()), child, join_rel(rel, child), out);
    else if (kind == Kind::Other && out.size() < kTooLongListLimit) out.push_back(join_rel(rel, child));
  }
}

// Collects the files of the folder being listed, with their metadata.
struct Collect {
  std::vector<LocalFile>& files;
  std::vector<std::string>* too_long_rels;
  void too_long(const Folder& folder, DIR* dir, std::string_view name, bool is_folder) {
    if (too_long_rels == nullptr || !folder.rel_valid || !is_valid_utf8(name)) return;
    const std::string rel = join_rel(folder.rel, name);
    if (is_folder) files_below(dirfd(dir), name, rel, *too_long_rels);
    else if (too_long_rels->size() < kTooLongListLimit) too_long_rels->push_back(rel);
  }
  void begin_folder(const Folder&) {}
  void end_folder(const Folder&) {}
  bool enter(const Folder&, std::string_view) { return true; }
  void file(const Folder& folder, DIR* dir, std::string_view name) {
    LocalFile& found = files.emplace_back();
    found.path = join(folder.path, name);
    found.name_at = found.path.size() - name.size();
    if (folder.rel_valid && is_valid_utf8(name))
      found.rel_at = found.name_at - (folder.rel.empty() ? 0 : folder.rel.size() + 1);
    struct stat st {};
    // `name` is the listing's own NUL-terminated text.
    if (fstatat(dirfd(dir), name.data(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      found.has_meta = true;
      found.size = static_cast<std::uint64_t>(st.st_size);
      found.mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    }
  }
};

// A listed folder whose files and subfolders are still to be given out, in name order.
struct OpenFolder {
  std::vector<LocalFile> files;
  std::vector<Folder> folders;
  std::size_t next_file = 0;
  std::size_t next_folder = 0;
};

// Lists the folder, appending its files to `out` in name order. A folder with subfolders takes its
// files back and is returned, to be given out interleaved with what its subfolders hold.
std::optional<OpenFolder> list_in_order(const Folder& folder, std::vector<LocalFile>& out,
                                        std::vector<std::string>* too_long) {
  const std::size_t first = out.size();
  Collect collect{out, too_long};
  std::vector<Folder> folders;
  if (!list_folder(folder, collect, folders)) return std::nullopt;
  // Names in one folder differ, so the byte order of names is the order of their paths.
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
            [](const LocalFile& a, const LocalFile& b) { return a.name() < b.name(); });
  if (folders.empty()) return std::nullopt;
  std::sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) { return a.name() < b.name(); });
  OpenFolder open;
  open.files.assign(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(first)),
                    std::make_move_iterator(out.end()));
  out.resize(first);
  open.folders = std::move(folders);
  return open;
}

}  // namespace

// Depth first with each folder's entries in name order, which is the order of their paths: a
// separator sorts before every other character of a name.
std::vector<LocalFile> list_local_files(const std::filesystem::path& root, std::vector<std::string>* too_long) {
  std::vector<LocalFile> files;
  std::vector<OpenFolder> open;
  if (auto first = list_in_order({root.string(), std::string(), true}, files, too_long))
    open.push_back(std::move(*first));
  while (!open.empty()) {
    OpenFolder& top = open.back();
    const bool files_left = top.next_file < top.files.size();
    if (!files_left && top.next_folder == top.folders.size()) {
      open.pop_back();
      continue;
    }
    if (files_left &&
        (top.next_folder == top.folders.size() ||
         top.files[top.next_file].name() < top.folders[top.next_folder].name())) {
      files.push_back(std::move(top.files[top.next_file++]));
      continue;
    }
    const Folder& next = top.folders[top.next_folder++];
    if (auto below = list_in_order(next, files, too_long)) open.push_back(std::move(*below));
  }
  if (too_long != nullptr) std::sort(too_long->begin(), too_long->end());
  return files;
}

std::vector<std::string> empty_folder_rels(const std::filesystem::path& root) {
  struct Empty {
    std::vector<std::string> rels;
    bool has_content = false;
    void begin_folder(const Folder&) { has_content = false; }
    void end_folder(const Folder& folder) {
      if (!has_content && !folder.rel.empty() && folder.rel_valid) rels.push_back(folder.rel);
    }
    bool enter(const Folder&, std::string_view name) {
      if (index::is_skipped_dir(name)) return false;
      has_content = true;
      return true;
    }
    void file(const Folder&, DIR*, std::string_view name) {
      if (!index::is_ignored_file_name(name)) has_content = true;
    }
  } empty;
  walk(root, empty);
  std::sort(empty.rels.begin(), empty.rels.end());
  return std::move(empty.rels);
}

Presence local_presence(const std::filesystem::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) return Presence::Exists;
  return (errno == ENOENT || errno == ENOTDIR) ? Presence::Gone : Presence::Unknown;
}

namespace {

// Records every entry a walk lists; with `remove_parts`, leftover download pieces are deleted
// instead of recorded.
struct Seen {
  RelSet& seen;
  bool remove_parts = false;
  void begin_folder(const Folder&) {}
  void end_folder(const Folder&) {}
  bool enter(const Folder& folder, std::string_view name) {
    if (folder.rel_valid) seen.add_in(folder.rel, name);
    return true;
  }
  void file(const Folder& folder, DIR* dir, std::string_view name) {
    // `name` is the listing's own NUL-terminated text.
    if (remove_parts && name.ends_with(kPartSuffix) && unlinkat(dirfd(dir), name.data(), 0) == 0) return;
    if (folder.rel_valid) seen.add_in(folder.rel, name);
  }
};

}  // namespace

PresenceIndex::PresenceIndex(const std::filesystem::path& root) : root_(root.string()) {
  Seen seen{seen_};
  walk(root, seen);
}

PresenceIndex remove_leftover_parts(const std::filesystem::path& root) {
  PresenceIndex index;
  index.root_ = root.string();
  Seen seen{index.seen_, true};
  walk(root, seen);
  return index;
}

Presence PresenceIndex::of(std::string_view rel) const {
  if (seen_.contains(rel)) return Presence::Exists;
  // Not listed: gone, or behind a link or an unlistable folder, which only a look can tell.
  std::string path = root_;
  if (!rel.empty()) {
    if (path.empty() || path.back() != '/') path += '/';
    path += rel;
  }
  return local_presence(path);
}

std::int64_t modified_ns(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

std::optional<LocalMeta> local_meta(const std::filesystem::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  return LocalMeta{S_ISDIR(st.st_mode), static_cast<std::uint64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec), modified_ns(st)};
}

std::filesystem::path local_path_of(const std::filesystem::path& root, std::string_view rel) {
  std::filesystem::path path = root;
  for (const auto& segment : split_rel(rel)) path /= segment;
  return path;
}

std::vector<std::string> split_rel(std::string_view rel) {
  std::vector<std::string> out;
  if (rel.empty()) return out;
  std::size_t start = 0;
  while (true) {
    const auto slash = rel.find('/', start);
    out.emplace_back(rel.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

}  // namespace tavlin::sync
