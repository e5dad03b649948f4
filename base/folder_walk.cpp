/*
 * Walks a folder tree depth first, one step for each call of next, giving a folder before its
 * contents. The stack holds an open listing for each level being read. A folder just returned is
 * only marked as pending, and the following call opens it and pushes its level. An error opening a
 * folder is a step of its own, after which the walk goes on with that folder's remaining siblings.
 */
#include "base/folder_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavlin {

namespace fs = std::filesystem;

namespace {

fs::file_type type_of(mode_t mode) {
  if (S_ISDIR(mode)) return fs::file_type::directory;
  if (S_ISLNK(mode)) return fs::file_type::symlink;
  if (S_ISREG(mode)) return fs::file_type::regular;
  if (S_ISFIFO(mode)) return fs::file_type::fifo;
  if (S_ISSOCK(mode)) return fs::file_type::socket;
  if (S_ISCHR(mode)) return fs::file_type::character;
  if (S_ISBLK(mode)) return fs::file_type::block;
  return fs::file_type::unknown;
}

// The entry's own status, read from its folder's descriptor, a link not followed.
WalkEntry entry_at(int folder, const char* name, fs::path path, std::size_t depth) {
  WalkEntry entry{std::move(path), depth, {}, false};
  struct stat st {};
  // When the status cannot be read the entry is still returned, with status_known left false.
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    entry.status = fs::file_status(type_of(st.st_mode), fs::perms(st.st_mode & 07777));
    entry.status_known = true;
  }
  return entry;
}

// Takes over the descriptor: closedir closes it with the last owner of the listing, and it is
// closed at once when no listing can be made.
std::shared_ptr<DIR> listing_of(int fd) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return nullptr;
  }
  return std::shared_ptr<DIR>(dir, ::closedir);
}

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

FolderWalker::FolderWalker(fs::path root) : root_(std::move(root)) {}

WalkStep FolderWalker::next() {
  if (!started_) {
    started_ = true;
    WalkEntry root = entry_at(AT_FDCWD, root_.c_str(), root_, 0);
    // The root is walked when it is a folder, also when it was named through a link.
    std::error_code ec;
    // This check follows links while entry_at does not, so a root that links to a folder is
    // reported as a link and still walked.
    if (fs::is_directory(root_, ec)) {
      enter_pending_ = true;
      pending_folder_ = root_;
      pending_depth_ = 0;
    }
    return root;
  }
  if (enter_pending_) {
    enter_pending_ = false;
    const bool root = stack_.empty();
    // The top level is the folder in which the pending one was found, because the stack has not
    // changed since that entry was returned.
    const int parent = root ? AT_FDCWD : ::dirfd(stack_.back().dir.get());
    const std::string name = root ? root_.string() : pending_folder_.filename().string();
    // Opening by bare name from the parent's descriptor does not depend on the full path.
    // O_NOFOLLOW makes the open fail if the name has become a link since its status was read; the
    // root is exempt, as it may be a link.
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (root ? 0 : O_NOFOLLOW));
    if (fd < 0) return WalkError{pending_folder_, last_error()};
    auto dir = listing_of(fd);
    if (!dir) return WalkError{pending_folder_, last_error()};
    // Depth belongs to the entries inside: the root is 0, its children 1, their children 2.
    stack_.push_back({std::move(dir), pending_folder_, pending_depth_ + 1});
  }
  while (!stack_.empty()) {
    Level& level = stack_.back();
    errno = 0;
    const dirent* found = ::readdir(level.dir.get());
    // At the end, or where the rest of this folder cannot be listed.
    if (found == nullptr) {
      // Dropping the level lets the loop carry on in the parent where its listing stopped.
      stack_.pop_back();
      continue;
    }
    if (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0) continue;
    WalkEntry entry = entry_at(::dirfd(level.dir.get()), found->d_name, level.path / found->d_name, level.depth);
    if (entry.is_folder()) {
      // The level stays on the stack, so its other entries follow once this folder is finished.
      enter_pending_ = true;
      pending_folder_ = entry.path;
      pending_depth_ = level.depth;
    }
    return entry;
  }
  // With the stack empty and nothing pending, further calls end here again.
  return WalkEnd{};
}

// Passes over links found below the root. Errors and the end carry no entry and are returned as
// they are, and the root is returned even when it is a link itself.
WalkStep next_entry_without_reparse(FolderWalker& walker) {
  while (true) {
    WalkStep step = walker.next();
    auto* entry = std::get_if<WalkEntry>(&step);
    if (!entry || entry->depth == 0 || !entry->is_link()) return step;
  }
}

}  // namespace tavlin
