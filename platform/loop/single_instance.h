// One running instance per user and identifier. An flock on "instance.lock" in the instance folder
// decides who runs; the holder serves "instance.sock" beside it. A later launch sends its arguments
// and working folder there as one frame (a 4-byte big-endian length, then a JSON object; 1 MiB at
// most, text made valid UTF-8) and waits for a one-byte acknowledgement. The holder drops peers of
// another uid, gives each peer 2 seconds to send its frame, and posts the launch to the loop thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/loop/app_loop.h"

namespace tavlin::platform {

inline constexpr std::size_t kLaunchFrameLimit = 1024 * 1024;

struct Launch {
  std::vector<std::string> args;  // program path first
  std::string cwd;
  bool operator==(const Launch&) const = default;
};

using LaunchHandler = std::function<void(const AppHandle&, const Launch&)>;

// $XDG_RUNTIME_DIR/<identifier>, else <platform root>/run/<identifier>; where the socket's path
// there would be too long, <temp folder>/tavlin-<identifier>-<user id>.
std::filesystem::path instance_folder(std::string_view identifier);

class SingleInstance;

// The later launch reached the running instance and was acknowledged.
struct HandedOver {};
using InstanceClaim = std::variant<std::unique_ptr<SingleInstance>, HandedOver>;

struct ClaimOptions {
  // How long a later launch tries to reach the running instance and waits for its answer.
  std::chrono::milliseconds answer_wait{5000};
  // How long the running instance waits for a peer's frame.
  std::chrono::milliseconds read_deadline{2000};
};

class SingleInstance {
 public:
  // Creates the folder (0700, ours only), then takes the lock and listens, or hands `launch` to the
  // holder. Errors: a folder that can't be made or isn't ours alone, a socket path longer than
  // sun_path allows, or a running instance that did not answer in time.
  static std::expected<InstanceClaim, std::string> claim(const std::filesystem::path& folder, const Launch& launch,
                                                         ClaimOptions options = {});
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Starts the listener thread: each later launch is posted to the loop thread and given to handler.
  void serve(AppHandle loop, LaunchHandler handler);

  struct Shared;

 private:
  SingleInstance(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

// What a launch of the program does with its claim: handed over, the process ends with 0; no answer
// or another failure, it says so on standard error and ends with 1. Otherwise it is the running one.
std::unique_ptr<SingleInstance> claim_or_hand_over(const std::filesystem::path& folder, const Launch& launch,
                                                   ClaimOptions options = {});

// The frame of a launch, and its reading; none for bytes that are not such a frame's payload.
std::string encode_launch(const Launch& launch);
std::optional<Launch> decode_launch(std::string_view payload);

}  // namespace tavlin::platform
