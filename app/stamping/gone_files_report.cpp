/*
 * Runs two steps that tell the service about files in the index. Both end at once when paused or
 * signed out, read a batch under the index lock, call the service with the lock released, and
 * store progress only after the call has succeeded. A failed call therefore leaves the same work
 * for later. Progress lives in the index, as retired marks and as a cursor with a done flag, while
 * the waiting times are kept in the context's memory.
 */
#include "app/stamping/gone_files_report.h"

#include <charconv>

#include "core/index/gone_files.h"
#include "core/index/prefs.h"
#include "core/index/send_queue.h"
#include "core/service/display_texts.h"
#include "core/service/proof_records.h"

namespace tavlin::app {

namespace {

constexpr std::string_view kBackfillDone = "name_backfill_done";
constexpr std::string_view kBackfillCursor = "name_backfill_cursor";

// Any value that is not wholly a number counts as 0, which starts the backfill from the beginning:
// "12x" parses as 12 but stops before the end, so it gives 0.
std::int64_t stored_cursor(const Connection& db) {
  auto stored = index::pref_get(db, kBackfillCursor);
  if (!stored || !*stored) return 0;
  std::int64_t cursor = 0;
  const std::string& text = **stored;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), cursor);
  return ec == std::errc() && end == text.data() + text.size() ? cursor : 0;
}

// False when the step is over: nothing left, or a failed call or write.
bool retire_one_round(const StampingContext& context, const std::string& credential, std::int64_t now) {
  // Declared outside the block so that the lock is released before the service is called. A failed
  // read leaves it empty, which ends the step as if nothing were due.
  std::vector<index::GoneFile> gone;
  {
    auto db = context.state->index.lock();
    auto due = index::gone_files_due(*db, now, kGoneGraceSeconds, kRetireLimit);
    if (due) gone = std::move(*due);
  }
  if (gone.empty()) return false;
  std::vector<service::GoneFile> items;
  std::vector<std::string> ids;
  for (const auto& file : gone) {
    items.push_back({file.device_local_file_id, service::time_text(file.gone_unix)});
    ids.push_back(file.device_local_file_id);
  }
  if (auto told = service::retire_gone_files(context.client, credential, items); !told) {
    context.err("sync_loop: could not tell Tavlin about files that are gone, trying again later: " +
                told.error().text());
    // A failure at 1000 keeps every report back until 1300, including those for files that go in
    // the meantime.
    context.memory->retire_not_before = now + kRetireHoldOffSeconds;
    return false;
  }
  // A failed mark leaves the files for the next service step rather than sending them again at once.
  return index::mark_retired(*context.state->index.lock(), ids, now).has_value();
}

// The versions and the folders that label them, read under one lock so that they belong to the
// same state of the index.
struct BackfillBatch {
  std::vector<index::QueuedVersion> versions;
  std::vector<index::WatchedFolder> folders;
};

// None when the backfill has nothing to do in this step.
std::optional<BackfillBatch> read_backfill(const StampingContext& context) {
  // Held to the end of the function, so the done flag is written through this same connection
  // without locking again.
  auto db = context.state->index.lock();
  if (auto done = index::pref_get(*db, kBackfillDone); done && *done && **done == "1") return std::nullopt;
  auto versions = index::submitted_versions_after(*db, stored_cursor(*db), kBackfillLimit);
  if (!versions) {
    context.err("sync_loop: could not read the versions for the name backfill: " + versions.error().text());
    return std::nullopt;
  }
  // Only an empty read marks the backfill done, not a short batch: 250 versions take steps of 200
  // and 50, and a third step finds nothing and sets the flag.
  if (versions->empty()) {
    (void)index::pref_set(*db, kBackfillDone, "1");  // read again next step when the write failed
    return std::nullopt;
  }
  return BackfillBatch{std::move(*versions), labelled_folders(*db)};
}

}  // namespace

void report_gone_files(const StampingContext& context) {
  if (context.state->is_paused()) return;
  const auto credential = copy_credential(*context.state);
  if (!credential) return;
  const std::int64_t now = context.now_unix();
  if (now < context.memory->retire_not_before) return;
  // Each successful round marks its files, so the next one reads others: 450 files go as 200, 200
  // and 50. The time stays fixed throughout, so the loop does not chase files that go while it
  // runs.
  while (retire_one_round(context, *credential, now)) {
  }
}

void run_name_backfill(const StampingContext& context) {
  if (context.state->is_paused()) return;
  const auto credential = copy_credential(*context.state);
  if (!credential) return;
  const std::int64_t now = context.now_unix();
  const auto& folder = context.state->data_folder;
  {
    // Waits are kept per data folder, so one folder's wait does not hold back another. The block
    // frees this lock before the index is read.
    auto waits = context.memory->backfill_wait.lock();
    if (auto wait = waits->find(folder); wait != waits->end() && now < wait->second) return;
  }
  auto batch = read_backfill(context);
  if (!batch) return;
  std::vector<service::ProofRecord> records;
  for (const auto& version : batch->versions) {
    // A version without a path has no name to send, but the cursor still moves past it.
    if (!version.path.empty()) records.push_back(service::proof_record_for_version(version, batch->folders));
  }
  // When no version in the batch has a path, no call is made and the cursor moves on; otherwise
  // the same batch would come back at every step.
  if (!records.empty()) {
    auto reply = service::send_proof_batch(context.client, *credential, records);
    if (!reply) {
      note_failed_call(*context.state, reply.error().text());
      context.err("sync_loop: the name backfill will try again: " + reply.error().text());
      return;
    }
    // The call succeeded but the names were not stored, so the cursor stays and the same batch
    // goes again after the wait.
    if (!reply->names_kept) {
      context.err("sync_loop: this server does not keep names yet; the name backfill waits and tries again");
      (*context.memory->backfill_wait.lock())[folder] = now + kNamesNotKeptWaitSeconds;
      return;
    }
  }
  // A lost write sends the same batch again next step, which the service takes twice without harm.
  (void)index::pref_set(*context.state->index.lock(), kBackfillCursor, std::to_string(batch->versions.back().rowid));
}

}  // namespace tavlin::app
