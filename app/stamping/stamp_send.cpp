/*
 * Sends the queued fingerprints to the service batch by batch and writes each outcome back to the
 * index. A step first puts requested retries back on the queue, then repeats read, send and settle
 * until the queue has nothing due or a failure ends it. Within a batch, send() and
 * send_in_halves() call each other to narrow a refusal down to single rows, and settle() handles
 * the answers of an accepted request. The index lock is not held during a request to the service.
 * Two signals end the step: Flow::Stop at once, stop_after_batch_ after the rest of the batch was
 * tried.
 */
#include "app/stamping/stamp_send.h"

#include <set>
#include <span>

#include "app/state/retry_list.h"
#include "app/state/sync_failures.h"
#include "core/index/proof_results.h"
#include "core/index/send_queue.h"
#include "core/service/proof_records.h"

namespace tavlin::app {

namespace {

using Rows = std::span<const index::QueuedVersion>;
using Records = std::span<const service::ProofRecord>;

// Runs before the pause check, so a paused program still puts retries back on the queue. A
// missing, unreadable or empty list changes nothing.
void take_retries(const StampingContext& context) {
  auto taken = take_retry_file(context.state->data_folder);
  if (!taken || !*taken) return;
  auto paths = parse_sync_retry(**taken);
  if (!paths || paths->empty()) return;
  if (auto requeued = index::requeue_paths(*context.state->index.lock(), *paths); !requeued)
    context.err("sync_loop: could not put a retry back on the queue: " + requeued.error().text());
}

// A refusal of the batch as such: sending the same records again can never succeed.
bool refused_as_a_whole(const service::ServiceError& error) {
  // An error without a status, such as a lost connection, is not a refusal, and neither is a
  // status like 500. Those leave the batch queued instead of splitting it.
  const auto* refusal = error.status();
  return refusal && (refusal->status == 400 || refusal->status == 413 || refusal->status == 422);
}

// One batch read from the queue, sent whole or in parts. Failures are collected and written once,
// when the batch is done.
class BatchSend {
 public:
  BatchSend(const StampingContext& context, const std::string& credential) : c_(context), credential_(credential) {}

  enum class Flow { Go, Stop };

  Flow send(Rows rows, Records records);
  bool stop_after_batch() const { return stop_after_batch_; }
  void write_failures() const {
    if (!failed_.empty()) write_failed_sends(c_.state->data_folder, failed_);
  }

 private:
  Flow send_in_halves(Rows rows, Records records, const service::ServiceError& error);
  void put_off_single(const index::QueuedVersion& row, const std::string& reason);
  Flow settle(Rows rows, const service::BatchResponse& reply);
  bool mark_taken(const Connection& db, const std::vector<std::pair<std::string, std::string>>& taken,
                  std::int64_t now);
  // Collects the paths in memory; the file is written once by write_failures().
  void fail(Rows rows, const std::string& reason) {
    for (const auto& row : rows) failed_.push_back({row.path, reason});
  }

  // Both references must outlive the object, which lives for one batch.
  const StampingContext& c_;
  const std::string& credential_;
  std::vector<FailedSend> failed_;
  bool stop_after_batch_ = false;
};

// Rows and records run in parallel: records[i] was made from rows[i], and the two must be cut at
// the same places.
BatchSend::Flow BatchSend::send(Rows rows, Records records) {
  auto reply = service::send_proof_batch(c_.client, credential_, records);
  if (reply) {
    c_.state->offline.store(false);
    c_.out("sync_loop: queued " + std::to_string(reply->queued) + "/" + std::to_string(reply->total) + " fingerprint(s)");
    return settle(rows, *reply);
  }
  const std::string text = reply.error().text();
  note_failed_call(*c_.state, text);
  if (refused_as_a_whole(reply.error())) return send_in_halves(rows, records, reply.error());
  c_.err("sync_loop: a batch failed, it stays queued: " + text);
  fail(rows, text);
  // Ends the whole batch, halves not yet sent included, since the failure was not about these
  // records.
  return Flow::Stop;
}

// Five refused rows become parts of 2 and 3, and a refused part of 3 becomes 1 and 2. One bad row
// is thus found while the others still get through.
BatchSend::Flow BatchSend::send_in_halves(Rows rows, Records records, const service::ServiceError& error) {
  const std::string text = error.text();
  // Ends the recursion. An empty part cannot arise: the batch is not empty, and halving two or
  // more rows leaves at least one on both sides.
  if (rows.size() == 1) {
    put_off_single(rows.front(), text);
    return Flow::Go;
  }
  c_.err("sync_loop: the server refused a batch of " + std::to_string(rows.size()) + ", sending it in halves: " + text);
  const std::size_t half = rows.size() / 2;
  // Once the first half stops, the second is not sent; its rows stay queued and are not listed as
  // failed.
  if (send(rows.first(half), records.first(half)) == Flow::Stop) return Flow::Stop;
  return send(rows.subspan(half), records.subspan(half));
}

void BatchSend::put_off_single(const index::QueuedVersion& row, const std::string& reason) {
  c_.err("sync_loop: the server refused a fingerprint, it will be tried again: " + reason);
  failed_.push_back({row.path, reason});
  auto db = c_.state->index.lock();
  if (auto put_off = index::schedule_retry(*db, {row.version_id}, c_.now_unix()); !put_off) {
    c_.err("sync_loop: could not put off a fingerprint the server did not take: " + put_off.error().text());
    // The row is still due, so reading the queue again would fetch it at once and the loop might
    // not end. The rest of this batch can still be sent.
    stop_after_batch_ = true;
  }
}

// One transaction for the marks: a mark that fails keeps the earlier ones, as one by one would.
bool BatchSend::mark_taken(const Connection& db, const std::vector<std::pair<std::string, std::string>>& taken,
                           std::int64_t now) {
  // If no transaction can be opened, the marks are made without one.
  auto transaction = Transaction::begin(db, TransactionKind::Immediate);
  auto marked = index::mark_submitted(db, taken, now);
  if (transaction) {
    // A commit error is reported only when the marking itself succeeded, so the first error is the
    // one kept.
    if (auto committed = transaction->commit(); !committed && marked) marked = std::unexpected(committed.error());
  }
  if (!marked) c_.err("sync_loop: sent, but could not mark the queue: " + marked.error().text());
  return marked.has_value();
}

// Sorts the rows by the reply. With v1, v2 and v3 asked, and a reply that refuses v2 and accepts
// v9, v2 is put off, v1 and v3 are marked as submitted, and v9 is ignored. A row counts as taken
// unless the reply refuses it.
BatchSend::Flow BatchSend::settle(Rows rows, const service::BatchResponse& reply) {
  std::set<std::string> asked;
  for (const auto& row : rows) asked.insert(row.version_id);
  // A reply changes only what was asked about.
  std::set<std::string> refused;
  std::vector<std::string> others;
  for (const auto& item : reply.items) {
    if (!asked.contains(item.device_local_file_id)) continue;
    if (!item.ok) refused.insert(item.device_local_file_id);
    else if (item.already_registered_by_other) others.push_back(item.device_local_file_id);
  }
  std::vector<std::pair<std::string, std::string>> taken;
  std::vector<std::string> refused_ids;
  for (const auto& row : rows) {
    if (refused.contains(row.version_id)) {
      refused_ids.push_back(row.version_id);
      failed_.push_back({row.path, "server refused this file"});
    } else {
      taken.emplace_back(row.version_id, row.sha256);
    }
  }
  const std::int64_t now = c_.now_unix();
  auto db = c_.state->index.lock();
  // Rows that could not be marked would be read from the queue and sent again, so the step ends
  // here.
  if (!mark_taken(*db, taken, now)) return Flow::Stop;
  if (!refused_ids.empty()) {
    if (auto put_off = index::schedule_retry(*db, refused_ids, now); !put_off) {
      c_.err("sync_loop: could not put off a fingerprint the server did not take: " + put_off.error().text());
      stop_after_batch_ = true;
    }
    c_.err("sync_loop: the server did not take " + std::to_string(refused_ids.size()) +
           " fingerprint(s); each will be tried again");
  }
  if (!others.empty()) {
    // A failure here is printed but does not stop the step, because these rows were already marked
    // or put off above.
    if (auto marked = index::mark_registered_by_other(*db, others); !marked)
      c_.err("sync_loop: could not record a stamp that is someone else's: " + marked.error().text());
  }
  return Flow::Go;
}

// One batch from the queue; false ends the step.
bool send_one_batch(const StampingContext& context, const std::string& credential) {
  std::vector<index::QueuedVersion> rows;
  std::vector<index::WatchedFolder> folders;
  {
    auto db = context.state->index.lock();
    auto due = index::due_versions(*db, kBatchLimit, context.day_clock());
    if (!due) {
      context.err("sync_loop: could not read the send queue: " + due.error().text());
      return false;
    }
    rows = std::move(*due);
  }
  if (rows.empty()) return false;
  folders = labelled_folders(*context.state->index.lock());
  std::vector<service::ProofRecord> records;
  records.reserve(rows.size());
  // Built in the order of the rows, which the halving relies on.
  for (const auto& row : rows) records.push_back(service::proof_record_for_version(row, folders));

  BatchSend batch(context, credential);
  const bool go_on = batch.send(rows, records) == BatchSend::Flow::Go;
  // Written before the result is judged, so failures are kept when the step ends here too.
  batch.write_failures();
  return go_on && !batch.stop_after_batch();
}

}  // namespace

void send_queued_batches(const StampingContext& context) {
  take_retries(context);
  if (context.state->is_paused()) return;
  const auto credential = copy_credential(*context.state);
  if (!credential) return;
  // Ends because rows that were dealt with leave the due ones, either marked or put off; where
  // that cannot be stored, send_one_batch() returns false.
  while (send_one_batch(context, *credential)) {
  }
}

}  // namespace tavlin::app
