/*
 * Drives whole sync passes over a real temporary folder and a real sync database, with a scripted
 * web in place of HTTP. A typical test puts files and entry rows in place, sets what the web will
 * answer, runs sync_pass once or more, and then checks what the web was asked, what the store
 * holds, what the status board shows and what the log says. The engine's wall clock is the
 * fixture's now_, which moves when a test changes it, while file times come from the file system.
 * Counters in the scripted web run on across passes, so later checks count earlier calls too.
 */
#include "core/sync/sync_engine.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/sha256.h"
#include "core/sync/engine_deletions.h"
#include "core/sync/engine_feed.h"
#include "core/sync/engine_pause.h"
#include "core/sync/engine_status.h"
#include "core/sync/engine_uploads.h"
#include "core/sync/gentle_pacing.h"
#include "core/sync/person_pause.h"
#include "core/sync/sync_pass.h"
#include "testing/stamp_hooks_double.h"
#include "testing/sync_entries.h"
#include "testing/temp_dir.h"

namespace tavlin::sync {
namespace {

using testing::entry_at;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::TempDir;

RemoteError offline() { return {RemoteError::Unreachable{}}; }

// A web that answers as the test says and counts what it was asked; no HTTP.
class ScriptedRemote : public SyncRemote {
 public:
  // The cursor is noted before anything can fail, so failed reads count as calls. A throw comes
  // before an error, and an error before the pages. With no pages scripted the answer is an empty
  // last page that hands the same cursor back.
  RemoteResult<ChangePage> web_list_changes(std::string_view cursor) override {
    cursors.emplace_back(cursor);
    if (throw_on_feed) throw std::runtime_error("feed exploded");
    if (feed_error) return std::unexpected(*feed_error);
    if (pages.empty()) return ChangePage{{}, std::string(cursor), false};
    ChangePage page = pages.front();
    // The final page stays in the list and is served again on further calls. A script whose last
    // page says more follows would therefore go on until the engine itself stops.
    if (pages.size() > 1) pages.erase(pages.begin());
    return page;
  }
  // Fails as offline and writes nothing to the target file, so no test here can depend on
  // downloaded bytes.
  RemoteResult<void> web_download(std::string_view, std::uint32_t, const std::filesystem::path&) override {
    ++downloads;
    return std::unexpected(offline());
  }
  RemoteResult<WebFile> web_upload(const UploadRequest& request, const TokenHook& hook) override {
    return web_upload_with_progress(request, hook, {});
  }
  RemoteResult<WebFile> web_upload_with_progress(const UploadRequest& request, const TokenHook& hook,
                                                 const ProgressHook&) override {
    // Recorded before any failure, so uploads counts attempts and not successes.
    uploads.push_back(request);
    // The token is handed over before the throw and the error below. That lets a test break an
    // upload whose token the engine has already been given.
    if (hook) hook("upload-1");
    if (throw_on_upload) throw std::runtime_error("upload exploded");
    if (upload_error) return std::unexpected(*upload_error);
    // Ids follow the number of attempts: if the first attempt failed, the second returns file-2.
    return WebFile{"file-" + std::to_string(uploads.size()), 1};
  }
  RemoteResult<std::optional<WebFile>> web_place(const UploadRequest&) override {
    // An empty optional is a success without a placed file, after which the tests see the engine
    // go on to web_upload_with_progress.
    ++places;
    return std::optional<WebFile>{};
  }
  RemoteResult<std::string> web_ensure_folder(const std::vector<std::string>&) override {
    ++folders;
    return std::string("folder-1");
  }
  // The notice is not used up by being taken; every call returns it until the test clears it.
  std::optional<std::string> web_take_notice() override { return notice; }
  RemoteResult<void> web_trash(std::string_view entity_id) override {
    trashed.emplace_back(entity_id);
    return {};
  }
  RemoteResult<void> web_rename(std::string_view, std::string_view) override { return {}; }
  RemoteResult<void> web_move(std::string_view, const std::vector<std::string>&,
                              const std::vector<std::string>&) override {
    return {};
  }

  // Counts feed reads, uploads, trashings, downloads, placements and folder requests. Renames,
  // moves and notices are left out, so zero here says nothing about those.
  int calls() const {
    return static_cast<int>(cursors.size() + uploads.size() + trashed.size()) + downloads + places + folders;
  }

  std::vector<ChangePage> pages;
  std::optional<RemoteError> feed_error;
  std::optional<RemoteError> upload_error;
  std::optional<std::string> notice;
  bool throw_on_feed = false;
  bool throw_on_upload = false;
  std::vector<std::string> cursors;
  std::vector<UploadRequest> uploads;
  std::vector<std::string> trashed;
  int downloads = 0;
  int places = 0;
  int folders = 0;
};

class Engine : public ::testing::Test {
 protected:
  Engine() {
    std::filesystem::create_directories(root_);
    // The database and the data folder lie beside the synced folder, not inside it, so a pass does
    // not meet them as files to send.
    auto store = open_sync_db(dir_ / "sync.sqlite3");
    EXPECT_TRUE(store.has_value());
    auto remote = std::make_unique<ScriptedRemote>();
    // Taken before the remote is moved into the engine, since the unique_ptr is empty afterwards.
    web_ = remote.get();
    SyncConfig config;
    config.root = root_;
    config.status_dir = dir_ / "data";
    // The clock reads now_ through this at each call, so a test can move time between passes.
    engine_ = engine_new(config, std::move(*store), std::move(remote), [this] { return now_; });
    engine_ = with_sync_log(std::move(engine_), sync_log_open(dir_ / "data"));
  }

  // A file written long enough ago to have settled.
  void put(const std::string& rel, std::string_view bytes) {
    const auto path = root_ / rel;
    testing::write_file(path, bytes);
    // An hour is far beyond the three-second settling time, and it has to be set after the write,
    // which would renew the time.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  }
  // Puts a file in place together with an entry that matches it in size, time and fingerprint, so
  // that a pass finds nothing to do for it. The file's time is read back after put has set it, in
  // whole seconds as the entry keeps it.
  void synced(const std::string& rel, std::string_view bytes, std::string entity) {
    put(rel, bytes);
    const auto path = root_ / rel;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    ASSERT_TRUE(entry_replace(engine_.store, {rel, std::move(entity), 1, sha256_hex(bytes),
                                              static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec}));
  }
  SyncState state() { return status_snapshot(*engine_.board).state; }
  std::vector<AttentionRow> attention() { return attention_all(engine_.store).value_or(std::vector<AttentionRow>{}); }
  std::string log_text() {
    std::ifstream in(dir_ / "data" / "sync.log");
    return {std::istreambuf_iterator<char>(in), {}};
  }

  TempDir dir_;
  std::filesystem::path root_ = dir_ / "Tavlin";
  // A minute ahead of the real clock, so even a file written during the test counts as settled
  // unless the test sets now_ back.
  std::int64_t now_ = now_unix() + 60;
  // A borrowed pointer to the remote the engine owns. It stays good when engine_ is moved through
  // the with_ functions, because the remote itself stays where it is on the heap.
  ScriptedRemote* web_ = nullptr;
  // Declared last, so it is destroyed first, while the folder and now_ that it uses still exist.
  SyncEngine engine_;
};

TEST_F(Engine, ANewEngineIsUpToDateAndWritesItsStatusFile) {
  // No pass has run yet: building the engine publishes a first status by itself.
  EXPECT_EQ(state(), SyncState(UpToDate{}));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "data" / "sync-status.json"));
  EXPECT_EQ(web_->calls(), 0);
}

TEST_F(Engine, OnlyAChangedStatusIsPublishedAgainOrOneWhoseFileFailed) {
  const auto file = dir_ / "data" / "sync-status.json";
  // With the file removed, any write shows up as the file coming back.
  std::filesystem::remove(file);
  EXPECT_TRUE(refresh_status(engine_));
  set_pause_on_metered(engine_, false);
  EXPECT_FALSE(std::filesystem::exists(file)) << "nothing changed, so nothing is written";

  engine_.files_left = 2;
  // A folder standing at the temporary name stops the file from being written, while the board can
  // still be updated.
  std::filesystem::create_directory(dir_ / "data" / "sync-status.json.tmp");  // the write fails
  EXPECT_TRUE(refresh_status(engine_));
  // The board takes the new count although the file could not be written, and the refresh still
  // reports success.
  EXPECT_EQ(status_snapshot(*engine_.board).state, SyncState(Syncing{2}));
  EXPECT_FALSE(std::filesystem::exists(file));

  std::filesystem::remove(dir_ / "data" / "sync-status.json.tmp");
  EXPECT_TRUE(refresh_status(engine_));
  EXPECT_EQ(testing::read_file(file), "{\n  \"count\": 2,\n  \"state\": \"syncing\"\n}")
      << "the unchanged status is written again after a failed write";

  std::filesystem::remove(file);
  // This flag shows on the board but has no field in the file, so the board changes and no write
  // follows. The count of 3 below does change the file.
  engine_.catching_up = true;
  EXPECT_TRUE(refresh_status(engine_));
  EXPECT_TRUE(status_snapshot(*engine_.board).catching_up);
  EXPECT_FALSE(std::filesystem::exists(file)) << "the file holds nothing that changed";
  engine_.files_left = 3;
  EXPECT_TRUE(refresh_status(engine_));
  EXPECT_EQ(testing::read_file(file), "{\n  \"count\": 3,\n  \"state\": \"syncing\"\n}");
}

TEST_F(Engine, ThePersonsPauseTouchesNeitherFolderNorWebAndEndsWithTheEngine) {
  put("a.txt", "one");
  // A leftover of an interrupted transfer. Its cleanup is part of a pass, so it must survive a
  // paused pass and go in the next working one.
  testing::write_file(root_ / ".x.kzsync.part", "left");
  set_paused_by_person(engine_, true);
  EXPECT_EQ(meta_get(engine_.store, kMetaPausedByPerson)->value_or(""), "1");
  sync_pass(engine_);
  EXPECT_EQ(state(), SyncState(Paused{ByPerson{}}));
  EXPECT_EQ(web_->calls(), 0);
  EXPECT_TRUE(std::filesystem::exists(root_ / ".x.kzsync.part"));

  clear_paused_by_person(engine_);
  // Ending the pause removes the key instead of storing another value.
  EXPECT_FALSE(meta_get(engine_.store, kMetaPausedByPerson)->has_value());
  sync_pass(engine_);
  EXPECT_EQ(web_->uploads.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(root_ / ".x.kzsync.part"));
  EXPECT_EQ(state(), SyncState(UpToDate{}));
}

TEST_F(Engine, AMeteredConnectionPausesOnlyUnderTheSetting) {
  // The connection is metered from the start, yet the first pass sends a.txt, because the setting
  // is still off.
  engine_ = with_metered_check(std::move(engine_), [] { return true; });
  put("a.txt", "one");
  sync_pass(engine_);
  EXPECT_EQ(web_->uploads.size(), 1u);
  set_pause_on_metered(engine_, true);
  // Checked before another pass runs: changing the setting publishes the new state straight away.
  EXPECT_EQ(state(), SyncState(Paused{Metered{}}));
  put("b.txt", "two");
  sync_pass(engine_);
  EXPECT_EQ(web_->uploads.size(), 1u);
}

TEST_F(Engine, AMissingFolderIsNamedAndNothingIsAsked) {
  std::filesystem::remove_all(root_);
  sync_pass(engine_);
  EXPECT_EQ(web_->calls(), 0);
  // An empty path stands for the folder as a whole. A missing folder must not be read as an empty
  // one, or every synced file would look deleted.
  EXPECT_EQ(state(), SyncState(NeedsAttention{{{"", "The Tavlin folder is missing. Nothing was synced.", {}}}}));

  std::filesystem::create_directories(root_);
  sync_pass(engine_);
  EXPECT_EQ(state(), SyncState(UpToDate{}));
}

TEST_F(Engine, ALinkInPlaceOfTheFolderCountsAsMissing) {
  std::filesystem::create_directories(dir_ / "elsewhere");
  std::filesystem::remove_all(root_);
  // The link leads to a real folder, so a check that follows links would accept it and sync the
  // wrong place.
  std::filesystem::create_directory_symlink(dir_ / "elsewhere", root_);
  sync_pass(engine_);
  EXPECT_EQ(web_->calls(), 0);
}

TEST_F(Engine, StatusFollowsItsOrderOfPrecedence) {
  // Causes are added from the weakest to the strongest and left in place, so each check shows the
  // new one winning over those before it: attention, offline, the person's pause, signed out,
  // stopped.
  ASSERT_TRUE(attention_upsert(engine_.store, "a.txt", "Broken.", 5));
  ASSERT_TRUE(engine_.store.db.execute("INSERT INTO sync_conflicts (rel, web_copy) VALUES ('a.txt', 'a (web).txt')"));
  EXPECT_EQ(current_state(engine_), SyncState(NeedsAttention{{{"a.txt", "Broken.", "a (web).txt"}}}));
  engine_.connection = EngineConnection::Offline;
  EXPECT_EQ(current_state(engine_), SyncState(Offline{}));
  set_paused_by_person(engine_, true);
  EXPECT_EQ(current_state(engine_), SyncState(Paused{ByPerson{}}));
  engine_.connection = EngineConnection::SignedOut;
  EXPECT_EQ(current_state(engine_), SyncState(SignedOut{}));
  engine_.stopped_message = "Stopped.";
  EXPECT_EQ(current_state(engine_), SyncState(Stopped{"Stopped."}));

  engine_.stopped_message.reset();
  engine_.connection = EngineConnection::Reachable;
  clear_paused_by_person(engine_);
  (void)attention_clear(engine_.store, "a.txt");
  engine_.uploads_waiting = 2;
  engine_.waiting_on_battery = 1;
  engine_.files_left = 1;
  publish_status(engine_);
  const auto status = status_snapshot(*engine_.board);
  // Two waiting uploads and one file left make 3. Of the two waiting, one waits on the battery,
  // which leaves 2 - 1 = 1 to settle.
  EXPECT_EQ(status.state, SyncState(Syncing{3}));
  EXPECT_EQ(status.waiting_to_settle, 1u);
  EXPECT_EQ(status.waiting_on_battery, 1u);
}

TEST_F(Engine, AttentionForGonePathsAndTheOneLevelRuleIsCleared) {
  put("kept.txt", "k");
  put("deep.txt", "d");
  ASSERT_TRUE(attention_upsert(engine_.store, "gone.txt", "Whatever.", 1));
  ASSERT_TRUE(attention_upsert(engine_.store, "deep.txt", "Folders more than one level deep aren't synced yet.", 2));
  ASSERT_TRUE(attention_upsert(engine_.store, "kept.txt", "Still wrong.", 3));
  // Both files are new and their uploads are declined, so both end up named after the pass,
  // deep.txt included. The row of gone.txt has no file behind it and drops out.
  web_->upload_error = RemoteError{RemoteError::Declined{"Still wrong."}};
  sync_pass(engine_);
  std::vector<std::string> rels;
  for (const auto& row : attention()) rels.push_back(row.rel);
  EXPECT_THAT(rels, ::testing::UnorderedElementsAre("kept.txt", "deep.txt"));
  EXPECT_EQ(attention_all(engine_.store)->size(), 2u);
}

TEST_F(Engine, AServiceNoticeBecomesFolderAttention) {
  web_->notice = "Tavlin could not make a room named X.";
  sync_pass(engine_);
  // The notice belongs to no single file, so it is shown under the empty path.
  EXPECT_EQ(state(), SyncState(NeedsAttention{{{"", "Tavlin could not make a room named X.", {}}}}));
}

TEST_F(Engine, AStampingRowIsHandedOverAgainWhileItsFileIsUnchanged) {
  auto hooks = std::make_shared<testing::RecordingStampHooks>();
  engine_ = with_stamp_hooks(std::move(engine_), hooks);
  synced("a.txt", "alpha", "e1");
  synced("b.txt", "beta", "e2");
  // Three rows with different fates: a.txt still has the recorded content and is handed over,
  // b.txt now has other content, and gone.txt has no file. The last two rows are dropped without a
  // start call.
  ASSERT_TRUE(stamping_upsert(engine_.store, "a.txt", sha256_hex(std::string_view("alpha")), 5, 1));
  ASSERT_TRUE(stamping_upsert(engine_.store, "b.txt", std::string(64, 'f'), 4, 1));
  ASSERT_TRUE(stamping_upsert(engine_.store, "gone.txt", std::string(64, 'e'), 4, 1));
  sync_pass(engine_);
  ASSERT_EQ(hooks->start_calls().size(), 1u);
  EXPECT_EQ(hooks->start_calls()[0].local_path, root_ / "a.txt");
  EXPECT_EQ(stamping_all(engine_.store)->size(), 1u);
  // Nothing is being uploaded; the one stamping row still open is what counts as syncing.
  EXPECT_EQ(status_snapshot(*engine_.board).state, SyncState(Syncing{1}));

  // The next pass learns from the hooks that the content is stamped, and removes the row.
  hooks->mark_stamped(sha256_hex(std::string_view("alpha")));
  sync_pass(engine_);
  EXPECT_TRUE(stamping_all(engine_.store)->empty());
  EXPECT_EQ(state(), SyncState(UpToDate{}));
}

TEST_F(Engine, OfflineFeedSendsNothingAndCountsTheWaitingChanges) {
  put("a.txt", "one");
  put("b.txt", "two");
  web_->feed_error = offline();
  // Asked for before the pass, to show that the request is taken even when the web can't be
  // reached. Left set, it would ask for another prompt pass at once.
  engine_.sync_now->store(true);
  sync_pass(engine_);
  EXPECT_TRUE(web_->uploads.empty());
  EXPECT_EQ(engine_.connection, EngineConnection::Offline);
  EXPECT_EQ(engine_.changes_while_offline, 2u);
  // Work left is set back to zero while offline; the two files are counted as waiting changes
  // instead.
  EXPECT_EQ(engine_.files_left, 0u);
  EXPECT_EQ(engine_.bytes_left, 0u);
  EXPECT_FALSE(engine_.sync_now->load());
  EXPECT_EQ(state(), SyncState(Offline{}));
  EXPECT_EQ(status_snapshot(*engine_.board).changes_while_offline, 2u);
}

TEST_F(Engine, AnotherFeedErrorStillSendsButDeletesNothing) {
  synced("old.txt", "old", "e1");
  std::filesystem::remove(root_ / "old.txt");
  put("new.txt", "new");
  // Unlike being offline, this error does not end the pass. New files still go out, but the
  // missing old.txt is not trashed while the feed could not be read.
  web_->feed_error = RemoteError{RemoteError::ServiceTrouble{"Tavlin had a problem. It will try again."}};
  sync_pass(engine_);
  EXPECT_EQ(web_->uploads.size(), 1u);
  EXPECT_TRUE(web_->trashed.empty());
  EXPECT_EQ(state(),
            SyncState(NeedsAttention{{{"",
                                       "Tavlin couldn't check the web for changes: Tavlin had a problem. It will try "
                                       "again. New files are still being sent.",
                                       {}}}}));
}

TEST_F(Engine, TheFeedAdoptsNewVersionsOfContentItHoldsAndStopsAtItsPageCap) {
  synced("a.txt", "alpha", "e1");
  synced("b.txt", "beta", "e2");
  std::string upper = sha256_hex(std::string_view("alpha"));
  // Upper case checks that fingerprints are compared without regard to letter case. The cast to
  // unsigned char is needed because toupper is undefined for negative values.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  WebChange same{{{"room-1", {"My files"}}}, "e1", "a.txt", upper, 5, 4, false};
  // Names content that the entry of b.txt does not hold, so its version 9 must not be adopted and
  // the entry stays at 1.
  WebChange other{{{"room-1", {"My files"}}}, "e2", "b.txt", std::string(64, '0'), 4, 9, false};
  // Forty-five pages against a cap of 40. The first pass reads 40 and keeps cursor c40.
  for (int i = 0; i < 45; ++i)
    web_->pages.push_back({{same, other}, "c" + std::to_string(i + 1), true});
  sync_pass(engine_);
  EXPECT_EQ(web_->cursors.size(), 40u);
  EXPECT_EQ(web_->cursors[1], "c1");
  EXPECT_EQ(meta_get(engine_.store, kMetaCursor)->value_or(""), "c40");
  EXPECT_EQ(entry_at(engine_, "a.txt")->version, 4);
  EXPECT_EQ(entry_at(engine_, "b.txt")->version, 1);
  EXPECT_THAT(log_text(), HasSubstr("pull: stopped after 40 page(s) because the pass's time was up; the rest of the "
                                    "feed is read next pass"));
  sync_pass(engine_);
  // Index 40 is the 41st call and the first of the second pass, which goes on from the saved
  // cursor instead of starting over.
  EXPECT_EQ(web_->cursors[40], "c40");
}

TEST_F(Engine, AFeedThatMakesNoProgressStops) {
  // The page says more follows but returns the empty cursor it was asked with. Asking again would
  // bring the same page, so one call must be the end of it.
  web_->pages.push_back({{}, "", true});
  sync_pass(engine_);
  EXPECT_EQ(web_->cursors.size(), 1u);
}

TEST_F(Engine, APassStoppedByAFaultLeavesTheEngineReadyForTheNext) {
  put("a.txt", "one");
  web_->throw_on_upload = true;
  try {
    sync_pass(engine_);
    FAIL() << "the pass should have thrown";
  } catch (const std::runtime_error& fault) {
    // The exception leaves sync_pass, and the caller is the one who turns it into a stopped state.
    stop_after_fault(engine_, fault.what());
  }
  EXPECT_EQ(state(), SyncState(Stopped{std::string(kStoppedMessage)}));
  // The throw came in the middle of an upload. No hashing permit may stay taken and no transaction
  // may stay open, or the next pass would be held up.
  EXPECT_EQ(hash_permits().taken(), 0u);
  EXPECT_NE(sqlite3_get_autocommit(engine_.store.db.get()), 0);

  web_->throw_on_upload = false;
  sync_pass(engine_);
  // The stop message is cleared here by hand before the status is published again.
  engine_.stopped_message.reset();
  publish_status(engine_);
  // The attempt that threw counts as the first. The second carries the token handed over before
  // the throw, since the file has not changed in between.
  EXPECT_EQ(web_->uploads.size(), 2u);
  EXPECT_EQ(web_->uploads[1].resume_token, "upload-1");
  EXPECT_EQ(state(), SyncState(UpToDate{}));
  EXPECT_EQ(engine_.files_left, 0u);
}

TEST_F(Engine, AFaultInARefreshStopsTheStatusUntilCleared) {
  engine_ = with_metered_check(std::move(engine_), []() -> bool { throw std::runtime_error("no answer"); });
  set_pause_on_metered(engine_, false);
  // Written to the field directly, because the setter refreshes the status itself and would meet
  // the throwing check too early.
  engine_.pause_on_metered = true;
  EXPECT_FALSE(refresh_status(engine_));
  EXPECT_EQ(state(), SyncState(Stopped{std::string(kStoppedMessage)}));
  engine_.pause_on_metered = false;
  EXPECT_TRUE(refresh_status(engine_));
  // The refresh works again, but the stop stays in force: a later success does not clear it.
  EXPECT_EQ(state(), SyncState(Stopped{std::string(kStoppedMessage)}));

  // This kind of exception must pass through refresh_status, where the runtime_error above was
  // caught and turned into a stop.
  engine_ = with_metered_check(std::move(engine_), []() -> bool { throw PoisonedLock("a lock was poisoned"); });
  engine_.pause_on_metered = true;
  EXPECT_THROW(refresh_status(engine_), PoisonedLock) << "a poisoned lock is fatal, never a stopped refresh";
}

// The folder a synced file was in turns into a link pointing at itself: the system can no
// longer say whether the file exists (ELOOP), which is no deletion.
TEST_F(Engine, APathTheSystemCannotLookAtIsNotADeletion) {
  synced("Docs/a.txt", "alpha", "e1");
  std::filesystem::remove_all(root_ / "Docs");
  // The relative target is looked up inside root_, so the link leads to itself and any path
  // through it fails.
  std::filesystem::create_directory_symlink("Docs", root_ / "Docs");
  sync_pass(engine_);
  EXPECT_TRUE(web_->trashed.empty());
  EXPECT_TRUE(entry_at(engine_, "Docs/a.txt").has_value());
}

TEST_F(Engine, AnUnreadableFolderIsNotADeletion) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder; the link case covers this";
  synced("Docs/a.txt", "alpha", "e1");
  std::filesystem::permissions(root_ / "Docs", std::filesystem::perms::none);
  sync_pass(engine_);
  // Opened again before the checks, so the folder can be entered and removed when the test ends.
  std::filesystem::permissions(root_ / "Docs", std::filesystem::perms::owner_all);
  EXPECT_TRUE(web_->trashed.empty());
  EXPECT_TRUE(entry_at(engine_, "Docs/a.txt").has_value());
}

TEST_F(Engine, AFileStillSettlingWaitsAndIsSentLater) {
  put("a.txt", "one");
  std::filesystem::last_write_time(root_ / "a.txt", std::filesystem::file_time_type::clock::now());
  struct stat st {};
  ASSERT_EQ(::stat((root_ / "a.txt").c_str(), &st), 0);
  // The file is 2 seconds old against a settling time of 3, so it waits. One second later it is 3
  // seconds old, no longer fewer than 3, and is sent.
  now_ = st.st_mtim.tv_sec + 2;
  sync_pass(engine_);
  EXPECT_TRUE(web_->uploads.empty());
  EXPECT_EQ(engine_.uploads_waiting, 1u);
  EXPECT_EQ(status_snapshot(*engine_.board).waiting_to_settle, 1u);
  EXPECT_THAT(log_text(), HasSubstr("waiting: a.txt changed 2s ago, letting it settle"));
  now_ += 1;
  sync_pass(engine_);
  EXPECT_EQ(web_->uploads.size(), 1u);
  EXPECT_EQ(engine_.uploads_waiting, 0u);
}

TEST_F(Engine, OnBatterySaverNothingIsHashed) {
  engine_ = with_battery_check(std::move(engine_), [] { return true; });
  put("a.txt", "one");
  put("b.txt", "two");
  sync_pass(engine_);
  EXPECT_TRUE(web_->uploads.empty());
  // A file held back by the battery is counted in both numbers, which is what lets the status take
  // one from the other.
  EXPECT_EQ(engine_.uploads_waiting, 2u);
  EXPECT_EQ(engine_.waiting_on_battery, 2u);
  EXPECT_THAT(log_text(), HasSubstr("waiting: a.txt Battery Saver is on"));
}

TEST_F(Engine, ATooBigFileIsRefusedUnreadAndOnlyOnce) {
  // A limit of 4 bytes lets the five-byte file stand in for a huge one.
  engine_.config.max_file_bytes = 4;
  put("big.bin", "12345");
  sync_pass(engine_);
  sync_pass(engine_);
  EXPECT_TRUE(web_->uploads.empty());
  EXPECT_EQ(attention(), (std::vector<AttentionRow>{{"big.bin", "Too big to sync (5 bytes). Tavlin takes files up to 4 bytes."}}));
  const auto log = log_text();
  // First and last position are the same when the line was logged once, so the second pass did not
  // refuse the unchanged file again.
  EXPECT_EQ(log.find("refused: big.bin is 5 bytes"), log.rfind("refused: big.bin is 5 bytes"));
}

TEST_F(Engine, AFileTheWebSaysChangedWhileSentWaitsForTheNextPass) {
  put("a.txt", "one");
  web_->upload_error = file_changed_error();
  sync_pass(engine_);
  EXPECT_EQ(engine_.uploads_waiting, 1u);
  EXPECT_TRUE(attention().empty());
  EXPECT_FALSE(entry_at(engine_, "a.txt"));
  // The scripted web had handed over a token before it failed. It must be dropped, since the bytes
  // sent under it may not be those now in the file.
  EXPECT_FALSE(testing::resume_token_at(engine_, "a.txt", "one").has_value());
  web_->upload_error.reset();
  sync_pass(engine_);
  EXPECT_EQ(web_->uploads.size(), 2u);
  EXPECT_FALSE(web_->uploads[1].resume_token.has_value());
  EXPECT_TRUE(entry_at(engine_, "a.txt"));
}

TEST_F(Engine, TouchingAFileOnlyUpdatesItsEntry) {
  synced("a.txt", "alpha", "e1");
  // The content stays the same and only the time moves, from an hour ago to five minutes ago. The
  // pass has to compare fingerprints to see that nothing needs sending.
  std::filesystem::last_write_time(root_ / "a.txt", std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
  sync_pass(engine_);
  EXPECT_TRUE(web_->uploads.empty());
  struct stat st {};
  ASSERT_EQ(::stat((root_ / "a.txt").c_str(), &st), 0);
  EXPECT_EQ(entry_at(engine_, "a.txt")->mtime, st.st_mtim.tv_sec);
  EXPECT_EQ(entry_at(engine_, "a.txt")->entity_id, "e1");
}

TEST_F(Engine, ALostEntryComesBackFromWhatWasSent) {
  put("a.txt", "alpha");
  // The sent row has the file's fingerprint and its size of 5 but a time of 1, so the match is on
  // content and not on time. The restored entry takes over id e7 and version 3.
  ASSERT_TRUE(sent_upsert(engine_.store, {"a.txt", "e7", 3, sha256_hex(std::string_view("alpha")), 5, 1}));
  sync_pass(engine_);
  EXPECT_TRUE(web_->uploads.empty());
  EXPECT_EQ(entry_at(engine_, "a.txt")->entity_id, "e7");
  EXPECT_EQ(entry_at(engine_, "a.txt")->version, 3);
  EXPECT_THAT(log_text(), HasSubstr("loop guard: a.txt already sent these same 5 bytes (version 3); not sending "
                                    "again, entry restored"));
}

TEST_F(Engine, AFileTooDeepForTheWebIsHeldUntilItChanges) {
  put("a.txt", "alpha");
  web_->upload_error = RemoteError{RemoteError::TooDeep{}};
  sync_pass(engine_);
  sync_pass(engine_);
  // The second pass does not try again, as the file still has the size and time at which it was
  // refused.
  EXPECT_EQ(web_->uploads.size(), 1u);
  EXPECT_EQ(attention(), (std::vector<AttentionRow>{{"a.txt", "Folders more than 20 levels deep aren't synced."}}));
  web_->upload_error.reset();
  // The size goes from 5 to 14 bytes, which ends the hold even if the time were to land on the
  // same second.
  put("a.txt", "alpha, changed");
  sync_pass(engine_);
  EXPECT_EQ(web_->uploads.size(), 2u);
  EXPECT_TRUE(attention().empty());
}

TEST_F(Engine, StampingThatCannotStartIsNamed) {
  auto hooks = std::make_shared<testing::RecordingStampHooks>();
  hooks->fail_start_with("the index is locked");
  engine_ = with_stamp_hooks(std::move(engine_), hooks);
  put("a.txt", "alpha");
  sync_pass(engine_);
  EXPECT_EQ(attention(),
            (std::vector<AttentionRow>{{"a.txt", "Uploaded, but stamping could not start: the index is locked"}}));
  // The upload itself stands and the stamping row is kept, so a later pass can hand the file over
  // again.
  EXPECT_EQ(stamping_all(engine_.store)->size(), 1u);
}

TEST_F(Engine, AFileStillHereUnderAnotherPathKeepsItsWebCopy) {
  synced("a.txt", "alpha", "e1");
  // Both entries name the same web file, e1. Trashing it for a.txt would take away the web copy
  // that b.txt still stands for, so just the entry of a.txt goes.
  synced("b.txt", "alpha", "e1");
  std::filesystem::remove(root_ / "a.txt");
  sync_pass(engine_);
  EXPECT_TRUE(web_->trashed.empty());
  EXPECT_FALSE(entry_at(engine_, "a.txt"));
  EXPECT_THAT(log_text(), HasSubstr("delete: a.txt is gone, but the same file is still at another path here; the "
                                    "web copy is kept"));
}

TEST_F(Engine, ADecisionWithNothingHeldDoesNothing) {
  // A pending row alone is no held decision: there is no mass_delete value beside it. Neither
  // answer may touch the row, publish a status or call the web.
  ASSERT_TRUE(engine_.store.db.execute("INSERT INTO sync_pending (kind, rel, entity_id) VALUES ('trash_on_web', 'a', 'e')"));
  std::filesystem::remove(dir_ / "data" / "sync-status.json");
  apply_mass_delete_decision(engine_, false);
  apply_mass_delete_decision(engine_, true);
  EXPECT_EQ(pending_list(engine_.store, false)->size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "data" / "sync-status.json")) << "nothing is published";
  EXPECT_EQ(web_->calls(), 0);
}

// Nothing here holds web deletions back, but such a hold is read and cleared.
TEST_F(Engine, AHeldWebDeletionIsReadAndCleared) {
  synced("a.txt", "alpha", "e1");
  synced("b.txt", "beta", "e2");
  ASSERT_TRUE(engine_.store.db.exec(
      "INSERT INTO sync_meta (key, value) VALUES ('mass_delete', 'web_to_local');"
      "INSERT INTO sync_pending (kind, rel, entity_id) VALUES ('recycle_local', 'a.txt', 'e1');"
      "INSERT INTO sync_pending (kind, rel, entity_id) VALUES ('trash_on_web', 'b.txt', 'e2');"));
  // The direction picks the rows to show: the count is 1 and names a.txt, while the trash_on_web
  // row for b.txt is left out.
  EXPECT_EQ(current_state(engine_), SyncState(Paused{MassDelete{DeleteDirection::WebToLocal, 1, {"a.txt"}}}));
  apply_mass_delete_decision(engine_, true);
  EXPECT_FALSE(entry_at(engine_, "a.txt")) << "kept here, so it is sent again as a new file";
  EXPECT_TRUE(std::filesystem::exists(root_ / "a.txt"));
  EXPECT_TRUE(pending_list(engine_.store, true)->empty());
  // The row for the other direction survives the decision.
  EXPECT_EQ(pending_list(engine_.store, false)->size(), 1u);

  ASSERT_TRUE(engine_.store.db.exec(
      "INSERT INTO sync_meta (key, value) VALUES ('mass_delete', 'something else');"
      "INSERT INTO sync_pending (kind, rel, entity_id) VALUES ('recycle_local', 'b.txt', 'e2');"));
  apply_mass_delete_decision(engine_, false);
  EXPECT_TRUE(entry_at(engine_, "b.txt"));
  EXPECT_TRUE(pending_list(engine_.store, true)->empty());
  EXPECT_FALSE(meta_get(engine_.store, kMetaMassDelete)->has_value());
  EXPECT_TRUE(web_->trashed.empty());
}

TEST(SizeText, ReadsAsThePersonExpects) {
  struct Case {
    std::uint64_t bytes;
    bool short_form;
    std::string text;
  };
  // Units are steps of 1024: 1536 / 1024 gives 1.5 KB, and 2684354560 is 2.5 times 1024 cubed. The
  // short form drops a zero after the point, so exactly 2 GB reads "2 GB", while the long form
  // keeps it and shows one byte more as "2.0 GB".
  for (const auto& c : std::vector<Case>{{512, false, "512 bytes"},
                                         {1536, false, "1.5 KB"},
                                         {1048576, false, "1.0 MB"},
                                         {2147483649ULL, false, "2.0 GB"},
                                         {2147483648ULL, true, "2 GB"},
                                         {2684354560ULL, true, "2.5 GB"}}) {
    EXPECT_EQ(size_text(c.bytes, c.short_form), c.text) << c.bytes;
  }
}

}  // namespace
}  // namespace tavlin::sync
