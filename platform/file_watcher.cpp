#include "platform/file_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <thread>
#include <unordered_map>

#include "base/folder_walk.h"
#include "base/guarded.h"
#include "platform/inotify_decoder.h"
#include "platform/owned_fd.h"

namespace tavlin::platform {

namespace fs = std::filesystem;

namespace {

// IN_MODIFY would give one event per write and re-hash a growing file again and again.
constexpr std::uint32_t kWatchMask = IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK | IN_CREATE | IN_CLOSE_WRITE |
                                     IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_DELETE_SELF;

bool is_within(const fs::path& path, const fs::path& folder) {
  return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

fs::path rebased(const fs::path& path, const fs::path& from, const fs::path& to) {
  fs::path out = to;
  auto it = path.begin();
  for (auto f = from.begin(); f != from.end() && it != path.end(); ++f) ++it;
  for (; it != path.end(); ++it) out /= *it;
  return out;
}

std::string errno_text(int error) { return std::strerror(error); }

fs::path without_trailing_separator(const fs::path& path) { return path.has_filename() ? path : path.parent_path(); }

// Which folder each watch descriptor stands for, and the roots watched.
struct WatchTable {
  std::unordered_map<int, fs::path> folder_of;
  std::map<fs::path, int> wd_of;  // ordered, so a folder's tree follows it
  std::vector<fs::path> roots;

  void insert(int wd, const fs::path& folder) {
    if (auto old = folder_of.find(wd); old != folder_of.end()) wd_of.erase(old->second);
    folder_of[wd] = folder;
    wd_of[folder] = wd;
  }
  void erase(int wd) {
    auto it = folder_of.find(wd);
    if (it == folder_of.end()) return;
    if (auto back = wd_of.find(it->second); back != wd_of.end() && back->second == wd) wd_of.erase(back);
    folder_of.erase(it);
  }
  std::vector<std::pair<fs::path, int>> tree(const fs::path& folder) const {
    std::vector<std::pair<fs::path, int>> found;
    for (auto it = wd_of.lower_bound(folder); it != wd_of.end() && is_within(it->first, folder); ++it)
      found.emplace_back(it->first, it->second);
    return found;
  }
  void move(const fs::path& from, const fs::path& to) {
    for (auto& [folder, wd] : tree(from)) insert(wd, rebased(folder, from, to));
  }
  bool is_root(const fs::path& folder) const { return std::find(roots.begin(), roots.end(), folder) != roots.end(); }
};

}  // namespace

struct FileWatcher::State {
  explicit State(WatcherOptions given)
      : options(std::move(given)), decoder(options.hold, options.pair_window) {}

  WatcherOptions options;
  OwnedFd inotify;
  OwnedFd stop;   // eventfd: the reader ends
  OwnedFd ready;  // eventfd semaphore: one count per queued item
  Guarded<WatchTable> table{"watch table"};
  Guarded<std::deque<WatchItem>> queue{"watch queue"};
  ChangeDecoder decoder;  // the reader thread's alone
  std::thread reader;

  bool skipped(const fs::path& folder) const { return options.skip_folder && options.skip_folder(folder); }

  void push(WatchItem item) {
    queue.with([&](auto& items) { items.push_back(std::move(item)); });
    const std::uint64_t one = 1;
    // A full counter would need 2^64 - 1 waiting items.
    (void)!::write(ready.get(), &one, sizeof one);
  }

  // The new watch descriptor, or the errno.
  std::expected<int, int> add_one(const fs::path& folder) {
    int wd = options.add_watch ? options.add_watch(inotify.get(), folder, kWatchMask)
                               : ::inotify_add_watch(inotify.get(), folder.c_str(), kWatchMask);
    if (wd < 0) return std::unexpected(errno);
    table.with([&](WatchTable& t) { t.insert(wd, folder); });
    return wd;
  }

  void drop(const std::vector<std::pair<fs::path, int>>& watches) {
    for (const auto& [folder, wd] : watches) ::inotify_rm_watch(inotify.get(), wd);
    table.with([&](WatchTable& t) {
      for (const auto& entry : watches) t.erase(entry.second);
    });
  }

  void take_in_tree(const fs::path& folder, bool moved);
  void apply(DecodedStep step);
  void handle(const InotifyRecord& record);
  bool drain();
  void run();
};

// A folder that appeared (or moved, its own watches following already): watches for every folder not
// yet watched, and a create for every entry inside, in walk order (a folder before its contents).
void FileWatcher::State::take_in_tree(const fs::path& folder, bool moved) {
  if (!moved && skipped(folder)) return;
  bool limit_told = false;
  FolderWalker walker(folder);
  for (WalkStep step = walker.next(); !std::holds_alternative<WalkEnd>(step); step = walker.next()) {
    auto* entry = std::get_if<WalkEntry>(&step);
    if (!entry) continue;  // unreadable: whatever is there comes with its own events or a rescan
    if (entry->depth > 0) push(WatchEvent{WatchKind::Create, false, {entry->path}});
    if (!entry->is_folder()) continue;
    if (entry->depth > 0 && skipped(entry->path)) {
      walker.skip_entering();
      continue;
    }
    if (table.with([&](WatchTable& t) { return t.wd_of.contains(entry->path); })) continue;
    auto added = add_one(entry->path);
    if (!added && added.error() == ENOSPC && !limit_told) {
      limit_told = true;
      push(std::unexpected(WatchError{watch_limit_text(), false}));
    }
  }
}

void FileWatcher::State::apply(DecodedStep step) {
  if (auto* item = std::get_if<WatchItem>(&step)) {
    push(std::move(*item));
  } else if (auto* appeared = std::get_if<FolderAppeared>(&step)) {
    take_in_tree(appeared->path, false);
  } else if (auto* moved = std::get_if<FolderMoved>(&step)) {
    table.with([&](WatchTable& t) { t.move(moved->from, moved->to); });
    take_in_tree(moved->to, true);
  } else if (auto* left = std::get_if<FolderLeft>(&step)) {
    drop(table.with([&](WatchTable& t) { return t.tree(left->path); }));
  } else if (auto* ended = std::get_if<WatchEnded>(&step)) {
    table.with([&](WatchTable& t) { t.erase(ended->wd); });
  }
}

void FileWatcher::State::handle(const InotifyRecord& record) {
  Change change{{}, record.mask, record.cookie, record.wd, false};
  if (!(record.mask & IN_Q_OVERFLOW)) {
    bool known = table.with([&](WatchTable& t) {
      auto folder = t.folder_of.find(record.wd);
      if (folder == t.folder_of.end()) return false;
      change.path = record.name.empty() ? folder->second : folder->second / record.name;
      change.is_root = record.name.empty() && t.is_root(folder->second);
      return true;
    });
    if (!known) return;  // a watch already dropped
  }
  for (auto& step : decoder.feed(change, ChangeDecoder::Clock::now())) apply(std::move(step));
}

// Reads until the descriptor is empty; false when it failed for good.
bool FileWatcher::State::drain() {
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(inotify.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) {
      push(std::unexpected(WatchError{"could not read file changes: " + errno_text(errno), true}));
      return false;
    }
    for (const auto& record : parse_inotify_records({buffer, static_cast<std::size_t>(n)})) handle(record);
    decoder.read_ended(ChangeDecoder::Clock::now());
  }
}

void FileWatcher::State::run() {
  pollfd fds[2] = {{inotify.get(), POLLIN, 0}, {stop.get(), POLLIN, 0}};
  for (;;) {
    int timeout = -1;
    if (auto deadline = decoder.next_deadline()) {
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - ChangeDecoder::Clock::now());
      timeout = static_cast<int>(std::max<std::int64_t>(0, wait.count()));
    }
    if (::poll(fds, 2, timeout) < 0 && errno != EINTR) return;
    if (fds[1].revents) return;
    if ((fds[0].revents & POLLIN) && !drain()) return;
    for (auto& step : decoder.expire(ChangeDecoder::Clock::now())) apply(std::move(step));
  }
}

std::string FileWatcher::watch_limit_text() {
  std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
  std::string limit;
  if (!(in >> limit)) limit = "unknown";
  return "the system's limit of watched folders is reached (fs.inotify.max_user_watches = " + limit + ")";
}

std::expected<std::unique_ptr<FileWatcher>, std::string> FileWatcher::create(WatcherOptions options) {
  auto state = std::make_unique<State>(std::move(options));
  state->inotify = OwnedFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!state->inotify) return std::unexpected("could not start inotify: " + errno_text(errno));
  state->stop = OwnedFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  state->ready = OwnedFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE));
  if (!state->stop || !state->ready) return std::unexpected("could not make an event descriptor: " + errno_text(errno));
  State* running = state.get();
  state->reader = std::thread([running] { running->run(); });
  return std::unique_ptr<FileWatcher>(new FileWatcher(std::move(state)));
}

FileWatcher::FileWatcher(std::unique_ptr<State> state) : state_(std::move(state)) {}

FileWatcher::~FileWatcher() {
  const std::uint64_t one = 1;
  (void)!::write(state_->stop.get(), &one, sizeof one);
  state_->reader.join();
}

std::expected<void, std::string> FileWatcher::watch(const fs::path& given) {
  const fs::path root = without_trailing_separator(given);
  std::vector<std::pair<fs::path, int>> added;
  FolderWalker walker(root);
  for (WalkStep step = walker.next(); !std::holds_alternative<WalkEnd>(step); step = walker.next()) {
    auto* entry = std::get_if<WalkEntry>(&step);
    if (!entry || (entry->depth > 0 && !entry->is_folder())) continue;
    if (entry->depth > 0 && state_->skipped(entry->path)) {
      walker.skip_entering();
      continue;
    }
    if (state_->table.with([&](WatchTable& t) { return t.wd_of.contains(entry->path); })) continue;
    auto wd = state_->add_one(entry->path);
    if (wd) {
      added.emplace_back(entry->path, *wd);
    } else if (wd.error() == ENOSPC) {
      state_->drop(added);  // watched whole or not at all
      return std::unexpected(watch_limit_text());
    } else if (entry->depth == 0) {
      return std::unexpected(errno_text(wd.error()));
    }
    // A subfolder that vanished or cannot be read meanwhile is simply left out.
  }
  state_->table.with([&](WatchTable& t) {
    if (!t.is_root(root)) t.roots.push_back(root);
  });
  return {};
}

std::expected<void, std::string> FileWatcher::unwatch(const fs::path& given) {
  const fs::path root = without_trailing_separator(given);
  auto dropped = state_->table.with([&](WatchTable& t) -> std::optional<std::vector<std::pair<fs::path, int>>> {
    auto it = std::find(t.roots.begin(), t.roots.end(), root);
    if (it == t.roots.end()) return std::nullopt;
    t.roots.erase(it);
    auto tree = t.tree(root);
    std::erase_if(tree, [&](const auto& entry) {
      return std::any_of(t.roots.begin(), t.roots.end(), [&](const fs::path& other) { return is_within(entry.first, other); });
    });
    return tree;
  });
  if (!dropped) return std::unexpected("not watched: " + root.string());
  state_->drop(*dropped);
  return {};
}

std::optional<WatchItem> FileWatcher::next(std::chrono::milliseconds timeout) {
  std::uint64_t count = 0;
  if (::read(state_->ready.get(), &count, sizeof count) != sizeof count) {
    pollfd ready{state_->ready.get(), POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    if (::read(state_->ready.get(), &count, sizeof count) != sizeof count) return std::nullopt;
  }
  return state_->queue.with([](std::deque<WatchItem>& items) -> std::optional<WatchItem> {
    if (items.empty()) return std::nullopt;
    WatchItem item = std::move(items.front());
    items.pop_front();
    return item;
  });
}

}  // namespace tavlin::platform
