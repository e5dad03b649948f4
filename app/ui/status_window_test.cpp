/*
 * Checks the status window's view by building inputs from a status and three totals, then
 * comparing the words, the pause mark, the transfer entry and the lists that come back. The larger
 * tests are tables whose rows print a label, a detail or a name on failure, so a broken row can be
 * told from its neighbours. The two helpers set just what the headline rules read, and the tests
 * add rows, sizes or percents where they need them.
 */
#include "app/ui/status_window.h"

#include <gtest/gtest.h>

#include "app/ui/sync_status.h"

namespace tavlin::app {
namespace {

// Sets the totals and leaves the row vectors empty, which is enough because headline reads the
// counts and not the rows.
StatusWindowInput input(EngineStatus status, std::uint64_t failed, std::uint64_t waiting, std::uint64_t stamped) {
  StatusWindowInput in;
  in.status = std::move(status);
  in.lists.failed_count = failed;
  in.lists.waiting_count = waiting;
  in.lists.stamped_count = stamped;
  return in;
}

// bytes_left and percent keep their defaults here; a test that needs them sets them on the result.
status::Syncing syncing(SyncActivity activity, std::uint64_t files = 0) {
  status::Syncing s;
  s.activity = std::move(activity);
  s.file_count = files;
  return s;
}

// Several rows set two conditions against each other to hold the order of the rules: Paused with 2
// failed stays paused, Offline with 1 failed stays offline, and Syncing with 2 failed reads as
// failed. Waiting{2} beside 7 waiting files must show 2, the status's own count and not the
// list's.
TEST(StatusWindowView, HeadlineByTheFirstMatchingRule) {
  struct Case {
    const char* label;
    StatusWindowInput in;
    const char* state;
    const char* head;
    const char* sub;
    // The Battery Saver row expects the state "paused" with false here, because this mark follows
    // the Paused status alone.
    bool paused;
  } cases[] = {
      {"paused wins over failures", input(status::Paused{}, 2, 3, 0), "paused", "Paused",
       "You paused stamping. Resume and Tavlin carries on.", true},
      {"battery saver", input(syncing(activity::BatterySaver{}), 0, 0, 0), "paused", "Paused",
       "Paused while Battery Saver is on.", false},
      {"offline", input(status::Offline{4}, 1, 0, 0), "offline", "Offline",
       "Tavlin carries on when you're back online. Your files are safe.", false},
      {"signed out", input(status::SignedOut{}, 0, 0, 0), "signedOut", "Signed out",
       "Sign in again and Tavlin carries on.", false},
      {"needs setup", input(status::NeedsSetup{}, 0, 0, 0), "needsSetup", "Finish setting up",
       "Pick your Tavlin folder to start.", false},
      {"failed while syncing", input(syncing(activity::Sending{}, 3), 2, 3, 0), "failed", "2 couldn't be stamped",
       "3 to go.", false},
      {"failed, nothing left", input(status::UpToDate{}, 1, 0, 5), "failed", "1 couldn't be stamped",
       "The rest is stamped.", false},
      {"catching up", input(syncing(activity::CatchingUp{}, 9), 0, 0, 0), "working", "Catching up", "", false},
      {"waiting with files", input(status::Waiting{2}, 0, 7, 0), "working", "2 files in progress",
       "Tavlin is looking for new files.", false},
      {"waiting, still looking", input(status::Waiting{0}, 0, 0, 0), "working", "Looking at your folders",
       "Tavlin is looking for new files.", false},
      {"held for tonight", input(status::Attention{}, 0, 4, 0), "waiting", "Stamps tonight",
       "4 files wait for the end of the day.", false},
      {"one stamped", input(status::UpToDate{}, 0, 0, 1), "stamped", "All stamped",
       "1 file stamped today. Nothing is waiting.", false},
      {"nothing at all", input(status::UpToDate{}, 0, 0, 0), "stamped", "All stamped", "Nothing is waiting.", false},
  };
  for (Case& c : cases) {
    const StatusWindowView view = build_status_window_view(c.in);
    EXPECT_EQ(view.state, c.state) << c.label;
    EXPECT_EQ(view.head, c.head) << c.label;
    // That row leaves its sub empty, since the text comes from describe_activity. The label is
    // wrapped in std::string because comparing two char pointers would compare addresses, not
    // letters.
    if (std::string(c.label) != "catching up") {
      EXPECT_EQ(view.sub, c.sub) << c.label;
    }
    EXPECT_EQ(view.paused, c.paused) << c.label;
  }
}

TEST(StatusWindowView, SyncingSubDescribesTheActivity) {
  status::Syncing s = syncing(activity::Sending{}, 1);
  s.bytes_left = 2048;
  const StatusWindowView view = build_status_window_view(input(s, 0, 0, 0));
  EXPECT_EQ(view.head, "1 file in progress");
  // Compared with describe_activity itself, so its wording can change without breaking this test,
  // as long as bytes_left is passed on.
  EXPECT_EQ(view.sub, describe_activity(s, 2048));
  // Sending names no file, so there is nothing to show as in transfer.
  EXPECT_FALSE(view.inflight);
}

// A total above 0 sets the percent: 1000 of 4000 is 25, and 4000 of 4000 is held at 99. With a
// total of 0 the engine's own percent is taken, 42 in one row and 0 where it is absent, and the
// detail stays "Uploading".
TEST(StatusWindowView, InflightEntryOfAnUpload) {
  struct Case {
    std::uint64_t sent, total;
    std::optional<std::uint8_t> own_percent;
    std::uint8_t percent;
    const char* detail;
  } cases[] = {
      {1000, 4000, std::nullopt, 25, "1 KB of 4 KB"},
      {4000, 4000, std::nullopt, 99, "4 KB of 4 KB"},
      {0, 4000, std::nullopt, 0, "4 KB"},
      {0, 0, 42, 42, "Uploading"},
      {0, 0, std::nullopt, 0, "Uploading"},
  };
  for (const Case& c : cases) {
    status::Syncing s = syncing(activity::Uploading{"Plan.DWG", c.sent, c.total}, 1);
    s.percent = c.own_percent;
    const auto view = build_status_window_view(input(s, 0, 0, 0));
    // ASSERT and not EXPECT, since the next line dereferences the optional.
    ASSERT_TRUE(view.inflight) << c.detail;
    EXPECT_EQ(*view.inflight, (InflightEntry{"Plan.DWG", c.detail, c.percent, "dwg"})) << c.detail;
  }
}

TEST(StatusWindowView, ListsAndTotalsPassThrough) {
  // A total of 60 with a single row below: the head must say 60, because the rows may have been
  // cut while the totals were not.
  StatusWindowInput in = input(status::UpToDate{}, 60, 1, 2);
  in.lists.failed = {{"a.pdf", "Work", "1 KB", "pdf", "Tavlin could not take this file."}};
  in.lists.waiting = {{"b.txt", "", "", "doc", "Sending soon"}};
  in.lists.stamped = {{"c.png", "Work / x", "2 KB", "img", "9:05 AM"}};
  // The input is copied into the parameter, so in.lists is still whole for the comparison that
  // follows.
  const auto view = build_status_window_view(in);
  EXPECT_EQ(view.lists, in.lists);
  EXPECT_EQ(view.head, "60 couldn't be stamped");
  EXPECT_EQ(view.sub, "1 to go.");
}

// Covers mixed case, no dot, a closing dot and a double extension. "notes.md" and "archive.tar.gz"
// give "doc" because "md" and "gz" are in none of the lists.
TEST(StatusWindowView, FileKindByLastExtension) {
  struct Case {
    const char* name;
    const char* kind;
  } cases[] = {{"Plan.DWG", "dwg"}, {"notes.md", "doc"}, {"archive.tar.gz", "doc"}, {"README", "doc"},
               {"photo.", "doc"},   {"scan.Pdf", "pdf"}, {"x.HEIC", "img"},         {"t.xlsx", "sheet"},
               {"m.skp", "dwg"},    {"a.jpeg", "img"},   {"b.ods", "sheet"}};
  for (const Case& c : cases) EXPECT_EQ(file_kind(c.name), c.kind) << c.name;
}

}  // namespace
}  // namespace tavlin::app
