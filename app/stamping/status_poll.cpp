/*
 * Asks the service about the fingerprints still pending, chunk by chunk, writes the answers to the
 * index and tells the shell about files whose status turned. The index lock is taken for short
 * reads and writes and is not held during a request.
 */
#include "app/stamping/status_poll.h"

#include <set>
#include <span>

#include "core/index/folder_tables.h"
#include "core/index/proof_results.h"
#include "core/index/send_queue.h"
#include "core/service/proof_records.h"

namespace tavlin::app {

namespace {

// Writes one chunk's answers; only fingerprints the chunk asked about change anything.
void write_answers(const StampingContext& context, std::span<const std::string> chunk,
                   const service::StatusEnvelope& reply, std::set<std::string>& stamped) {
  const std::set<std::string> asked(chunk.begin(), chunk.end());
  const std::int64_t now = context.now_unix();
  auto db = context.state->index.lock();
  for (const auto& [sha256, item] : reply.statuses) {
    if (!asked.contains(sha256)) continue;
    if (item.status == "not_queued") (void)index::requeue_fingerprint(*db, sha256);  // asked again next poll
    // Gives back the ids to announce; the set joins them across chunks, so none is announced
    // twice.
    auto turned = index::record_proof_status(*db, sha256, item.status, item.record_id, item.proven_on, now);
    if (!turned) {
      context.err("sync_loop: could not write back status for a tracked file: " + turned.error().text());
      // One failed write does not stop the other answers of the chunk.
      continue;
    }
    stamped.insert(turned->begin(), turned->end());
  }
}

void announce(const StampingContext& context, const std::set<std::string>& stamped) {
  std::vector<index::FileNote> notes;
  {
    auto db = context.state->index.lock();
    if (auto described = index::describe_files(*db, {stamped.begin(), stamped.end()})) notes = std::move(*described);
  }
  if (notes.empty()) return;
  // Comes before the notices, so a shell that redraws on one can find the new status.
  refresh_explorer_snapshot(*context.state, context.snapshot);
  if (!context.notify_updated) return;
  std::size_t told = 0;
  for (const auto& note : notes) {
    // Compared before counting up: were the cap 3, three notices would go out and the fourth file
    // would end the loop. The snapshot is not cut short by this.
    if (told++ == kMaxShellNotices) break;
    (void)context.notify_updated(note.path);  // a lost notice only delays the badge to the next redraw
  }
}

}  // namespace

// True means that a poll was tried, even if its chunks failed; false means signed out, an
// unreadable index or nothing pending.
bool poll_status(const StampingContext& context) {
  const auto credential = copy_credential(*context.state);
  if (!credential) return false;
  std::vector<std::string> fingerprints;
  {
    auto db = context.state->index.lock();
    auto pending = index::pending_fingerprints(*db);
    if (!pending) {
      context.err("sync_loop: could not read the local index for a status poll: " + pending.error().text());
      return false;
    }
    fingerprints = std::move(*pending);
  }
  if (fingerprints.empty()) return false;
  std::set<std::string> stamped;
  const std::span<const std::string> all(fingerprints);
  for (std::size_t start = 0; start < all.size(); start += kStatusChunk) {
    // The last chunk may be short: were kStatusChunk 100, 250 fingerprints would go as 100, 100
    // and 50. A longer count than what is left would be undefined for subspan.
    const auto chunk = all.subspan(start, std::min(kStatusChunk, all.size() - start));
    auto reply = service::fetch_proof_status(context.client, *credential, chunk);
    if (!reply) {
      const std::string text = reply.error().text();
      note_failed_call(*context.state, text);
      context.err("sync_loop: status poll failed, keeping last-known status: " + text);
      // The failed chunk's rows stay untouched, and the remaining chunks are still asked.
      continue;
    }
    context.state->offline.store(false);
    write_answers(context, chunk, *reply, stamped);
  }
  if (!stamped.empty()) announce(context, stamped);
  return true;
}

}  // namespace tavlin::app
