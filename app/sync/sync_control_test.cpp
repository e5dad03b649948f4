// The sync control over a handle with no worker thread: the engine's status is a board a test fills,
// the index is real, and the commands sent are read back from the channel.
#include "app/sync/sync_control.h"

#include <gtest/gtest.h>

#include "app/sync/status_derivation.h"
#include "app/testing/sync_app_fixture.h"
#include "core/index/file_records.h"
#include "testing/recording_script.h"
#include "testing/scoped_env.h"

namespace tavlin::app {
namespace {

using namespace std::chrono_literals;
using sync::SyncStatus;

// Builds the control by hand in place of start_sync_worker. The test keeps the receiving end of
// the command channel, so a command stays there until sent() takes it out.
class SyncControlTest : public testing::SyncAppTest {
 protected:
  SyncControlTest() {
    auto [sender, receiver] = channel<SyncCommand>("commands");
    commands_.emplace(std::move(receiver));
    handle_ = std::make_shared<SyncHandle>(state_, shared_, std::move(sender));
    control_ = std::make_unique<SyncControl>(handle_);
  }

  // The first call makes the board and puts it in the slot; later calls replace its content in
  // place, as the control reads the same shared board.
  void show(SyncStatus status) {
    if (!board_) {
      board_ = std::make_shared<sync::StatusBoard>();
      *shared_->status_slot.lock() = board_;
    }
    sync::status_replace(*board_, std::move(status));
  }
  // The index of the command sent, or -1 when none was.
  int sent() {
    // A deadline of now makes this a poll: it takes one waiting command or gives up at once, so a
    // test that sends nothing does not hang.
    auto got = commands_->receive_until(std::chrono::steady_clock::now());
    auto* command = std::get_if<SyncCommand>(&got);
    return command ? static_cast<int>(command->index()) : -1;
  }
  // Enters a file as a scan would, with its hash and, when given, the day it is held until. It
  // writes only the index row; a test that needs the file on disk makes it separately.
  void record(const std::filesystem::path& file, const std::string& sha, std::optional<std::string> hold_day = {}) {
    auto index = state_->index.lock();
    ASSERT_TRUE(index::upsert_scanned_file(*index, file, sha, 5, 100, std::nullopt, hold_day));
  }
  // Marks the hash proven in both tables, because the stamp is looked up by hash while the recent
  // list reads each file's own status. Rows recorded later are not covered, so prove() follows
  // record().
  void prove(const std::string& sha) {
    auto index = state_->index.lock();
    ASSERT_TRUE(index->execute("UPDATE versions SET status = 'proven' WHERE sha256 = ?1", sha));
    ASSERT_TRUE(index->execute("UPDATE files SET status = 'proven' WHERE sha256 = ?1", sha));
  }

  // Time comes from the fixture's clock at each call, so a test moves it by changing clock_.now
  // and never sleeps.
  std::shared_ptr<SyncShared> shared_ = std::make_shared<SyncShared>([this] { return clock_.now; });
  // Optional so that a test can destroy the receiver and play a worker that has ended.
  std::optional<Receiver<SyncCommand>> commands_;
  std::shared_ptr<SyncHandle> handle_;
  std::unique_ptr<SyncControl> control_;
  std::shared_ptr<sync::StatusBoard> board_;
};

// Fills the two counts with different numbers, 7 and 4, so a status that took the wrong one would
// fail its comparison.
SyncStatus engine_in(sync::SyncState state) {
  SyncStatus status;
  status.state = std::move(state);
  status.synced_files = 7;
  status.changes_while_offline = 4;
  return status;
}

// One row of the status table. The defaults describe a signed-in, set-up program whose pass has
// ended with nothing pending, so a row names only what departs from that.
struct StatusCase {
  const char* name;
  // Empty means that the slot holds no board, as before the engine opens.
  std::optional<SyncStatus> engine;
  EngineStatus expected;
  bool signed_in = true;
  bool set_up = true;
  std::optional<std::string> open_error = {};
  std::uint64_t pending = 0;
  bool pass_done = true;
  bool pass_wanted = false;
  std::optional<std::string> old_folders = {};
  bool paused = false;
};

TEST_F(SyncControlTest, StatusOverEngineStatesWorkerFlagsOldFoldersAndThePause) {
  using sync::FailureItem;
  const std::string deep(kTooDeepReason);
  // A first sight of 50 bytes left sets the mark to 50, so the expected percent is (50 - 50) * 100
  // / 50 = 0, whatever the transfer's own 10 of 100 says.
  SyncStatus uploading = engine_in(sync::Syncing{2});
  uploading.transfer = sync::Transfer{"a.txt", 10, 100};
  uploading.bytes_waiting = 50;
  // Both waits are set at once, so the row proves which one is shown and not merely that one is.
  SyncStatus on_battery = engine_in(sync::Syncing{3});
  on_battery.waiting_on_battery = 1;
  on_battery.waiting_to_settle = 2;
  SyncStatus settling = engine_in(sync::Syncing{3});
  settling.waiting_to_settle = 2;
  // Copies the two waits as well, so catching up has to win over both.
  SyncStatus catching_up = on_battery;
  catching_up.catching_up = true;
  SyncStatus uploading_while_catching_up = uploading;
  uploading_while_catching_up.catching_up = true;
  const std::vector<std::string> names = {"x.txt", "y.txt"};
  // Five failures for four notes: the repeated "a/b/c.txt" is dropped. The conflict comes second
  // here but first in the expected list, which shows the sort; the others keep their order.
  const SyncStatus failures = engine_in(sync::NeedsAttention{{
      FailureItem{"a/b/c.txt", "Too big.", {}},
      FailureItem{"Work/report.pdf", "Changed on both sides.", "Work/report (web).pdf"},
      FailureItem{"a/b/c.txt", "Too big.", {}},
      FailureItem{"a/b/c/d/e/x", deep, {}},
      FailureItem{"", "Tavlin couldn't check the web.", {}},
  }});
  // The too-deep path shrinks to its top folder "a", and the failure without a path is shown under
  // "Tavlin".
  const std::vector<Note> failure_notes = {note::Conflict{"report.pdf", "report (web).pdf"},
                                           note::NotSynced{"a/b/c.txt", "Too big."}, note::NotSynced{"a", deep},
                                           note::NotSynced{"Tavlin", "Tavlin couldn't check the web."}};
  // The rows run in order on one control, so the progress mark carries over between neighbours
  // that are all syncing. The first upload sets it to 50, the battery and catching-up rows leave
  // it there, and the second upload with 50 left is again at 0 percent.
  const StatusCase cases[] = {
      {"signed out and not set up", engine_in(sync::UpToDate{}), status::SignedOut{}, false, false},
      {"not set up, whatever the engine says", engine_in(sync::Stopped{"x"}), status::NeedsSetup{}, true, false},
      {"open error", std::nullopt, status::Attention{{note::NotSynced{"Tavlin", "could not"}}}, true, true, "could not"},
      {"no engine yet, nothing left", std::nullopt, status::UpToDate{0}},
      {"no engine yet, a pass wanted", std::nullopt, status::Waiting{3}, true, true, {}, 3, false, true},
      {"up to date", engine_in(sync::UpToDate{}), status::UpToDate{7}},
      {"just opened: waiting until a pass ends", engine_in(sync::UpToDate{}), status::Waiting{0}, true, true, {}, 0,
       false},
      {"up to date with files pending", engine_in(sync::UpToDate{}), status::Waiting{2}, true, true, {}, 2},
      {"uploading", uploading, status::Syncing{activity::Uploading{"a.txt", 10, 100}, 2, 50, 0}},
      {"battery saver before settling", on_battery, status::Syncing{activity::BatterySaver{}, 3, 0, {}}},
      {"catching up before the battery saver", catching_up, status::Syncing{activity::CatchingUp{}, 3, 0, {}}},
      {"an upload before catching up", uploading_while_catching_up,
       status::Syncing{activity::Uploading{"a.txt", 10, 100}, 2, 50, 0}},
      {"settling", settling, status::Syncing{activity::Settling{2}, 3, 0, {}}},
      {"mass delete here", engine_in(sync::Paused{sync::MassDelete{sync::DeleteDirection::LocalToWeb, 25, names}}),
       status::Attention{{note::MassDelete{25, names}}}},
      {"mass delete on the web", engine_in(sync::Paused{sync::MassDelete{sync::DeleteDirection::WebToLocal, 2, names}}),
       status::Attention{{note::WebTrash{2, names}}}},
      {"paused by the person", engine_in(sync::Paused{sync::ByPerson{}}), status::Paused{}},
      {"metered", engine_in(sync::Paused{sync::Metered{}}), status::Paused{}},
      {"offline", engine_in(sync::Offline{}), status::Offline{4}},
      {"offline while the person paused", engine_in(sync::Offline{}), status::Paused{}, true, true, {}, 0, true, false,
       {}, true},
      {"engine signed out", engine_in(sync::SignedOut{}), status::SignedOut{}},
      {"failures: one note each, sorted", failures, status::Attention{failure_notes}},
      {"a conflict while the person paused",
       engine_in(sync::NeedsAttention{{FailureItem{"f.txt", "both", "f (web).txt"}}}),
       status::Attention{{note::Conflict{"f.txt", "f (web).txt"}}}, true, true, {}, 0, true, false, {}, true},
      {"stopped", engine_in(sync::Stopped{"Sync stopped."}), status::Attention{{note::NotSynced{"Tavlin", "Sync stopped."}}}},
      {"old folders pending", engine_in(sync::UpToDate{}), status::Attention{{note::OldFolders{}}}, true, true, {}, 0,
       true, false, "pending"},
      {"old folders notified still shows", engine_in(sync::Stopped{"s"}),
       status::Attention{{note::NotSynced{"Tavlin", "s"}, note::OldFolders{}}}, true, true, {}, 0, true, false, "notified"},
      {"old folders dismissed", engine_in(sync::UpToDate{}), status::UpToDate{7}, true, true, {}, 0, true, false,
       "dismissed"},
      {"old folders do not touch syncing", settling, status::Syncing{activity::Settling{2}, 3, 0, {}}, true, true, {}, 0,
       true, false, "pending"},
  };
  // Each round writes every input, defaults included, so that nothing from the row before leaks
  // into this one.
  for (const auto& c : cases) {
    *state_->install_credential.lock() = c.signed_in ? std::optional<std::string>("credential-1") : std::nullopt;
    set_pref("setup_done", c.set_up ? "1" : "0");
    set_pref("old_folders_note", c.old_folders.value_or(""));
    *shared_->open_error.lock() = c.open_error;
    *shared_->status_slot.lock() = nullptr;
    // Must go along with the emptied slot: show() fills the slot only when it makes a new board,
    // so a kept one would never be seen by the control.
    board_.reset();
    if (c.engine) show(*c.engine);
    shared_->pending_count = c.pending;
    shared_->pass_done = c.pass_done;
    shared_->pass_wanted = c.pass_wanted;
    shared_->paused = c.paused;
    EXPECT_EQ(control_->status(), c.expected) << c.name;
  }
}

TEST_F(SyncControlTest, ThePercentCountsFromTheMostBytesLeftOfTheSyncingSpell) {
  set_pref("setup_done", "1");
  shared_->pass_done = true;
  shared_->pass_wanted = false;
  auto syncing_with = [](std::uint64_t left) {
    SyncStatus status = engine_in(sync::Syncing{1});
    status.bytes_waiting = left;
    return status;
  };
  // The mark becomes 200 at the first step, so 50 left gives 150 * 100 / 200 = 75 and 1 left gives
  // 199 * 100 / 200 = 99, rounded down. Up to date resets it; otherwise the last step would read
  // 190 * 100 / 200 = 95 and not 0.
  const std::pair<SyncStatus, std::optional<std::uint8_t>> steps[] = {
      {syncing_with(200), 0}, {syncing_with(50), 75}, {syncing_with(1), 99}, {syncing_with(0), std::nullopt},
      {engine_in(sync::UpToDate{}), std::nullopt}, {syncing_with(10), 0},
  };
  for (const auto& [engine, percent] : steps) {
    show(engine);
    const auto status = control_->status();
    // The up-to-date step has no percent to compare; it is there for the reset that its status()
    // call causes.
    if (const auto* syncing = std::get_if<status::Syncing>(&status)) {
      EXPECT_EQ(syncing->percent, percent) << engine.bytes_waiting;
    }
  }
}

TEST_F(SyncControlTest, SyncNowReleasesHoldsRaisesTheFlagsAndShowsCheckingFor90Seconds) {
  set_pref("setup_done", "1");
  // The hold day makes this the one file that sync now has to release.
  record(root_ / "held.txt", "sha-h", "2026-12-31");
  shared_->pass_done = true;
  shared_->pass_wanted = false;
  // No transfer and no waits, so the activity is sending, one of the two that turn into checking.
  show(engine_in(sync::Syncing{1}));

  ::testing::internal::CaptureStdout();
  control_->sync_now();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "sync_now: released 1 file(s) held for tonight\n");
  EXPECT_TRUE(state_->watch_round_wanted && state_->rescan_wanted && state_->device_folders_wanted &&
              state_->device_report_wanted);
  EXPECT_TRUE(shared_->interrupt->load());
  EXPECT_TRUE(shared_->pass_wanted);
  // The position of the command in the SyncCommand variant; reordering its alternatives would
  // change the numbers tested in this file.
  EXPECT_EQ(sent(), 1) << "SyncNow";

  shared_->pass_wanted = false;
  EXPECT_EQ(control_->status(), EngineStatus(status::Syncing{activity::Checking{}, 1, 0, {}}));
  // Tests both sides of the limit: at 89 seconds the request still counts as recent, and at
  // exactly 90 it no longer does.
  clock_.now += 89s;
  EXPECT_EQ(control_->status(), EngineStatus(status::Syncing{activity::Checking{}, 1, 0, {}}));
  clock_.now += 1s;
  EXPECT_EQ(control_->status(), EngineStatus(status::Syncing{activity::Sending{}, 1, 0, {}}));

  ::testing::internal::CaptureStdout();
  // The first call released the only hold, so this one releases 0 files and prints nothing.
  control_->sync_now();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "nothing held is not worth a line";
}

TEST_F(SyncControlTest, PauseAndResumeSetTheFlagTheDeadlineAndTellTheWorker) {
  control_->pause();
  EXPECT_TRUE(shared_->paused);
  EXPECT_TRUE(state_->is_paused());
  // 364 days is one short of the 365 that pause() sets, so the deadline has not yet passed.
  clock_.now += std::chrono::hours(24 * 364);
  EXPECT_TRUE(state_->is_paused()) << "for a year";
  // The pause command; reading it here also empties the channel, so the later check sees the
  // resume command.
  EXPECT_EQ(sent(), 2);
  control_->resume();
  EXPECT_FALSE(shared_->paused);
  EXPECT_FALSE(state_->is_paused());
  EXPECT_EQ(sent(), 3);
}

TEST_F(SyncControlTest, ResolvingAMassDeleteWithNoWorkerReturnsAtOnceAndForgetsItsNotes) {
  commands_.reset();  // the worker ended
  // One note of each kind, to show that only the mass-delete note is forgotten and the conflict
  // stays.
  state_->notices.notes.lock()->assign({note::MassDelete{3, {"a"}}, note::Conflict{"f", "g"}});
  const auto before = std::chrono::steady_clock::now();
  control_->resolve_mass_delete(true);
  // The full wait for a reply is three seconds, so staying under one proves that a closed channel
  // ends it early.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  EXPECT_EQ(state_->notices.notes.copy(), std::vector<Note>({note::Conflict{"f", "g"}}));
}

TEST_F(SyncControlTest, RecentFilesTakeTheEngineListThenExistingIndexFilesOfTheFolder) {
  set_up_folder();
  SyncStatus status = engine_in(sync::UpToDate{});
  // The fields are path, hash, version and time. The last entry has an empty hash, which counts as
  // not stamped.
  status.recent = {{"Work/one.txt", "sha-1", 2, 0}, {"two.txt", "sha-2", 1, 0}, {"three.txt", "", 1, 0}};
  show(status);
  prove("sha-1");
  record(root_ / "one.txt", "sha-1");  // proven earlier under another path
  prove("sha-1");
  for (const char* name : {"four.txt", "two.txt", "five.txt"}) tavlin::testing::write_file(root_ / name, "x");
  record(root_ / "four.txt", "sha-4");
  record(root_ / "two.txt", "sha-2");  // already listed by name
  record(root_ / "gone.txt", "sha-g");  // not on disk
  // Shares the leading letters of the Tavlin folder's name but lies beside it. The file exists on
  // disk, so only the prefix check can keep it out.
  record(dir_ / "Tavlinette" / "out.txt", "sha-o");
  tavlin::testing::write_file(dir_ / "Tavlinette" / "out.txt", "x");
  // Recorded after four.txt, and the index is read newest first, so five.txt comes ahead of it in
  // the result.
  record(root_ / "five.txt", "sha-5");
  prove("sha-5");

  // The flag is true while a file is not yet stamped. Three entries come from the engine, then the
  // two index files that exist, lie in the folder and bring a new name.
  const std::vector<RecentFile> expected = {{"one.txt", false}, {"two.txt", true}, {"three.txt", true},
                                            {"five.txt", false}, {"four.txt", true}};
  EXPECT_EQ(control_->recent_files(8), expected);
  // The engine's three entries already cover a limit of two, so the list is cut there and nothing
  // is added from the index.
  EXPECT_EQ(control_->recent_files(2), std::vector<RecentFile>(expected.begin(), expected.begin() + 2));
}

TEST_F(SyncControlTest, TheSignatureFollowsTheRecentEntriesAndTheirStamps) {
  EXPECT_EQ(control_->activity_signature(), 0u) << "no engine yet";
  SyncStatus status = engine_in(sync::UpToDate{});
  status.recent = {{"a.txt", "sha-a", 3, 0}, {"b.txt", "sha-b", 1, 0}};
  show(status);
  const auto first = control_->activity_signature();
  EXPECT_EQ(control_->activity_signature(), first);
  record(root_ / "a.txt", "sha-a");
  // Writes through the index connection, which moves its change total; the cached count of 0 is
  // then dropped although the entries are the same.
  prove("sha-a");
  const auto stamped = control_->activity_signature();
  // The count goes from 0 to 1 and is mixed in by exclusive or, so exactly the lowest bit differs.
  EXPECT_EQ(stamped, first ^ 1u) << "one more entry stamped";
  // Only the version of the newest entry changes; paths and hashes stay, so the difference comes
  // from the version part.
  status.recent[0].version = 4;
  show(status);
  EXPECT_NE(control_->activity_signature(), stamped);
  show(engine_in(sync::UpToDate{}));
  EXPECT_NE(control_->activity_signature(), 0u) << "an empty list is the hash alone";
}

TEST_F(SyncControlTest, FilesSentSinceATimeCountOnlyWhenStamped) {
  EXPECT_EQ(control_->stamped_files_sent_since(0), 0u) << "no engine yet";
  SyncStatus status = engine_in(sync::UpToDate{});
  // The last field is the time sent: 200, 150 and 99, placed around the limits asked for below.
  status.recent = {{"new.txt", "sha-n", 1, 200}, {"waits.txt", "sha-w", 1, 150}, {"old.txt", "sha-o", 1, 99}};
  show(status);
  for (const char* sha : {"sha-n", "sha-w", "sha-o"}) record(root_ / (std::string(sha) + ".txt"), sha);
  prove("sha-n");
  prove("sha-o");
  EXPECT_EQ(control_->stamped_files_sent_since(100), 1u) << "waits.txt is not stamped, old.txt was before";
  // The limit itself is included, so the entry at 99 now counts beside the one at 200; the one at
  // 150 still lacks its stamp.
  EXPECT_EQ(control_->stamped_files_sent_since(99), 2u);
  EXPECT_EQ(control_->stamped_files_sent_since(201), 0u);
}

TEST_F(SyncControlTest, TheFolderIsMadeAndOpenedByItsAbsolutePath) {
  tavlin::testing::RecordingScript opener(dir_.path(), "opener");
  // Points the opener at the recording script, so the call is written down and no real window
  // opens.
  tavlin::testing::ScopedEnv env("TAVLIN_OPENER", opener.program().string());
  set_pref("sync_folder", (dir_ / "New" / "Tavlin").string());
  EXPECT_EQ(control_->current_sync_folder(), dir_ / "New" / "Tavlin");
  EXPECT_EQ(control_->open_folder_in_explorer(), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "New" / "Tavlin"));
  // The script runs as a process of its own, so its record may arrive after
  // open_folder_in_explorer has returned.
  ASSERT_TRUE(opener.wait_for_runs(1));
  EXPECT_EQ(opener.runs()[0].args, std::vector<std::string>({(dir_ / "New" / "Tavlin").string()}));

  // A plain file where a parent folder is needed makes create_directories fail, whatever rights
  // the test runs with.
  tavlin::testing::write_file(dir_ / "file", "x");
  set_pref("sync_folder", (dir_ / "file" / "Tavlin").string());
  EXPECT_TRUE(control_->open_folder_in_explorer()) << "a folder that cannot be made gives its error";
}

}  // namespace
}  // namespace tavlin::app
