// A test double of the sync control: answers set by the test, and a record of every operation called,
// in order, by name ("pause", "resolve_mass_delete:true", ...).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/state/engine.h"
#include "base/guarded.h"

namespace tavlin::testing {

class EngineDouble : public app::Engine {
 public:
  struct Answers {
    app::EngineStatus status = app::status::UpToDate{0};
    std::vector<app::RecentFile> recent;
    std::filesystem::path sync_folder;
    std::optional<std::string> open_folder_error;
    std::uint64_t signature = 0;
    std::uint64_t stamped_sent = 0;
  };

  app::EngineStatus status() override;
  std::vector<app::RecentFile> recent_files(std::size_t limit) override;
  void pause() override;
  void resume() override;
  void resolve_mass_delete(bool restore) override;
  std::filesystem::path current_sync_folder() override;
  std::optional<std::string> open_folder_in_explorer() override;
  std::uint64_t activity_signature() override;
  // The answer set, whatever the time asked about; the time is kept for the test to read.
  std::uint64_t stamped_files_sent_since(std::int64_t unix_time) override;
  std::int64_t last_since() { return last_since_.copy(); }
  void sync_now() override;

  void set(Answers answers);
  std::vector<std::string> calls();

 private:
  void note(std::string call);
  Guarded<Answers> answers_{"engine double answers"};
  Guarded<std::vector<std::string>> calls_{"engine double calls"};
  Guarded<std::int64_t> last_since_{"engine double since", -1};
};

}  // namespace tavlin::testing
