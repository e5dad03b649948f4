// Test doubles for what the sync worker hands the sync core: stamping hooks that record every call
// and answer as scripted, and questions and a credential source whose answers a test sets.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/sync/stamp_hooks.h"

namespace tavlin::testing {

struct StampCall {
  std::filesystem::path local_path;
  std::string sha256;
  std::int64_t size = 0;
  std::int64_t modified_unix = 0;
};

class RecordingStampHooks : public sync::StampHooks {
 public:
  std::expected<void, std::string> start_stamping(const std::filesystem::path& local_path, std::string_view sha256,
                                                  std::int64_t size, std::int64_t modified_unix) override;
  bool is_stamped_hook(std::string_view sha256) override;

  // Every later start_stamping answers with this message (none: success).
  void fail_start_with(std::optional<std::string> message);
  void mark_stamped(std::string sha256);
  std::vector<StampCall> start_calls() const;
  std::vector<std::string> stamped_queries() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> failure_;
  std::set<std::string> stamped_;
  std::vector<StampCall> starts_;
  std::vector<std::string> queries_;
};

// A yes/no question (battery saver, metered network) with a settable answer that counts its calls.
class QuestionDouble {
 public:
  explicit QuestionDouble(bool answer = false) : answer_(answer) {}
  void set(bool answer) { answer_ = answer; }
  int calls() const { return calls_; }
  std::function<bool()> function();

 private:
  std::atomic<bool> answer_;
  std::atomic<int> calls_{0};
};

class CredentialDouble {
 public:
  explicit CredentialDouble(std::optional<std::string> credential = std::nullopt)
      : credential_(std::move(credential)) {}
  void set(std::optional<std::string> credential);
  sync::CredentialSource function();

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> credential_;
};

}  // namespace tavlin::testing
