// What the file-change watcher reports: one event (a kind, a rename mark, its paths) or an error.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tavlin::platform {

enum class WatchKind { Access, Create, Modify, Remove, Other };

struct WatchEvent {
  WatchKind kind = WatchKind::Other;
  bool rename = false;  // a name change: paths are [from, to]
  std::vector<std::filesystem::path> paths;
  bool operator==(const WatchEvent&) const = default;
};

struct WatchError {
  std::string text;
  bool rescan_all = false;  // changes were lost: every root must be scanned again
  bool operator==(const WatchError&) const = default;
};

using WatchItem = std::expected<WatchEvent, WatchError>;

}  // namespace tavlin::platform
