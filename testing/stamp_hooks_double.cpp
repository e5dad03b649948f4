#include "testing/stamp_hooks_double.h"

namespace tavlin::testing {

std::expected<void, std::string> RecordingStampHooks::start_stamping(const std::filesystem::path& local_path,
                                                                     std::string_view sha256, std::int64_t size,
                                                                     std::int64_t modified_unix) {
  std::lock_guard lock(mutex_);
  starts_.push_back({local_path, std::string(sha256), size, modified_unix});
  if (failure_) return std::unexpected(*failure_);
  return {};
}

bool RecordingStampHooks::is_stamped_hook(std::string_view sha256) {
  std::lock_guard lock(mutex_);
  queries_.emplace_back(sha256);
  return stamped_.contains(std::string(sha256));
}

void RecordingStampHooks::fail_start_with(std::optional<std::string> message) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(message);
}

void RecordingStampHooks::mark_stamped(std::string sha256) {
  std::lock_guard lock(mutex_);
  stamped_.insert(std::move(sha256));
}

std::vector<StampCall> RecordingStampHooks::start_calls() const {
  std::lock_guard lock(mutex_);
  return starts_;
}

std::vector<std::string> RecordingStampHooks::stamped_queries() const {
  std::lock_guard lock(mutex_);
  return queries_;
}

std::function<bool()> QuestionDouble::function() {
  return [this] {
    ++calls_;
    return answer_.load();
  };
}

void CredentialDouble::set(std::optional<std::string> credential) {
  std::lock_guard lock(mutex_);
  credential_ = std::move(credential);
}

sync::CredentialSource CredentialDouble::function() {
  return [this] {
    std::lock_guard lock(mutex_);
    return credential_;
  };
}

}  // namespace tavlin::testing
