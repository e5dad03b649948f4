// Proof results from the service, recorded per fingerprint on every version and file that has it,
// and the questions asked of them: what still waits for an answer, whether a fingerprint is stamped
// (proven or listed), its record id, counts per status and the recently proven versions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/index/index_db.h"

namespace tavlin::index {

struct ProvenItem {
  std::string display_path;  // empty when the version has no file row
  std::int64_t size = 0;
  std::int64_t status_checked_unix = 0;
  bool operator==(const ProvenItem&) const = default;
};

struct StatusCount {
  std::string status;
  std::int64_t files = 0;
  bool operator==(const StatusCount&) const = default;
};

struct StampedSince {
  std::int64_t count = 0;           // every stamped version checked since then
  std::vector<ProvenItem> items;    // at most the limit, newest first
};

inline constexpr std::string_view kPendingFingerprintsQuery =
    "SELECT DISTINCT sha256 FROM versions WHERE status = 'pending' AND submitted_unix IS NOT NULL";

// Submitted fingerprints still pending, each once.
IndexResult<std::vector<std::string>> pending_fingerprints(const Connection& db);
// Records the result and answers the ids of the files it turned stamped (empty unless the status is
// exactly proven or listed; a repeated report turns nothing).
IndexResult<std::vector<std::string>> record_proof_status(const Connection& db, std::string_view sha256,
                                                          std::string_view status,
                                                          const std::optional<std::string>& record_id,
                                                          const std::optional<std::string>& proven_on,
                                                          std::int64_t checked_unix);
// Writes the result on every version and file with the fingerprint. A record id or proven-on text
// already stored is kept when the result has none.
IndexResult<void> set_proof_result(const Connection& db, std::string_view sha256, std::string_view status,
                                   const std::optional<std::string>& record_id,
                                   const std::optional<std::string>& proven_on, std::int64_t checked_unix);
IndexResult<void> mark_registered_by_other(const Connection& db, const std::vector<std::string>& version_ids);
IndexResult<bool> is_stamped(const Connection& db, std::string_view sha256);
// How many of up to eight hashes are stamped, in one query ("" matches nothing).
IndexResult<std::int64_t> count_stamped(const Connection& db, const std::array<std::string_view, 8>& sha256s);
// The record id of the last seen own stamped version with the fingerprint.
IndexResult<std::optional<std::string>> record_id_for(const Connection& db, std::string_view sha256);
// Files per status word, gone and retired ones included.
IndexResult<std::vector<StatusCount>> status_counts(const Connection& db);
IndexResult<StampedSince> stamped_since(const Connection& db, std::int64_t since_unix, std::int64_t limit);

}  // namespace tavlin::index
