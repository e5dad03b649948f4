/*
 * Checks that the composed seams of the start and the commands have no gap, that a cleared seam is
 * reported by its name, and that a watch-loop context holding little more than its state is
 * reported with the parts it lacks. The names go from unconnected_seams into require_connected,
 * which turns them into failure lines and an error.
 */
#include "app/program/start_up_check.h"

#include <gtest/gtest.h>

#include "app/program/composition.h"
#include "app/testing/watch_index_test.h"

namespace tavlin::app {
namespace {

using Names = std::vector<std::string>;

TEST(StartUpCheck, TheProgramFillsEverySeamOfTheStartAndTheCommands) {
  EXPECT_EQ(unconnected_seams(start_up_seams()), Names{});
  EXPECT_EQ(unconnected_seams(command_seams()), Names{});
}

TEST(StartUpCheck, AnEmptySeamIsNamedAndFailsTheStart) {
  auto start = start_up_seams();
  start.apply_folder_requests_and_publish = nullptr;
  auto commands = command_seams();
  commands.ui.gear_menu = nullptr;
  commands.folders.watched_folder_remove = nullptr;
  auto names = unconnected_seams(start);
  EXPECT_EQ(names, Names{"apply_folder_requests_and_publish"});
  for (auto& name : unconnected_seams(commands)) names.push_back(name);

  Names lines;
  const auto connected = require_connected(names, [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_FALSE(connected);
  // The gear menu was cleared before the folder seam yet comes after it here, because names follow
  // the order of declaration and not the order of clearing.
  EXPECT_EQ(lines, (Names{"start-up: apply_folder_requests_and_publish is not connected",
                          "start-up: folders.watched_folder_remove is not connected",
                          "start-up: ui.gear_menu is not connected"}));

  lines.clear();
  // No names means success, and the failure callback is not called.
  EXPECT_TRUE(require_connected({}, [&](std::string_view line) { lines.emplace_back(line); }));
  EXPECT_EQ(lines, Names{});
}

class WatchContextCheck : public testing::WatchIndexTest {};

// The loop's own context brings its clocks and probes; the program adds the rest.
TEST_F(WatchContextCheck, TheLoopsOwnContextLacksOnlyWhatTheProgramAdds) {
  WatchContext context;
  context.state = state_;
  // The comparison includes the order, so moving a part within the context changes this list too.
  EXPECT_EQ(unconnected_seams(context),
            (Names{"watch_loop.nudge_sync", "watch_loop.looks", "watch_loop.folder_jobs", "watch_loop.write_snapshot",
                   "watch_loop.set_tooltip",
                   "watch_loop.steps.retry_pending_turn_off", "watch_loop.steps.send_step",
                   "watch_loop.steps.report_gone_files", "watch_loop.steps.run_name_backfill",
                   "watch_loop.steps.poll_status", "watch_loop.steps.own_key_signing_step"}));
}

}  // namespace
}  // namespace tavlin::app
