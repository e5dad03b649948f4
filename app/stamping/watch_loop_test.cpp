/*
 * Drives the watch loop cycle by cycle over real folders in a temporary directory, with the clock,
 * power state, device ids and service steps taken from fixture members. The clock stands still
 * unless a test moves it, so a timed step runs only when a test makes it due or raises a flag.
 * File events come from the real watcher at their own pace, which is why tests that depend on them
 * cycle until a condition holds. Printed lines, counters and the index then show what the loop
 * did.
 */
#include "app/stamping/watch_loop.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/testing/watch_index_test.h"
#include "base/guarded.h"
#include "core/index/folder_tables.h"
#include "testing/temp_dir.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tavlin::testing::write_file;

// Notes the folders whose look is set or put back, by last name only, and reports success for
// everything. The left-pane answer false means that nothing changed.
struct RecordingLooks : FolderLooks {
  std::vector<std::string> calls;
  std::expected<void, std::string> show_orvik_folder_icon(const FolderLookPaths&, const fs::path& folder) override {
    calls.push_back("show " + folder.filename().string());
    return {};
  }
  void put_back_folder_look(const FolderLookPaths&, const fs::path& folder) override {
    calls.push_back("put back " + folder.filename().string());
  }
  std::expected<void, std::string> ensure_orvik_folder_icon(const FolderLookPaths&) override { return {}; }
  std::expected<bool, std::string> point_left_pane_entry(LeftPaneEntry&, const fs::path&) override { return false; }
};

class WatchLoopTest : public testing::WatchIndexTest {
 protected:
  // The callbacks capture the fixture, so a test can change battery_, clock_ or the faults while a
  // loop is running, and a loop must not outlive its test.
  WatchContext context() {
    WatchContext c;
    c.state = state_;
    c.battery_saver_on = [this] { return battery_; };
    c.monotonic = [this] { return clock_; };
    c.day_clock = [] { return DayClock{"2026-03-08", 1'800'000'000, 600}; };
    c.make_pacer = [] { return std::make_unique<index::IdlePacer>(); };
    c.hash_sleep = [](std::chrono::milliseconds) {};
    // A fixed id for every folder makes each root look as if it now lay on a different device from
    // the one noted at start.
    c.device_of = [this](const fs::path& folder) { return other_drive_ ? std::optional<std::uint64_t>(1) : folder_device(folder); };
    c.looks = looks_;
    c.write_snapshot = [this](auto&&...) -> std::expected<void, std::string> {
      ++snapshots_;
      return {};
    };
    c.kept_orvik_folders = [this](const Connection& db) -> std::expected<std::vector<fs::path>, std::string> {
      if (orvik_read_fails_) return std::unexpected("disk I/O error");
      return orvik_folders_that_stay(db);
    };
    c.steps.send_step = [this] {
      ++sends_;
      if (send_fault_) std::rethrow_exception(send_fault_);
    };
    c.steps.poll_status = [this] {
      ++polls_;
      return false;
    };
    c.out = [this](std::string_view line) { out_.emplace_back(line); };
    c.err = [this](std::string_view line) { err_.emplace_back(line); };
    c.event_wait = 50ms;
    return c;
  }
  void watch_folder(const fs::path& folder, std::string_view key) {
    fs::create_directories(folder);
    ASSERT_TRUE(index::add_watched_folder(*state_->index.lock(), folder, "label", key));
  }
  void orvik_folder(const fs::path& folder) {
    fs::create_directories(folder);
    ASSERT_TRUE(index::add_orvik_folder(*state_->index.lock(), folder));
  }
  std::unique_ptr<WatchLoop> start() {
    auto loop = WatchLoop::start(context());
    // The error is read only when the check fails; gtest does not evaluate the message otherwise.
    EXPECT_TRUE(loop) << loop.error();
    return loop ? std::move(*loop) : nullptr;
  }
  // Cycles until the condition holds, at most about 10 seconds of waiting for events.
  bool cycle_until(WatchLoop& loop, const std::function<bool()>& condition) {
    for (int i = 0; i < 200; ++i) {
      if (condition()) return true;
      loop.cycle();
    }
    return condition();
  }
  void cycles(WatchLoop& loop, int count) {
    for (int i = 0; i < count; ++i) loop.cycle();
  }
  bool printed(const std::string& line) { return std::ranges::find(out_, line) != out_.end(); }
  std::optional<std::string> hold_day_of(const fs::path& file) {
    auto day = state_->index.lock()->query_text(
        "SELECT v.hold_day FROM versions v JOIN files f ON f.device_local_file_id = v.file_id WHERE f.path = ?1",
        index::path_key(file));
    return day ? *day : std::nullopt;
  }

  std::chrono::steady_clock::time_point clock_{std::chrono::hours(100)};
  bool battery_ = false;
  bool other_drive_ = false;
  bool orvik_read_fails_ = false;
  int snapshots_ = 0, sends_ = 0, polls_ = 0;
  std::exception_ptr send_fault_;
  std::shared_ptr<RecordingLooks> looks_ = std::make_shared<RecordingLooks>();
  std::vector<std::string> out_, err_;
};

TEST_F(WatchLoopTest, StartUpScansEachRootOnceAndHoldsOnlyWatchedFolderFiles) {
  watch_folder(dir_ / "w", "k1");
  orvik_folder(dir_ / "o");
  watch_folder(dir_ / "both", "k2");
  orvik_folder(dir_ / "both");
  write_file(dir_ / "w" / "a.txt", "a");
  write_file(dir_ / "o" / "b.txt", "b");
  write_file(dir_ / "both" / "c.txt", "c");
  auto loop = start();
  // Three files and three folders although four list entries were added: "both" is on two lists
  // but is one root.
  EXPECT_TRUE(printed("sync_loop: initial scan found 3 file(s) to queue across 3 folder(s)"));
  EXPECT_EQ(hold_day_of(dir_ / "w" / "a.txt"), "2026-03-08");
  EXPECT_EQ(hold_day_of(dir_ / "o" / "b.txt"), std::nullopt);
  EXPECT_EQ(loop->roots().at(index::path_key(dir_ / "both")).kind, RootKind::OrvikFolder);
  auto shown = looks_->calls;
  std::ranges::sort(shown);
  EXPECT_EQ(shown, (std::vector<std::string>{"show both", "show o"}));
  EXPECT_EQ(state_->orvik_folders.copy().size(), 2u);
}

TEST_F(WatchLoopTest, ARenameAMoveAndAMovedInFolderKeepOrGainTheirRecords) {
  watch_folder(dir_ / "w", "k1");
  orvik_folder(dir_ / "o");
  write_file(dir_ / "w" / "a.txt", "moving file");
  auto loop = start();
  const auto id = file_id(dir_ / "w" / "a.txt");
  ASSERT_TRUE(id);
  fs::rename(dir_ / "w" / "a.txt", dir_ / "w" / "renamed.txt");
  ASSERT_TRUE(cycle_until(*loop, [&] { return recorded(dir_ / "w" / "renamed.txt"); }));
  // The same id shows that the rename was taken as a move of the known file, not as one file gone
  // and a new one found.
  EXPECT_EQ(file_id(dir_ / "w" / "renamed.txt"), id);
  fs::rename(dir_ / "w" / "renamed.txt", dir_ / "o" / "moved.txt");
  ASSERT_TRUE(cycle_until(*loop, [&] { return recorded(dir_ / "o" / "moved.txt"); }));
  EXPECT_EQ(file_id(dir_ / "o" / "moved.txt"), id);

  // Built outside every root, the tree brings no event for c.txt while it is written; after the
  // rename the loop has to find the file two folders down by itself.
  write_file(dir_ / "outside" / "tree" / "deep" / "c.txt", "moved in");
  fs::rename(dir_ / "outside" / "tree", dir_ / "w" / "tree");
  EXPECT_TRUE(cycle_until(*loop, [&] { return recorded(dir_ / "w" / "tree" / "deep" / "c.txt"); }));
}

TEST_F(WatchLoopTest, DeletionsMarkGoneOnlyBelowARootThatIsStillThere) {
  watch_folder(dir_ / "w", "k1");
  watch_folder(dir_ / "r", "k2");
  write_file(dir_ / "w" / "sub" / "x.txt", "x");
  write_file(dir_ / "w" / "sub" / "y.txt", "y");
  write_file(dir_ / "w" / "z.txt", "z");
  write_file(dir_ / "r" / "r.txt", "r");
  auto loop = start();
  fs::remove_all(dir_ / "w" / "sub");
  ASSERT_TRUE(cycle_until(*loop, [&] { return gone(dir_ / "w" / "sub" / "x.txt") && gone(dir_ / "w" / "sub" / "y.txt"); }));

  fs::remove_all(dir_ / "r");
  // w is still there, but its device no longer matches the one noted at start, so z.txt may not be
  // marked even though it is really deleted.
  other_drive_ = true;
  fs::remove(dir_ / "w" / "z.txt");
  cycles(*loop, 10);
  state_->rescan_wanted = true;
  cycles(*loop, 2);
  EXPECT_FALSE(gone(dir_ / "w" / "z.txt")) << "a root on another file system is not the root";
  EXPECT_FALSE(gone(dir_ / "r" / "r.txt")) << "a deleted root marks nothing";
  other_drive_ = false;
  // The event for z.txt has passed by now, so the rescan has to mark it; r is still missing, so
  // r.txt stays as it was.
  state_->rescan_wanted = true;
  cycles(*loop, 2);
  EXPECT_TRUE(gone(dir_ / "w" / "z.txt"));
  EXPECT_FALSE(gone(dir_ / "r" / "r.txt"));
}

TEST_F(WatchLoopTest, BatterySaverPutsFilesOffThenTwentyFiveGoPerCycle) {
  watch_folder(dir_ / "w", "k1");
  for (int i = 0; i < 30; ++i) write_file(dir_ / "w" / ("f" + std::to_string(i) + ".txt"), std::to_string(i));
  battery_ = true;
  auto loop = start();
  EXPECT_EQ(loop->deferred_count(), 30u);
  EXPECT_EQ(query_count("SELECT COUNT(*) FROM files"), 0);
  loop->cycle();
  EXPECT_EQ(loop->deferred_count(), 30u);
  battery_ = false;
  // The first cycle without the saver takes 25 of the 30, leaving 5 for the next one.
  loop->cycle();
  EXPECT_EQ(loop->deferred_count(), 5u);
  EXPECT_EQ(query_count("SELECT COUNT(*) FROM files"), 25);
  loop->cycle();
  EXPECT_EQ(query_count("SELECT COUNT(*) FROM files"), 30);
}

TEST_F(WatchLoopTest, TheWalkStepFollowsTheIndexAndKeepsEveryRootWhenItsReadFails) {
  // Started with no folders, so both of those added below can only be found by the walk step.
  auto loop = start();
  watch_folder(dir_ / "w", "k1");
  write_file(dir_ / "w" / "a.txt", "a");
  orvik_folder(dir_ / "o");
  write_file(dir_ / "o" / "b.txt", "b");
  clock_ += 3s;
  loop->cycle();
  EXPECT_TRUE(printed("sync_loop: picked up a newly watched folder: " + index::path_text(dir_ / "w")));
  EXPECT_TRUE(printed("sync_loop: picked up a newly added Orvik Folder: " + index::path_key(dir_ / "o")));
  EXPECT_TRUE(recorded(dir_ / "w" / "a.txt"));
  EXPECT_TRUE(recorded(dir_ / "o" / "b.txt"));
  EXPECT_EQ(snapshots_, 1);

  // Both reads fail at once: the flag breaks the Orvik list, the renamed table the watched one.
  // Neither failure may look like an empty list, which would remove both roots.
  orvik_read_fails_ = true;
  ASSERT_TRUE(state_->index.lock()->exec("ALTER TABLE watched_folders RENAME TO away"));
  clock_ += 3s;
  loop->cycle();
  EXPECT_EQ(loop->roots().size(), 2u);
  EXPECT_EQ(unsent_versions(dir_ / "w" / "a.txt"), 1);
  ASSERT_TRUE(state_->index.lock()->exec("ALTER TABLE away RENAME TO watched_folders"));
  orvik_read_fails_ = false;

  ASSERT_TRUE(index::remove_watched_folder(*state_->index.lock(), "k1"));
  ASSERT_TRUE(state_->index.lock()->execute("DELETE FROM orvik_folders"));
  clock_ += 3s;
  loop->cycle();
  EXPECT_TRUE(loop->roots().empty());
  // Unsent versions go with a removed watched folder but stay with a removed Orvik Folder.
  EXPECT_EQ(unsent_versions(dir_ / "w" / "a.txt"), 0);
  EXPECT_EQ(unsent_versions(dir_ / "o" / "b.txt"), 1);
  EXPECT_EQ(looks_->calls.back(), "put back o");
  EXPECT_TRUE(state_->orvik_folders.copy().empty());
  EXPECT_TRUE(printed("sync_loop: stopped watching a removed folder: " + index::path_text(dir_ / "w")));
}

TEST_F(WatchLoopTest, WakeRunsTheServiceStepAndPollAtOnceAndRescanWalksEveryRoot) {
  watch_folder(dir_ / "w", "k1");
  write_file(dir_ / "w" / "a.txt", "a");
  auto loop = start();
  loop->cycle();
  EXPECT_EQ(sends_ + polls_ + snapshots_, 0);
  // Long enough for all three timers, the poll's 20 seconds being the longest.
  clock_ += 20s;
  loop->cycle();
  EXPECT_EQ(polls_, 1);
  EXPECT_EQ(loop->poll_level(), 1);
  // The clock stands still here, so the second send and poll come from the flag.
  state_->watch_round_wanted = true;
  loop->cycle();
  EXPECT_EQ(sends_, 2);
  EXPECT_EQ(polls_, 2);

  // With the rows gone and the file unchanged on disk, it takes a rescan to record it again.
  ASSERT_TRUE(state_->index.lock()->execute("DELETE FROM files"));
  const int walks = snapshots_;
  state_->rescan_wanted = true;
  loop->cycle();
  EXPECT_TRUE(recorded(dir_ / "w" / "a.txt"));
  EXPECT_EQ(snapshots_, walks + 1);
  // The rescan sets the level to 0, and the empty poll in the same cycle raises it to 1.
  EXPECT_EQ(loop->poll_level(), 1);
}

TEST_F(WatchLoopTest, AStepThatThrowsIsPrintedAndTheLoopGoesOnButAPoisonedLockIsFatal) {
  watch_folder(dir_ / "w", "k1");
  auto loop = start();
  send_fault_ = std::make_exception_ptr(std::filesystem::filesystem_error("directory iterator cannot advance",
                                                                          std::make_error_code(std::errc::io_error)));
  // The flag makes the service step due at once, so the fault is met in the very next cycle.
  state_->watch_round_wanted = true;
  loop->cycle();
  EXPECT_EQ(sends_, 1);
  EXPECT_EQ(polls_, 1) << "the steps after the failed one run in the same cycle";
  ASSERT_EQ(err_.size(), 1u);
  EXPECT_TRUE(err_[0].starts_with("sync_loop: the send step failed: ")) << err_[0];

  write_file(dir_ / "w" / "a.txt", "a");
  // The fault is still set, but with the clock standing still the send step is not due, so it does
  // not come up again here.
  EXPECT_TRUE(cycle_until(*loop, [&] { return recorded(dir_ / "w" / "a.txt"); }));

  // run_step rethrows this one, so it leaves cycle() instead of ending as a printed line.
  send_fault_ = std::make_exception_ptr(PoisonedLock("fatal: a lock was poisoned: index"));
  state_->watch_round_wanted = true;
  EXPECT_THROW(loop->cycle(), PoisonedLock);
}

TEST_F(WatchLoopTest, AnOrvikFolderStoredAsItsKeyIsFoundInItsOwnSpelling) {
  write_file(dir_ / "Old Photos" / "Trip" / "p.jpg", "photo");
  ASSERT_TRUE(index::add_orvik_folder(*state_->index.lock(), dir_ / "Old Photos"));
  auto loop = start();
  EXPECT_TRUE(recorded(dir_ / "Old Photos" / "Trip" / "p.jpg"));
  // An empty error list shows that the folder could be watched as well as scanned.
  EXPECT_TRUE(err_.empty());
  // Later events carry the disk spelling and are matched to the root by key.
  write_file(dir_ / "Old Photos" / "new.jpg", "new");
  EXPECT_TRUE(cycle_until(*loop, [&] { return recorded(dir_ / "Old Photos" / "new.jpg"); }));
  fs::remove(dir_ / "Old Photos" / "new.jpg");
  EXPECT_TRUE(cycle_until(*loop, [&] { return gone(dir_ / "Old Photos" / "new.jpg"); }));
}

TEST_F(WatchLoopTest, AMissingRootIsCouldNotWatchAndAWatcherThatCannotStartEndsTheLoop) {
  ASSERT_TRUE(index::add_orvik_folder(*state_->index.lock(), dir_ / "absent"));
  auto loop = start();
  ASSERT_EQ(err_.size(), 1u);
  EXPECT_TRUE(err_[0].starts_with("sync_loop: could not watch " + index::path_key(dir_ / "absent") + ": ")) << err_[0];
  EXPECT_EQ(loop->roots().size(), 1u);

  err_.clear();
  auto c = context();
  // With a watcher, watch_loop would cycle forever; the failing maker lets the test call it
  // directly and get control back.
  c.make_watcher = [] { return std::unexpected(std::string("too many open files")); };
  watch_loop(std::move(c));
  EXPECT_EQ(err_, std::vector<std::string>{"sync_loop: could not start a filesystem watcher: too many open files"});
}

}  // namespace
}  // namespace tavlin::app
