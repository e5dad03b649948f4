// Files that disappeared: marked gone (they keep their identity, so a move can take it over), and
// after a grace period retired once the service was told. Recording the path again revives them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/index/index_db.h"

namespace tavlin::index {

struct GoneFile {
  std::string device_local_file_id;
  std::int64_t gone_unix = 0;
  bool operator==(const GoneFile&) const = default;
};

// Marks the file at the path and every file under it gone (a file gone already keeps its first time)
// and forgets the unreadable paths there. Answers whether any file row lies at or under the path.
IndexResult<bool> mark_gone(const Connection& db, const std::filesystem::path& path, std::int64_t now);
// Gone files, oldest first, gone for at least the grace and with a version the service has seen;
// a file never sent is never retired.
IndexResult<std::vector<GoneFile>> gone_files_due(const Connection& db, std::int64_t now, std::int64_t grace_seconds,
                                                  std::int64_t limit);
// Marks the files retired; one that came back meanwhile stays live. Stops at the first failure.
IndexResult<void> mark_retired(const Connection& db, const std::vector<std::string>& device_local_ids,
                               std::int64_t time);

}  // namespace tavlin::index
