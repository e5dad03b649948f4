#include "app/requests/kept_copies.h"

#include "app/state/sync_wire.h"
#include "app/sync/sync_engine.h"
#include "base/utf8.h"
#include "core/index/file_records.h"
#include "core/index/fingerprint.h"
#include "core/index/folder_tables.h"
#include "core/index/path_keys.h"
#include "core/index/prefs.h"
#include "core/index/snapshot_rows.h"
#include "core/sync/gentle_pacing.h"
#include "core/sync/sync_settings.h"

namespace tavlin::app {

namespace fs = std::filesystem;

sync::KeepSubject keep_subject(const KeptCandidate& candidate) {
  sync::KeepSubject subject;
  subject.name = candidate.device_local_id;
  subject.path = candidate.disk_path;
  subject.parts.push_back(candidate.folder_key);
  subject.parts.insert(subject.parts.end(), candidate.names_below.begin(), candidate.names_below.end());
  subject.label = candidate.label;
  subject.label_parts = candidate.names_below;
  return subject;
}

namespace {

// The walk over the index, one entry at a time; `stop` ends the whole pass.
class KeptWalk {
 public:
  KeptWalk(KeptCopyHost& host, const sync::KeepRules& rules, SteadyInstant start, std::chrono::seconds budget,
           const MonotonicNow& now, KeptCopiesResult& result)
      : host_(host), rules_(rules), start_(start), budget_(budget), now_(now), result_(result) {}

  bool stop = false;

  void entry(const KeptCandidate& c) {
    if (c.skip) {
      ++result_.looked_at;
      return;
    }
    if (result_.looked_at >= kKeptLookedAtPerPass || now_() - start_ >= budget_) {
      result_.more = true;
      stop = true;
      return;
    }
    ++result_.looked_at;
    if (c.index_size == 0 || !sync::keep_decision(rules_, keep_subject(c))) return;
    const auto kept = host_.kept_fingerprint(c.device_local_id);
    if (kept == c.index_fingerprint) return;
    if (c.index_size > kServedSizeCap) {
      ++result_.over_cap;
      return;
    }
    if (result_.kept >= kKeptCopiesPerPass ||
        (result_.kept > 0 && result_.bytes + c.index_size > kKeptBytesPerPass)) {
      result_.more = true;
      return;
    }
    if (auto unsent = host_.unsent_copy(c.device_local_id)) {
      if (unsent->fingerprint == c.index_fingerprint || !kept) {
        report_earlier(c, *unsent);
        return;
      }
      host_.set_unsent_copy(c.device_local_id, std::nullopt);
    }
    copy(c);
  }

 private:
  void report_earlier(const KeptCandidate& c, const UnsentCopy& unsent) {
    if (!host_.report_kept_copy(c.device_local_id, unsent.entity_id, unsent.fingerprint).done()) {
      stop = true;
      return;
    }
    host_.set_unsent_copy(c.device_local_id, std::nullopt);
    host_.set_kept_fingerprint(c.device_local_id, unsent.fingerprint);
    host_.log_line("kept copy: told the server about " + c.device_local_id + " (sent earlier)");
    ++result_.kept;
  }

  void copy(const KeptCandidate& c) {
    auto served = host_.open_served(c.disk_path);
    if (!served) return;
    const std::uint64_t size = served->facts.size;
    if (size == 0 || size > kServedSizeCap) return;
    auto fingerprint = host_.paced_fingerprint(*served);
    if (!fingerprint) return;
    if (host_.kept_fingerprint(c.device_local_id) == *fingerprint) return;
    const auto sent = host_.upload(*served, c.device_local_id, *fingerprint);
    const std::string& id = c.device_local_id;
    if (const auto* uploaded = std::get_if<UploadOutcome::Uploaded>(&sent.kind)) {
      if (host_.file_facts(served->real_path) != std::optional(served->facts)) {
        host_.log_line("kept copy: " + id + " changed while it was being sent; it goes again next pass");
        return;
      }
      report_new(id, uploaded->entity_id, *fingerprint, size);
    } else if (std::holds_alternative<UploadOutcome::Changed>(sent.kind)) {
      host_.log_line("kept copy: " + id + " changed while it was being sent; it goes again next pass");
    } else if (std::holds_alternative<UploadOutcome::TooLarge>(sent.kind)) {
      host_.log_line("kept copy: the server refused the size of " + id);
    } else if (const auto* later = std::get_if<UploadOutcome::TryLater>(&sent.kind)) {
      host_.log_line("kept copy: stopped (" + later->text + ")");
      stop = true;
    } else {
      host_.log_line("kept copy: the server refused " + id + ": " + std::get<UploadOutcome::Refused>(sent.kind).text);
    }
  }

  void report_new(const std::string& id, const std::string& entity_id, const std::string& fingerprint,
                  std::uint64_t size) {
    if (host_.report_kept_copy(id, entity_id, fingerprint).done()) {
      host_.set_kept_fingerprint(id, fingerprint);
      host_.log_line("kept copy: " + id + " kept, " + std::to_string(size) + " bytes");
      ++result_.kept;
      result_.bytes += size;
      return;
    }
    host_.set_unsent_copy(id, UnsentCopy{entity_id, fingerprint});
    host_.log_line("kept copy: " + id + " was sent but the server could not be told; only the telling is retried");
    stop = true;
  }

  KeptCopyHost& host_;
  const sync::KeepRules& rules_;
  SteadyInstant start_;
  std::chrono::seconds budget_;
  const MonotonicNow& now_;
  KeptCopiesResult& result_;
};

}  // namespace

KeptCopiesResult kept_copies_pass(KeptCopyHost& host, SteadyInstant start, std::chrono::seconds budget,
                                  const MonotonicNow& now) {
  KeptCopiesResult result;
  if (host.should_hold_off()) {
    result.held_off = true;
    return result;
  }
  auto rules = host.fetch_keep_rules();
  if (!rules) {
    result.hold = rules.error().not_offered();
    return result;
  }
  KeptWalk walk(host, *rules, start, budget, now, result);
  std::string cursor;
  for (;;) {
    const auto page = host.list_kept_candidates(cursor, kKeptPage);
    for (const auto& candidate : page) {
      cursor = candidate.index_path;
      walk.entry(candidate);
      if (walk.stop) return result;
    }
    if (page.size() < kKeptPage) return result;
  }
}

namespace {

std::string kept_pref(const std::string& id) { return "kept:" + id; }
std::string unsent_pref(const std::string& id) { return "kept_unsent:" + id; }

// The first watched folder holding the path, in the order they were added.
const index::WatchedFolder* holder_of(const fs::path& path, const std::vector<index::WatchedFolder>& folders) {
  for (const auto& folder : folders) {
    if (is_under_any(path, {folder.path})) return &folder;
  }
  return nullptr;
}

std::vector<std::string> named_parts(const fs::path& path) {
  std::vector<std::string> out;
  for (const auto& part : path) {
    if (!part.empty() && part != path.root_directory()) out.push_back(part.string());
  }
  return out;
}

KeptCandidate candidate_of(const std::pair<index::LiveFile, std::string>& row,
                           const std::vector<index::WatchedFolder>& folders, const fs::path& tavlin) {
  const index::LiveFile& file = row.first;
  KeptCandidate c;
  c.index_path = row.second;
  const fs::path& disk = file.display_path;
  const auto* holder = holder_of(disk, folders);
  if (holder == nullptr || is_under_any(disk, {tavlin})) {
    c.skip = true;
    return c;
  }
  c.device_local_id = file.device_local_file_id;
  c.disk_path = disk;
  c.index_fingerprint = file.sha256;
  c.index_size = file.size < 0 ? 0 : static_cast<std::uint64_t>(file.size);
  c.label = holder->label;
  c.folder_key = holder->folder_key;
  const auto disk_parts = named_parts(disk);
  const std::size_t depth = named_parts(holder->path).size();
  for (std::size_t i = depth; i < disk_parts.size(); ++i) c.names_below.push_back(utf8_lossy(disk_parts[i]));
  return c;
}

class StateKeptCopyHost final : public KeptCopyHost {
 public:
  StateKeptCopyHost(std::shared_ptr<AppState> state, std::optional<std::string> credential,
                    std::function<bool()> metered)
      : state_(std::move(state)),
        metered_(std::move(metered)),
        uploader_(served_uploader(state_)),
        route_{service::build_http_client(state_->web_base_url, std::chrono::seconds(20)),
               [credential] { return credential; }},
        pacer_(std::make_shared<sync::GentlePacer>(sync::gentle_pacer_new())) {}

  std::expected<sync::KeepRules, ServiceOutcome> fetch_keep_rules() override {
    auto reply = route_.get(std::string(kRequestRoutes) + "/keep-rules");
    if (!reply) return std::unexpected(reply.error());
    auto rules = sync::parse_keep_rules(*reply);
    if (!rules) return std::unexpected(ServiceOutcome::failed("the keep rules were not in a shape this app reads"));
    return *rules;
  }
  std::vector<KeptCandidate> list_kept_candidates(const std::string& after, std::size_t limit) override {
    auto index = state_->index.lock();
    auto rows = index::live_files_after(*index, after, static_cast<std::int64_t>(limit));
    if (!rows) return {};
    auto folders = index::list_watched_folders(*index);
    const std::vector<index::WatchedFolder> watched = folders ? *folders : std::vector<index::WatchedFolder>{};
    const fs::path tavlin = read_sync_folder(*index);
    std::vector<KeptCandidate> out;
    for (const auto& row : *rows) out.push_back(candidate_of(row, watched, tavlin));
    return out;
  }
  std::optional<std::string> kept_fingerprint(const std::string& id) override { return pref(kept_pref(id)); }
  void set_kept_fingerprint(const std::string& id, const std::string& fingerprint) override {
    set_pref(kept_pref(id), fingerprint);
  }
  std::optional<UnsentCopy> unsent_copy(const std::string& id) override {
    auto value = pref(unsent_pref(id));
    if (!value) return std::nullopt;
    const auto bar = value->find('|');
    if (bar == std::string::npos) return std::nullopt;
    return UnsentCopy{value->substr(0, bar), value->substr(bar + 1)};
  }
  void set_unsent_copy(const std::string& id, const std::optional<UnsentCopy>& copy) override {
    set_pref(unsent_pref(id), copy ? copy->entity_id + "|" + copy->fingerprint : std::string());
  }
  std::expected<ServedFile, ServeRefusal> open_served(const fs::path& path) override {
    return open_served_file(path, served_roots(*state_));
  }
  std::expected<std::string, std::string> paced_fingerprint(const ServedFile& file) override {
    auto digest = index::sha256_fd_paced(*file.fd, *pacer_);
    if (!digest) return std::unexpected(digest.error().message());
    return *digest;
  }
  UploadOutcome upload(const ServedFile& file, const std::string& id, const std::string& fingerprint) override {
    return upload_local_file(*uploader_.remote, file, id, fingerprint);
  }
  std::optional<FileFacts> file_facts(const fs::path& real_path) override { return app::file_facts(real_path); }
  ServiceOutcome report_kept_copy(const std::string& id, const std::string& entity_id,
                                  const std::string& fingerprint) override {
    return route_.post(std::string(kRequestRoutes) + "/kept",
                       {{"fileKey", id}, {"entityId", entity_id}, {"sha256", fingerprint}});
  }
  bool should_hold_off() override {
    if (state_->is_paused()) return true;
    bool metered_pause = false;
    {
      auto index = state_->index.lock();
      metered_pause = sync::read_sync_settings(*index).pause_on_metered;
    }
    return metered_pause && metered_ && metered_();
  }
  void log_line(const std::string& text) override { sync::sync_log_append(*uploader_.log, text); }

 private:
  std::optional<std::string> pref(const std::string& key) {
    auto index = state_->index.lock();
    auto value = index::pref_get(*index, key);
    if (!value || !*value || (*value)->empty()) return std::nullopt;
    return **value;
  }
  void set_pref(const std::string& key, const std::string& value) {
    auto index = state_->index.lock();
    // A lost write costs one more upload or report on a later pass, never a wrong copy.
    (void)index::pref_set(*index, key, value);
  }

  std::shared_ptr<AppState> state_;
  std::function<bool()> metered_;
  ServedUploader uploader_;
  RequestRoute route_;
  std::shared_ptr<sync::GentlePacer> pacer_;
};

}  // namespace

std::unique_ptr<KeptCopyHost> kept_copy_host(const std::shared_ptr<AppState>& state,
                                             std::optional<std::string> credential, std::function<bool()> metered) {
  return std::make_unique<StateKeptCopyHost>(state, std::move(credential), std::move(metered));
}

}  // namespace tavlin::app
