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

// Visits every folder under the root that is not a link, depth first; `visit` sees each listed
// entry and answers whether a folder is to be entered.
template <class Visit>
void walk(const std::filesystem::path& root, Visit&& visit) {
  std::vector<Folder> stack{{root.string(), std::string(), true}};
  while (!stack.empty()) {
    Folder folder = std::move(stack.back());
    stack.pop_back();
    DirHandle dir(opendir(folder.path.c_str()));
    if (!dir) continue;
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
        stack.push_back({join(folder.path, name), valid ? join_rel(folder.rel, name) : std::string(), valid});
        continue;
      }
      visit.file(folder, dir.get(), name);
    }
    visit.end_folder(folder);
  }
}

// The order of std::filesystem::path (name by name) without building paths: a separator sorts
// before every other character.
bool path_less(std::string_view a, std::string_view b, std::size_t from) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = from; i < n; ++i) {
    if (a[i] == b[i]) continue;
    if (a[i] == '/') return true;
    if (b[i] == '/') return false;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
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

}  // namespace

std::vector<LocalFile> list_local_files(const std::filesystem::path& root, std::vector<std::string>* too_long) {
  struct Collect {
    std::vector<LocalFile> files;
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
      LocalFile found;
      found.path = join(folder.path, name);
      if (folder.rel_valid && is_valid_utf8(name)) found.rel = join_rel(folder.rel, name);
      found.name_at = found.path.size() - name.size();
      struct stat st {};
      // `name` is the listing's own NUL-terminated text.
      if (fstatat(dirfd(dir), name.data(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        found.has_meta = true;
        found.size = static_cast<std::uint64_t>(st.st_size);
        found.mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
      }
      files.push_back(std::move(found));
    }
  } collect{{}, too_long};
  walk(root, collect);
  if (too_long != nullptr) std::sort(too_long->begin(), too_long->end());
  std::sort(collect.files.begin(), collect.files.end(),
            [common = root.string().size()](const LocalFile& a, const LocalFile& b) {
              // Every path begins with the root's text.
              return path_less(a.path, b.path, common);
            });
  return std::move(collect.files);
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
      if (!index::is_ignored_name(std::filesystem::path(name))) has_content = true;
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
  std::unordered_set<std::string>& seen;
  bool remove_parts = false;
  void begin_folder(const Folder&) {}
  void end_folder(const Folder&) {}
  bool enter(const Folder& folder, std::string_view name) {
    if (folder.rel_valid) seen.insert(join_rel(folder.rel, name));
    return true;
  }
  void file(const Folder& folder, DIR* dir, std::string_view name) {
    // `name` is the listing's own NUL-terminated text.
    if (remove_parts && name.ends_with(kPartSuffix) && unlinkat(dirfd(dir), name.data(), 0) == 0) return;
    if (folder.rel_valid) seen.insert(join_rel(folder.rel, name));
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

Presence PresenceIndex::of(const std::string& rel) const {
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
