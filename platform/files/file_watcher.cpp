#include "platform/files/file_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <unordered_map>

#include "base/folder_walk.h"
#include "base/guarded.h"
#include "base/unique_fd.h"
#include "platform/files/inotify_decoder.h"
#include "platform/system/thread_start.h"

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

constexpr std::chrono::milliseconds kParkCheck{50};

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
  UniqueFd inotify;
  UniqueFd stop;  // eventfd: the reader ends
  UniqueFd ready;  // eventfd: set while items wait that next() was not there to take itself
  Guarded<WatchTable> table{"watch table"};
  struct Queue {
    std::deque<WatchItem> items;
    bool ready_set = false;
  };
  Guarded<Queue> queue{"watch queue"};
  // One drainer of the descriptor at a time: the reader thread, or next() itself when it is waiting
  // anyway, which saves the hand-over from one thread to the other. A plain mutex: it orders the use
  // of the descriptor and the decoder, which no one reads from outside.
  std::mutex reading;
  ChangeDecoder decoder;     // under `reading`
  bool next_drains = false;  // under `reading`: next() takes what it queues, no signal needed
  // While the caller is in next() or was there within kParkCheck, next() drains the descriptor
  // itself and the reader thread parks instead of being woken by every change along with it. It
  // looks again every kParkCheck, so once the caller is away hashing, the reader drains again well
  // before the kernel's queue of 16,384 events fills.
  std::atomic<bool> consumer_waiting{false};
  std::atomic<std::int64_t> consumer_seen{0};  // steady-clock ticks of next()'s last own drain
  ChangeDecoder::Clock::time_point last_drain;  // under `reading`

  bool caller_near() const {
    const auto seen = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(consumer_seen.load()));
    return consumer_waiting || std::chrono::steady_clock::now() - seen < kParkCheck;
  }
  std::future<void> reader_done;  // the reader thread is detached; the owner waits for this

  bool skipped(const fs::path& folder) const { return options.skip_folder && options.skip_folder(folder); }

  void push(WatchItem item) {
    queue.with([&](Queue& q) {
      q.items.push_back(std::move(item));
      if (next_drains || q.ready_set) return;
      const std::uint64_t one = 1;
      q.ready_set = ::write(ready.get(), &one, sizeof one) == sizeof one;
    });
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

  std::optional<WatchItem> try_pop() {
    return queue.with([&](Queue& q) -> std::optional<WatchItem> {
      if (q.items.empty()) return std::nullopt;
      WatchItem item = std::move(q.items.front());
      q.items.pop_front();
      if (q.items.empty() && q.ready_set) {
        std::uint64_t count = 0;
        (void)!::read(ready.get(), &count, sizeof count);
        q.ready_set = false;
      }
      return item;
    });
  }

  void take_in_tree(const fs::path& folder, bool moved);
  void apply(DecodedStep step);
  void handle(const InotifyRecord& record, ChangeDecoder::Clock::time_point now);
  bool drain();  // these two with `reading` held
  void expire(ChangeDecoder::Clock::time_point now);
  void drain_for_next();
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

void FileWatcher::State::handle(const InotifyRecord& record, ChangeDecoder::Clock::time_point now) {
  Change change{{}, record.mask, record.cookie, record.wd, false};
  if (!(record.mask & IN_Q_OVERFLOW)) {
    bool known = table.with([&](WatchTable& t) {
      auto folder = t.folder_of.find(record.wd);
      if (folder == t.folder_of.end()) return false;
      change.path = folder->second.native();
      if (!record.name.empty()) {
        change.path += '/';
        change.path += record.name;
      }
      change.is_root = record.name.empty() && t.is_root(folder->second);
      return true;
    });
    if (!known) return;  // a watch already dropped
  }
  for (auto& step : decoder.feed(std::move(change), now)) apply(std::move(step));
}

// Reads what the descriptor holds, then lets due holds and moves go; false when it failed for good.
// A read that did not fill the buffer took everything there was: what came since makes the
// descriptor readable again.
bool FileWatcher::State::drain() {
  alignas(inotify_event) char buffer[64 * 1024];
  constexpr std::size_t kLargestRecord = sizeof(inotify_event) + NAME_MAX + 1;
  for (;;) {
    ssize_t n = ::read(inotify.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      last_drain = ChangeDecoder::Clock::now();
      expire(last_drain);
      return true;
    }
    if (n <= 0) {
      push(std::unexpected(WatchError{"could not read file changes: " + errno_text(errno), true}));
      return false;
    }
    const auto now = ChangeDecoder::Clock::now();
    for (const auto& record : parse_inotify_records({buffer, static_cast<std::size_t>(n)})) handle(record, now);
    decoder.read_ended(now);
    if (static_cast<std::size_t>(n) + kLargestRecord <= sizeof buffer) {
      last_drain = now;
      expire(now);
      return true;
    }
  }
}

void FileWatcher::State::expire(ChangeDecoder::Clock::time_point now) {
  for (auto& step : decoder.expire(now)) apply(std::move(step));
}

void FileWatcher::State::run() {
  bool parked = false;
  for (;;) {
    std::optional<std::chrono::milliseconds> wait;
    {
      std::lock_guard held(reading);
      if (auto deadline = decoder.next_deadline())
        wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - ChangeDecoder::Clock::now());
    }
    if (parked && (!wait || *wait > kParkCheck)) wait = kParkCheck;
    const int timeout = wait ? static_cast<int>(std::max<std::int64_t>(0, wait->count())) : -1;
    pollfd fds[2] = {{stop.get(), POLLIN, 0}, {inotify.get(), POLLIN, 0}};
    if (::poll(fds, parked ? 1 : 2, timeout) < 0 && errno != EINTR) return;
    if (fds[0].revents) return;
    if (parked) {
      parked = caller_near();
      if (parked) {
        std::lock_guard held(reading);
        expire(ChangeDecoder::Clock::now());
      }
      continue;  // the descriptor is polled again first
    }
    const bool readable = (fds[1].revents & POLLIN) != 0;
    if (readable && caller_near()) {
      parked = true;
      continue;
    }
    std::lock_guard held(reading);
    if (!readable) {
      expire(ChangeDecoder::Clock::now());
    } else if (!drain()) {
      return;
    }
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
  state->inotify = UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!state->inotify.valid()) return std::unexpected("could not start inotify: " + errno_text(errno));
  state->stop = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  state->ready = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!state->stop.valid() || !state->ready.valid()) return std::unexpected("could not make an event descriptor: " + errno_text(errno));
  auto done = std::make_shared<std::promise<void>>();
  state->reader_done = done->get_future();
  State* running = state.get();
  if (auto started = start_thread({}, [running, done] {
        running->run();
        done->set_value();
      });
      !started) {
    return std::unexpected("could not start the watcher's reader: " + started.error());
  }
  return std::unique_ptr<FileWatcher>(new FileWatcher(std::move(state)));
}

FileWatcher::FileWatcher(std::unique_ptr<State> state) : state_(std::move(state)) {}

FileWatcher::~FileWatcher() {
  const std::uint64_t one = 1;
  (void)!::write(state_->stop.get(), &one, sizeof one);
  // The reader calls the creator's filter and seam: it must be gone before they are.
  state_->reader_done.wait();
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

void FileWatcher::State::drain_for_next() {
  std::lock_guard held(reading);
  next_drains = true;
  drain();
  next_drains = false;
  consumer_seen = last_drain.time_since_epoch().count();
}

std::optional<WatchItem> FileWatcher::next(std::chrono::milliseconds timeout) {
  struct Waiting {
    State& state;
    explicit Waiting(State& s) : state(s) { state.consumer_waiting = true; }
    ~Waiting() { state.consumer_waiting = false; }
  } waiting(*state_);
  if (auto item = state_->try_pop()) return item;
  // Changes already waiting in the descriptor are taken without a poll first.
  state_->drain_for_next();
  if (auto item = state_->try_pop()) return item;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fds[2] = {{state_->ready.get(), POLLIN, 0}, {state_->inotify.get(), POLLIN, 0}};
    int rc = ::poll(fds, 2, static_cast<int>(std::max<std::int64_t>(0, left.count())));
    if (rc < 0 && errno != EINTR) return std::nullopt;
    if (rc == 0) return state_->try_pop();
    // The reader may be draining (then this waits for it and finds the descriptor empty) or parked.
    if (fds[1].revents & POLLIN) state_->drain_for_next();
    if (auto item = state_->try_pop()) return item;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
  }
}

}  // namespace tavlin::platform
