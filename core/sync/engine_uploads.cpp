#include "core/sync/engine_uploads.h"

#include <cstdio>
#include <set>
#include <unordered_map>
#include <utility>
#include <variant>

#include "core/sync/engine_status.h"
#include "core/sync/local_tree.h"
#include "core/index/path_rules.h"
#include "core/sync/sync_paths.h"
#include "base/text.h"

namespace tavlin::sync {

namespace {

constexpr std::string_view kUnreadable = "That file could not be read. Is it open in another app?";
constexpr std::string_view kTooDeep = "Folders more than 20 levels deep aren't synced.";

bool held_as(const std::map<std::string, HeldFile>& held, const std::string& rel, std::uint64_t size,
             std::int64_t mtime) {
  auto found = held.find(rel);
  return found != held.end() && found->second == HeldFile{size, mtime};
}

bool is_held(const SyncEngine& engine, const std::string& rel, std::uint64_t size, std::int64_t mtime) {
  return held_as(engine.held_deep, rel, size, mtime) || held_as(engine.held_big, rel, size, mtime);
}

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
  if (size > engine.config.max_file_bytes)
    reason += "). Tavlin takes files up to " + size_text(engine.config.max_file_bytes, true) + ".";
  else
    reason += "). Tavlin refused it for its size.";
  note_attention(engine, rel, reason);
}

void record_recent(SyncEngine& engine, const std::string& rel, std::uint32_t version, const std::string& sha) {
  auto& recent = engine.recent_results;
  recent.insert(recent.begin(), RecentUpload{rel, sha, version, engine.clock()});
  if (recent.size() > kRecentResultsCap) recent.resize(kRecentResultsCap);
}

std::vector<std::string> parent_segments(const std::vector<std::string>& segments) {
  return {segments.begin(), segments.end() - 1};
}

struct Candidate {
  std::filesystem::path path;
  std::uint64_t size = 0;
};

// The listed files that upload_file would consider, with their sizes. The walk already read each
// file's metadata and relative path, and the entries are read once for all of them.
std::vector<Candidate> local_changes(SyncEngine& engine) {
  std::unordered_map<std::string, HeldFile> synced;
  auto entries = entry_stamps(engine);
  synced.reserve(entries.size());
  for (auto& entry : entries) synced.emplace(std::move(entry.rel), HeldFile{entry.size, entry.mtime});
  std::vector<Candidate> out;
  for (auto& file : list_local_files(engine.config.root)) {
    if (!file.rel || !file.has_meta) continue;
    auto found = synced.find(*file.rel);
    if (found != synced.end() && found->second == HeldFile{file.size, file.mtime}) continue;
    if (is_held(engine, *file.rel, file.size, file.mtime)) continue;
    if (index::is_ignored_name(std::filesystem::path(file.name()))) continue;
    out.push_back({std::filesystem::path(std::move(file.path)), file.size});
  }
  return out;
}

struct Sent {
  WebFile file;
  bool placed = false;
};

// A web file, or the outcome of a refusal, or the offline or signed-out error.
using Attempt = std::variant<Sent, UploadOutcome, RemoteError>;

// Has the web place a copy it already holds in another folder, else sends the bytes.
Attempt place_or_send(SyncEngine& engine, const std::string& rel, UploadRequest request, std::int64_t mtime) {
  const auto segments = split_rel(rel);
  const auto parents = parent_segments(segments);

  if (!request.resume_token) {
    std::set<std::string> held_for_trash;
    if (auto rows = pending_list(engine.store, false)) {
      for (auto& row : *rows) held_for_trash.insert(std::move(row.rel));
    }
    std::optional<SyncEntry> twin;
    if (auto same = entries_with_content(engine.store, request.sha256, request.size, rel)) {
      for (auto& other : *same) {
        if (held_for_trash.contains(other.rel)) continue;
        if (parent_segments(split_rel(other.rel)) == parents) continue;
        twin = std::move(other);
        break;
      }
    }
    if (twin) {
      auto placed = engine.web->web_place(request);
      take_service_notice(engine);
      if (placed && *placed) return Sent{**placed, true};
      if (placed) {
        engine_log(engine, "place: " + rel + " Tavlin would not place it; sending the bytes");
      } else if (is_offline_or_signed_out(placed.error())) {
        engine_log(engine, "error: " + rel + " " + placed.error().text());
        return placed.error();
      } else {
        engine_log(engine, "place: " + rel + " could not be placed (" + placed.error().text() + "); sending the bytes");
      }
    }
  }

  engine_log(engine, "sending: " + rel + " " + std::to_string(request.size) + " bytes" +
                         (request.resume_token ? " (resuming)" : ""));
  const std::string sha = request.sha256;
  const std::string name = request.title;
  TokenHook save_token = [&engine, rel, sha](const std::string& token) {
    (void)upload_token_set(engine.store, rel, sha, token);
  };
  ProgressHook progress = [&engine, name](std::uint64_t sent, std::uint64_t total) {
    status_set_transfer(*engine.board, Transfer{name, sent, total}, engine.config.status_dir);
  };
  auto sent = engine.web->web_upload_with_progress(request, save_token, progress);
  take_service_notice(engine);
  if (sent) return Sent{*sent, false};

  const RemoteError& error = sent.error();
  if (is_offline_or_signed_out(error)) {
    engine_log(engine, "error: " + rel + " " + error.text());
    return error;
  }
  if (is_file_changed(error)) {
    // Nothing of this content counts as sent; the next pass takes the new content from the start.
    (void)upload_token_delete(engine.store, rel, sha);
    engine_log(engine, "waiting: " + rel + " changed while it was being sent; it is sent again next pass");
    return UploadOutcome::waiting;
  }
  if (std::holds_alternative<RemoteError::TooDeep>(error.kind)) {
    engine_log(engine, "refused: " + rel + " is in a folder the server cannot hold");
    engine.held_deep[rel] = HeldFile{request.size, mtime};
    note_attention(engine, rel, kTooDeep);
  } else if (std::holds_alternative<RemoteError::TooBig>(error.kind)) {
    engine_log(engine, "refused: " + rel + " " + std::to_string(request.size) + " bytes is over the server's cap");
    refuse_too_big(engine, rel, request.size, mtime);
  } else {
    engine_log(engine, "refused: " + rel + " " + error.text());
    note_attention(engine, rel, error.text());
  }
  return UploadOutcome::refused;
}

}  // namespace

bool is_local_change(SyncEngine& engine, const std::filesystem::path& path) {
  if (index::is_ignored_name(path)) return false;
  auto rel = sync_relative_path(engine.config.root, path);
  if (!rel) return false;
  auto meta = local_meta(path);
  if (!meta || meta->is_folder) return false;
  if (is_held(engine, *rel, meta->size, meta->mtime)) return false;
  auto entry = entry_of(engine, *rel);
  return !entry || entry->size != meta->size || entry->mtime != meta->mtime;
}

std::uint64_t count_local_changes(SyncEngine& engine) { return local_changes(engine).size(); }

RemoteResult<void> upload_changes(SyncEngine& engine) {
  const auto candidates = local_changes(engine);
  engine.bytes_left = 0;
  for (const auto& candidate : candidates) engine.bytes_left += candidate.size;

  const std::size_t n = candidates.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto& candidate = candidates[i];
    const std::string name = candidate.path.filename().string();
    engine.current_item = is_valid_utf8(name) ? std::optional<std::string>(name) : std::nullopt;
    engine.current_size = candidate.size;
    engine.files_left = n - i;
    publish_status(engine);
    auto outcome = upload_file(engine, candidate.path, true);
    engine.current_item.reset();
    if (!outcome) return std::unexpected(outcome.error());
    if (*outcome == UploadOutcome::waiting) {
      ++engine.uploads_waiting;
      if (engine.battery_saver()) ++engine.waiting_on_battery;
    } else {
      engine.bytes_left = engine.bytes_left > candidate.size ? engine.bytes_left - candidate.size : 0;
    }
  }
  engine.files_left = 0;
  return {};
}

RemoteResult<UploadOutcome> upload_file(SyncEngine& engine, const std::filesystem::path& path, bool settle) {
  auto rel_found = sync_relative_path(engine.config.root, path);
  if (!rel_found || index::is_ignored_name(path)) return UploadOutcome::not_candidate;
  const std::string rel = std::move(*rel_found);
  auto meta = local_meta(path);
  if (!meta || meta->is_folder) return UploadOutcome::not_candidate;
  const std::uint64_t size = meta->size;
  const std::int64_t mtime = meta->mtime;

  const auto entry = entry_of(engine, rel);
  if (entry && entry->size == size && entry->mtime == mtime) return UploadOutcome::unchanged;
  if (is_held(engine, rel, size, mtime)) return UploadOutcome::refused;

  const std::int64_t age = engine.clock() - mtime;
  if (settle && age >= 0 && age < engine.config.settle_secs) {
    engine_log(engine, "waiting: " + rel + " changed " + std::to_string(age) + "s ago, letting it settle");
    return UploadOutcome::waiting;
  }
  if (size > engine.config.max_file_bytes) {
    refuse_too_big(engine, rel, size, mtime);
    return UploadOutcome::refused;
  }
  if (engine.battery_saver()) {
    engine_log(engine, "waiting: " + rel + " Battery Saver is on");
    return UploadOutcome::waiting;
  }

  auto hashed = hash_file_paced(engine, path);
  if (!hashed) {
    engine_log(engine, "error: " + rel + " could not be read for hashing: " + hashed.error().text());
    note_attention(engine, rel, kUnreadable);
    return UploadOutcome::refused;
  }
  const std::string sha = std::move(*hashed);

  if (entry && entry->sha == sha) {
    (void)entry_replace(engine.store, SyncEntry{rel, entry->entity_id, entry->version, sha, size, mtime});
    return UploadOutcome::unchanged;
  }
  if (auto sent_row = sent_get(engine.store, rel); sent_row && *sent_row && (*sent_row)->sha == sha &&
                                                   (*sent_row)->size == size) {
    const SyncEntry& row = **sent_row;
    engine_log(engine, "loop guard: " + rel + " already sent these same " + std::to_string(size) + " bytes (version " +
                           std::to_string(row.version) + "); not sending again, entry restored");
    (void)entry_replace(engine.store, SyncEntry{rel, row.entity_id, row.version, sha, size, mtime});
    return UploadOutcome::unchanged;
  }

  const auto segments = split_rel(rel);
  UploadRequest request;
  request.local_path = path;
  request.segments = parent_segments(segments);
  request.title = segments.back();
  request.sha256 = sha;
  request.size = size;
  if (auto token = upload_token_get(engine.store, rel, sha); token && *token) request.resume_token = **token;

  Attempt attempt = place_or_send(engine, rel, std::move(request), mtime);
  if (auto* error = std::get_if<RemoteError>(&attempt)) return std::unexpected(*error);
  if (auto* outcome = std::get_if<UploadOutcome>(&attempt)) return *outcome;
  const Sent* done = &std::get<Sent>(attempt);

  const std::int64_t version =
      done->file.version != 0 ? std::int64_t{done->file.version} : (entry ? entry->version + 1 : 1);
  const SyncEntry synced{rel, done->file.entity_id, version, sha, size, mtime};
  (void)entry_replace(engine.store, synced);
  (void)sent_upsert(engine.store, synced);
  (void)upload_tokens_delete(engine.store, rel);
  auto conflict = conflict_exists(engine.store, rel);
  if (!(conflict && *conflict)) (void)attention_clear(engine.store, rel);
  engine.held_deep.erase(rel);
  engine.held_big.erase(rel);
  (void)stamping_upsert(engine.store, rel, sha, size, mtime);
  if (auto started = engine.stamp_hooks->start_stamping(path, sha, static_cast<std::int64_t>(size), mtime); !started)
    note_attention(engine, rel, "Uploaded, but stamping could not start: " + started.error());
  recount_stamping(engine);
  if (done->placed)
    engine_log(engine, "placed: " + rel + " " + std::to_string(size) + " bytes, version " + std::to_string(version) +
                           " (the same file is already on Tavlin; nothing was sent)");
  else
    engine_log(engine, "uploaded: " + rel + " " + std::to_string(size) + " bytes, version " + std::to_string(version));
  record_recent(engine, rel, static_cast<std::uint32_t>(version), sha);
  return UploadOutcome::sent;
}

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
