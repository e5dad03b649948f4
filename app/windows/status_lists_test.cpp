/*
 * Checks how the status window's lists are built from rows in a test index, a failure file on disk
 * and the notes inside the engine status. The fixture fills the index first and then hands it to
 * an AppState, so a test adds its rows before it first calls state(). The zone is set to Berlin
 * and the day is passed in as a constant, which keeps the results apart from the machine's own
 * clock and zone.
 */
#include "app/windows/status_lists.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "app/state/sync_failures.h"
#include "app/testing/engine_double.h"
#include "app/ui/notice_memory.h"
#include "app/ui/page_json.h"
#include "core/index/folder_tables.h"
#include "core/index/path_keys.h"
#include "core/index/prefs.h"
#include "testing/index_rows.h"
#include "testing/scoped_env.h"

namespace tavlin::app {
namespace {

constexpr std::int64_t kMidnight = 1'772'406'000;  // 2026-03-02 00:00 in Berlin
// 10:00 in Berlin on the day that starts at kMidnight. The date text has to name that same day,
// since hold days are judged against it.
const DayClock kDay{"2026-03-02", kMidnight + 10 * 3600, 600};

class StatusLists : public testing::IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    ASSERT_TRUE(index::pref_set(db_, "sync_folder", "/home/a/Tavlin"));
  }
  AppState& state() {
    // Made on first use, because it moves db_ away; rows added through db_ have to be in place by
    // then.
    if (!state_)
      state_ = std::make_unique<AppState>(AppStateInit{"https://tavlin.example", dir_.path(), {}, std::move(db_), {}, {}});
    return *state_;
  }
  // A file with one version; `hold_day` holds it, `checked` marks it stamped at that time.
  void file(const std::string& path, const std::string& id, std::optional<std::string> hold_day = {},
            std::optional<std::int64_t> checked = {}) {
    add_file({.path = index::path_key(path), .id = id, .display_path = path});
    VersionValues v{.version_id = "v-" + id, .file_id = id, .hold_day = std::move(hold_day)};
    if (checked) {
      v.status = "proven";
      v.submitted_unix = 1;
      v.status_checked_unix = *checked;
    }
    add_version(v);
  }
  void fail(const std::vector<std::string>& paths) {
    std::vector<SyncFailure> failures;
    for (const auto& p : paths) failures.push_back({p, "Tavlin could not take this file.", "t"});
    // The AppState gets this same folder. A second call replaces the earlier list, and the
    // temporary stream is closed at the end of the statement, before the lists are read.
    std::ofstream(dir_.path() / kFailuresFileName) << sync_failures_json(failures);
  }
  using VersionValues = testing::VersionValues;

  testing::ScopedEnv tz_{"TZ", std::string("Europe/Berlin")};
  std::unique_ptr<AppState> state_;
};

// The index holds 61 unsent files: f0 to f59 and waits.pdf. Of the 62 entries in the failure file,
// sent-already.pdf and the repeated f0.pdf drop out, so 60 count, and the note for huge.iso makes
// 61. The rows stop at 50 while the count stays full, and 61 - 60 = 1 file waits.
TEST_F(StatusLists, FailuresAreCutAt50AndLeaveTheWaitingList) {
  std::vector<std::string> failed;
  for (int i = 0; i < 60; ++i) {
    failed.push_back("/home/a/Tavlin/f" + std::to_string(i) + ".pdf");
    file(failed.back(), "f" + std::to_string(i));
  }
  failed.push_back("/home/a/Tavlin/sent-already.pdf");  // no unsent version: no longer failing
  failed.push_back(failed.front());                      // the same path once
  fail(failed);
  file("/home/a/Tavlin/waits.pdf", "w1");
  const Note not_synced = note::NotSynced{"/home/a/Tavlin/huge.iso", "It is too big."};
  const auto lists = status_lists(state(), status::Attention{{not_synced}}, kDay);
  EXPECT_EQ(lists.failed_count, 61u);
  ASSERT_EQ(lists.failed.size(), 50u);
  EXPECT_EQ(lists.failed[0], (StatusRow{"f0.pdf", "Tavlin", "1 KB", "pdf", "Tavlin could not take this file."}));
  EXPECT_EQ(lists.waiting_count, 1u);
  ASSERT_EQ(lists.waiting.size(), 1u);
  EXPECT_EQ(lists.waiting[0].name, "waits.pdf");

  // With one failure left, the other 59 files go back to waiting: 61 - 1 = 60. The note's row
  // follows the file failures and has no folder or size.
  fail({failed[0]});
  const auto few = status_lists(state(), status::Attention{{not_synced}}, kDay);
  ASSERT_EQ(few.failed.size(), 2u);
  EXPECT_EQ(few.failed[1], (StatusRow{"huge.iso", "", "", "doc", "It is too big."}));
  EXPECT_EQ(few.waiting_count, 60u);
}

// held.pdf is held for kDay's own date and goes ahead of queued.pdf, which was added earlier. The
// hold of due.pdf was for the day before, so it waits like a file without one.
TEST_F(StatusLists, HeldVersionsComeFirstAndOnce) {
  file("/home/a/Tavlin/queued.pdf", "q");
  file("/home/a/Tavlin/held.pdf", "h", "2026-03-02");
  file("/home/a/Tavlin/due.pdf", "d", "2026-03-01");
  const auto lists = status_lists(state(), status::UpToDate{0}, kDay);
  ASSERT_EQ(lists.waiting_count, 3u);
  EXPECT_EQ(lists.waiting[0].name, "held.pdf");
  EXPECT_EQ(lists.waiting[0].why, "Stamps tonight");
  EXPECT_EQ(lists.waiting[1].why, "Sending soon");
  EXPECT_EQ(lists.waiting[2].name, "due.pdf");
  EXPECT_EQ(lists.waiting[2].why, "Sending soon");
}

// The last check asks at 12:00 on the clock-change day, 11 real hours after midnight: 1774778400 -
// 39600 = 1774738800. Taking off the 12 hours the clock shows would land an hour too early.
TEST_F(StatusLists, StampedSinceLocalMidnight) {
  file("/home/a/Tavlin/today.pdf", "t", {}, kMidnight + 5 * 60);
  file("/home/a/Tavlin/yesterday.pdf", "y", {}, kMidnight - 5 * 60);
  const auto lists = status_lists(state(), status::UpToDate{0}, kDay);
  EXPECT_EQ(lists.stamped_count, 1u);
  ASSERT_EQ(lists.stamped.size(), 1u);
  EXPECT_EQ(lists.stamped[0].name, "today.pdf");
  EXPECT_EQ(lists.stamped[0].why, "03-01 5:05 PM");  // 00:05 in Berlin, the evening before in Central time
  EXPECT_EQ(local_midnight(kDay.now_unix), kMidnight);
  // 2026-03-29, the day Berlin's clocks go forward: midnight still has the winter offset.
  EXPECT_EQ(local_midnight(1'774'778'400), 1'774'738'800);
}

// Files in /srv/work/deep match two roots, and the longer one has to win. A path under no root
// shows just its parent folder's name.
TEST_F(StatusLists, RowsTellTheirFolderUnderTheDeepestRoot) {
  ASSERT_TRUE(index::add_watched_folder(db_, "/srv/work", "Work", "k1"));
  const auto roots = display_roots("/home/a/Tavlin", index::list_watched_folders(db_).value(), {"/srv/work/deep"});
  EXPECT_EQ(make_file_row(roots, "/srv/work/a/b/report.PDF", 0, "").folder, "Work / a / b");
  EXPECT_EQ(make_file_row(roots, "/srv/work/a/b/report.PDF", 0, "").icon, "pdf");
  EXPECT_EQ(make_file_row(roots, "/srv/work/deep/x/archive.zip", 0, "").folder, "deep / x");
  EXPECT_EQ(make_file_row(roots, "/srv/work/deep/x/archive.zip", 0, "").icon, "doc");
  EXPECT_EQ(make_file_row(roots, "/elsewhere/Notes/README", 0, "").folder, "Notes");
  EXPECT_EQ(make_file_row(roots, "/home/a/Tavlin/sub/a.pdf", 1'048'576, "").folder, "Tavlin / sub");
  EXPECT_EQ(make_file_row(roots, "/home/a/Tavlin/sub/a.pdf", 1'048'576, "").size, "1 MB");
}

// The mass delete is the sole note, so dismissing it leaves nothing to attend to. The JSON is
// compared as text, which also fixes the key order.
TEST_F(StatusLists, ADismissedMassDeleteLeavesTheViewUpToDate) {
  const Note mass = note::MassDelete{30, {"a"}};
  dismiss(state().notices, mass);
  testing::EngineDouble engine;
  testing::EngineDouble::Answers answers;
  answers.status = status::Attention{{mass}};
  engine.set(answers);
  const auto view = status_window_view(state(), engine, kDay);
  EXPECT_EQ(view.state, "stamped");
  EXPECT_EQ(page_json_text(page_json(view)),
            R"({"state":"stamped","head":"All stamped","sub":"Nothing is waiting.","paused":false,"inflight":null,)"
            R"("failed":[],"waiting":[],"stamped":[],"failedCount":0,"waitingCount":0,"stampedCount":0})");
}

}  // namespace
}  // namespace tavlin::app
