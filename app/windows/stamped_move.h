// The move of stamped files into a newly chosen Tavlin folder: a proven file that lies in another
// Orvik Folder (and in no watched folder, whose files are read in place) moves into a sub-folder of
// the new folder named after its Orvik Folder, keeping its place below it; a taken name gets a
// "(moved)" tag. The whole plan is made before anything moves; the index follows every move. Runs
// under the index lock of its caller.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "base/sqlite.h"

namespace tavlin::app {

inline constexpr std::string_view kMoveGone = "it is not there any more";
inline constexpr std::string_view kMoveTaken = "the name is taken";

struct PlannedMove {
  std::filesystem::path source;
  std::filesystem::path target;
  bool operator==(const PlannedMove&) const = default;
};

struct MoveFailure {
  std::filesystem::path source;
  std::string reason;
  bool operator==(const MoveFailure&) const = default;
};

struct MoveOutcome {
  std::size_t moved = 0;
  std::vector<MoveFailure> failures;
};

std::vector<PlannedMove> plan_stamped_moves(const Connection& index, const std::filesystem::path& new_folder);
// Carries the plan out, pair by pair; a failure of one never stops the others. A moved file whose
// record could not follow is written to standard error and still counts as moved.
MoveOutcome move_planned_files(const Connection& index, const std::vector<PlannedMove>& plan);
// Never fails as a whole: a failed files query plans nothing.
MoveOutcome move_stamped_files(const Connection& index, const std::filesystem::path& new_folder);

}  // namespace tavlin::app
