// The file-change watcher over inotify: whole trees are watched and unwatched by their root, and
// events arrive one at a time through next(). A reader thread drains the descriptor into an unbounded
// queue, so the kernel's own queue does not overflow while the caller hashes.
//
// One watch per folder, never through a link; folders the creator's filter names get no watch inside
// them. A folder that appears or moves in brings watches for its tree and a create for every entry
// already inside it, folders before their contents; a folder renamed inside the tree keeps its watches
// and every entry under its new path gets a create after the rename. The system's watch limit makes
// watch() fail whole (what it added for that root is removed again); a folder appearing later that
// cannot be watched is an error event, and the creates for its contents still come.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/files/watch_event.h"

namespace tavlin::platform {

struct WatcherOptions {
  // Folders to leave unwatched inside (the path rules' skipped folders); none when empty.
  std::function<bool(const std::filesystem::path& folder)> skip_folder;
  // inotify_add_watch behind a seam: the watch descriptor, or -1 with errno set.
  std::function<int(int inotify_fd, const std::filesystem::path& folder, std::uint32_t mask)> add_watch;
  // How long a created file waits for its close, and how long a move's first half for its pair.
  std::chrono::milliseconds hold{1000};
  std::chrono::milliseconds pair_window{20};
};

class FileWatcher {
 public:
  static std::expected<std::unique_ptr<FileWatcher>, std::string> create(WatcherOptions options = {});
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  std::expected<void, std::string> watch(const std::filesystem::path& root);
  // Drops the watches of the root's tree that no other root holds.
  std::expected<void, std::string> unwatch(const std::filesystem::path& root);
  // The next event or error; none when nothing came within the time-out.
  std::optional<WatchItem> next(std::chrono::milliseconds timeout);

  // "the system's limit of watched folders is reached (fs.inotify.max_user_watches = N)"
  static std::string watch_limit_text();

 private:
  struct State;
  explicit FileWatcher(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tavlin::platform
