// The sync control: the ten operations the windows, the popover, the verbs and the views use, on
// the sync worker's handle. Each either sends the worker a command or reads its shared record, a
// snapshot of the engine's status and the index; none calls into the engine.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/state/engine.h"
#include "app/sync/sync_worker.h"
#include "base/guarded.h"

namespace tavlin::app {

class SyncControl final : public Engine {
 public:
  explicit SyncControl(std::shared_ptr<SyncHandle> handle) : handle_(std::move(handle)) {}

  EngineStatus status() override;
  std::vector<RecentFile> recent_files(std::size_t limit) override;
  void pause() override;
  void resume() override;
  void resolve_mass_delete(bool restore) override;
  std::filesystem::path current_sync_folder() override;
  std::optional<std::string> open_folder_in_explorer() override;
  std::uint64_t activity_signature() override;
  std::uint64_t stamped_files_sent_since(std::int64_t unix_time) override;
  void sync_now() override;

  // The watch loop nudges the worker through it.
  const std::shared_ptr<SyncHandle>& handle() const { return handle_; }

 private:
  EngineStatus status_of_engine(sync::StatusBoard& board);
  std::shared_ptr<SyncHandle> handle_;
  // The stamped count of the signature's entries, kept while the index connection wrote nothing.
  struct StampedCount {
    std::array<std::string, 8> hashes;
    std::int64_t index_changes = -1;
    std::uint64_t stamped = 0;
  };
  Guarded<StampedCount> stamped_count_{"stamped count"};
};

// Starts the worker over the platform's hooks; the program keeps the result as its Engine.
std::shared_ptr<SyncControl> start_sync_worker(std::shared_ptr<AppState> state);

}  // namespace tavlin::app
