// Whole passes over a real Tavlin folder, a real sync database and the loopback fake of the web,
// reached over HTTP through WebRemote.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/sha256.h"
#include "core/service/service_client.h"
#include "core/sync/engine_deletions.h"
#include "core/sync/engine_pause.h"
#include "core/sync/engine_status.h"
#include "core/sync/person_pause.h"
#include "core/sync/sync_engine.h"
#include "core/sync/sync_pass.h"
#include "core/sync/web_remote.h"
#include "testing/fake_service/fake_service.h"
#include "testing/fake_service/fake_sync_routes.h"
#include "testing/stamp_hooks_double.h"
#include "testing/sync_entries.h"
#include "testing/temp_dir.h"

namespace tavlin::sync {
namespace {

using testing::entry_at;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using testing::FakeReply;
using testing::TempDir;

// Gives each test its own Tavlin folder, database, fake web and engine. A test changes the folder
// or the web, calls sync_pass itself, and checks the result when the call returns. The database
// and the data folder with status and log lie beside the Tavlin folder, not in it, so a pass never
// meets them as files to send.
class SyncPass : public ::testing::Test {
 protected:
  SyncPass() {
    std::filesystem::create_directories(root_);
    auto store = open_sync_db(dir_ / "sync.sqlite3");
    EXPECT_TRUE(store.has_value());
    auto remote = web_remote_new(service::build_http_client(fake_.base_url()), [] {
      return std::optional<std::string>("credential-1");
    });
    SyncConfig config;
    config.root = root_;
    config.status_dir = dir_ / "data";
    // The clock reads now_ through `this`, so time stands still for the engine unless a test
    // changes now_.
    engine_ = engine_new(config, std::move(*store), std::move(remote), [this] { return now_; });
    // Each with_ function takes the engine by value and returns it, so it is moved in and assigned
    // back.
    engine_ = with_stamp_hooks(std::move(engine_), stamps_);
    engine_ = with_sync_log(std::move(engine_), sync_log_open(dir_ / "data"));
    clear_paused_by_person(engine_);
  }

  // Written an hour ago, so it has settled.
  void put(const std::string& rel, std::string_view bytes) {
    const auto path = root_ / rel;
    testing::write_file(path, bytes);
    // Comes after the write, which would set the time to now. A second put of the same path also
    // lands an hour back, so its time differs from the first only by the time between the two
    // calls.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  }
  SyncState state() { return status_snapshot(*engine_.board).state; }
  std::string log_text() {
    std::ifstream in(dir_ / "data" / "sync.log");
    // The default-made iterator marks the end of the stream. This is the whole log since the test
    // began, so a match can come from an earlier pass; a log not yet there reads as empty.
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::optional<testing::FakeWebFile> at(const std::vector<std::string>& folder, std::string_view title) {
    return web_.file_at(folder, title);
  }
  std::size_t live_files() {
    std::size_t n = 0;
    // files() still lists trashed files, so its size counts what was ever made and this counts
    // what remains.
    for (const auto& file : web_.files()) n += file.trashed ? 0 : 1;
    return n;
  }
  // Requests of the method whose path ends so.
  std::size_t requests(std::string_view method, std::string_view path_end) {
    std::size_t n = 0;
    for (const auto& request : fake_.requests()) n += request.method == method && request.path.ends_with(path_end) ? 1 : 0;
    return n;
  }
  // Cuts every connection of the web until restore().
  void web_down() {
    // Cutting after 0 bytes gives the engine a lost connection, not an HTTP error, which the tests
    // see as Offline. The count of 100000 outlasts the passes here; web_.clear_faults() brings the
    // web back.
    for (const char* method : {"GET", "POST", "PUT"}) web_.fault(method, "**", FakeReply::sized(200, 64).cut_after(0), 100000);
  }

  // The order of the members matters: root_ is built from dir_ and web_ from fake_, and
  // destruction runs backwards, so the engine with its open database goes before the folder that
  // holds it.
  TempDir dir_;
  std::filesystem::path root_ = dir_ / "Tavlin";
  testing::FakeService fake_;
  testing::FakeSyncWeb web_{fake_};
  std::shared_ptr<testing::RecordingStampHooks> stamps_ = std::make_shared<testing::RecordingStampHooks>();
  // Sixty seconds ahead of the real clock, so a file written without put(), such as "mine now"
  // below, is already about a minute old by the engine's time.
  std::int64_t now_ = now_unix() + 60;
  SyncEngine engine_;
};

// Folders one inside another, made from descriptors because their paths grow past PATH_MAX; each
// level's descriptor is kept so that the test can take them down again.
class DeepFolders {
 public:
  // Each call gets one name relative to the parent's descriptor, so the length of the whole path
  // never counts. fds_[0] is the root and fds_[i] the folder at level i, so 17 levels hold 18
  // descriptors.
  DeepFolders(const std::filesystem::path& root, const std::string& name, int levels) : name_(name) {
    fds_.push_back(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int i = 0; i < levels; ++i) {
      EXPECT_EQ(::mkdirat(fds_.back(), name.c_str(), 0755), 0);
      fds_.push_back(::openat(fds_.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      rel_ += name + "/";
    }
  }
  ~DeepFolders() {
    // From the deepest up, because a folder must be empty to be removed and each is reached
    // through its parent's descriptor. A file left at the bottom makes that removal and all above
    // it fail, so a test brings its file up first.
    for (std::size_t i = fds_.size() - 1; i > 0; --i) ::unlinkat(fds_[i - 1], name_.c_str(), AT_REMOVEDIR);
    for (int fd : fds_) ::close(fd);
  }
  // Written an hour ago, so it has settled.
  void put(const std::string& file, std::string_view bytes) const {
    const int fd = ::openat(fds_.back(), file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // Access time and write time, both 3600 seconds back; set after the write, which would move
    // them.
    const timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ::futimens(fd, times);
    ::close(fd);
  }
  // Moves the file from the deepest folder to the top one.
  void bring_up(const std::string& file) const {
    ASSERT_EQ(::renameat(fds_.back(), file.c_str(), fds_.front(), file.c_str()), 0);
  }
  const std::string& rel() const { return rel_; }

 private:
  std::string name_;
  std::string rel_;
  std::vector<int> fds_;
};

TEST_F(SyncPass, AFileAtAPathTooLongToOpenIsToldToThePersonUntilItMoves) {
  put("a.txt", "alpha");
  // Each name of 250 bytes stays under the usual limit of 255 for one name, while 17 of them with
  // their separators make 17 * 251 = 4267 bytes, past the 4096 of PATH_MAX.
  DeepFolders deep(root_, std::string(250, 'd'), 17);
  deep.put("deep.txt", "deep");
  ASSERT_GT((root_.string() + "/" + deep.rel() + "deep.txt").size(), 4096u);
  sync_pass(engine_);
  EXPECT_TRUE(at({"My files"}, "a.txt"));
  // Kept in a local because `files` refers into it; a reference into the temporary from state()
  // would dangle.
  const SyncState told = state();
  ASSERT_TRUE(std::holds_alternative<NeedsAttention>(told));
  const auto& files = std::get<NeedsAttention>(told).files;
  ASSERT_THAT(files, SizeIs(1));
  EXPECT_EQ(files[0].path, deep.rel() + "deep.txt");
  EXPECT_THAT(files[0].reason, HasSubstr("longer than 4,096 bytes"));
  sync_pass(engine_);
  EXPECT_THAT(std::get<NeedsAttention>(state()).files, SizeIs(1));

  deep.bring_up("deep.txt");
  sync_pass(engine_);
  EXPECT_FALSE(std::holds_alternative<NeedsAttention>(state()));
  EXPECT_TRUE(at({"My files"}, "deep.txt"));
}

TEST_F(SyncPass, NewFilesAreUploadedAndHandedToStamping) {
  put("a.txt", "alpha");
  put("Work/b.txt", "beta");
  sync_pass(engine_);

  // A file at the top of the Tavlin folder goes to the web folder "My files"; one in a folder goes
  // to the web folder of that name.
  ASSERT_TRUE(at({"My files"}, "a.txt"));
  EXPECT_EQ(at({"My files"}, "a.txt")->content(), "alpha");
  ASSERT_TRUE(at({"Work"}, "b.txt"));
  EXPECT_EQ(at({"Work"}, "b.txt")->content(), "beta");
  EXPECT_THAT(stamps_->start_calls(), SizeIs(2));
  const auto status = status_snapshot(*engine_.board);
  EXPECT_EQ(status.synced_files, 2u);
  EXPECT_EQ(status.state, SyncState(Syncing{2}));  // both wait for stamping
  ASSERT_THAT(status.recent, SizeIs(2));
  EXPECT_EQ(status.recent[0].path, "a.txt");  // "Work/b.txt" sorts after "a.txt", so it finished later
  EXPECT_EQ(status.recent[1].path, "Work/b.txt") << "newest first";
  EXPECT_THAT(log_text(), HasSubstr("uploaded: a.txt 5 bytes, version 1"));
  EXPECT_EQ(engine_.files_sent, 2u);

  // Stamping is answered per content hash, not per path.
  stamps_->mark_stamped(sha256_hex(std::string_view("alpha")));
  stamps_->mark_stamped(sha256_hex(std::string_view("beta")));
  const auto before = fake_.requests().size();
  sync_pass(engine_);
  EXPECT_EQ(state(), SyncState(UpToDate{}));
  EXPECT_EQ(requests("POST", "/files"), 2u) << "nothing is sent again";
  EXPECT_EQ(fake_.requests().size(), before + 1) << "an idle pass only reads the feed";
  EXPECT_EQ(engine_.files_sent, 0u) << "the count starts again with each pass";
}

TEST_F(SyncPass, AChangedFileBecomesANewVersion) {
  put("a.txt", "first");
  sync_pass(engine_);
  put("a.txt", "second, longer");
  // put() gave both writes nearly the same time, an hour back; five minutes back makes the change
  // plain by time as well as by size, 5 bytes against 14.
  std::filesystem::last_write_time(root_ / "a.txt", std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
  sync_pass(engine_);
  auto file = at({"My files"}, "a.txt");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->content(), "second, longer");
  // One live file, so the content became a version of the old file and not a second file beside
  // it.
  EXPECT_EQ(live_files(), 1u);
  EXPECT_EQ(entry_at(engine_, "a.txt")->version, file->version);
  EXPECT_EQ(entry_at(engine_, "a.txt")->sha, sha256_hex(std::string_view("second, longer")));
}

TEST_F(SyncPass, ContentTheWebHoldsIsPlacedNotSent) {
  put("Work/report.pdf", "the report");
  sync_pass(engine_);
  put("Work/copy.pdf", "the report");  // its only twin is in the same folder
  sync_pass(engine_);
  EXPECT_THAT(log_text(), HasSubstr("uploaded: Work/copy.pdf 10 bytes"));
  // Now a twin lies in another web folder, so the web can place the content without the bytes
  // being sent.
  put("Home/report.pdf", "the report");
  sync_pass(engine_);
  EXPECT_THAT(log_text(), HasSubstr("placed: Home/report.pdf 10 bytes, version"));
  EXPECT_EQ(engine_.files_sent, 1u) << "a placed file counts as sent";
  EXPECT_EQ(requests("POST", "/place"), 1u);
  EXPECT_EQ(requests("POST", "/files"), 2u);
  ASSERT_TRUE(at({"Home"}, "report.pdf"));
  EXPECT_EQ(at({"Home"}, "report.pdf")->content(), "the report");
}

TEST_F(SyncPass, AMoveAndARenameFollowOnTheWeb) {
  put("Work/plan.txt", "the plan");
  put("Work/notes.txt", "some notes");
  sync_pass(engine_);
  // Read now, because the entries under the old paths are gone after the move.
  const auto plan_id = entry_at(engine_, "Work/plan.txt")->entity_id;
  const auto notes_id = entry_at(engine_, "Work/notes.txt")->entity_id;
  const auto uploads = requests("POST", "/files");

  std::filesystem::create_directories(root_ / "Home");
  std::filesystem::rename(root_ / "Work/plan.txt", root_ / "Home/plan.txt");
  std::filesystem::rename(root_ / "Work/notes.txt", root_ / "Work/ideas.txt");
  sync_pass(engine_);

  EXPECT_EQ(requests("POST", "/files"), uploads) << "nothing is sent again";
  ASSERT_TRUE(at({"Home"}, "plan.txt"));
  EXPECT_EQ(at({"Home"}, "plan.txt")->entity_id, plan_id);
  ASSERT_TRUE(at({"Work"}, "ideas.txt"));
  EXPECT_EQ(at({"Work"}, "ideas.txt")->entity_id, notes_id);
  EXPECT_EQ(live_files(), 2u);
  EXPECT_FALSE(entry_at(engine_, "Work/plan.txt"));
  EXPECT_EQ(entry_at(engine_, "Home/plan.txt")->entity_id, plan_id);
  EXPECT_EQ(entry_at(engine_, "Work/ideas.txt")->entity_id, notes_id);
  const auto recent = status_snapshot(*engine_.board).recent;
  ASSERT_THAT(recent, SizeIs(2));
  EXPECT_EQ(recent[0].path, "Home/plan.txt");
  EXPECT_EQ(recent[1].path, "Work/ideas.txt");
}

TEST_F(SyncPass, OfTwoCopiesOfAMovedFileOnlyTheFirstTakesItsPlace) {
  put("Work/plan.txt", "the plan");
  sync_pass(engine_);
  const auto id = entry_at(engine_, "Work/plan.txt")->entity_id;
  std::filesystem::create_directories(root_ / "Home");
  // Both copies hold the bytes of the lost file, so either could be its new place. "Home/plan
  // copy.txt" comes first because a space (0x20) sorts before "." (0x2e); it takes over the web
  // file, and Home/plan.txt becomes a new one.
  std::filesystem::copy_file(root_ / "Work/plan.txt", root_ / "Home/plan.txt");
  std::filesystem::copy_file(root_ / "Work/plan.txt", root_ / "Home/plan copy.txt");
  std::filesystem::remove(root_ / "Work/plan.txt");
  sync_pass(engine_);
  EXPECT_EQ(entry_at(engine_, "Home/plan copy.txt")->entity_id, id);
  EXPECT_NE(entry_at(engine_, "Home/plan.txt")->entity_id, id);
  EXPECT_EQ(live_files(), 2u);
  EXPECT_FALSE(web_.file(id)->trashed);
}

TEST_F(SyncPass, AMoveTheWebRefusesIsSentAgainAndTheOldCopyTrashed) {
  put("Work/plan.txt", "the plan");
  sync_pass(engine_);
  const auto id = entry_at(engine_, "Work/plan.txt")->entity_id;
  // A refusal is an answer, unlike a cut connection, so the same pass goes on: it sends the file
  // as a new one and trashes the old. The fault holds for 10 requests, so a few more tries do not
  // get through either.
  web_.fault("POST", "/files/*/move", FakeReply::json(409, {{"message", "No."}}), 10);
  std::filesystem::create_directories(root_ / "Home");
  std::filesystem::rename(root_ / "Work/plan.txt", root_ / "Home/plan.txt");
  sync_pass(engine_);
  EXPECT_TRUE(web_.file(id)->trashed);
  ASSERT_TRUE(at({"Home"}, "plan.txt"));
  EXPECT_NE(at({"Home"}, "plan.txt")->entity_id, id);
}

TEST_F(SyncPass, AnEmptyFolderIsMadeOnceOnTheWeb) {
  std::filesystem::create_directories(root_ / "Work" / "Empty");
  sync_pass(engine_);
  EXPECT_TRUE(web_.folder_at({"Work", "Empty"}));
  EXPECT_THAT(log_text(), HasSubstr("folder: Work/Empty made on Tavlin (it is empty here)"));
  const auto made = requests("POST", "/folders");
  sync_pass(engine_);
  EXPECT_EQ(requests("POST", "/folders"), made);
}

TEST_F(SyncPass, ADeletedFileIsTrashedOnTheWeb) {
  put("a.txt", "alpha");
  put("b.txt", "beta");
  sync_pass(engine_);
  const auto id = entry_at(engine_, "a.txt")->entity_id;
  std::filesystem::remove(root_ / "a.txt");
  sync_pass(engine_);
  EXPECT_TRUE(web_.file(id)->trashed);
  EXPECT_FALSE(entry_at(engine_, "a.txt"));
  // The outer value is the result of the read, the inner one the record: the read must succeed and
  // find none.
  EXPECT_FALSE(sent_get(engine_.store, "a.txt")->has_value());
  EXPECT_EQ(status_snapshot(*engine_.board).synced_files, 1u);
}

TEST_F(SyncPass, APathTheSystemCannotLookAtIsNotTrashed) {
  put("Docs/a.txt", "alpha");
  sync_pass(engine_);
  const auto id = entry_at(engine_, "Docs/a.txt")->entity_id;
  std::filesystem::remove_all(root_ / "Docs");
  std::filesystem::create_directory_symlink("Docs", root_ / "Docs");  // every look inside fails with ELOOP
  // A file counts as deleted only when the system says it is not there. ELOOP says only that the
  // look failed, so the web file and its entry stay.
  sync_pass(engine_);
  EXPECT_FALSE(web_.file(id)->trashed);
  EXPECT_TRUE(entry_at(engine_, "Docs/a.txt"));
}

// A failed read of the pass's own records is never taken for "nothing synced yet" or "not
// paused": the pass stops on it and sends, moves and deletes nothing.
TEST_F(SyncPass, AnUnreadableSyncDatabaseStopsThePassBeforeItSendsOrDeletes) {
  put("a.txt", "alpha");
  put("b.txt", "beta");
  sync_pass(engine_);
  const auto gone_id = entry_at(engine_, "a.txt")->entity_id;
  std::filesystem::remove(root_ / "a.txt");
  put("b.txt", "beta, changed");
  put("c.txt", "gamma");
  const auto sent_before = requests("POST", "/files");
  // Renaming the table makes every query on it fail with "no such table" and keeps the rows, so
  // the later pass can work from the same records.
  ASSERT_TRUE(engine_.store.db.exec("ALTER TABLE sync_entries RENAME TO sync_entries_away"));

  sync_pass(engine_);
  EXPECT_EQ(requests("POST", "/files"), sent_before) << "no file is offered as new";
  EXPECT_FALSE(web_.file(gone_id)->trashed);
  EXPECT_EQ(state(), SyncState(Stopped{std::string(kStoppedMessage)}));
  EXPECT_THAT(log_text(), HasSubstr("error: the sync database failed, the pass was stopped: no such table"));

  ASSERT_TRUE(engine_.store.db.exec("ALTER TABLE sync_entries_away RENAME TO sync_entries"));
  engine_.stopped_message.reset();  // as the worker does after a pass that ends normally
  sync_pass(engine_);
  EXPECT_TRUE(web_.file(gone_id)->trashed);
  EXPECT_EQ(at({"My files"}, "b.txt")->content(), "beta, changed");
  EXPECT_EQ(at({"My files"}, "c.txt")->content(), "gamma");
}

TEST_F(SyncPass, AHeldMassDeletionThatCannotBeReadDoesNotLetThePassRun) {
  engine_.config.mass_delete_threshold = 1;
  put("a.txt", "alpha");
  put("b.txt", "beta");
  sync_pass(engine_);
  std::filesystem::remove(root_ / "a.txt");
  std::filesystem::remove(root_ / "b.txt");
  sync_pass(engine_);
  ASSERT_TRUE(std::holds_alternative<Paused>(state()));
  put("c.txt", "gamma");
  // The mark that a mass deletion is held lives in this table, so the pass cannot learn whether it
  // is paused.
  ASSERT_TRUE(engine_.store.db.exec("ALTER TABLE sync_meta RENAME TO sync_meta_away"));

  sync_pass(engine_);
  EXPECT_FALSE(at({"My files"}, "c.txt")) << "a paused engine sends nothing";
  EXPECT_EQ(live_files(), 2u);
  EXPECT_EQ(state(), SyncState(Stopped{std::string(kStoppedMessage)}));
}

// Makes many synced files and removes them all locally, to try the guard that holds a pass's
// deletions when there are more than its threshold. By default 20 go through and 21 are held. The
// removed paths come back in the order of the database entries, which the paused status also uses.
class MassDelete : public SyncPass {
 protected:
  void make(int count) {
    // Numbering from 100 keeps the names three digits long, so they sort in number order. Each
    // file has its own content, so none is a twin of another: f102 holds "content 2" and f120
    // "content 20".
    for (int i = 0; i < count; ++i) put("Docs/f" + std::to_string(100 + i) + ".txt", "content " + std::to_string(i));
    sync_pass(engine_);
    ASSERT_EQ(live_files(), static_cast<std::size_t>(count));
  }
  std::vector<std::string> remove_all_files() {
    std::vector<std::string> rels;
    const auto entries = entries_all(engine_.store);
    for (const auto& entry : entries.value()) {
      std::filesystem::remove(root_ / entry.rel);
      rels.push_back(entry.rel);
    }
    return rels;
  }
};

TEST_F(MassDelete, TwentyAreTrashedAtOnce) {
  make(20);
  remove_all_files();
  sync_pass(engine_);
  EXPECT_EQ(live_files(), 0u);
  EXPECT_EQ(state(), SyncState(UpToDate{}));
}

TEST_F(MassDelete, TwentyOneAreHeldThenTrashedWhenThePersonGoesAhead) {
  make(21);
  const auto rels = remove_all_files();
  sync_pass(engine_);
  EXPECT_EQ(live_files(), 21u);
  EXPECT_EQ(meta_get(engine_.store, kMetaMassDelete)->value_or(""), "local_to_web");
  // sync::MassDelete is the status type; the bare name would mean this fixture.
  EXPECT_EQ(state(), SyncState(Paused{sync::MassDelete{DeleteDirection::LocalToWeb, 21, rels}}));

  const auto before = fake_.requests().size();
  sync_pass(engine_);
  EXPECT_EQ(fake_.requests().size(), before) << "a held engine asks nothing";

  // False goes ahead with the deletions and true puts the files back. The decision acts within
  // this call, so the checks need no further pass.
  apply_mass_delete_decision(engine_, false);
  EXPECT_EQ(live_files(), 0u);
  EXPECT_FALSE(meta_get(engine_.store, kMetaMassDelete)->has_value());
  EXPECT_TRUE(pending_list(engine_.store, false)->empty());
  EXPECT_EQ(state(), SyncState(UpToDate{}));
}

TEST_F(MassDelete, PuttingBackRestoresNeverReplacesAndRefusesWrongContent) {
  make(21);
  remove_all_files();
  sync_pass(engine_);
  // One file is back already with other content; one comes from the web with the wrong bytes.
  testing::write_file(root_ / "Docs/f100.txt", "mine now");
  const auto wrong_id = entry_at(engine_, "Docs/f101.txt")->entity_id;
  // A whole reply with the wrong bytes: the file is refused and the restore given up, not kept for
  // later as a cut download is.
  web_.fault("GET", "/files/" + wrong_id + "/content", FakeReply::text(200, "not what was sent"), 10);

  apply_mass_delete_decision(engine_, true);
  EXPECT_FALSE(meta_get(engine_.store, kMetaMassDelete)->has_value());
  EXPECT_TRUE(pending_list(engine_.store, false)->empty());
  EXPECT_EQ(testing::read_file(root_ / "Docs/f102.txt"), "content 2");
  EXPECT_EQ(testing::read_file(root_ / "Docs/f120.txt"), "content 20");
  EXPECT_EQ(testing::read_file(root_ / "Docs/f100.txt"), "mine now") << "an existing file is never replaced";
  EXPECT_FALSE(std::filesystem::exists(root_ / "Docs/f101.txt"));
  for (const auto& entry : std::filesystem::directory_iterator(root_ / "Docs"))
    EXPECT_FALSE(entry.path().string().ends_with(".kzsync.part")) << entry.path();
  EXPECT_EQ(state(), SyncState(NeedsAttention{{{"Docs/f101.txt", std::string(kRestoreFailed), {}}}}));
  EXPECT_EQ(live_files(), 21u);

  // The next pass sends the person's new content of f100 and trashes f101, which is still gone.
  web_.clear_faults();
  // No restore of f101 is pending any more, so its absence is an ordinary deletion again; a single
  // one is far below the guard.
  sync_pass(engine_);
  EXPECT_EQ(at({"Docs"}, "f100.txt")->content(), "mine now");
  EXPECT_FALSE(at({"Docs"}, "f101.txt"));
  EXPECT_EQ(live_files(), 20u);
  EXPECT_EQ(testing::read_file(root_ / "Docs/f100.txt"), "mine now");
}

// The folder of the held files became a link to a folder outside the Tavlin folder: nothing is
// written through it.
TEST_F(MassDelete, AFailedDownloadDuringAPutBackIsTriedAgainAndNeverTrashed) {
  make(21);
  remove_all_files();
  sync_pass(engine_);
  const auto cut_id = entry_at(engine_, "Docs/f105.txt")->entity_id;
  // These are the right bytes for f105, cut after 2 of them, for two requests: one falls in the
  // decision and one in the next pass, so the pass after that gets the file.
  web_.fault("GET", "/files/" + cut_id + "/content", FakeReply::text(200, "content 5").cut_after(2), 2);

  apply_mass_delete_decision(engine_, true);
  EXPECT_FALSE(std::filesystem::exists(root_ / "Docs/f105.txt"));
  EXPECT_TRUE(std::filesystem::exists(root_ / "Docs/f106.txt"));
  sync_pass(engine_);
  EXPECT_EQ(live_files(), 21u) << "the file waiting to come back is not trashed";
  EXPECT_FALSE(std::filesystem::exists(root_ / "Docs/f105.txt"));
  EXPECT_EQ(pending_of_kind(engine_.store, kPendingRestoreFromWeb)->size(), 1u);

  sync_pass(engine_);
  EXPECT_EQ(testing::read_file(root_ / "Docs/f105.txt"), "content 5");
  EXPECT_EQ(live_files(), 21u);
  EXPECT_TRUE(pending_of_kind(engine_.store, kPendingRestoreFromWeb)->empty());
}

// A crash after the decision was taken but before the files came back.
TEST_F(MassDelete, APutBackCutShortByACrashIsCarriedOnByTheNextPass) {
  make(21);
  remove_all_files();
  sync_pass(engine_);
  web_down();
  // The decision is taken though no file can be fetched; the restores stay in the database for the
  // next pass.
  apply_mass_delete_decision(engine_, true);
  web_.clear_faults();
  sync_pass(engine_);
  // All 21 files were missing when the pass began, yet none was taken for deleted.
  EXPECT_EQ(live_files(), 21u);
  for (int i = 0; i < 21; ++i) EXPECT_TRUE(std::filesystem::exists(root_ / ("Docs/f" + std::to_string(100 + i) + ".txt")));
}

TEST_F(MassDelete, PuttingBackWritesNothingThroughALinkOutOfTheFolder) {
  make(21);
  remove_all_files();
  sync_pass(engine_);
  std::filesystem::create_directories(dir_ / "elsewhere");
  // The entries still say Docs/f100.txt, but that path now leads out of the Tavlin folder.
  std::filesystem::remove_all(root_ / "Docs");
  std::filesystem::create_directory_symlink(dir_ / "elsewhere", root_ / "Docs");

  apply_mass_delete_decision(engine_, true);
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "elsewhere"));
  EXPECT_TRUE(entry_at(engine_, "Docs/f100.txt"));
  const SyncState now = state();
  ASSERT_TRUE(std::holds_alternative<NeedsAttention>(now));
  const auto& files = std::get<NeedsAttention>(now).files;
  ASSERT_THAT(files, SizeIs(21));
  EXPECT_EQ(files[0].reason, kRestoreFailed);
}

TEST_F(MassDelete, WithoutTheGuardAnyNumberIsTrashed) {
  // 25 is past the usual limit of 20, so only the changed threshold lets these through.
  engine_.config.mass_delete_threshold = kNoMassDeleteLimit;
  make(25);
  remove_all_files();
  sync_pass(engine_);
  EXPECT_EQ(live_files(), 0u);
}

TEST_F(SyncPass, ThePersonsPauseHoldsEverythingBack) {
  set_paused_by_person(engine_, true);
  put("a.txt", "alpha");
  sync_pass(engine_);
  EXPECT_TRUE(fake_.requests().empty());
  EXPECT_EQ(state(), SyncState(Paused{ByPerson{}}));
  set_paused_by_person(engine_, false);
  sync_pass(engine_);
  EXPECT_TRUE(at({"My files"}, "a.txt"));
}

TEST_F(SyncPass, AServiceDownForAWhileGetsEveryChangeOnceItIsBack) {
  for (int i = 0; i < 6; ++i) put("Work/f" + std::to_string(i) + ".txt", "content " + std::to_string(i));
  web_down();
  sync_pass(engine_);
  EXPECT_EQ(state(), SyncState(Offline{}));
  EXPECT_EQ(status_snapshot(*engine_.board).changes_while_offline, 6u);
  EXPECT_TRUE(web_.files().empty());

  // Back for the feed and the first uploads, then gone again half-way.
  web_.clear_faults();
  // The last argument lets the first 3 matching requests through, so 3 of the 6 files arrive and
  // the other 3 count as waiting.
  web_.fault("POST", "/folders/*/files", FakeReply::sized(200, 64).cut_after(0), 100000, 3);
  sync_pass(engine_);
  EXPECT_EQ(state(), SyncState(Offline{}));
  EXPECT_EQ(live_files(), 3u);
  EXPECT_EQ(engine_.changes_while_offline, 3u);

  // A seventh file joins the 3 still waiting, which makes 7 in all.
  put("Work/late.txt", "written while offline");
  web_.clear_faults();
  sync_pass(engine_);
  EXPECT_EQ(live_files(), 7u);
  for (const auto& file : web_.files()) EXPECT_EQ(file.version, 1u) << file.title << " arrived more than once";
  std::set<std::string> titles;
  for (const auto& file : web_.files()) titles.insert(file.title);
  EXPECT_EQ(titles.size(), 7u);
  EXPECT_TRUE(std::holds_alternative<Syncing>(state()));
  EXPECT_EQ(engine_.connection, EngineConnection::Reachable);
}

TEST_F(SyncPass, ALargeFileCutOffHalfWayResumesWhereItStopped) {
  web_.set_part_size(1 << 20);
  // 9 MiB in parts of 1 MiB makes 9 parts. The letter changes every 4093 bytes, which does not
  // divide the part size, so the parts differ and one in the wrong place would show in the
  // content.
  std::string big(9 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i / 4093) % 26);
  put("Work/big.bin", big);
  web_.fault("PUT", "/uploads/*/parts/*", FakeReply::sized(200, 64).cut_after(0), 100000, 4);
  sync_pass(engine_);
  EXPECT_EQ(state(), SyncState(Offline{}));
  EXPECT_TRUE(web_.files().empty());
  EXPECT_TRUE(testing::resume_token_at(engine_, "Work/big.bin", big).has_value());

  web_.clear_faults();
  sync_pass(engine_);
  ASSERT_THAT(web_.uploads(), SizeIs(1)) << "the same upload is resumed";
  const auto parts = web_.uploads()[0].part_puts;
  // Part 1 arrived in the first pass, so a resumed upload holds exactly one put of it.
  EXPECT_EQ(std::count(parts.begin(), parts.end(), 1u), 1) << "parts already there are not sent again";
  ASSERT_TRUE(at({"Work"}, "big.bin"));
  EXPECT_EQ(at({"Work"}, "big.bin")->content(), big);
  EXPECT_FALSE(testing::resume_token_at(engine_, "Work/big.bin", big).has_value());
}

// Other bytes went out as part 1 under this content's upload while the file was written over,
// and the file then got this content back: its last write differs from the token's.
TEST_F(SyncPass, AnUploadOfAFileWrittenSinceItsTokenWasKeptStartsAfresh) {
  web_.set_part_size(1 << 20);
  std::string big(9 << 20, 'a');
  put("Work/big.bin", big);
  const std::string sha = sha256_hex(std::string_view(big));
  // Opened by hand under the hash of the right content, with part 1 then filled with "b". If the
  // engine resumed this upload, it would skip part 1 and the file would begin with the wrong
  // bytes.
  auto open = web_.open_upload(web_.add_room("Work"), "big.bin", big.size(), sha);
  auto client = service::build_http_client(fake_.base_url());
  ASSERT_TRUE(service::put_bytes(client, "credential-1",
                                 std::string(kSyncPrefix) + "/uploads/" + open.upload_id + "/parts/1",
                                 std::string(1 << 20, 'b')));
  // The token's write time is one second (1,000,000,000 ns) before the file's and its size the
  // same, so only the time tells that the file was written since.
  const auto meta = local_meta(root_ / "Work/big.bin");
  ASSERT_TRUE(upload_token_set(engine_.store, "Work/big.bin", sha, open.upload_id,
                               UploadStamp{meta->size, meta->mtime_ns - 1'000'000'000}));

  sync_pass(engine_);
  ASSERT_TRUE(at({"Work"}, "big.bin"));
  EXPECT_TRUE(at({"Work"}, "big.bin")->content() == big);
  EXPECT_FALSE(testing::resume_token_at(engine_, "Work/big.bin", big));
}

TEST_F(SyncPass, AFolderMovedWhileTheFeedCannotBeReadIsMovedOnceItCan) {
  // 21 files, one more than the guard lets through, so a move taken for deletions would be held
  // and show as Paused.
  for (int i = 0; i < 21; ++i) put("Docs/f" + std::to_string(i) + ".txt", "content " + std::to_string(i));
  sync_pass(engine_);
  ASSERT_EQ(live_files(), 21u);
  std::filesystem::rename(root_ / "Docs", root_ / "Archive");

  // Without a count the fault serves one request, so the second pass after the move can read the
  // feed again.
  web_.fault("GET", "/sync/changes", FakeReply::json(500, {{"message", "feed down"}}));
  sync_pass(engine_);
  EXPECT_EQ(live_files(), 21u) << "nothing is sent as new that may be a moved file";
  // files() lists trashed files too, so 21 here means that nothing new was made either.
  EXPECT_EQ(web_.files().size(), 21u);

  sync_pass(engine_);
  EXPECT_EQ(live_files(), 21u);
  EXPECT_EQ(web_.files().size(), 21u);
  EXPECT_TRUE(at({"Archive"}, "f3.txt"));
  EXPECT_FALSE(meta_get(engine_.store, kMetaMassDelete)->has_value());
  EXPECT_FALSE(std::holds_alternative<Paused>(state()));
}

TEST_F(SyncPass, AnUploadWhoseReplyWasLostIsFoundOnTheWebNotSentAgain) {
  web_.set_part_size(1 << 20);
  const struct {
    std::string rel;
    std::string content;
    std::string finishing;  // the request whose reply is lost after the web did the work
  } cases[] = {{"small.txt", "small", "/folders/*/files"},
               {"Work/big.bin", std::string(9 << 20, 'z'), "/uploads/*/complete"}};
  std::size_t made = 0;
  for (const auto& c : cases) {
    put(c.rel, c.content);
    // The web does the work first and then the reply is cut, so it has the file while the engine
    // has no word of it.
    web_.fault_after_handling("POST", c.finishing, FakeReply::sized(200, 64).cut_after(0));
    sync_pass(engine_);
    ASSERT_EQ(web_.files().size(), ++made) << c.rel;
    EXPECT_FALSE(entry_at(engine_, c.rel)) << c.rel;

    fake_.clear_requests();
    sync_pass(engine_);
    EXPECT_EQ(web_.files().size(), made) << c.rel << ": no second copy";
    // Counts both ways of sending: in parts for the large file and whole for the small one.
    EXPECT_EQ(requests("PUT", "/parts/1") + requests("POST", "/files"), 0u) << c.rel;
    ASSERT_TRUE(entry_at(engine_, c.rel)) << c.rel;
    EXPECT_EQ(entry_at(engine_, c.rel)->sha, sha256_hex(std::string_view(c.content))) << c.rel;
  }
}

TEST_F(SyncPass, TheStatusSaysCatchingUpWhileTheFeedIsRead) {
  std::optional<SyncStatus> during_feed;
  // The fake answers the feed with this handler, which takes the status in the middle of the pass.
  // An empty page with hasMore false ends the reading after one request.
  fake_.on("GET", std::string(testing::kFakeSyncPrefix) + "/sync/changes", [&](const testing::FakeRequest&) {
    during_feed = status_snapshot(*engine_.board);
    return FakeReply::json(200, {{"changes", nlohmann::json::array()}, {"cursor", "1"}, {"hasMore", false}});
  });
  put("a.txt", "alpha");
  sync_pass(engine_);
  ASSERT_TRUE(during_feed);
  EXPECT_TRUE(during_feed->catching_up);
  EXPECT_TRUE(std::holds_alternative<Syncing>(during_feed->state));
  EXPECT_FALSE(status_snapshot(*engine_.board).catching_up);
  EXPECT_TRUE(at({"My files"}, "a.txt")) << "the pass went on to send";
}

TEST_F(SyncPass, ANewVersionOnTheWebOfTheSameContentIsAdopted) {
  put("a.txt", "alpha");
  sync_pass(engine_);
  const auto id = entry_at(engine_, "a.txt")->entity_id;
  // The web file is now version 2 with the bytes the engine already knows, so only the version in
  // the entry moves on.
  web_.add_version(id, "alpha");
  sync_pass(engine_);
  EXPECT_EQ(entry_at(engine_, "a.txt")->version, 2);
  // Version 3 has other bytes: the entry stays at 2 and the local file stays as it was.
  web_.add_version(id, "changed on the web");
  sync_pass(engine_);
  EXPECT_EQ(entry_at(engine_, "a.txt")->version, 2) << "content the engine does not hold is not adopted";
  EXPECT_EQ(testing::read_file(root_ / "a.txt"), "alpha");
}

}  // namespace
}  // namespace tavlin::sync
