#include "base/folder_walk.h"

namespace tavlin {

namespace fs = std::filesystem;

namespace {

WalkEntry entry_for(const fs::path& path, std::size_t depth) {
  WalkEntry entry{path, depth, {}, false};
  std::error_code ec;
  fs::file_status status = fs::symlink_status(path, ec);
  if (!ec) {
    entry.status = status;
    entry.status_known = true;
  }
  return entry;
}

}  // namespace

FolderWalker::FolderWalker(fs::path root) : root_(std::move(root)) {}

WalkStep FolderWalker::next() {
  if (!started_) {
    started_ = true;
    WalkEntry root = entry_for(root_, 0);
    // The root is walked when it is a folder, also when it was named through a link.
    std::error_code ec;
    if (fs::is_directory(root_, ec)) {
      enter_pending_ = true;
      pending_folder_ = root_;
      pending_depth_ = 0;
    }
    return root;
  }
  if (enter_pending_) {
    enter_pending_ = false;
    std::error_code ec;
    fs::directory_iterator it(pending_folder_, fs::directory_options::none, ec);
    if (ec) return WalkError{pending_folder_, ec};
    stack_.push_back({std::move(it), pending_depth_ + 1});
  }
  while (!stack_.empty()) {
    Level& level = stack_.back();
    if (level.it == fs::directory_iterator()) {
      stack_.pop_back();
      continue;
    }
    fs::path path = level.it->path();
    std::size_t depth = level.depth;
    std::error_code ec;
    level.it.increment(ec);
    if (ec) {
      // The rest of this folder cannot be listed; the entry already read is still returned.
      stack_.back().it = fs::directory_iterator();
    }
    WalkEntry entry = entry_for(path, depth);
    if (entry.is_folder()) {
      enter_pending_ = true;
      pending_folder_ = entry.path;
      pending_depth_ = depth;
    }
    return entry;
  }
  return WalkEnd{};
}

WalkStep next_entry_without_reparse(FolderWalker& walker) {
  while (true) {
    WalkStep step = walker.next();
    auto* entry = std::get_if<WalkEntry>(&step);
    if (!entry || entry->depth == 0 || !entry->is_link()) return step;
  }
}

}  // namespace tavlin
