// The face of the sync worker to the rest of the program: ten operations, safe from any thread. The
// sync worker's handle implements it; app/testing/engine_double.h is the test double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/state/engine_status.h"

namespace tavlin::app {

class Engine {
 public:
  virtual ~Engine() = default;

  virtual EngineStatus status() = 0;
  // At most `limit` recent files, newest first.
  virtual std::vector<RecentFile> recent_files(std::size_t limit) = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  // Waits up to 3 seconds for the worker's answer.
  virtual void resolve_mass_delete(bool restore) = 0;
  virtual std::filesystem::path current_sync_folder() = 0;
  // None, or the error's text.
  virtual std::optional<std::string> open_folder_in_explorer() = 0;
  // Changes whenever the recent activity changes.
  virtual std::uint64_t activity_signature() = 0;
  // Files the engine sent or placed on the web at or after the Unix time and that are stamped now.
  virtual std::uint64_t stamped_files_sent_since(std::int64_t unix_time) = 0;
  virtual void sync_now() = 0;
};

}  // namespace tavlin::app
