// What the sync worker hands the sync core: the stamping hooks, the battery-saver and metered-network
// questions, and the source of the sign-in credential. The worker builds the real ones over the
// application state; the core only calls them.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavlin::sync {

class StampHooks {
 public:
  virtual ~StampHooks() = default;
  // Hands a synced file to stamping. The error is the text of the index error that stopped it.
  virtual std::expected<void, std::string> start_stamping(const std::filesystem::path& local_path,
                                                          std::string_view sha256, std::int64_t size,
                                                          std::int64_t modified_unix) = 0;
  // Whether the fingerprint is stamped; no when the index cannot tell.
  virtual bool is_stamped_hook(std::string_view sha256) = 0;
};

// Yes while the system's battery saver is on; no when it cannot be told.
using BatterySaverQuestion = std::function<bool()>;
// Yes while the network connection is metered; no when it cannot be told.
using MeteredQuestion = std::function<bool()>;
// Yes from the moment the person pauses syncing, before the worker has heard of it.
using PauseQuestion = std::function<bool()>;
// Moves a local file that the sync removes to the Recycle Bin; the error's text when it could not.
using RecycleBin = std::function<std::expected<void, std::string>(const std::filesystem::path&)>;
// A copy of the sign-in credential, or none while nobody is signed in.
using CredentialSource = std::function<std::optional<std::string>()>;

}  // namespace tavlin::sync
