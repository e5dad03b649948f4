// sync-failures.json in the data folder: the files of the last batch that failed or was partly
// refused, each with a plain-language reason, and the rows the windows list from it (only files that
// still have an unsent version, once per path key, marked when a retry is asked for). The file is
// replaced atomically, so a reader never sees half of it; both strict readers live here too, and
// the seam through which the command table reaches the sync loop.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/state/app_state.h"
#include "base/sqlite.h"
#include "core/index/send_queue.h"

namespace tavlin::app {

inline constexpr std::string_view kFailuresFileName = "sync-failures.json";

struct SyncFailure {
  std::string path;
  std::string reason;
  std::string at;
  bool operator==(const SyncFailure&) const = default;
};

struct FailureRow {
  std::string path;
  std::string name;
  std::string reason;
  std::string at;
  bool retrying = false;
  bool operator==(const FailureRow&) const = default;
};

// The sentence shown for a raw failure text ("network error: ...", "server refused ...").
std::string failure_reason_text(std::string_view raw_reason);
// Local time with its UTC offset ("Z" for none), the fraction of the second without trailing zeros.
std::string failure_time_text(std::chrono::system_clock::time_point when);
// The last component of a path with either separator; the whole path when it has none.
std::string last_path_component(std::string_view path);

nlohmann::ordered_json failure_row_json(const FailureRow& row);
nlohmann::ordered_json failure_rows_json(const std::vector<FailureRow>& rows);
std::string sync_failures_json(const std::vector<SyncFailure>& failures);

// Strict readers: a top-level array of {path, reason, at} objects (or three-text arrays); an object
// {"paths": [texts]} (or an array holding that one array). A missing or repeated key is an error.
std::expected<std::vector<SyncFailure>, std::string> parse_sync_failures(std::string_view bytes);
std::expected<std::vector<std::string>, std::string> parse_sync_retry(std::string_view bytes);

// One file whose record was not sent, with the raw text of why.
struct FailedSend {
  std::string path;
  std::string raw_reason;
};

// Replaces the file with one entry per row; the error is printed, nothing else happens.
void write_failed_sends(const std::filesystem::path& data_folder, const std::vector<FailedSend>& failed);
void write_sync_failures(const std::filesystem::path& data_folder, const std::vector<index::QueuedVersion>& rows,
                         std::string_view raw_reason);
// Needs the index lock held by the caller. Never fails: an unreadable file lists nothing.
std::vector<FailureRow> list_sync_failures(const std::filesystem::path& data_folder, const Connection& index);

// Stamping's body as the command table calls it.
struct SyncLoopSeam {
  // The failure rows that still apply (a JSON list); never fails. Takes the index lock itself.
  std::function<nlohmann::json(AppState&)> list_sync_failures;
};

}  // namespace tavlin::app
