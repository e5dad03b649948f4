// The send queue: versions not yet taken by the service. Batches of due versions for the sender, the
// marks after sending, the retry back-off, the day holds (only a day's last content is sent, from
// 23:59 local time) and the operations that put versions back into the queue.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "core/index/index_db.h"

namespace tavlin::index {

struct QueuedVersion {
  std::string sha256;
  std::int64_t size = 0;
  std::int64_t modified_unix = 0;
  std::string version_id;
  std::string path;  // the file's display path, else its key; empty when the file row is missing
  std::string file_id;
  std::optional<std::string> previous_sha256;  // the file's previous submitted content
  std::optional<std::int64_t> created_unix;
  std::int64_t rowid = 0;  // only set by submitted_versions_after
};

// Held versions of a day become due at this minute of that day (23:59 local time).
inline constexpr int kHoldReleaseMinute = 1439;

// Seconds to wait after the given number of failed attempts (counted after the failure).
std::int64_t retry_delay(std::int64_t attempts);

// Drops all but the last unsent held version of each file and day. The "+" keeps the look-up of
// later versions on the file's own versions: through the index of unsent versions it would read
// every later unsent row for each one, ten thousand squared after a first scan.
inline constexpr std::string_view kPruneHeldVersions =
    "DELETE FROM versions WHERE submitted_unix IS NULL AND hold_day IS NOT NULL AND EXISTS ("
    "SELECT 1 FROM versions w WHERE w.file_id = versions.file_id AND w.hold_day = versions.hold_day"
    " AND +w.submitted_unix IS NULL AND w.rowid > versions.rowid)";

// The statement of due_versions's batch: now, day, minute of the day and limit bound in that order.
std::string due_versions_query();

// The next batch to send, in insertion order. First drops all but the last unsent held version of
// each file and day.
IndexResult<std::vector<QueuedVersion>> due_versions(const Connection& db, std::int64_t limit, const DayClock& clock);
// Versions still held for their day, whatever their retry time.
IndexResult<std::vector<QueuedVersion>> held_versions(const Connection& db, const DayClock& clock);
// Every waiting version, held or not, due or not.
IndexResult<std::vector<QueuedVersion>> unsubmitted_versions(const Connection& db, std::int64_t limit);
// Submitted versions after a row number, each with its row number.
IndexResult<std::vector<QueuedVersion>> submitted_versions_after(const Connection& db, std::int64_t after_rowid,
                                                                 std::int64_t limit);

// Marks each (version id, fingerprint) taken at the given time; a pair whose fingerprint no longer
// matches its version changes nothing. Stops at the first failure, keeping the earlier marks.
IndexResult<void> mark_submitted(const Connection& db,
                                 const std::vector<std::pair<std::string, std::string>>& versions, std::int64_t time);
// Counts one more failed attempt for each version and sets its retry time by the back-off table.
IndexResult<std::int64_t> schedule_retry(const Connection& db, const std::vector<std::string>& version_ids,
                                         std::int64_t now);

IndexResult<std::int64_t> release_hold_for_path(const Connection& db, const std::filesystem::path& file);
IndexResult<std::int64_t> release_all_holds(const Connection& db);
// Every version of the files at these paths (key or display path) waits again, sent or not.
IndexResult<std::int64_t> requeue_paths(const Connection& db, const std::vector<std::string>& paths);
// Every own version with this fingerprint waits again.
IndexResult<std::int64_t> requeue_fingerprint(const Connection& db, std::string_view sha256);
// Deletes the unsent versions of the files strictly inside the folder.
IndexResult<std::int64_t> drop_unsubmitted_under(const Connection& db, const std::filesystem::path& folder);

}  // namespace tavlin::index
