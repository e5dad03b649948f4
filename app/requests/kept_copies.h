// Kept copies: files of watched folders that the person's keep rules select are copied to the web
// when they changed since their last copy, and the service is told which local file each copy is
// of. One pass is bounded (5 copies, about 3 GiB, a time budget, 200,000 index entries); what it
// remembers lives in the preferences "kept:{id}" and "kept_unsent:{id}", so a copy whose report was
// lost is reported later without a second upload.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/requests/file_requests.h"
#include "app/requests/request_calls.h"
#include "app/requests/served_files.h"
#include "app/state/app_state.h"
#include "core/sync/keep_rules.h"
#include "platform/desktop/metered_network.h"

namespace tavlin::app {

struct KeptCandidate {
  std::string index_path;
  bool skip = false;
  std::string device_local_id;
  std::filesystem::path disk_path;
  std::string index_fingerprint;
  std::string label;
  std::vector<std::string> names_below;
  std::string folder_key;
  std::uint64_t index_size = 0;
};

struct UnsentCopy {
  std::string entity_id;
  std::string fingerprint;
  bool operator==(const UnsentCopy&) const = default;
};

struct KeptCopiesResult {
  std::uint64_t kept = 0;
  std::uint64_t bytes = 0;
  std::uint64_t looked_at = 0;
  std::uint64_t over_cap = 0;
  bool more = false;
  bool hold = false;
  bool held_off = false;
  bool operator==(const KeptCopiesResult&) const = default;
};

class KeptCopyHost {
 public:
  virtual ~KeptCopyHost() = default;
  virtual std::expected<sync::KeepRules, ServiceOutcome> fetch_keep_rules() = 0;
  virtual std::vector<KeptCandidate> list_kept_candidates(const std::string& after, std::size_t limit) = 0;
  virtual std::optional<std::string> kept_fingerprint(const std::string& id) = 0;
  virtual void set_kept_fingerprint(const std::string& id, const std::string& fingerprint) = 0;
  virtual std::optional<UnsentCopy> unsent_copy(const std::string& id) = 0;
  virtual void set_unsent_copy(const std::string& id, const std::optional<UnsentCopy>& copy) = 0;
  // The served-file check of file requests.
  virtual std::expected<ServedFile, ServeRefusal> open_served(const std::filesystem::path& path) = 0;
  virtual std::expected<std::string, std::string> paced_fingerprint(const ServedFile& file) = 0;
  virtual UploadOutcome upload(const ServedFile& file, const std::string& id, const std::string& fingerprint) = 0;
  virtual std::optional<FileFacts> file_facts(const std::filesystem::path& real_path) = 0;
  virtual ServiceOutcome report_kept_copy(const std::string& id, const std::string& entity_id,
                                          const std::string& fingerprint) = 0;
  virtual bool should_hold_off() = 0;
  virtual void log_line(const std::string& text) = 0;
};

inline constexpr std::uint64_t kKeptCopiesPerPass = 5;
inline constexpr std::uint64_t kKeptBytesPerPass = 3'221'225'472;
inline constexpr std::uint64_t kKeptLookedAtPerPass = 200'000;
inline constexpr std::size_t kKeptPage = 500;
inline constexpr std::chrono::seconds kKeptBudget{180};

// `now` is the pass's clock, read against the start time for the budget.
KeptCopiesResult kept_copies_pass(KeptCopyHost& host, SteadyInstant start, std::chrono::seconds budget,
                                  const MonotonicNow& now);

// What the keep rules are asked about one candidate.
sync::KeepSubject keep_subject(const KeptCandidate& candidate);

// The host over the shared state, the upload client of file requests and the credential of the
// pass's start; `metered` answers whether the connection is metered.
std::unique_ptr<KeptCopyHost> kept_copy_host(const std::shared_ptr<AppState>& state,
                                             std::optional<std::string> credential,
                                             std::function<bool()> metered = platform::network_is_metered);

}  // namespace tavlin::app
