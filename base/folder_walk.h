// A directory walk to any depth that never follows links: the root first (depth 0), then every entry
// below it, a folder's contents right after the folder. Each folder is entered from its parent's open
// descriptor without following a link, so a folder swapped for a link after it was listed is not
// entered. The caller may leave the folder just returned
// unentered. A folder or entry that cannot be read is reported as a walk error and the walk goes on.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <system_error>
#include <variant>
#include <vector>

namespace tavlin {

struct WalkEntry {
  std::filesystem::path path;
  std::size_t depth = 0;
  // The entry's own status, links not followed; unknown when it could not be read.
  std::filesystem::file_status status;
  bool status_known = false;

  bool is_folder() const { return status_known && std::filesystem::is_directory(status); }
  bool is_link() const { return status_known && std::filesystem::is_symlink(status); }
};

struct WalkError {
  std::filesystem::path path;
  std::error_code error;
};

struct WalkEnd {};

using WalkStep = std::variant<WalkEntry, WalkError, WalkEnd>;

class FolderWalker {
 public:
  explicit FolderWalker(std::filesystem::path root);

  WalkStep next();
  // The folder last returned is not entered.
  void skip_entering() { enter_pending_ = false; }

 private:
  // An open folder being listed; each folder below is opened from its parent's descriptor.
  struct Level {
    std::shared_ptr<DIR> dir;
    std::filesystem::path path;
    std::size_t depth;
  };
  std::filesystem::path root_;
  bool started_ = false;
  bool enter_pending_ = false;
  std::filesystem::path pending_folder_;
  std::size_t pending_depth_ = 0;
  std::vector<Level> stack_;
};

// One step that drops links (the Linux form of reparse points) below the root; a dropped folder
// link is never entered. The root, walk errors and the end pass through unchanged.
WalkStep next_entry_without_reparse(FolderWalker& walker);

}  // namespace tavlin
