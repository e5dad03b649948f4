// What the sync engine reads of the Tavlin folder itself: the files under it, the empty folders,
// leftover download pieces, and whether something is at a path. Walks list directories with the
// system's directory enumeration and never follow or enter symbolic links.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sync/rel_set.h"

namespace tavlin::sync {

// A file found by a walk, with the metadata read while walking.
struct LocalFile {
  // Kept as text: a pass lists every file, and only the few it works on need a path object.
  std::string path;
  // False when the metadata could not be read; size and mtime are 0 then.
  bool has_meta = false;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  // Where the name begins in `path`.
  std::size_t name_at = 0;
  // Where the relative path begins in `path`; npos when a name on the way is not valid UTF-8.
  std::size_t rel_at = std::string::npos;

  std::string_view name() const { return std::string_view(path).substr(name_at); }
  // Its relative path ("Docs/plan.txt"), none when a name on the way is not valid UTF-8.
  std::optional<std::string_view> rel() const {
    if (rel_at == std::string::npos) return std::nullopt;
    return std::string_view(path).substr(rel_at);
  }
};

// Every file under the root that is neither a folder nor a link, depth first, sorted by path.
// Folders that cannot be listed are passed over. Files at paths too long for the system to open
// (PATH_MAX bytes or more) are not listed; `too_long` gets their relative paths, sorted.
std::vector<LocalFile> list_local_files(const std::filesystem::path& root,
                                        std::vector<std::string>* too_long = nullptr);


// Relative paths of the folders below the root that hold no file with a name that is not ignored
// and no folder that a walk enters (skipped folders and links do not count), in ascending order.
std::vector<std::string> empty_folder_rels(const std::filesystem::path& root);

// Only "no such file or folder" (ENOENT, ENOTDIR) counts as gone: a path that cannot be looked at
// (permission, I/O error, missing medium) is unknown, and nothing is deleted for it.
enum class Presence { Exists, Gone, Unknown };
Presence local_presence(const std::filesystem::path& path);

// Presence of many relative paths at once: what a listing of the tree saw counts as existing,
// and every other path is looked at there and then. An index taken a little earlier in a pass
// can therefore only put off noticing a deletion, never report one that did not happen.
class PresenceIndex {
 public:
  // Lists the tree now.
  explicit PresenceIndex(const std::filesystem::path& root);
  Presence of(std::string_view rel) const;

 private:
  friend PresenceIndex remove_leftover_parts(const std::filesystem::path& root);
  PresenceIndex() = default;
  std::string root_;
  RelSet seen_;
};

// Deletes every file under the root whose name ends in ".kzsync.part"; failures are ignored.
// Returns what the walk saw, without those.
PresenceIndex remove_leftover_parts(const std::filesystem::path& root);

struct LocalMeta {
  bool is_folder = false;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // last write, whole Unix seconds
  std::int64_t mtime_ns = 0;  // last write, Unix nanoseconds
};
// The last write of the stat in Unix nanoseconds.
std::int64_t modified_ns(const struct stat& st);
// The path's own metadata (a link is not followed).
std::optional<LocalMeta> local_meta(const std::filesystem::path& path);

// The root joined with each "/"-separated segment of rel.
std::filesystem::path local_path_of(const std::filesystem::path& root, std::string_view rel);
// The segments of rel; none for the empty rel.
std::vector<std::string> split_rel(std::string_view rel);

}  // namespace tavlin::sync
