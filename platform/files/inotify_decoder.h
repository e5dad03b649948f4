// Turns inotify's raw records into the watcher's events, with no system call, so every rule can be
// tested with synthetic records and times:
// - a file's creation is held until it is closed after writing (never hash a half-written file), or
//   reported after the hold when no close comes (links, FIFOs); deleted first, only the removal shows;
// - a move's two halves, one cookie, become one rename; a half left without its pair when the pair
//   window after a read has passed was a move out of (or into) the tree;
// - folders that appear, move or leave come out as steps for the watcher, which owns the watches.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/files/watch_event.h"

namespace tavlin::platform {

struct InotifyRecord {
  int wd = 0;
  std::uint32_t mask = 0;
  std::uint32_t cookie = 0;
  std::string name;  // empty for events on the watched folder itself
};

// The records in one read's bytes; a record cut short at the end is dropped.
std::vector<InotifyRecord> parse_inotify_records(std::string_view bytes);

// A record with its watch resolved to a path: the folder joined with the name. Kept as text until
// it leaves in an event, since building a path splits it into parts.
struct Change {
  std::string path;
  std::uint32_t mask = 0;
  std::uint32_t cookie = 0;
  int wd = 0;
  bool is_root = false;  // the path is a watched root itself
};

struct FolderAppeared {  // watch its tree; a create for every entry already inside
  std::filesystem::path path;
};
struct FolderMoved {  // its watches follow; a create for every entry under the new path
  std::filesystem::path from;
  std::filesystem::path to;
};
struct FolderLeft {  // drop its watches and those below
  std::filesystem::path path;
};
struct WatchEnded {  // the kernel dropped the watch
  int wd = 0;
};
using DecodedStep = std::variant<WatchItem, FolderAppeared, FolderMoved, FolderLeft, WatchEnded>;

class ChangeDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  ChangeDecoder(Clock::duration hold, Clock::duration pair_window) : hold_(hold), pair_window_(pair_window) {}

  std::vector<DecodedStep> feed(Change change, Clock::time_point now);
  // One read of the descriptor ended: its unpaired move halves get the pair window from now.
  void read_ended(Clock::time_point now);
  // Holds and move halves whose time has come.
  std::vector<DecodedStep> expire(Clock::time_point now);
  // When expire() next has something to do; none when nothing waits.
  std::optional<Clock::time_point> next_deadline() const;

 private:
  struct PendingMove {
    std::uint32_t cookie;
    std::string from;
    bool is_folder;
    std::optional<Clock::time_point> held_until;  // a held creation that moved
    std::optional<Clock::time_point> deadline;    // set when its read ends
  };
  void on_moved_to(Change& change, std::vector<DecodedStep>& out);
  void hold(const std::string& path, Clock::time_point until);
  std::optional<Clock::time_point> take_hold(const std::string& path);

  Clock::duration hold_;
  Clock::duration pair_window_;
  std::vector<PendingMove> moves_;
  std::unordered_map<std::string, Clock::time_point> held_;
  std::deque<std::pair<Clock::time_point, std::string>> hold_order_;  // in deadline order
};

}  // namespace tavlin::platform
