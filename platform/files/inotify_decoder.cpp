/*
 * Parses the bytes of a read into records and turns them, once resolved to paths, into events and
 * folder steps. feed() answers at once where it can; new files go into held_ and hold_order_, and
 * first halves of moves into moves_. read_ended() starts the clock of those halves, and expire()
 * gives out what has waited long enough. Time comes in as an argument, so calls need times that do
 * not run backwards.
 */
#include "platform/files/inotify_decoder.h"

#include <sys/inotify.h>

#include <algorithm>
#include <cstring>

namespace tavlin::platform {

namespace fs = std::filesystem;

namespace {

WatchItem event(WatchKind kind, std::vector<fs::path> paths, bool rename = false) {
  return WatchEvent{kind, rename, std::move(paths)};
}

// A list of one path, moved in rather than copied (an initializer list would copy it).
std::vector<fs::path> one(std::string path) {
  std::vector<fs::path> paths;
  paths.emplace_back(std::move(path));
  return paths;
}

}  // namespace

std::vector<InotifyRecord> parse_inotify_records(std::string_view bytes) {
  std::vector<InotifyRecord> records;
  records.reserve(bytes.size() / sizeof(inotify_event));
  std::size_t at = 0;
  // `at` never passes the size, because a record that would end beyond it stops the loop; the
  // subtraction therefore cannot wrap.
  while (bytes.size() - at >= sizeof(inotify_event)) {
    inotify_event head;
    // Copied out because the bytes carry no promise of alignment for an inotify_event.
    std::memcpy(&head, bytes.data() + at, sizeof head);
    const std::size_t end = at + sizeof head + head.len;
    if (end > bytes.size()) break;
    std::string_view name(bytes.data() + at + sizeof head, head.len);
    name = name.substr(0, name.find('\0'));  // NUL-padded
    records.push_back({head.wd, head.mask, head.cookie, std::string(name)});
    at = end;
  }
  return records;
}

std::vector<DecodedStep> ChangeDecoder::feed(Change change, Clock::time_point now) {
  std::vector<DecodedStep> out;
  const std::uint32_t mask = change.mask;
  const bool is_folder = (mask & IN_ISDIR) != 0;
  // Tested first, since an overflow record belongs to no watch and has no path to work with.
  if (mask & IN_Q_OVERFLOW) {
    out.push_back(std::unexpected(WatchError{
        "file changes were lost: the kernel's queue of change events overflowed; rescan every root", true}));
    return out;
  }
  if (mask & IN_UNMOUNT) {
    out.push_back(std::unexpected(WatchError{"the folder " + change.path + " was unmounted", false}));
  }
  if (mask & IN_IGNORED) {
    out.push_back(WatchEnded{change.wd});
    return out;
  }
  if (mask & IN_CREATE) {
    if (is_folder) {
      // The path is copied before the event takes it. The event goes out ahead of the step, so a
      // folder is reported before its contents.
      fs::path folder(change.path);
      out.push_back(event(WatchKind::Create, one(std::move(change.path))));
      out.push_back(FolderAppeared{std::move(folder)});
    } else {
      hold(change.path, now + hold_);
    }
  } else if (mask & (IN_CLOSE_WRITE | IN_ATTRIB)) {
    // Whether the path was still held decides the kind: the first close gives a create, a second
    // one finds no hold and gives a modify.
    const bool was_held = take_hold(change.path).has_value();
    out.push_back(event(was_held ? WatchKind::Create : WatchKind::Modify, one(std::move(change.path))));
  } else if (mask & IN_MOVED_FROM) {
    auto held = take_hold(change.path);
    moves_.push_back({change.cookie, std::move(change.path), is_folder, held, std::nullopt});
  } else if (mask & IN_MOVED_TO) {
    on_moved_to(change, out);
  } else if (mask & IN_DELETE) {
    // Without this the hold would run out later and report a create for a file already deleted.
    take_hold(change.path);
    out.push_back(event(WatchKind::Remove, one(std::move(change.path))));
  } else if ((mask & IN_DELETE_SELF) && change.is_root) {
    // Other folders' deletions come from their parent's watch.
    out.push_back(event(WatchKind::Remove, one(std::move(change.path))));
  }
  return out;
}

void ChangeDecoder::on_moved_to(Change& change, std::vector<DecodedStep>& out) {
  const bool is_folder = (change.mask & IN_ISDIR) != 0;
  take_hold(change.path);  // a file replaced by the move
  auto pair = std::find_if(moves_.begin(), moves_.end(),
                           [&](const PendingMove& move) { return move.cookie == change.cookie; });
  if (pair == moves_.end()) {
    fs::path folder = is_folder ? fs::path(change.path) : fs::path();
    out.push_back(event(WatchKind::Create, one(std::move(change.path))));
    if (is_folder) out.push_back(FolderAppeared{std::move(folder)});
    return;
  }
  PendingMove move = std::move(*pair);
  moves_.erase(pair);
  if (move.held_until) {
    // Never reported under its old name: it is still a creation waiting for its close.
    hold(change.path, *move.held_until);
    return;
  }
  out.push_back(event(WatchKind::Modify, {fs::path(move.from), fs::path(change.path)}, true));
  if (is_folder) out.push_back(FolderMoved{std::move(move.from), std::move(change.path)});
}

void ChangeDecoder::read_ended(Clock::time_point now) {
  for (auto& move : moves_) {
    // Halves that have a deadline keep it; otherwise each further read would extend the wait.
    if (!move.deadline) move.deadline = now + pair_window_;
  }
}

std::vector<DecodedStep> ChangeDecoder::expire(Clock::time_point now) {
  std::vector<DecodedStep> out;
  for (auto it = moves_.begin(); it != moves_.end();) {
    if (!it->deadline || *it->deadline > now) {
      ++it;
      continue;
    }
    // A held creation that left the tree was never reported, so it goes without a removal.
    if (!it->held_until) {
      if (it->is_folder) {
        out.push_back(event(WatchKind::Remove, {fs::path(it->from)}));
        out.push_back(FolderLeft{std::move(it->from)});
      } else {
        out.push_back(event(WatchKind::Remove, one(std::move(it->from))));
      }
    }
    it = moves_.erase(it);
  }
  while (!hold_order_.empty() && hold_order_.front().first <= now) {
    auto [until, path] = std::move(hold_order_.front());
    hold_order_.pop_front();
    auto held = held_.find(path);
    // Entries in the queue can be stale. Created at 0 ms, deleted at 5 and created again at 10, a
    // path is queued for 1000 and 1010 while held_ says 1010: the first entry is skipped and the
    // second reports.
    if (held == held_.end() || held->second != until) continue;  // closed, deleted or held again
    held_.erase(held);
    out.push_back(event(WatchKind::Create, one(std::move(path))));
  }
  return out;
}

// The front of the queue may be stale, so the time can be too early; expire() then just discards
// that entry. Halves whose read has not ended have no deadline and do not count.
std::optional<ChangeDecoder::Clock::time_point> ChangeDecoder::next_deadline() const {
  std::optional<Clock::time_point> next;
  auto consider = [&](Clock::time_point at) {
    if (!next || at < *next) next = at;
  };
  for (const auto& move : moves_) {
    if (move.deadline) consider(*move.deadline);
  }
  if (!hold_order_.empty()) consider(hold_order_.front().first);
  return next;
}

void ChangeDecoder::hold(const std::string& path, Clock::time_point until) {
  held_[path] = until;
  // Kept in deadline order: a hold carried over by a move may be older than the last one queued.
  auto at = std::upper_bound(hold_order_.begin(), hold_order_.end(), until,
                             [](Clock::time_point t, const auto& entry) { return t < entry.first; });
  hold_order_.insert(at, {until, path});
}

std::optional<ChangeDecoder::Clock::time_point> ChangeDecoder::take_hold(const std::string& path) {
  auto held = held_.find(path);
  if (held == held_.end()) return std::nullopt;
  auto until = held->second;
  // The entry in hold_order_ stays behind; expire() drops it when its time no longer matches
  // held_.
  held_.erase(held);
  return until;
}

}  // namespace tavlin::platform
