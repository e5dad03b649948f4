/*
 * Tests the pure helpers on literal values, then the two refresh steps against a real index in a
 * temporary folder. The Snapshot fixture replaces the snapshot writer and the error output with
 * functions that store what they were given, so the tests can count how often a snapshot was
 * written and look at its entries. The tests of repeated work call a step twice without a change,
 * then change one input and expect exactly one more result.
 */
#include "app/stamping/snapshot_steps.h"

#include <gtest/gtest.h>

#include "app/stamping/file_observation.h"
#include "app/testing/watch_index_test.h"
#include "core/index/folder_tables.h"
#include "core/index/index_db.h"
#include "core/index/prefs.h"
#include "testing/temp_dir.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;
using tavlin::testing::write_file;

TEST(SnapshotSteps, TheExplorerSwitchIsOffOnlyForZero) {
  EXPECT_FALSE(explorer_switch("0"));
  // Nothing stored, "false", "no" and the empty text all leave the switch on.
  for (std::optional<std::string> stored : {std::optional<std::string>{}, std::optional<std::string>{"false"},
                                            std::optional<std::string>{"no"}, std::optional<std::string>{""}})
    EXPECT_TRUE(explorer_switch(stored));
}

TEST(SnapshotSteps, ViewLinksAreOneStrictObjectAndOnlyTextValuesCount) {
  using Keys = std::unordered_set<std::string>;
  // "/b" is blank, "/c" a number and "/d" null, so two of the five keys remain.
  EXPECT_EQ(parse_view_links(R"({"/a": "x1", "/b": " ", "/c": 3, "/d": null, "/e": "y"})"), (Keys{"/a", "/e"}));
  EXPECT_EQ(parse_view_links(" {} \n"), Keys{});
  // An array, text or a second object after the first, empty input and a cut-off object are each
  // refused as a whole, unlike the empty object above, which is valid and gives no keys.
  for (const char* bad : {R"(["/a"])", R"({"/a": "x"} trailing)", R"({"/a": "x"}{})", "", "{"})
    EXPECT_EQ(parse_view_links(bad), std::nullopt) << bad;
}

TEST(SnapshotSteps, TooltipCountsStampedPendingAndListedFiles) {
  using index::StatusCount;
  // "pending" has no row and shows as 0; the 7 "not_queued" files appear nowhere.
  EXPECT_EQ(tooltip_text({{"proven", 3}, {"listed", 2}, {"not_queued", 7}}), "Tavlin -- 3 stamped, 0 pending, 2 listed");
  EXPECT_EQ(tooltip_text({{"not_queued", 7}}), "Tavlin");
  EXPECT_EQ(tooltip_text({}), "Tavlin");
}

// Gives the tests a recording writer and a helper that puts a real file into the index. The
// functions made by setup() capture the fixture, so they must not outlive the test.
class Snapshot : public testing::WatchIndexTest {
 protected:
  struct Written {
    std::vector<index::SnapshotEntry> entries;
    std::vector<std::string> folders;
    bool explorer_on = false;
    int times = 0;
  };
  SnapshotSetup setup() {
    SnapshotSetup setup;
    setup.write = [this](const fs::path&, const std::vector<index::SnapshotEntry>& entries,
                         const std::vector<std::string>& folders, bool on) -> std::expected<void, std::string> {
      // Replaces the last snapshot but carries the number of writes forward, so times counts the
      // calls since the start of the test.
      written_ = {entries, folders, on, written_.times + 1};
      return {};
    };
    setup.err = [this](std::string_view line) { errors_.emplace_back(line); };
    return setup;
  }
  void record(const fs::path& file) {
    // The content includes the file name, so files with different names also differ in content.
    write_file(file, "content of " + file.filename().string());
    index::IdlePacer pacer;
    // A failed assertion here ends this helper but not the test that called it.
    ASSERT_TRUE(observe_file(file, file.parent_path(), {state_->index, pacer}, std::nullopt));
  }
  Written written_;
  std::vector<std::string> errors_;
};

// The pane holds one real folder and one link. Only the link becomes a root, and it repeats the
// file of its target under its own path.
TEST_F(Snapshot, LinksInTheLeftPaneFolderGiveARootAndCopiesAndViewLinksMarkExactKeys) {
  record(dir_ / "watched" / "a.txt");
  record(dir_ / "other" / "b.txt");
  fs::create_directories(dir_ / "pane" / "plain");
  fs::create_symlink(dir_ / "watched", dir_ / "pane" / "W");
  // The second key ends in A.txt while the recorded file is a.txt, so it must mark nothing.
  write_file(dir_ / "data" / "view-links.json",
             "{\"" + index::path_key(dir_ / "other" / "b.txt") + "\": \"link-1\", \"" +
                 index::path_key(dir_ / "watched") + "/A.txt\": \"link-2\"}");
  ASSERT_TRUE(index::pref_set(*state_->index.lock(), "explorer_shell", "0"));
  auto with = setup();
  with.left_pane = LeftPaneEntry{dir_ / "sidebar", dir_ / "pane"};
  refresh_explorer_snapshot(*state_, with);
  ASSERT_EQ(written_.times, 1);
  EXPECT_FALSE(written_.explorer_on);
  EXPECT_EQ(written_.folders, std::vector<std::string>{index::path_key(dir_ / "pane" / "W")});
  // The three entries are a.txt, b.txt and the copy of a.txt below pane/W.
  ASSERT_EQ(written_.entries.size(), 3u);
  std::map<std::string, std::string> marks;
  for (const auto& entry : written_.entries) marks[entry.key] = entry.link_mark;
  EXPECT_EQ(marks[index::path_key(dir_ / "other" / "b.txt")], "Link");
  EXPECT_EQ(marks[index::path_key(dir_ / "watched" / "a.txt")], "");
  EXPECT_TRUE(marks.contains(index::path_key(dir_ / "pane" / "W" / "a.txt")));
  EXPECT_TRUE(errors_.empty());
}

// An idle program publishes nothing again; every change the snapshot shows publishes it once.
TEST_F(Snapshot, OnlyAChangeOfWhatItShowsBuildsAndWritesTheSnapshotAgain) {
  record(dir_ / "watched" / "a.txt");
  fs::create_directories(dir_ / "pane");
  auto with = setup();
  with.left_pane = LeftPaneEntry{dir_ / "sidebar", dir_ / "pane"};
  // Run in this order on the same index, each change building on those before it. Each touches a
  // different input: the index through this connection, the index through another one, the stamp
  // of the view links, the link pairs and the switch.
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"a recording", [&] { record(dir_ / "watched" / "b.txt"); }},
      {"another connection's write",
       [&] {
         auto other = index::open_index(index::index_path(dir_ / "data"));
         ASSERT_TRUE(other && other->exec("UPDATE files SET status = 'proven'"));
       }},
      {"the view links", [&] { write_file(dir_ / "data" / "view-links.json", "{}"); }},
      {"a link in the pane", [&] { fs::create_symlink(dir_ / "watched", dir_ / "pane" / "W"); }},
      {"the Explorer switch", [&] { ASSERT_TRUE(index::pref_set(*state_->index.lock(), "explorer_shell", "0")); }},
  };
  refresh_explorer_snapshot(*state_, with);
  refresh_explorer_snapshot(*state_, with);
  EXPECT_EQ(written_.times, 1);
  // A write to the index that must not move the revision the snapshot compares.
  ASSERT_TRUE(index::pref_set(*state_->index.lock(), "name_backfill_cursor", "200"));
  refresh_explorer_snapshot(*state_, with);
  EXPECT_EQ(written_.times, 1) << "a preference the snapshot does not show";
  for (const auto& [what, change] : changes) {
    const int before = written_.times;
    change();
    refresh_explorer_snapshot(*state_, with);
    // The second call shows that the changed inputs were remembered, so the count rises by one and
    // not by two.
    refresh_explorer_snapshot(*state_, with);
    EXPECT_EQ(written_.times, before + 1) << what;
  }
  EXPECT_FALSE(written_.explorer_on);
  // a.txt and b.txt, and both again through the link W.
  EXPECT_EQ(written_.entries.size(), 4u);
}

// The tooltip counts the files again only after a row of the index was written, here or elsewhere.
TEST_F(Snapshot, TheTooltipIsCountedAgainOnlyAfterTheIndexChanged) {
  std::vector<std::string> shown;
  const TooltipSetter set = [&](const std::string& text) { shown.push_back(text); };
  record(dir_ / "watched" / "a.txt");
  update_tray_tooltip(set, *state_);
  // Nothing was written since the first call, so this must set no text.
  update_tray_tooltip(set, *state_);
  ASSERT_TRUE(index::pref_set(*state_->index.lock(), "name_backfill_cursor", "200"));
  update_tray_tooltip(set, *state_);
  EXPECT_EQ(shown.size(), 1u) << "nothing the counts show changed";
  {
    auto other = index::open_index(index::index_path(dir_ / "data"));
    // The connection closes at the end of the block, before the tooltip is counted again.
    ASSERT_TRUE(other && other->exec("UPDATE files SET status = 'proven'"));
  }
  update_tray_tooltip(set, *state_);
  ASSERT_EQ(shown.size(), 2u) << "another connection's write";
  // One file was recorded, and the update moved it to "proven".
  EXPECT_EQ(shown.back(), "Tavlin -- 1 stamped, 0 pending, 0 listed");
  ASSERT_TRUE(state_->index.lock()->exec("UPDATE files SET status = 'listed'"));
  update_tray_tooltip(set, *state_);
  update_tray_tooltip(set, *state_);
  ASSERT_EQ(shown.size(), 3u) << "a write through the program's own connection";
  EXPECT_EQ(shown.back(), "Tavlin -- 0 stamped, 0 pending, 1 listed");
}

// Covers both halves of a failed write: the message, and the forgetting of the inputs that were
// remembered before the writer ran.
TEST_F(Snapshot, AWriterFailureIsPrinted) {
  auto with = setup();
  with.write = [](auto&&...) -> std::expected<void, std::string> { return std::unexpected("disk full"); };
  refresh_explorer_snapshot(*state_, with);
  EXPECT_EQ(errors_, std::vector<std::string>{"sync_loop: could not publish the Explorer snapshot: disk full"});
  auto working = setup();
  // Nothing changed since the failed call, so a write here proves that the failure cleared the
  // remembered inputs. The failing writer did not touch written_, which is why the count is 1.
  refresh_explorer_snapshot(*state_, working);
  EXPECT_EQ(written_.times, 1) << "a snapshot that could not be written is built again";
}

}  // namespace
}  // namespace tavlin::app
