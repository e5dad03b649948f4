// What the set-up window shows: the account, the Tavlin folder, the two switches it offers, whether
// set-up is done, and the newest stamped file in the folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/state/app_state.h"
#include "app/ui/page_json.h"
#include "base/sqlite.h"

namespace tavlin::app {

// The newest proven file in the folder or below it (never the folder itself); none when the list
// cannot be read or no file qualifies. The caller holds the index lock.
std::optional<StampedFile> latest_stamped_file(const Connection& index, const std::filesystem::path& folder);
SetupRecord setup_state_record(AppState& state);

}  // namespace tavlin::app
