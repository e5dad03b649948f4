#include "app/menu_actions.h"

#include <gtest/gtest.h>

#include "app/command_harness_test.h"
#include "testing/recording_script.h"

namespace tavlin::app {
namespace {

using nlohmann::json;
using test::CommandHarness;

TEST(CommandsMenu, FixedActionsReachTheEngineAndRedrawThePages) {
  CommandHarness h;
  h.register_state();
  h.register_engine();
  struct Case {
    const char* id;
    const char* engine_call;
  };
  const Case cases[] = {
      {"pause", "pause"},
      {"resume", "resume"},
      {"mass-delete-restore", "resolve_mass_delete:true"},
      {"mass-delete-trash", "resolve_mass_delete:false"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(h.call("popover_action", {{"id", c.id}}).value, nullptr) << c.id;
    EXPECT_EQ(h.engine->calls().back(), c.engine_call);
  }
  const auto events = h.events->events();
  ASSERT_EQ(events.size(), 4u);
  for (const auto& e : events) {
    EXPECT_EQ(e.event, "sync-status");
    EXPECT_EQ(e.payload, nullptr);
  }
}

TEST(CommandsMenu, SyncNowDismissesConflictsAndWebTrashFirst) {
  CommandHarness h;
  auto state = h.register_state();
  h.register_engine();
  auto dismissed = std::make_shared<Guarded<std::vector<std::size_t>>>("dismissed kinds");
  h.seams.sync_loop.dismiss = [dismissed](AppState&, const Note& n) { dismissed->lock()->push_back(n.index()); };
  h.engine->set({status::Attention{{note::Conflict{"a.txt", "a (web).txt"}, note::NotSynced{"b.txt", "why"},
                                    note::WebTrash{2, {"c", "d"}}, note::MassDelete{3, {}}}},
                 {}, {}, {}, 0});
  EXPECT_EQ(h.call("popover_action", {{"id", "sync-now"}}).value, nullptr);
  EXPECT_EQ(dismissed->copy(), (std::vector<std::size_t>{2, 1}));
  const auto calls = h.engine->calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "status");
  EXPECT_EQ(calls.back(), "sync_now");
}

TEST(CommandsMenu, OtherIdsAreRefusedUntilTheirSubsystemComesButStillRedraw) {
  CommandHarness h;
  h.register_state();
  h.register_engine();
  const test::Outcome got = h.call("popover_action", {{"id", "see-status"}});
  EXPECT_FALSE(got.resolved);
  EXPECT_EQ(got.value, "unknown action: see-status");
  EXPECT_EQ(h.events->events().size(), 1u);
  EXPECT_TRUE(h.engine->calls().empty());
}

TEST(CommandsMenu, ChooseFolderGivesThePickedPathOrNull) {
  CommandHarness h;
  struct Case {
    const char* picker_output;
    json want;
  };
  const Case cases[] = {{"/home/me/Tavlin", "/home/me/Tavlin"}, {"", nullptr}, {"relative/place", nullptr}};
  for (const Case& c : cases) {
    testing::RecordingScript picker(h.dir.path(), "picker", testing::ScriptOptions::printing(c.picker_output));
    test::ScopedEnv picks("TAVLIN_FOLDER_PICKER", picker.program().string());
    EXPECT_EQ(h.call("choose_folder").value, c.want) << c.picker_output;
  }
}

}  // namespace
}  // namespace tavlin::app
