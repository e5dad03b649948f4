#include "app/windows/sync_ui_loop.h"

#include <gtest/gtest.h>

#include "app/testing/engine_double.h"
#include "app/testing/sync_app_fixture.h"
#include "app/ui/notice_memory.h"
#include "core/index/prefs.h"

namespace tavlin::app {
namespace {

using tavlin::testing::EngineDouble;

struct Step {
  EngineStatus status;
  std::uint64_t revision = 0;
  std::uint64_t stamped_sent = 0;  // what the engine says was sent and stamped in the spell
  bool told_elsewhere = false;     // a page action told the pages of the status before this round
};

struct Seen {
  std::vector<std::string> tray;     // "index|tooltip"
  std::vector<std::string> notices;  // "title|body"
  int events = 0;
  bool operator==(const Seen&) const = default;
};

class SyncUiLoopTest : public testing::SyncAppTest {
 protected:
  Seen run(const std::vector<Step>& steps, bool notices_on = true) {
    Seen seen;
    SyncUiMemory memory;
    const SyncUiRound round{*engine_,
                            *state_,
                            notices_on,
                            [&](std::uint8_t index, const std::string& tip) {
                              seen.tray.push_back(std::to_string(index) + "|" + tip);
                            },
                            [&](std::string_view title, std::string_view body) {
                              seen.notices.push_back(std::string(title) + "|" + std::string(body));
                            },
                            [&] { ++seen.events; },
                            [this] { return round_time_; }};
    for (const auto& step : steps) {
      engine_->set({step.status, {}, {}, {}, step.revision, step.stamped_sent});
      if (step.told_elsewhere) state_->status_told_elsewhere = true;
      sync_ui_round(memory, round);
      round_time_ += 2;
    }
    return seen;
  }
  std::shared_ptr<EngineDouble> engine_ = std::make_shared<EngineDouble>();
  std::int64_t round_time_ = 1000;
};

status::Syncing syncing(std::uint64_t files) { return {activity::Sending{}, files, 0, std::nullopt}; }

TEST_F(SyncUiLoopTest, RoundsTurnChangesIntoTrayNoticesAndEvents) {
  const EngineStatus up = status::UpToDate{4};
  // Equal status, moving revision: an event per round that saw it move, nothing else.
  auto seen = run({{up, 1}, {up, 2}, {up, 2}, {up, 3}});
  EXPECT_EQ(seen.tray.size(), 1u);
  EXPECT_EQ(seen.tray[0].substr(0, 2), "0|");
  EXPECT_TRUE(seen.notices.empty());  // starting while up to date
  EXPECT_EQ(seen.events, 3);

  seen = run({{syncing(3)}, {up, 0, 3}});
  EXPECT_EQ(seen.notices, (std::vector<std::string>{"Stamped|3 files stamped and on the web."}));
  EXPECT_EQ(seen.tray[0].substr(0, 2), "1|");
  EXPECT_EQ(seen.events, 2);

  EXPECT_EQ(run({{syncing(1)}, {up, 0, 1}}).notices, (std::vector<std::string>{"Stamped|1 file stamped and on the web."}));
  EXPECT_TRUE(run({{syncing(0)}, {up, 0, 2}}).notices.empty());
  EXPECT_TRUE(run({{syncing(3)}, {up, 0, 3}}, false).notices.empty());
  set_pref("notify", "0");
  EXPECT_TRUE(run({{syncing(3)}, {up, 0, 3}}).notices.empty());
}

// Sync now from the card: its event showed the pages the check it set off, which ended before the next
// round. The status the loop saw is unchanged, yet the pages are told again, once.
TEST_F(SyncUiLoopTest, APageToldOfTheStatusElsewhereIsToldAgainAtTheNextRound) {
  const EngineStatus up = status::UpToDate{4};
  const Seen seen = run({{up}, {up, 0, 0, true}, {up}, {up}});
  EXPECT_EQ(seen.events, 2);
  EXPECT_EQ(seen.tray.size(), 1u) << "the tray already shows this status";
}

// A pass shows syncing 1 while it looks at the web, with nothing of the person's sent: no notice.
// The files counted are those sent since the last round that did not see syncing.
TEST_F(SyncUiLoopTest, TheStampedNoticeCountsOnlyFilesSentAndStampedInTheSpell) {
  const EngineStatus up = status::UpToDate{0};
  EXPECT_TRUE(run({{up}, {syncing(1)}, {up, 0, 0}}).notices.empty());
  EXPECT_EQ(engine_->last_since(), round_time_ - 6) << "the first round, the last that was not syncing";
  EXPECT_EQ(run({{up}, {syncing(5)}, {syncing(2)}, {up, 0, 2}}).notices,
            (std::vector<std::string>{"Stamped|2 files stamped and on the web."}));
}

TEST_F(SyncUiLoopTest, TrayStateByStatus) {
  const std::vector<std::pair<EngineStatus, std::uint8_t>> cases{
      {status::UpToDate{}, 0},
      {status::Waiting{}, 1},
      {syncing(2), 1},
      {status::Paused{}, 2},
      {status::Offline{3}, 2},
      {status::NeedsSetup{}, 2},
      {status::SignedOut{}, 3},
      {status::Attention{{note::Conflict{"a", "b"}}}, 2},
      {status::Attention{{note::Conflict{"a", "b"}, note::WebTrash{2, {}}}}, 3},
      {status::Attention{{note::MassDelete{9, {}}}}, 3},
  };
  for (const auto& [status, index] : cases) EXPECT_EQ(tray_state_for(status), index) << status.index();
}

TEST_F(SyncUiLoopTest, DismissedNotesLeaveTheTrayExceptNotSyncedOnes) {
  const Note conflict = note::Conflict{"a.txt", "a (web).txt"};
  const Note kept_here = note::NotSynced{"big.iso", "Too big."};
  dismiss(state_->notices, conflict);
  dismiss(state_->notices, kept_here);
  EXPECT_EQ(run({{status::Attention{{conflict}}}}).tray[0].substr(0, 2), "0|");
  EXPECT_EQ(run({{status::Attention{{conflict, kept_here}}}}).tray[0].substr(0, 2), "2|");
}

TEST_F(SyncUiLoopTest, TheOldFoldersNoticeComesOnceWhilePending) {
  const EngineStatus old = status::Attention{{note::OldFolders{}}};
  EXPECT_TRUE(run({{old}}).notices.empty());  // absent
  state_->notices.shown_keys.lock()->clear();
  set_pref("old_folders_note", "dismissed");
  EXPECT_TRUE(run({{old}}).notices.empty());
  state_->notices.shown_keys.lock()->clear();
  set_pref("old_folders_note", "pending");
  EXPECT_EQ(run({{old}}).notices.size(), 1u);
  auto index = state_->index.lock();
  EXPECT_EQ(index::pref_get(*index, "old_folders_note").value(), "notified");
}

}  // namespace
}  // namespace tavlin::app
