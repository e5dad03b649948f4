#include "app/window_commands.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/notice_memory.h"
#include "testing/engine_double.h"
#include "testing/index_rows.h"
#include "testing/scoped_env.h"

namespace tavlin::app {
namespace {

class WindowCommands : public testing::IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    add_file({.path = "/home/a/tavlin/a.pdf", .id = "f1", .display_path = "/home/a/Tavlin/a.pdf"});
    for (const char* id : {"v1", "v2", "v3"})
      add_version({.version_id = id, .file_id = "f1", .sha256 = std::string("sha-") + id,
                   .hold_day = std::string(id == std::string("v3") ? "2026-03-01" : "2026-03-02")});
    state_ = std::make_unique<AppState>(AppStateInit{"https://tavlin.example", dir_.path(), {}, std::move(db_), {}, {}});
    deps_.day_clock = [] { return DayClock{"2026-03-02", 1'772'445'600, 600}; };
  }

  testing::ScopedEnv home_{"HOME", std::string("/home/a")};
  std::unique_ptr<AppState> state_;
  void show(EngineStatus status) {
    testing::EngineDouble::Answers answers;
    answers.status = std::move(status);
    engine_.set(std::move(answers));
  }
  testing::EngineDouble engine_;
  WindowCommandDeps deps_;
};

TEST_F(WindowCommands, PopoverCardDropsDismissedNotesAndTellsOfHeldVersions) {
  const Note conflict = note::Conflict{"a.pdf", "a (web).pdf"};
  const Note trash = note::WebTrash{2, {"x", "y"}};
  dismiss(state_->notices, conflict);
  dismiss(state_->notices, trash);
  show(status::Attention{{conflict, trash}});
  const CardView card = popover_card(*state_, engine_, deps_);
  EXPECT_EQ(card.state, "upToDate");
  EXPECT_EQ(card.sub, "2 files \u00b7 Stamps tonight");
  EXPECT_EQ(card.signed_in_as, std::nullopt);

  show(status::Paused{});
  EXPECT_EQ(popover_card(*state_, engine_, deps_).state, "paused");
  EXPECT_NE(popover_card(*state_, engine_, deps_).sub, "2 files \u00b7 Stamps tonight");
}

TEST_F(WindowCommands, GearMenuWhilePausedOffersResume) {
  show(status::Paused{});
  const auto items = gear_menu(*state_, engine_);
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items[2].id, "resume");
  show(status::UpToDate{3});
  EXPECT_EQ(gear_menu(*state_, engine_)[2].id, "pause");
}

}  // namespace
}  // namespace tavlin::app
