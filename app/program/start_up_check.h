// The program refuses to start with a part of its own composition missing: every seam of the start,
// every command body and every watch-loop step it runs must be filled. Tests fill only the seams they
// drive; the program fills them all.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/command_seams.h"
#include "app/program/start_up_seams.h"
#include "app/stamping/watch_loop.h"

namespace tavlin::app {

// The names of the seams left empty, in the order they are declared.
std::vector<std::string> unconnected_seams(const StartUpSeams& seams);
std::vector<std::string> unconnected_seams(const CommandSeams& seams);
// The parts of the watch loop's context that the program's loop runs with.
std::vector<std::string> unconnected_seams(const WatchContext& context);

// Writes "start-up: <seam> is not connected" for each name; an error when there was any.
std::expected<void, std::string> require_connected(const std::vector<std::string>& names,
                                                   const std::function<void(std::string_view)>& failure);

}  // namespace tavlin::app
