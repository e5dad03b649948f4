#include "app/state/sync_failures.h"

#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <system_error>

#include "app/state/output_lines.h"
#include "app/state/retry_list.h"
#include "base/atomic_replace.h"
#include "core/index/path_keys.h"
#include "platform/system/bounded_json.h"

namespace tavlin::app {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::int64_t kUnsentReadLimit = 1'000'000;

// Parses strictly, and reports a repeated key anywhere: nlohmann keeps the last of two equal keys
// without a word, where these files must count a repeat as damage.
std::expected<json, std::string> parse_without_repeats(std::string_view bytes) {
  std::vector<std::set<std::string>> open_objects;
  bool repeated = false;
  json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) open_objects.emplace_back();
    if (event == json::parse_event_t::object_end && !open_objects.empty()) open_objects.pop_back();
    if (event == json::parse_event_t::key && !open_objects.empty() && parsed.is_string())
      repeated = !open_objects.back().insert(parsed.get<std::string>()).second || repeated;
    return true;
  };
  json doc = platform::parse_json_bounded(bytes, watch);
  if (doc.is_discarded()) return std::unexpected("not JSON");
  if (repeated) return std::unexpected("a key is repeated");
  return doc;
}

std::optional<std::string> text_member(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::expected<SyncFailure, std::string> failure_of(const json& element) {
  if (element.is_array()) {
    if (element.size() != 3 || !element[0].is_string() || !element[1].is_string() || !element[2].is_string())
      return std::unexpected("an entry is not three texts");
    return SyncFailure{element[0].get<std::string>(), element[1].get<std::string>(), element[2].get<std::string>()};
  }
  if (!element.is_object()) return std::unexpected("an entry is not an object");
  auto path = text_member(element, "path");
  auto reason = text_member(element, "reason");
  auto at = text_member(element, "at");
  if (!path || !reason || !at) return std::unexpected("an entry lacks path, reason or at as text");
  return SyncFailure{*path, *reason, *at};
}

std::expected<std::vector<std::string>, std::string> texts_of(const json& list) {
  if (!list.is_array()) return std::unexpected("paths is not a list");
  std::vector<std::string> texts;
  for (const json& element : list) {
    if (!element.is_string()) return std::unexpected("a path is not a text");
    texts.push_back(element.get<std::string>());
  }
  return texts;
}

std::optional<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::set<std::string> keys_of(const std::vector<std::string>& paths) {
  std::set<std::string> keys;
  for (const std::string& path : paths) keys.insert(index::path_key(fs::path(path)));
  return keys;
}

std::set<std::string> unsent_path_keys(const Connection& index) {
  std::set<std::string> keys;
  auto unsent = index::unsubmitted_versions(index, kUnsentReadLimit);
  if (!unsent) return keys;
  for (const auto& version : *unsent) keys.insert(index::path_key(fs::path(version.path)));
  return keys;
}

}  // namespace

std::string failure_reason_text(std::string_view raw_reason) {
  if (raw_reason.find("network error") != std::string_view::npos) return "The computer could not reach Tavlin.";
  if (raw_reason.find("server refused") != std::string_view::npos) return "Tavlin could not take this file.";
  return "This file could not be sent.";
}

std::string failure_time_text(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto since = when.time_since_epoch();
  const auto whole = floor<seconds>(since);
  const auto nanos = duration_cast<nanoseconds>(since - whole).count();
  const std::time_t t = static_cast<std::time_t>(whole.count());
  std::tm local{};
  long offset = 0;
  if (localtime_r(&t, &local)) {
    offset = local.tm_gmtoff;
  } else {
    gmtime_r(&t, &local);
  }
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  std::string text = stamp;
  if (nanos > 0) {
    std::string fraction = std::to_string(nanos);
    fraction.insert(0, 9 - fraction.size(), '0');
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  if (offset == 0) return text + "Z";
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  const auto two = [](long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  return text + (offset < 0 ? "-" : "+") + two(minutes / 60 % 100) + ":" + two(minutes % 60);
}

std::string last_path_component(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  if (cut == std::string_view::npos) return std::string(path);
  std::string_view last = path.substr(cut + 1);
  return last.empty() ? std::string(path) : std::string(last);
}

nlohmann::ordered_json failure_row_json(const FailureRow& row) {
  nlohmann::ordered_json out;
  out["path"] = row.path;
  out["name"] = row.name;
  out["reason"] = row.reason;
  out["at"] = row.at;
  out["retrying"] = row.retrying;
  return out;
}

nlohmann::ordered_json failure_rows_json(const std::vector<FailureRow>& rows) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const FailureRow& row : rows) out.push_back(failure_row_json(row));
  return out;
}

std::string sync_failures_json(const std::vector<SyncFailure>& failures) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const SyncFailure& failure : failures) {
    nlohmann::ordered_json entry;
    entry["path"] = failure.path;
    entry["reason"] = failure.reason;
    entry["at"] = failure.at;
    out.push_back(std::move(entry));
  }
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<std::vector<SyncFailure>, std::string> parse_sync_failures(std::string_view bytes) {
  auto doc = parse_without_repeats(bytes);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->is_array()) return std::unexpected("not a list");
  std::vector<SyncFailure> failures;
  for (const json& element : *doc) {
    auto failure = failure_of(element);
    if (!failure) return std::unexpected(failure.error());
    failures.push_back(std::move(*failure));
  }
  return failures;
}

std::expected<std::vector<std::string>, std::string> parse_sync_retry(std::string_view bytes) {
  auto doc = parse_without_repeats(bytes);
  if (!doc) return std::unexpected(doc.error());
  if (doc->is_array()) {
    if (doc->size() != 1) return std::unexpected("not one list of paths");
    return texts_of((*doc)[0]);
  }
  if (!doc->is_object()) return std::unexpected("not an object");
  auto paths = doc->find("paths");
  if (paths == doc->end()) return std::unexpected("no paths");
  return texts_of(*paths);
}

void write_failed_sends(const fs::path& data_folder, const std::vector<FailedSend>& failed) {
  const std::string at = failure_time_text(std::chrono::system_clock::now());
  std::vector<SyncFailure> failures;
  failures.reserve(failed.size());
  for (const auto& send : failed) failures.push_back({send.path, failure_reason_text(send.raw_reason), at});
  std::error_code ec;
  fs::create_directories(data_folder, ec);
  if (!ec) {
    if (auto written = atomic_replace(data_folder / kFailuresFileName, sync_failures_json(failures)); !written)
      ec = written.error();
  }
  if (ec) print_err("sync_loop: could not write sync-failures.json: " + ec.message());
}

void write_sync_failures(const fs::path& data_folder, const std::vector<index::QueuedVersion>& rows,
                         std::string_view raw_reason) {
  std::vector<FailedSend> failed;
  failed.reserve(rows.size());
  for (const auto& row : rows) failed.push_back({row.path, std::string(raw_reason)});
  write_failed_sends(data_folder, failed);
}

std::vector<FailureRow> list_sync_failures(const fs::path& data_folder, const Connection& index) {
  const auto bytes = read_file(data_folder / kFailuresFileName);
  if (!bytes) return {};
  auto failures = parse_sync_failures(*bytes);
  if (!failures || failures->empty()) return {};
  const std::set<std::string> unsent = unsent_path_keys(index);
  const std::set<std::string> retrying = keys_of(read_retry_list(data_folder));
  std::set<std::string> listed;
  std::vector<FailureRow> rows;
  for (const SyncFailure& failure : *failures) {
    const std::string key = index::path_key(fs::path(failure.path));
    if (!unsent.contains(key) || !listed.insert(key).second) continue;
    rows.push_back({failure.path, last_path_component(failure.path), failure.reason, failure.at,
                    retrying.contains(key)});
  }
  return rows;
}

}  // namespace tavlin::app
