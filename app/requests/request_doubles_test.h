// Doubles of the request passes' two sides, for the pass rules: scripted lists and post outcomes,
// and hosts that answer from tables and record what they were asked.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "app/requests/file_requests.h"
#include "app/requests/folder_requests.h"
#include "app/requests/kept_copies.h"

namespace tavlin::app::testing {

// The outcomes a route gives in turn, then Done.
struct OutcomeScript {
  std::map<std::string, std::deque<ServiceOutcome>> by_id;
  ServiceOutcome next(const std::string& id) {
    auto& queue = by_id[id];
    if (queue.empty()) return {ServiceOutcome::Done{}};
    auto outcome = queue.front();
    queue.pop_front();
    return outcome;
  }
};

inline ServiceOutcome status(int code) { return outcome_of_status(code); }

class ScriptedFileService final : public FileRequestService {
 public:
  std::vector<FileRequest> list;
  std::optional<ServiceOutcome> fetch_error;
  OutcomeScript posts_answer;
  std::vector<std::pair<std::string, FileRequestAnswer>> posts;

  std::expected<std::vector<FileRequest>, ServiceOutcome> fetch_file_requests() override {
    if (fetch_error) return std::unexpected(*fetch_error);
    return list;
  }
  ServiceOutcome post_file_request_answer(const std::string& id, const FileRequestAnswer& answer) override {
    posts.emplace_back(id, answer);
    return posts_answer.next(id);
  }
};

class ScriptedFileHost final : public FileRequestHost {
 public:
  bool enabled = true;
  std::uint64_t size = 10;
  std::deque<UploadOutcome> upload_results;  // then Uploaded "entity-1"
  std::optional<FileFacts> facts_after;      // none: as served
  std::vector<std::string> uploads;          // device-local ids
  std::vector<std::string> lines;

  bool remote_open_enabled() override { return enabled; }
  std::optional<IndexedFile> find_indexed_file(const std::string& key) override {
    if (key == "missing") return std::nullopt;
    return IndexedFile{"/served/" + key, "id-" + key};
  }
  std::expected<ServedFile, ServeRefusal> open_served(const std::filesystem::path& path) override {
    return ServedFile{path, {size, 100}, 100, nullptr};
  }
  std::expected<std::string, std::string> file_fingerprint(const ServedFile&) override {
    return std::string(64, 'a');
  }
  UploadOutcome upload(const ServedFile&, const std::string& id, const std::string&) override {
    uploads.push_back(id);
    if (upload_results.empty()) return {UploadOutcome::Uploaded{"entity-1"}};
    auto result = upload_results.front();
    upload_results.pop_front();
    return result;
  }
  std::optional<FileFacts> file_facts(const std::filesystem::path&) override {
    return facts_after ? facts_after : std::optional(FileFacts{size, 100});
  }
  void log_line(const std::string& text) override { lines.push_back(text); }
};

class ScriptedFolderService final : public FolderRequestService {
 public:
  std::vector<FolderRequest> list;
  std::optional<ServiceOutcome> fetch_error;
  OutcomeScript posts_answer;
  std::vector<std::pair<std::string, FolderRequestOutcome>> posts;

  std::expected<std::vector<FolderRequest>, ServiceOutcome> fetch_folder_requests() override {
    if (fetch_error) return std::unexpected(*fetch_error);
    return list;
  }
  ServiceOutcome post_folder_request_answer(const std::string& id, const FolderRequestOutcome& outcome) override {
    posts.emplace_back(id, outcome);
    return posts_answer.next(id);
  }
};

class ScriptedFolderHost final : public FolderRequestHost {
 public:
  std::vector<std::string> adds;
  PickedFolder picked = std::nullopt;
  int windows = 0;
  std::vector<std::string> lines;
  std::map<std::string, bool> added;

  std::expected<std::filesystem::path, WatchRefusal> add_requested_folder(
      const std::string& text, const std::optional<std::string>&) override {
    adds.push_back(text);
    if (text == "/already") return std::unexpected(WatchRefusal::AlreadyAdded);
    return std::filesystem::path(text);
  }
  void show_preferences_window() override { ++windows; }
  PickedFolder pick_folder() override { return picked; }
  bool was_added(const std::string& id) override { return added[id]; }
  void remember_added(const std::string& id) override { added[id] = true; }
  void log(std::string_view line) override { lines.emplace_back(line); }
};

class ScriptedKeptHost final : public KeptCopyHost {
 public:
  std::optional<ServiceOutcome> rules_error;
  sync::KeepRules rules;  // global true, no rules
  std::vector<KeptCandidate> entries;  // in index path order
  std::map<std::string, std::string> kept;
  std::map<std::string, UnsentCopy> unsent;
  std::deque<ServiceOutcome> report_outcomes;  // then Done
  std::vector<std::pair<std::string, std::string>> reports;  // (id, entity)
  std::deque<UploadOutcome> upload_results;    // then Uploaded "entity-" + id
  std::vector<std::string> uploads;
  std::vector<std::string> lines;
  std::function<void()> on_entry;  // called as each entry is listed to the pass
  bool hold_off = false;
  int pages = 0;

  std::expected<sync::KeepRules, ServiceOutcome> fetch_keep_rules() override {
    if (rules_error) return std::unexpected(*rules_error);
    return rules;
  }
  std::vector<KeptCandidate> list_kept_candidates(const std::string& after, std::size_t limit) override {
    ++pages;
    std::vector<KeptCandidate> out;
    for (const auto& entry : entries) {
      if (entry.index_path > after && out.size() < limit) out.push_back(entry);
    }
    return out;
  }
  std::optional<std::string> kept_fingerprint(const std::string& id) override {
    if (auto found = kept.find(id); found != kept.end()) return found->second;
    return std::nullopt;
  }
  void set_kept_fingerprint(const std::string& id, const std::string& fingerprint) override { kept[id] = fingerprint; }
  std::optional<UnsentCopy> unsent_copy(const std::string& id) override {
    if (auto found = unsent.find(id); found != unsent.end()) return found->second;
    return std::nullopt;
  }
  void set_unsent_copy(const std::string& id, const std::optional<UnsentCopy>& copy) override {
    if (copy) unsent[id] = *copy;
    else unsent.erase(id);
  }
  std::expected<ServedFile, ServeRefusal> open_served(const std::filesystem::path& path) override {
    if (on_entry) on_entry();
    for (const auto& entry : entries) {
      if (entry.disk_path == path) return ServedFile{path, {entry.index_size, 100}, 100, nullptr};
    }
    return std::unexpected(ServeRefusal::NotThere);
  }
  std::expected<std::string, std::string> paced_fingerprint(const ServedFile& file) override {
    for (const auto& entry : entries) {
      if (entry.disk_path == file.real_path) return entry.index_fingerprint;
    }
    return std::unexpected(std::string("gone"));
  }
  UploadOutcome upload(const ServedFile&, const std::string& id, const std::string&) override {
    uploads.push_back(id);
    if (upload_results.empty()) return {UploadOutcome::Uploaded{"entity-" + id}};
    auto result = upload_results.front();
    upload_results.pop_front();
    return result;
  }
  std::optional<FileFacts> file_facts(const std::filesystem::path& path) override {
    for (const auto& entry : entries) {
      if (entry.disk_path == path) return FileFacts{entry.index_size, 100};
    }
    return std::nullopt;
  }
  ServiceOutcome report_kept_copy(const std::string& id, const std::string& entity_id, const std::string&) override {
    reports.emplace_back(id, entity_id);
    if (report_outcomes.empty()) return {ServiceOutcome::Done{}};
    auto outcome = report_outcomes.front();
    report_outcomes.pop_front();
    return outcome;
  }
  bool should_hold_off() override { return hold_off; }
  void log_line(const std::string& text) override { lines.push_back(text); }
};

}  // namespace tavlin::app::testing
