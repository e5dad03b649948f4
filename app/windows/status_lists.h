// The three lists of the status window (files that failed, files waiting, files stamped today) with
// their full counts, and the roots their folders are shown under. The index is read in one lock hold,
// so the lists come from one moment; the failure file and the files' sizes are read outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "app/state/app_state.h"
#include "app/state/engine.h"
#include "app/state/engine_status.h"
#include "app/ui/status_window.h"
#include "base/clock.h"
#include "core/service/display_texts.h"

namespace tavlin::app {

inline constexpr std::size_t kStatusListRows = 50;


// The Unix time of 00:00 on the local calendar day of the instant (the offset that holds at midnight).
std::int64_t local_midnight(std::int64_t unix_seconds);
// The Tavlin folder under its own name, the watched folders under their labels (oldest first), then
// the Orvik Folders under their names on disk.
std::vector<service::WatchedRoot> display_roots(const std::filesystem::path& tavlin_folder,
                                                const std::vector<index::WatchedFolder>& watched,
                                                const std::vector<std::filesystem::path>& orvik_folders);
StatusRow make_file_row(std::span<const service::WatchedRoot> roots, const std::filesystem::path& path,
                      std::uint64_t size, std::string why);
// `status` is the filtered status: its not-synced notes join the failed list. Failures count only
// while their file still has an unsent version, once per path.
StatusLists status_lists(AppState& state, const EngineStatus& status, const DayClock& day);
// The status window's view: the engine's status with the dismissed notes taken out, and the lists.
StatusWindowView status_window_view(AppState& state, Engine& engine, const DayClock& day);

}  // namespace tavlin::app
