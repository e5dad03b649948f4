/*
 * Runs the window commands on a real index in a temporary directory, with an engine double that
 * gives whatever status a test sets. WindowCommands fills the index and fixes the day, and
 * SetupFinish adds a loop that records its events and a registry under the same directory. The
 * set-up tests then read the stored preferences back to see how far a finish came. The last test
 * works through the command harness and a script standing in for the folder picker.
 */
#include "app/windows/window_commands.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/testing/command_harness_test.h"
#include "app/testing/engine_double.h"
#include "app/ui/notice_memory.h"
#include "app/windows/run_entry.h"
#include "app/windows/sync_folder_choice.h"
#include "core/index/prefs.h"
#include "platform/loop/app_loop.h"
#include "platform/loop/event_sink.h"
#include "platform/registry/registry.h"
#include "testing/index_rows.h"
#include "testing/recording_script.h"
#include "testing/scoped_env.h"

namespace tavlin::app {
namespace {

class WindowCommands : public testing::IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    add_file({.path = "/home/a/tavlin/a.pdf", .id = "f1", .display_path = "/home/a/Tavlin/a.pdf"});
    // The fixed day is 2026-03-02. v1 and v2 are held for that day and v3 for the day before, so
    // v3 is already due and two count as held.
    for (const char* id : {"v1", "v2", "v3"})
      add_version({.version_id = id, .file_id = "f1", .sha256 = std::string("sha-") + id,
                   .hold_day = std::string(id == std::string("v3") ? "2026-03-01" : "2026-03-02")});
    // The database moves into the state here, so rows must be added before this line; later reads
    // go through the state's index.
    state_ = std::make_unique<AppState>(AppStateInit{"https://tavlin.example", dir_.path(), {}, std::move(db_), {}, {}});
    // A fixed day keeps the count of held versions the same whatever the date of the run.
    deps_.day_clock = [] { return DayClock{"2026-03-02", 1'772'445'600, 600}; };
  }

  testing::ScopedEnv home_{"HOME", std::string("/home/a")};
  std::unique_ptr<AppState> state_;
  void show(EngineStatus status) {
    // Sets the status alone; the double's other answers keep their defaults.
    testing::EngineDouble::Answers answers;
    answers.status = std::move(status);
    engine_.set(std::move(answers));
  }
  testing::EngineDouble engine_;
  WindowCommandDeps deps_;
};

// With both notes dismissed nothing is left to attend to, so the card turns to up to date and has
// room for the held versions.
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
  // A paused card keeps its own line even though the same two versions are still held.
  EXPECT_NE(popover_card(*state_, engine_, deps_).sub, "2 files \u00b7 Stamps tonight");
}

TEST_F(WindowCommands, GearMenuWhilePausedOffersResume) {
  show(status::Paused{});
  const auto items = gear_menu(*state_, engine_);
  // Must stop the test here on a short menu, as the next line reads the third entry.
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items[2].id, "resume");
  show(status::UpToDate{3});
  EXPECT_EQ(gear_menu(*state_, engine_)[2].id, "pause");
}

class SetupFinish : public WindowCommands {
 protected:
  void SetUp() override {
    WindowCommands::SetUp();
    app_->set_event_sink(events_);
    effects_.program_path = [] { return std::expected<std::filesystem::path, std::string>("/opt/tavlin/orvik"); };
    // The real run entry writer is used, which lets a test make its registry write fail.
    effects_.set_run_entry = [](const std::filesystem::path& program, bool on) {
      return set_run_entry(kRunKey, program, on);
    };
  }
  // An empty answer means the preference was never written. The lock ends on return, so a test can
  // call this between commands.
  std::optional<std::string> stored(std::string_view key) {
    auto index = state_->index.lock();
    return index::pref_get(*index, key).value();
  }
  Reply finish(const std::string& folder, bool start_with_windows = true) {
    return setup_finish(app_, *state_, effects_, folder, start_with_windows, false);
  }

  // Both variables are set before the loop below is created, because members are initialised in
  // the order they are declared.
  testing::ScopedEnv platform_root_{"TAVLIN_PLATFORM_ROOT", (dir_.path() / "platform").string()};
  testing::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
  platform::AppHandle app_ = platform::AppLoop::create({1, 1});
  std::shared_ptr<platform::RecordingEventSink> events_ = std::make_shared<platform::RecordingEventSink>();
  SwitchEffects effects_;
  testing::TempDir elsewhere_;
};

// The refusal comes from the first step, so no later one has run.
TEST_F(SetupFinish, ADriveRootWritesNothingAndSendsNoEvent) {
  const auto reply = finish("/");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), kWholeDrive);
  EXPECT_EQ(stored("sync_folder"), std::nullopt);
  EXPECT_EQ(stored("setup_done"), std::nullopt);
  EXPECT_TRUE(events_->events().empty());
}

TEST_F(SetupFinish, AFailedRunWriteKeepsTheFolderAndTheSetUpMark) {
  // Makes the write of the run entry fail, which is a step in the middle of the finish.
  ASSERT_TRUE(platform::registry().fail_writes(platform::Hive::CurrentUser, kRunKey, std::nullopt));
  const auto folder = elsewhere_.path() / "My Tavlin";
  const auto reply = finish(folder.string());
  ASSERT_FALSE(reply);
  EXPECT_TRUE(reply.error().starts_with("registry error")) << reply.error();
  EXPECT_EQ(stored("sync_folder"), folder.string());
  EXPECT_EQ(stored("setup_done"), "1");
  // The preference is stored even though the run entry failed, so the stored value can be "1" with
  // no entry behind it. The explorer switch comes after the failure and stays unwritten.
  EXPECT_EQ(stored("start_with_windows"), "1");
  EXPECT_EQ(stored("explorer_shell"), std::nullopt);
  EXPECT_TRUE(events_->events().empty());
}

TEST_F(SetupFinish, ASetUpThatMovedNothingRepliesZeroAndTellsTheWindows) {
  const auto folder = elsewhere_.path() / "My Tavlin";
  const auto reply = finish(folder.string(), false);
  ASSERT_TRUE(reply) << reply.error();
  // The reply is the number of files moved, here none, and not the folder.
  EXPECT_EQ(*reply, 0);
  EXPECT_EQ(stored("setup_done"), "1");
  EXPECT_EQ(stored("start_with_windows"), "0");
  EXPECT_EQ(stored("explorer_shell"), "0");
  EXPECT_EQ(events_->events(), (std::vector<platform::SentEvent>{{"sync-status", nullptr}}));

  // The trailing slash must come back unchanged, both in the reply and in the stored preference.
  const std::string other = (elsewhere_.path() / "Other place/").string();
  EXPECT_EQ(prefs_change_folder(*state_, other).value(), other);
  EXPECT_EQ(stored("sync_folder"), (elsewhere_.path() / "Other place/").string());
  // Still the one event from set-up: changing the folder through the preferences sends none.
  EXPECT_EQ(events_->events().size(), 1u);
}

TEST(ChooseFolder, TitledAndStartingAtHomeWhenItExists) {
  test::CommandHarness h;
  testing::RecordingScript picker(h.dir.path(), "picker", testing::ScriptOptions::printing("/home/a/Tavlin"));
  // The script takes the picker's place, prints a fixed path and records its arguments for the
  // checks below.
  test::ScopedEnv picks("TAVLIN_FOLDER_PICKER", picker.program().string());
  {
    test::ScopedEnv home("HOME", h.dir.path().string());
    EXPECT_EQ(h.call("choose_folder", nlohmann::json::object(), "setup").value, "/home/a/Tavlin");
  }
  {
    // A home that does not exist must not stop the picker from opening.
    test::ScopedEnv home("HOME", (h.dir.path() / "missing").string());
    EXPECT_EQ(h.call("choose_folder", nlohmann::json::object(), "setup").value, "/home/a/Tavlin");
  }
  const auto runs = picker.runs();
  ASSERT_EQ(runs.size(), 2u);
  // The home folder is passed with a slash at its end, so the picker starts inside it rather than
  // taking its last part as a file name.
  EXPECT_EQ(runs[0].args, (std::vector<std::string>{"--file-selection", "--directory",
                                                    "--filename=" + h.dir.path().string() + "/",
                                                    "--title=Choose your Tavlin folder"}));
  // Without a home to start from, the "--filename" argument is left out altogether.
  EXPECT_EQ(runs[1].args,
            (std::vector<std::string>{"--file-selection", "--directory", "--title=Choose your Tavlin folder"}));
}

}  // namespace
}  // namespace tavlin::app
