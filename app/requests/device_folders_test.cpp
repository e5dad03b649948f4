/*
 * Drives the loop one iteration at a time and decides when the threads it asked for may run, so
 * the state between the start and the end of a census can be checked. iterate() leaves thread
 * bodies queued, and settle() runs them afterwards, which means an iteration sees their results at
 * the next call. Time moves only when a test changes now_ or unix_. The report tests build on the
 * same fixture and count what reached the fake service.
 */
#include "app/requests/device_folders.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <deque>

#include "app/testing/watch_index_test.h"
#include "core/index/folder_tables.h"
#include "core/index/path_keys.h"
#include "core/index/prefs.h"
#include "testing/fake_service/fake_service.h"
#include "testing/temp_dir.h"
#include "testing/wait_until.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tavlin::testing::FakeReply;
using tavlin::testing::write_file;

constexpr const char* kFolderRoute = "/api/orvik-files/phone/device/folders";
constexpr const char* kTreeRoute = "/api/orvik-files/phone/device/tavlin-tree";

// The loop over a real index and the fake service, with a fake clock, a scripted watcher and threads
// that run only when the test says so.
class DeviceFoldersTest : public testing::WatchIndexTest {
 protected:
  DeviceFoldersTest() {
    loop_.watcher = FolderWatch{
        .watch = [this](const fs::path& folder) -> std::expected<void, std::string> {
          watched_.push_back(folder);
          return {};
        },
        .unwatch = [this](const fs::path& folder) { unwatched_.push_back(folder); },
        .next = [this]() -> std::optional<platform::WatchItem> {
          if (events_.empty()) return std::nullopt;
          auto item = events_.front();
          events_.pop_front();
          return item;
        },
    };
    world_ = DeviceFoldersWorld{
        .state = state_,
        .tables = &tables_,
        .monotonic = [this] { return now_; },
        .unix_now = [this] { return unix_; },
        .start_thread = [this](std::function<void()> body) -> std::expected<void, std::string> {
          if (refuse_threads_) return std::unexpected(std::string("no threads left"));
          threads_.push_back(std::move(body));
          return {};
        },
        .passes = {},
        .client = service::build_http_client(fake_.base_url(), 20s),
    };
    // Both report routes accept by default, so a test that signs in for another reason is not
    // disturbed by a refusal; the refusal test scripts its own answers over this.
    fake_.script("POST", kFolderRoute, FakeReply::json(200, nlohmann::json::object()));
    fake_.script("POST", kTreeRoute, FakeReply::json(200, nlohmann::json::object()));
  }

  // The name is part of the key, so folders with different names get different keys. The files
  // exist before the row is added, so the first census finds them.
  std::string add_watched(const std::string& name, int files = 0) {
    fs::create_directories(dir_ / name);
    for (int i = 0; i < files; ++i) write_file(dir_ / name / ("f" + std::to_string(i) + ".txt"), "x");
    auto row = index::add_watched_folder(*state_->index.lock(), dir_ / name, name, "k" + std::string(31, 'a') + name);
    EXPECT_TRUE(row);
    return row ? row->folder_key : std::string();
  }
  void run_threads() {
    while (!threads_.empty()) {
      // The body leaves the queue before it runs, so one that asks for another thread can append
      // to the queue, and the loop runs that too.
      auto body = std::move(threads_.front());
      threads_.pop_front();
      body();
    }
  }
  void iterate() { device_folders_iteration(loop_, world_); }
  void settle() {
    iterate();
    run_threads();
  }
  std::string status(const std::string& key) { return folder_status_line(tables_, key); }
  void modify(const fs::path& path) {
    // Queues the event only; the loop learns of it when the next iteration drains the watcher.
    events_.push_back(platform::WatchEvent{.kind = platform::WatchKind::Modify, .rename = false, .paths = {path}});
  }
  void sign_in(const std::string& credential = "cred-1") { *state_->install_credential.lock() = credential; }

  tavlin::testing::FakeService fake_;
  DeviceFolderTables tables_;
  DeviceFoldersLoop loop_;
  DeviceFoldersWorld world_;
  // Two clocks: now_ governs settling, spacing and census age, while unix_ is the time stored as a
  // folder's last change.
  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point(1000h);
  std::int64_t unix_ = 1'700'000'000;
  std::deque<std::function<void()>> threads_;
  bool refuse_threads_ = false;
  std::deque<platform::WatchItem> events_;
  std::vector<fs::path> watched_, unwatched_;
};

TEST_F(DeviceFoldersTest, ACensusCountsANewFolderUpToWatchedOrError) {
  const std::string photos = add_watched("photos", 3);
  const std::string one = add_watched("one", 1);
  const std::string gone = add_watched("gone");
  // Removed on disk but still in the index, so it stays listed and watched by the scripted
  // watcher, and its census is what fails.
  fs::remove(dir_ / "gone");
  // A folder with no progress entry yet reads the same as one whose census has just been claimed.
  EXPECT_EQ(status(photos), "Reading 0 of 0 files");
  iterate();
  EXPECT_EQ(watched_.size(), 3u);
  EXPECT_EQ(status(photos), "Reading 0 of 0 files");
  EXPECT_EQ(tables_.readers_running.lock()->size(), 3u);
  // The folders are registered by now, so a second iteration starts no reader while the three
  // bodies still wait.
  iterate();
  EXPECT_EQ(threads_.size(), 3u) << "one census per folder at a time";
  run_threads();
  EXPECT_EQ(status(photos), "3 files, watched");
  EXPECT_EQ(status(one), "1 file, watched");
  EXPECT_EQ(status(gone), "Tavlin can't read this folder right now.");
  EXPECT_TRUE(tables_.readers_running.lock()->empty());
}

TEST_F(DeviceFoldersTest, ACensusThreadThatCannotStartLeavesNothingClaimed) {
  const std::string photos = add_watched("photos", 2);
  refuse_threads_ = true;
  ::testing::internal::CaptureStderr();
  iterate();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("device_folders: could not start a thread: no threads left"),
            std::string::npos);
  EXPECT_TRUE(tables_.readers_running.lock()->empty());
  refuse_threads_ = false;
  // The folder was registered although its thread was refused, so a plain iteration would not
  // start its first census again. The request starts readers for the whole list.
  state_->device_folders_wanted = true;
  settle();
  EXPECT_EQ(status(photos), "2 files, watched");
}

TEST_F(DeviceFoldersTest, ChangesSettleAfterFiveSecondsIntoOneCensus) {
  const std::string photos = add_watched("photos", 2);
  settle();
  // Three events that must not count: the folder's own path, an ignored name inside it, and a
  // neighbour whose name merely begins with the same letters.
  modify(dir_ / "photos");
  modify(dir_ / "photos/desktop.ini");
  modify(dir_ / "photosets/x.txt");
  iterate();
  // Beyond the five second wait, so a change wrongly noted above would start a census here.
  now_ += 6s;
  iterate();
  EXPECT_TRUE(threads_.empty()) << "the folder itself, ignored names and a neighbour start none";

  write_file(dir_ / "photos/new.txt", "y");
  modify(dir_ / "photos/new.txt");
  modify(dir_ / "photos/f0.txt");
  unix_ += 50;
  iterate();
  EXPECT_EQ(tables_.progress.lock()->at(photos).last_change_unix, unix_);
  // Both changes share one time for the folder: 4 seconds later it is still too early, and at
  // exactly 5 one census covers the two.
  now_ += 4s;
  iterate();
  EXPECT_TRUE(threads_.empty());
  now_ += 1s;
  iterate();
  EXPECT_EQ(threads_.size(), 1u);
  run_threads();
  EXPECT_EQ(status(photos), "3 files, watched");
  // The change time was erased when the census started, so waiting longer does not start another.
  now_ += 10s;
  iterate();
  EXPECT_TRUE(threads_.empty());
  // The last census is now 910 seconds old, past the 900 second limit, with no event involved.
  now_ += 900s;
  iterate();
  EXPECT_EQ(threads_.size(), 1u) << "the regular census";
}

TEST_F(DeviceFoldersTest, AWatchedFolderDeletedAsAWholeReadsUnreadableAtTheNextIteration) {
  const std::string photos = add_watched("photos", 5);
  const std::string kept = add_watched("kept", 1);
  settle();
  ASSERT_EQ(status(photos), "5 files, watched");
  // The entry still reads Watched while the path is no longer a directory, which is what makes the
  // folder due before its 900 seconds are up.
  fs::rename(dir_ / "photos", dir_ / "bin-photos");  // as a move to the trash does, with no event inside
  iterate();
  ASSERT_EQ(threads_.size(), 1u) << "only the folder that went";
  run_threads();
  EXPECT_EQ(status(photos), "Tavlin can't read this folder right now.");
  EXPECT_EQ(status(kept), "1 file, watched");
  // The failed census left the state at Error, so the check for vanished folders passes it by
  // until the regular census.
  now_ += 10s;
  iterate();
  EXPECT_TRUE(threads_.empty()) << "counted once, not at every iteration";
}

TEST_F(DeviceFoldersTest, ARemovedFolderLeavesTheTableAndTheWatcher) {
  const std::string photos = add_watched("photos", 1);
  settle();
  ASSERT_TRUE(tables_.progress.lock()->contains(photos));
  // The removal is a write to the index, so the next iteration reads the list again and finds the
  // registered folder missing from it.
  ASSERT_TRUE(index::remove_watched_folder(*state_->index.lock(), photos));
  iterate();
  EXPECT_FALSE(tables_.progress.lock()->contains(photos));
  EXPECT_EQ(unwatched_, std::vector<fs::path>{dir_ / "photos"});
}

// SQLite calls this as a statement starts: the second argument is the pointer given at
// registration, and the third is the statement for this kind of event. Statements that read the
// watched_folders table are counted.
int count_folder_listings(unsigned, void* listings, void* statement, void*) {
  const std::string_view sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
  if (sql.find("FROM watched_folders") != std::string_view::npos) ++*static_cast<int*>(listings);
  return 0;
}

// An iteration every two seconds lists the folders again only after a write to the index: its own
// connection's rows or preferences, or another connection's commit.
TEST_F(DeviceFoldersTest, TheFoldersAreListedAgainOnlyAfterAWrite) {
  int listings = 0;
  sqlite3_trace_v2(state_->index.lock()->get(), SQLITE_TRACE_STMT, count_folder_listings, &listings);
  add_watched("photos");
  settle();
  ASSERT_EQ(watched_.size(), 1u);
  // The baseline is taken after the first listing, so reads made while adding the folder do not
  // matter.
  const int listed = listings;
  for (int i = 0; i < 3; ++i) settle();
  EXPECT_EQ(listings, listed);

  {
    // A second connection to the same index file stands for another writer. The block closes it
    // before the loop looks again.
    auto other = index::open_index(index::index_path(dir_ / "data"));
    ASSERT_TRUE(other);
    fs::create_directories(dir_ / "music");
    ASSERT_TRUE(index::add_watched_folder(*other, dir_ / "music", "music", "k" + std::string(31, 'b')));
  }
  settle();
  EXPECT_EQ(watched_.size(), 2u);

  fs::create_directories(dir_ / "Tavlin");
  ASSERT_TRUE(index::pref_set(*state_->index.lock(), "setup_done", "1"));
  ASSERT_TRUE(index::pref_set(*state_->index.lock(), "sync_folder", (dir_ / "Tavlin").string()));
  settle();
  settle();  // the Tavlin folder's key is made on its first listing, a write of its own
  ASSERT_EQ(watched_.size(), 3u);
  EXPECT_EQ(watched_.back(), dir_ / "Tavlin");
  // A new baseline, after the write that made the key has caused its own extra listing.
  const int with_tavlin = listings;
  settle();
  EXPECT_EQ(listings, with_tavlin);
  // The trace points at the local counter, so it is taken off before the counter goes out of scope
  // and the fixture uses the connection again.
  sqlite3_trace_v2(state_->index.lock()->get(), 0, nullptr, nullptr);
}

// Shared by pointer, because the loop copies a pass into the thread body it queues. kept_hold is
// the answer the kept-copies pass gives.
struct PassCounts {
  std::atomic<int> folder{0}, file{0}, kept{0};
  std::atomic<bool> kept_hold{false};
};

TEST_F(DeviceFoldersTest, RequestPassesKeepTheirOwnSpacingAndWaitForACredential) {
  auto counts = std::make_shared<PassCounts>();
  world_.passes.folder_requests = [counts](bool) { ++counts->folder; };
  world_.passes.file_requests = [counts](bool) { ++counts->file; };
  settle();
  now_ += 100s;
  settle();
  EXPECT_EQ(counts->folder + counts->file, 0) << "no credential, no pass";
  // No pass has started yet, so both start times are empty and both kinds are due at once.
  sign_in();
  settle();
  EXPECT_EQ(counts->folder, 1) << "the spacing was not spent while signed out";
  EXPECT_EQ(counts->file, 1);

  // Set by hand in place of a pass that has not returned; start_pass finds it true and starts no
  // second one.
  loop_.flags->folder_busy = true;  // the folder-request pass waits on the person
  // Ten seconds in all, short of the 30 second spacing since the file pass at sign-in.
  for (int i = 0; i < 5; ++i) {
    now_ += 2s;
    settle();
  }
  EXPECT_EQ(counts->file, 1) << "a busy folder-request pass does not speed up file requests";
  // Now 31 seconds after that pass, so the file requests run again while the folder requests are
  // still held by their flag.
  now_ += 21s;
  settle();
  EXPECT_EQ(counts->file, 2);
  EXPECT_EQ(counts->folder, 1);
  state_->device_report_wanted = true;
  // Cleared before the forced request, since forcing skips the spacing but not the busy flag.
  loop_.flags->folder_busy = false;
  settle();
  EXPECT_EQ(counts->file, 3) << "requests-now forces both";
  EXPECT_EQ(counts->folder, 2);
}

TEST_F(DeviceFoldersTest, NoKeptCopiesWhileACensusRunsAndAHoldWaitsHalfAnHour) {
  auto counts = std::make_shared<PassCounts>();
  world_.passes.kept_copies = [counts] {
    ++counts->kept;
    return counts->kept_hold.load();
  };
  sign_in();
  add_watched("photos", 1);
  // The new folder's reader is claimed earlier in the same iteration, so the kept-copies check
  // finds a census running and holds back.
  iterate();
  EXPECT_EQ(threads_.size(), 1u) << "the census only";
  run_threads();
  counts->kept_hold = true;
  settle();
  EXPECT_EQ(counts->kept, 1);
  // The 600 second spacing has passed, but this iteration first takes the hold and sets its end
  // 1800 seconds from now.
  now_ += 601s;
  settle();
  EXPECT_EQ(counts->kept, 1) << "held";
  // The hold ends exactly here and no longer blocks. The folder was last counted 2401 seconds ago,
  // though, so this iteration starts its regular census, and the pass has to wait for the next
  // one.
  now_ += 1800s;  // from when the loop took the hold
  settle();
  EXPECT_EQ(counts->kept, 1) << "the regular census runs first";
  settle();
  EXPECT_EQ(counts->kept, 2);
}

TEST_F(DeviceFoldersTest, TheRealWatcherStartsACensusOnceAChangeSettles) {
  auto watcher = device_folders_watcher();
  ASSERT_TRUE(watcher) << watcher.error();
  loop_.watcher = std::move(*watcher);
  const std::string photos = add_watched("photos", 1);
  // Registers the folder with the real watcher before the file is written, so the write can raise
  // an event, and finishes the first census.
  settle();
  write_file(dir_ / "photos/new.txt", "y");
  // Real events arrive in their own time, so iterations are repeated until one notes the change.
  // The fake clock stands still meanwhile, so the change cannot settle before the test moves it
  // on.
  EXPECT_TRUE(tavlin::testing::wait_until(
      [&] {
        iterate();
        return loop_.change_times.contains(photos);
      },
      "the change event"));
  now_ += 5s;
  settle();
  EXPECT_EQ(status(photos), "2 files, watched");
}

// Reports.

class DeviceReportsTest : public DeviceFoldersTest {
 protected:
  std::size_t folder_posts() { return fake_.requests_to("POST", kFolderRoute).size(); }
  std::vector<tavlin::testing::FakeRequest> tree_posts() { return fake_.requests_to("POST", kTreeRoute); }
  // Returns void because ASSERT_TRUE needs that. Writing the two preferences makes the folder
  // appear in the list at the next iteration.
  void set_up_tavlin(int files) {
    fs::create_directories(dir_ / "Tavlin");
    for (int i = 0; i < files; ++i) write_file(dir_ / "Tavlin" / ("t" + std::to_string(i) + ".txt"), "x");
    auto index = state_->index.lock();
    ASSERT_TRUE(index::pref_set(*index, "setup_done", "1"));
    ASSERT_TRUE(index::pref_set(*index, "sync_folder", (dir_ / "Tavlin").string()));
  }
};

TEST_F(DeviceReportsTest, TheTavlinFolderAndFortyNineWatchedAreAllSent) {
  set_up_tavlin(1);
  // With the Tavlin folder this makes 50 folders, the number expected in the one report.
  for (int i = 0; i < 49; ++i) add_watched("w" + std::to_string(100 + i));
  // The censuses finish while signed out, so the first report after signing in already carries the
  // watched state.
  settle();
  sign_in();
  iterate();
  auto posts = fake_.requests_to("POST", kFolderRoute);
  ASSERT_EQ(posts.size(), 1u);
  const auto body = posts[0].json();
  ASSERT_EQ(body["folders"].size(), 50u);
  EXPECT_EQ(body["folders"][0]["kind"], "sync");
  EXPECT_EQ(body["folders"][0]["state"], "watched");
  EXPECT_EQ(posts[0].header("authorization"), "Bearer cred-1");
  EXPECT_EQ(tree_posts().size(), 1u);
}

TEST_F(DeviceReportsTest, ARefusalHoldsUntilAStateChangesAndSignedOutUntilANewCredential) {
  const std::string photos = add_watched("photos", 1);
  settle();
  // A 400 with a reason is a refusal of this content, so the hold lasts until the folders differ.
  fake_.script("POST", kFolderRoute, FakeReply::json(400, {{"error", "bad folder"}}));
  sign_in();
  ::testing::internal::CaptureStderr();
  iterate();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "device_folders: Tavlin refused the folder report (bad folder); not trying again until the folders change"),
            std::string::npos);
  // Time alone does not lift the hold, even long after a report would otherwise be due.
  now_ += 1000s;
  iterate();
  EXPECT_EQ(folder_posts(), 1u);
  // The new label changes what the report says, which ends the hold. The answer is now 401, so the
  // next hold depends on the credential instead.
  ASSERT_TRUE(index::set_watched_folder_label(*state_->index.lock(), photos, "Pictures"));
  fake_.script("POST", kFolderRoute, FakeReply::json(401, nlohmann::json::object()));
  iterate();
  EXPECT_EQ(folder_posts(), 2u);
  now_ += 1000s;
  iterate();
  EXPECT_EQ(folder_posts(), 2u) << "signed out: waits for a new credential";
  sign_in("cred-2");
  iterate();
  EXPECT_EQ(folder_posts(), 3u);
}

TEST_F(DeviceReportsTest, SyncNowSendsAtOnceOnceTheCensusesFinish) {
  add_watched("photos", 1);
  settle();
  sign_in();
  iterate();
  ASSERT_EQ(folder_posts(), 1u);
  now_ += 2s;
  iterate();
  EXPECT_EQ(folder_posts(), 1u);
  // This iteration claims a reader, finds readers_running not empty and leaves pending_report set,
  // so nothing is sent yet.
  state_->device_folders_wanted = true;
  iterate();
  EXPECT_EQ(threads_.size(), 1u);
  EXPECT_EQ(folder_posts(), 1u) << "a census still runs";
  run_threads();
  now_ += 2s;
  // The request flag is already taken; pending_report brings the loop back to the check, which
  // finds no reader left and makes the report due.
  iterate();
  EXPECT_EQ(folder_posts(), 2u);
}

TEST_F(DeviceReportsTest, TheTreeSendsTheFirstThreeThousandAndOnlyFingerprintsThatStillMatch) {
  // 500 more than the 3000 entries the report takes, which gives the number in the message.
  set_up_tavlin(3500);
  const fs::path kept = dir_ / "Tavlin/t0.txt";
  const fs::path changed = dir_ / "Tavlin/t1.txt";
  for (const auto& file : {kept, changed}) {
    // Both rows match their files at this point. The write time is converted from file_clock,
    // whose epoch need not be that of Unix time, and stored in whole seconds.
    auto added = state_->index.lock()->execute(
        "INSERT INTO files (path, device_local_file_id, sha256, size, modified_unix, status) VALUES (?1, ?2, ?3, ?4, "
        "?5, 'pending')",
        index::path_key(file), "id-" + file.filename().string(), std::string(64, 'a'),
        static_cast<std::int64_t>(fs::file_size(file)),
        static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::file_clock::to_sys(fs::last_write_time(file))
                                          .time_since_epoch())
                                      .count()));
    ASSERT_TRUE(added) << added.error().text();
  }
  // The size goes from 1 byte to 7, so the row no longer matches even if the file is written again
  // within the second its time was stored.
  write_file(changed, "changed");
  settle();
  sign_in();
  ::testing::internal::CaptureStderr();
  iterate();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "device_folders: the Tavlin folder holds 500 more files than the tree report takes; sent the first 3000"),
            std::string::npos);
  auto posts = tree_posts();
  ASSERT_EQ(posts.size(), 1u);
  const auto entries = posts[0].json()["entries"];
  ASSERT_EQ(entries.size(), 3000u);
  EXPECT_EQ(entries[0]["path"], "t0.txt");
  EXPECT_EQ(entries[0]["sha256"], std::string(64, 'a'));
  EXPECT_EQ(entries[1]["path"], "t1.txt");
  // The changed file is still listed, but without the stored fingerprint, which belongs to its
  // former content.
  EXPECT_FALSE(entries[1].contains("sha256"));
}

}  // namespace
}  // namespace tavlin::app
