/*
 * Finds files whose size or mtime differs from their entry and gets their content onto the web.
 * upload_changes lists the candidates once, and upload_file reads each file's metadata again,
 * since it may have changed or gone in the meantime. Content the web does not have yet under this
 * path is claimed from an earlier upload, placed from a copy held there, or sent as bytes. The
 * entry is written after the web holds the content, so a file whose upload fails is found again.
 * Files refused for depth or size are remembered by size and mtime and skipped until either
 * changes.
 */
#include "core/sync/engine_uploads.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>
#include <variant>

#include "base/text.h"
#include "core/index/path_rules.h"
#include "core/sync/engine_status.h"
#include "core/sync/local_tree.h"
#include "core/sync/sync_paths.h"

namespace tavlin::sync {

namespace {

constexpr std::string_view kUnreadable = "That file could not be read. Is it open in another app?";
constexpr std::string_view kTooDeep = "Folders more than 20 levels deep aren't synced.";
constexpr std::string_view kPathTooLong =
    "Its path is longer than 4,096 bytes, more than this computer can open, so it isn't synced. Shorten the "
    "names of the folders it is in, or move it nearer the Tavlin folder.";

// The hold covers one exact size and mtime, so an edited file no longer matches and is tried
// again.
bool held_as(const std::map<std::string, HeldFile>& held, const std::string& rel, std::uint64_t size,
             std::int64_t mtime) {
  auto found = held.find(rel);
  return found != held.end() && found->second == HeldFile{size, mtime};
}

bool is_held(const SyncEngine& engine, const std::string& rel, std::uint64_t size, std::int64_t mtime) {
  return held_as(engine.held_deep, rel, size, mtime) || held_as(engine.held_big, rel, size, mtime);
}

// Called before hashing for a file over the local cap, and after the web's own refusal. The log
// line is written once for each size and mtime, the attention row every time.
void refuse_too_big(SyncEngine& engine, const std::string& rel, std::uint64_t size, std::int64_t mtime) {
  const HeldFile now{size, mtime};
  auto [place, added] = engine.held_big.try_emplace(rel, now);
  if (added || place->second != now) {
    place->second = now;
    engine_log(engine, "refused: " + rel + " is " + std::to_string(size) +
                           " bytes, too big for the server (cap held here: " +
                           std::to_string(engine.config.max_file_bytes) + " bytes)");
  }
  std::string reason = "Too big to sync (" + size_text(size);
  // With a cap of 100 bytes, a file of 120 is told the cap; one of 80 was refused by the web, so
  // naming the cap would mislead.
  if (size > engine.config.max_file_bytes)
    reason += "). Tavlin takes files up to " + size_text(engine.config.max_file_bytes, true) + ".";
  else
    reason += "). Tavlin refused it for its size.";
  note_attention(engine, rel, reason);
}

void record_recent(SyncEngine& engine, const std::string& rel, std::uint32_t version, const std::string& sha) {
  // Newest first, so the resize drops the oldest result.
  auto& recent = engine.recent_results;
  recent.insert(recent.begin(), RecentUpload{rel, sha, version, engine.clock()});
  if (recent.size() > kRecentResultsCap) recent.resize(kRecentResultsCap);
}

// Needs at least one segment, since the last one, the file's name, is cut off.
std::vector<std::string> parent_segments(const std::vector<std::string>& segments) {
  return {segments.begin(), segments.end() - 1};
}

// The size is the one seen at listing time; upload_changes adds and subtracts this same number, so
// bytes_left stays consistent if the file changes meanwhile.
struct Candidate {
  std::filesystem::path path;
  std::uint64_t size = 0;
};

// Files at paths too long to open are told to the person, each once, until they move or go.
void note_too_long_paths(SyncEngine& engine, const std::vector<std::string>& too_long) {
  const std::set<std::string> now(too_long.begin(), too_long.end());
  // Paths that already have their row. When the table cannot be read this stays empty, and each
  // path is logged and noted again.
  std::set<std::string> noted;
  if (auto rows = attention_all(engine.store)) {
    for (const auto& row : *rows) {
      // Rows of this kind are recognised by their exact text, so a row stored with other wording
      // is neither cleared here nor counted as noted.
      if (row.reason != kPathTooLong) continue;
      if (now.contains(row.rel)) noted.insert(row.rel);
      else (void)attention_clear(engine.store, row.rel);
    }
  }
  for (const auto& rel : now) {
    if (noted.contains(rel)) continue;
    engine_log(engine, "refused: " + rel + " lies at a path too long to open");
    note_attention(engine, rel, kPathTooLong);
  }
}

// The listed files that upload_file would consider, with their sizes. The walk already read each
// file's metadata and relative path, and the entries are read once for all of them.
SqlResult<std::vector<Candidate>> local_changes(SyncEngine& engine) {
  const auto read = entry_stamps(engine);
  if (!read) return std::unexpected(read.error());
  const EntryStamps& synced = **read;
  std::vector<Candidate> out;
  std::vector<std::string> too_long;
  auto listed = list_local_files(engine.config.root, &too_long);
  note_too_long_paths(engine, too_long);
  std::size_t near = 0;
  for (auto& file : listed) {
    const auto rel = file.rel();
    if (!rel || !file.has_meta) continue;
    if (const auto found = synced.find(*rel, near)) {
      near = *found + 1;
      const EntryStamp& entry = synced.all()[*found];
      // An equal size and mtime count as unchanged content, which spares hashing the whole folder
      // on each pass.
      if (entry.size == file.size && entry.mtime == file.mtime) continue;
    }
    if (is_held(engine, std::string(*rel), file.size, file.mtime)) continue;
    if (index::is_ignored_file_name(file.name())) continue;
    out.push_back({std::filesystem::path(std::move(file.path)), file.size});
  }
  return out;
}

// placed is true when this pass sent no bytes, either because the web placed a copy or because an
// earlier upload was found finished; record_sent picks its log line by it.
struct Sent {
  WebFile file;
  bool placed = false;
};

// A web file, or the outcome of a refusal, or the offline, signed-out or store error.
using Attempt = std::variant<Sent, UploadOutcome, PassError>;

// An entry elsewhere with this content, in another folder and not held for the Trash: the web can
// place a copy of it instead of receiving the bytes.
SqlResult<std::optional<SyncEntry>> twin_elsewhere(SyncEngine& engine, const std::string& rel,
                                                   const UploadRequest& request) {
  const auto parents = parent_segments(split_rel(rel));
  // The web copies of these files may go to the Trash once the person decides, so they are no
  // basis for placing another copy.
  std::set<std::string> held_for_trash;
  auto rows = pending_list(engine.store, false);
  if (!rows) return std::unexpected(rows.error());
  for (auto& row : *rows) held_for_trash.insert(std::move(row.rel));
  auto same = entries_with_content(engine.store, request.sha256, request.size, rel);
  if (!same) return std::unexpected(same.error());
  for (auto& other : *same) {
    if (held_for_trash.contains(other.rel)) continue;
    // For a/x.txt, an entry c/x.txt qualifies and a/y.txt does not, because it shares the folder
    // a.
    if (parent_segments(split_rel(other.rel)) == parents) continue;
    return std::optional(std::move(other));
  }
  return std::optional<SyncEntry>{};
}

// The web file the feed named at this folder and title with this content: an earlier upload the
// web finished though its reply was lost.
std::optional<WebFile> finished_before(SyncEngine& engine, const UploadRequest& request) {
  // Spares a request to the web for the folder when there is nothing to look up.
  if (engine.web_unmatched.empty()) return std::nullopt;
  auto folder = engine.web->web_ensure_folder(request.segments);
  // A failure here only means not found; the upload that follows meets the web's error itself and
  // handles it.
  if (!folder) return std::nullopt;
  auto found = engine.web_unmatched.find(std::make_pair(*folder, request.title));
  if (found == engine.web_unmatched.end()) return std::nullopt;
  const WebChange& change = found->second;
  // Folder and title alone are not enough: a different file of the same name may lie there, and
  // claiming it would record this content as sent when it was not.
  if (!change.sha256 || !same_fingerprint(*change.sha256, request.sha256) || change.size != request.size)
    return std::nullopt;
  // Copied before the erase, which destroys the record that change refers to.
  WebFile file{change.entity_id, change.version};
  engine.web_unmatched.erase(found);
  return file;
}

// Has the web place a copy it already holds in another folder, else sends the bytes.
Attempt place_or_send(SyncEngine& engine, const std::string& rel, UploadRequest request, std::int64_t mtime) {
  if (auto held = finished_before(engine, request)) {
    engine_log(engine, "found: " + rel + " is already on Tavlin from an earlier upload whose reply was lost");
    return Sent{*held, true};
  }
  // A token means the web already holds part of this upload, so it is carried on rather than
  // replaced by a placed copy.
  if (!request.resume_token) {
    auto twin = twin_elsewhere(engine, rel, request);
    if (!twin) return PassError(twin.error());
    // The twin only shows that asking is worthwhile; the request goes to the web unchanged.
    if (*twin) {
      auto placed = engine.web->web_place(request);
      take_service_notice(engine);
      // A success without a file means the web declined. That and ordinary errors fall through to
      // sending the bytes, while being offline or signed out ends the attempt.
      if (placed && *placed) return Sent{**placed, true};
      if (placed) {
        engine_log(engine, "place: " + rel + " Tavlin would not place it; sending the bytes");
      } else if (is_offline_or_signed_out(placed.error())) {
        engine_log(engine, "error: " + rel + " " + placed.error().text());
        return PassError(placed.error());
      } else {
        engine_log(engine, "place: " + rel + " could not be placed (" + placed.error().text() + "); sending the bytes");
      }
    }
  }

  engine_log(engine, "sending: " + rel + " " + std::to_string(request.size) + " bytes" +
                         (request.resume_token ? " (resuming)" : ""));
  const std::string sha = request.sha256;
  const std::string name = request.title;
  // A lost token would make the next pass open a new upload beside the one the web holds open.
  std::optional<SqlError> token_lost;
  const UploadStamp stamp{request.size, request.mtime_ns};
  // The hook has no way to return an error, so a failed write is carried out through token_lost
  // and looked at after the upload.
  TokenHook save_token = [&engine, &token_lost, rel, sha, stamp](const std::string& token) {
    if (auto kept = upload_token_set(engine.store, rel, sha, token, stamp); !kept) token_lost = kept.error();
  };
  ProgressHook progress = [&engine, name](std::uint64_t sent, std::uint64_t total) {
    status_set_transfer(*engine.board, Transfer{name, sent, total}, engine.config.status_dir);
  };
  // Lets a pause stop a long upload partway; upload_changes itself looks for a pause only between
  // files.
  request.stop_asked = engine.pause_asked;
  auto sent = engine.web->web_upload_with_progress(request, save_token, progress);
  take_service_notice(engine);
  // Tested before token_lost: once the upload has finished, a token that was not kept no longer
  // matters.
  if (sent) return Sent{*sent, false};
  if (token_lost) return PassError(*token_lost);

  const RemoteError& error = sent.error();
  // The token row stays, so the next attempt with the same content and stamp resumes.
  if (is_upload_stopped(error)) {
    engine_log(engine, "paused: " + rel + " stopped; it goes on from there when syncing resumes");
    return UploadOutcome::Paused;
  }
  if (is_offline_or_signed_out(error)) {
    engine_log(engine, "error: " + rel + " " + error.text());
    return PassError(error);
  }
  if (is_file_changed(error)) {
    // Nothing of this content counts as sent; the next pass takes the new content from the start.
    if (auto dropped = upload_token_delete(engine.store, rel, sha); !dropped) return PassError(dropped.error());
    engine_log(engine, "waiting: " + rel + " changed while it was being sent; it is sent again next pass");
    return UploadOutcome::Waiting;
  }
  if (std::holds_alternative<RemoteError::TooDeep>(error.kind)) {
    engine_log(engine, "refused: " + rel + " is in a folder the server cannot hold");
    // Held in memory under this size and mtime, so later passes skip the file without hashing or
    // asking the web again.
    engine.held_deep[rel] = HeldFile{request.size, mtime};
    note_attention(engine, rel, kTooDeep);
  } else if (std::holds_alternative<RemoteError::TooBig>(error.kind)) {
    engine_log(engine, "refused: " + rel + " " + std::to_string(request.size) + " bytes is over the server's cap");
    refuse_too_big(engine, rel, request.size, mtime);
  } else {
    // Not held, unlike the two cases above: the file stays a candidate and is tried again next
    // pass.
    engine_log(engine, "refused: " + rel + " " + error.text());
    note_attention(engine, rel, error.text());
  }
  return UploadOutcome::Refused;
}

// The content is what the entry or the sent row already says: the entry takes the file's new
// stamp and nothing is sent.
SqlResult<bool> already_synced(SyncEngine& engine, const std::optional<SyncEntry>& entry, const SyncEntry& now) {
  // A file saved again without a change: an entry at version 4 with mtime 100 becomes version 4
  // with mtime 200, and the next listing skips it.
  if (entry && entry->sha == now.sha) {
    if (auto kept = entry_replace(engine.store, SyncEntry{now.rel, entry->entity_id, entry->version, now.sha, now.size,
                                                          now.mtime});
        !kept)
      return std::unexpected(kept.error());
    return true;
  }
  // Reached when the entry is missing or names other content. The sent row remembers what last
  // went up from this path and can rebuild the entry.
  auto sent_row = sent_get(engine.store, now.rel);
  if (!sent_row) return std::unexpected(sent_row.error());
  if (!*sent_row || (*sent_row)->sha != now.sha || (*sent_row)->size != now.size) return false;
  const SyncEntry& row = **sent_row;
  engine_log(engine, "loop guard: " + now.rel + " already sent these same " + std::to_string(now.size) +
                         " bytes (version " + std::to_string(row.version) + "); not sending again, entry restored");
  if (auto kept = entry_replace(engine.store, SyncEntry{now.rel, row.entity_id, row.version, now.sha, now.size, now.mtime});
      !kept)
    return std::unexpected(kept.error());
  return true;
}

// The entry and the sent row of what the web now holds, then the hand-off to stamping. The entry
// and the sent row decide what the next pass sends, the stamping row whether the hand-off is tried
// again: their failures are returned.
SqlResult<void> record_sent(SyncEngine& engine, const std::filesystem::path& path,
                            const std::optional<SyncEntry>& entry, const SyncEntry& now, const Sent& done) {
  const std::string& rel = now.rel;
  // A version of 0 from the web counts as no version: an entry at 4 then gives 5, and a file
  // without an entry starts at 1.
  const std::int64_t version =
      done.file.version != 0 ? std::int64_t{done.file.version} : (entry ? entry->version + 1 : 1);
  const SyncEntry synced{rel, done.file.entity_id, version, now.sha, now.size, now.mtime};
  if (auto kept = entry_replace(engine.store, synced); !kept) return kept;
  if (auto kept = sent_upsert(engine.store, synced); !kept) return kept;
  // A token left behind names a finished upload, which the web no longer holds open: never resumed.
  (void)upload_tokens_delete(engine.store, rel);
  // An open conflict keeps its attention row, because the upload does not settle it. A failed read
  // counts as no conflict.
  auto conflict = conflict_exists(engine.store, rel);
  // Attention rows only feed the status.
  if (!(conflict && *conflict)) (void)attention_clear(engine.store, rel);
  engine.held_deep.erase(rel);
  engine.held_big.erase(rel);
  // Written before the start, so a hand-off that fails still leaves its row behind.
  if (auto kept = stamping_upsert(engine.store, rel, now.sha, now.size, now.mtime); !kept) return kept;
  // A failed start is only noted; the upload itself is already recorded and stands.
  if (auto started = engine.stamp_hooks->start_stamping(path, now.sha, static_cast<std::int64_t>(now.size), now.mtime);
      !started)
    note_attention(engine, rel, "Uploaded, but stamping could not start: " + started.error());
  recount_stamping(engine);
  const std::string bytes = std::to_string(now.size) + " bytes, version " + std::to_string(version);
  if (done.placed)
    engine_log(engine, "placed: " + rel + " " + bytes + " (the same file is already on Tavlin; nothing was sent)");
  else
    engine_log(engine, "uploaded: " + rel + " " + bytes);
  record_recent(engine, rel, static_cast<std::uint32_t>(version), now.sha);
  ++engine.files_sent;
  return {};
}

}  // namespace

// Applies the tests of local_changes to a single path, reading its metadata and entry directly.
bool is_local_change(SyncEngine& engine, const std::filesystem::path& path) {
  if (index::is_ignored_name(path)) return false;
  auto rel = sync_relative_path(engine.config.root, path);
  if (!rel) return false;
  auto meta = local_meta(path);
  if (!meta || meta->is_folder) return false;
  if (is_held(engine, *rel, meta->size, meta->mtime)) return false;
  auto entry = entry_of(engine, *rel);
  // An entry that cannot be read counts as a change, so a store failure does not hide one.
  return !entry || !*entry || (*entry)->size != meta->size || (*entry)->mtime != meta->mtime;
}

// Returns 0 also when the entries cannot be read.
std::uint64_t count_local_changes(SyncEngine& engine) {
  auto changes = local_changes(engine);
  return changes ? changes->size() : 0;
}

PassResult<void> upload_changes(SyncEngine& engine) {
  const auto found = local_changes(engine);
  if (!found) return std::unexpected(found.error());
  const auto& candidates = *found;
  // Set afresh here, whereas uploads_waiting and waiting_on_battery are added to below, on top of
  // what they held before the call.
  engine.bytes_left = 0;
  for (const auto& candidate : candidates) engine.bytes_left += candidate.size;

  const std::size_t n = candidates.size();
  for (std::size_t i = 0; i < n && !engine.pause_asked(); ++i) {
    const auto& candidate = candidates[i];
    const std::string name = candidate.path.filename().string();
    // A name that is not valid UTF-8 is left out of the status, while the file itself is still
    // uploaded.
    engine.current_item = is_valid_utf8(name) ? std::optional<std::string>(name) : std::nullopt;
    engine.current_size = candidate.size;
    // Counts the current file too: with three candidates it reads 3, 2, 1.
    engine.files_left = n - i;
    publish_status(engine);
    auto outcome = upload_file(engine, candidate.path, true);
    // Cleared before the error return, so no later status shows a file in flight.
    engine.current_item.reset();
    if (!outcome) return std::unexpected(outcome.error());
    // The stopped file and those after it keep their bytes in bytes_left.
    if (*outcome == UploadOutcome::Paused) break;
    // A waiting file keeps its bytes: of 100, 50 and 25 bytes with the second waiting, bytes_left
    // ends at 50.
    if (*outcome == UploadOutcome::Waiting) {
      ++engine.uploads_waiting;
      // While Battery Saver is on a wait counts here whatever caused it, settling included.
      if (engine.battery_saver()) ++engine.waiting_on_battery;
    } else {
      engine.bytes_left = engine.bytes_left > candidate.size ? engine.bytes_left - candidate.size : 0;
    }
  }
  engine.files_left = 0;
  return {};
}

namespace {

// Whether an entry with this content is gone from its own path: the new file may be it, moved.
SqlResult<bool> may_be_moved(SyncEngine& engine, const SyncEntry& now) {
  auto same = entries_with_content(engine.store, now.sha, now.size, now.rel);
  if (!same) return std::unexpected(same.error());
  return std::any_of(same->begin(), same->end(), [&engine](const SyncEntry& other) {
    // Only Gone counts: a file still at its path is a plain duplicate, and the new one is uploaded
    // in its own right.
    return local_presence(engine_path_of(engine, other.rel)) == Presence::Gone;
  });
}

}  // namespace

// The checks run from cheap to costly: stamps and holds, settling, cap and battery come before the
// hash, which reads the whole file, and the store's records come before the web. NotCandidate,
// Unchanged, Refused and Waiting are normal outcomes; an error means the pass cannot go on.
PassResult<UploadOutcome> upload_file(SyncEngine& engine, const std::filesystem::path& path, bool settle) {
  auto rel_found = sync_relative_path(engine.config.root, path);
  if (!rel_found || index::is_ignored_name(path)) return UploadOutcome::NotCandidate;
  const std::string rel = std::move(*rel_found);
  auto meta = local_meta(path);
  if (!meta || meta->is_folder) return UploadOutcome::NotCandidate;
  const std::uint64_t size = meta->size;
  const std::int64_t mtime = meta->mtime;

  const auto entry_read = entry_of(engine, rel);
  if (!entry_read) return std::unexpected(entry_read.error());
  const std::optional<SyncEntry>& entry = *entry_read;
  if (entry && entry->size == size && entry->mtime == mtime) return UploadOutcome::Unchanged;
  if (is_held(engine, rel, size, mtime)) return UploadOutcome::Refused;

  const std::int64_t age = engine.clock() - mtime;
  // With settle_secs at 10, a file changed 3 seconds ago waits and one changed 12 seconds ago
  // goes. An mtime ahead of the clock gives a negative age and does not wait, or it could be held
  // back until the clock caught up.
  if (settle && age >= 0 && age < engine.config.settle_secs) {
    engine_log(engine, "waiting: " + rel + " changed " + std::to_string(age) + "s ago, letting it settle");
    return UploadOutcome::Waiting;
  }
  // A file of exactly the cap is let through. Standing before the battery check, this tells the
  // person about the size even while Battery Saver is on.
  if (size > engine.config.max_file_bytes) {
    refuse_too_big(engine, rel, size, mtime);
    return UploadOutcome::Refused;
  }
  if (engine.battery_saver()) {
    engine_log(engine, "waiting: " + rel + " Battery Saver is on");
    return UploadOutcome::Waiting;
  }

  auto hashed = hash_file_paced(engine, path);
  if (!hashed) {
    engine_log(engine, "error: " + rel + " could not be read for hashing: " + hashed.error().text());
    note_attention(engine, rel, kUnreadable);
    // No hold is set, so the file is read again next pass, when another app may have closed it.
    return UploadOutcome::Refused;
  }
  // Carries the size and mtime read before hashing. If the file is written to afterwards, the
  // recorded entry no longer matches the disk and the next listing picks it up. The empty id and
  // version 0 are not used; both come from the entry, the sent row or the web.
  const SyncEntry now{rel, {}, 0, std::move(*hashed), size, mtime};
  auto known = already_synced(engine, entry, now);
  if (!known) return std::unexpected(known.error());
  if (*known) return UploadOutcome::Unchanged;
  // Sending now would put a second copy on the web before the moves phase could match the file to
  // its old entry. A path with its own entry is an edit, not a move.
  if (!entry && engine.hold_possible_moves) {
    auto moved = may_be_moved(engine, now);
    if (!moved) return std::unexpected(moved.error());
    if (*moved) {
      engine_log(engine, "waiting: " + rel + " may be a moved file; it is matched when the web's changes can be read");
      return UploadOutcome::Waiting;
    }
  }

  const auto segments = split_rel(rel);
  UploadRequest request;
  request.local_path = path;
  request.segments = parent_segments(segments);
  request.title = segments.back();
  request.sha256 = now.sha;
  request.size = size;
  request.mtime_ns = meta->mtime_ns;
  // Asked for with the same content and stamp that save_token stored, so a token for an earlier
  // state of the file is not used to resume.
  auto token = upload_token_get(engine.store, rel, now.sha, UploadStamp{size, meta->mtime_ns});
  if (!token) return std::unexpected(token.error());
  request.resume_token = std::move(*token);

  Attempt attempt = place_or_send(engine, rel, std::move(request), mtime);
  if (auto* error = std::get_if<PassError>(&attempt)) return std::unexpected(std::move(*error));
  if (auto* outcome = std::get_if<UploadOutcome>(&attempt)) return *outcome;
  if (auto kept = record_sent(engine, path, entry, now, std::get<Sent>(attempt)); !kept)
    return std::unexpected(kept.error());
  return UploadOutcome::Sent;
}

// Units step by 1024 with one decimal: 1536 gives 1.5 KB, and 1048576 gives 1.0 MB, or 1 MB in the
// short form. Below 1024 the exact byte count is shown.
std::string size_text(std::uint64_t bytes, bool short_form) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  double value = 0;
  const char* unit = "";
  if (bytes < 1048576ULL) {
    value = static_cast<double>(bytes) / 1024.0;
    unit = " KB";
  } else if (bytes < 1073741824ULL) {
    value = static_cast<double>(bytes) / 1048576.0;
    unit = " MB";
  } else {
    value = static_cast<double>(bytes) / 1073741824.0;
    unit = " GB";
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  std::string number(buffer);
  if (short_form && number.ends_with(".0")) number.resize(number.size() - 2);
  return number + unit;
}

}  // namespace tavlin::sync
