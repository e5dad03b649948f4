// One file as the Explorer snapshot carries it: eight texts, in the order of the snapshot file.
#pragma once

#include <string>

namespace tavlin::index {

struct SnapshotEntry {
  std::string key;        // the file's path key
  std::string status;     // pending, not_queued, proven or listed
  std::string also_in;    // empty when absent
  std::string sha256;
  std::string record_id;  // empty when absent
  std::string proven_on;  // empty when absent
  std::string versions;   // decimal count of versions, empty when none
  std::string link_mark;  // "Link" for entries listed in view-links.json
  bool operator==(const SnapshotEntry&) const = default;
};

}  // namespace tavlin::index
