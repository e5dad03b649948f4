// The status of syncing as the windows see it: plain values, copied freely, with nothing in them
// that refers back to the engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavlin::app {

// What a Syncing status is doing.
namespace activity {
struct Sending {
  bool operator==(const Sending&) const = default;
};
struct Settling {
  std::uint64_t count = 0;
  bool operator==(const Settling&) const = default;
};
struct BatterySaver {
  bool operator==(const BatterySaver&) const = default;
};
struct Uploading {
  std::string name;
  std::uint64_t sent = 0;
  std::uint64_t total = 0;
  bool operator==(const Uploading&) const = default;
};
struct Checking {
  bool operator==(const Checking&) const = default;
};
struct CatchingUp {
  bool operator==(const CatchingUp&) const = default;
};
}  // namespace activity

using SyncActivity = std::variant<activity::Sending, activity::Settling, activity::BatterySaver, activity::Uploading,
                                  activity::Checking, activity::CatchingUp>;

// One attention item.
namespace note {
struct MassDelete {
  std::uint64_t count = 0;
  std::vector<std::string> names;
  bool operator==(const MassDelete&) const = default;
};
struct WebTrash {
  std::uint64_t count = 0;
  std::vector<std::string> names;
  bool operator==(const WebTrash&) const = default;
};
struct Conflict {
  std::string file;  // changed on both sides
  std::string copy;  // the web copy kept beside it
  bool operator==(const Conflict&) const = default;
};
struct NotSynced {
  std::string item;    // the path kept only on this computer
  std::string reason;  // a whole sentence
  bool operator==(const NotSynced&) const = default;
};
struct OldFolders {
  bool operator==(const OldFolders&) const = default;
};
}  // namespace note

// Kinds numbered 0 to 4 in this order.
using Note = std::variant<note::MassDelete, note::WebTrash, note::Conflict, note::NotSynced, note::OldFolders>;

namespace status {
struct UpToDate {
  std::uint64_t count = 0;  // files stamped and on the web
  bool operator==(const UpToDate&) const = default;
};
struct Waiting {
  std::uint64_t count = 0;  // 0: the folder is still being looked through
  bool operator==(const Waiting&) const = default;
};
struct Syncing {
  SyncActivity activity;
  std::uint64_t file_count = 0;
  std::uint64_t bytes_left = 0;
  std::optional<std::uint8_t> percent;  // 0 to 99
  bool operator==(const Syncing&) const = default;
};
struct Paused {
  bool operator==(const Paused&) const = default;
};
struct Offline {
  std::uint64_t count = 0;  // files that wait
  bool operator==(const Offline&) const = default;
};
struct SignedOut {
  bool operator==(const SignedOut&) const = default;
};
struct NeedsSetup {
  bool operator==(const NeedsSetup&) const = default;
};
struct Attention {
  std::vector<Note> notes;
  bool operator==(const Attention&) const = default;
};
}  // namespace status

using EngineStatus = std::variant<status::UpToDate, status::Waiting, status::Syncing, status::Paused, status::Offline,
                                  status::SignedOut, status::NeedsSetup, status::Attention>;

struct RecentFile {
  std::string name;
  bool waiting = false;  // still waits for its stamp
  bool operator==(const RecentFile&) const = default;
};

}  // namespace tavlin::app
