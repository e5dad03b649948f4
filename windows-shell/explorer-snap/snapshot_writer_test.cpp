/*
 * Checks publishing against real files in a temporary folder: which slot a publish takes, what a
 * failed one leaves behind, and that a reader polling during concurrent publishes gets files it
 * can parse. The fixture derives its paths from one temporary folder of its own, so no test sees
 * another's slot. The last test covers the fault log cleaner and does not use the fixture.
 */
#include "windows-shell/explorer-snap/snapshot_writer.h"

#include <gtest/gtest.h>

#include <thread>

#include "testing/shell_host/shell_test_env.h"
#include "testing/temp_dir.h"
#include "windows-shell/explorer-snap/fault_log_cleaner.h"
#include "windows-shell/explorer-snap/snapshot_files.h"
#include "windows-shell/explorer-snap/snapshot_reader.h"

namespace tavlin::shell {
namespace {

namespace fs = std::filesystem;
using tavlin::testing::read_file;
using tavlin::testing::snapshot_entry;
using tavlin::testing::TempDir;
using tavlin::testing::write_file;

class SnapshotWriter : public ::testing::Test {
 protected:
  fs::path folder() const { return temp / "data"; }
  fs::path index() const { return folder() / "local-index.sqlite3"; }
  std::optional<Snapshot> file(int slot) const {
    return parse_snapshot(read_file(folder() / snapshot_file_name(slot)));
  }
  TempDir temp;
};

// With no slot file the first publish goes to slot 1, so the second one must go to slot 0.
TEST_F(SnapshotWriter, FirstPublishTakesSlotOneThenTheSlotsAlternate) {
  ASSERT_TRUE(write_explorer_snapshot(index(), {}, {}, true));
  EXPECT_EQ(read_file(folder() / kSlotFileName), "1");
  // No entries and no roots leave the smallest file, 17 bytes; a change to the fixed part of the
  // format shows up here.
  EXPECT_EQ(fs::file_size(folder() / "explorer-snap-1.bin"), 17u);
  EXPECT_FALSE(fs::exists(folder() / "explorer-snap-0.bin"));
  ASSERT_TRUE(write_explorer_snapshot(index(), {{"c:/a", "proven", "", "", "", "", "3", ""}}, {}, false));
  EXPECT_EQ(read_file(folder() / kSlotFileName), "0");
  auto second = file(0);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->shell_enabled());
  EXPECT_EQ(second->entry_fields(0).version_count, "3");
  for (const auto& left : fs::directory_iterator(folder())) EXPECT_NE(left.path().extension(), ".tmp");
}

TEST_F(SnapshotWriter, AnyOtherSlotByteGivesSlotOne) {
  // One byte that names neither slot, then a slot file with no byte at all.
  for (const char* slot : {"x", ""}) {
    write_file(folder() / kSlotFileName, slot);
    ASSERT_TRUE(write_explorer_snapshot(index(), {}, {}, true));
    EXPECT_EQ(read_file(folder() / kSlotFileName), "1") << slot;
  }
}

TEST_F(SnapshotWriter, IndexPathWithoutFolderAndUnwritableFolderFail) {
  auto none = write_explorer_snapshot("local-index.sqlite3", {}, {}, true);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "index path has no directory");
  // A plain file stands where the folder should be, so nothing can be created below it, whatever
  // rights the test runs with.
  write_file(temp / "plain", "x");
  EXPECT_FALSE(write_explorer_snapshot(temp / "plain" / "local-index.sqlite3", {}, {}, true));
}

TEST_F(SnapshotWriter, AFailedSnapshotWriteLeavesTheSlotNamingTheLastGoodFile) {
  ASSERT_TRUE(write_explorer_snapshot(index(), {}, {}, true));
  // Slot 1 is current, so the next publish writes slot 0; a non-empty directory under its
  // temporary name makes that write fail.
  fs::create_directories(folder() / "explorer-snap-0.bin.tmp" / "blocked");
  EXPECT_FALSE(write_explorer_snapshot(index(), {}, {}, true));
  EXPECT_EQ(read_file(folder() / kSlotFileName), "1");
}

TEST_F(SnapshotWriter, ConcurrentPublishesNeverLeaveAFileAReaderCannotParse) {
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!done) {
      auto slot = read_snapshot_slot(folder());
      // Until the first publish ends there is no slot to read, which is not an error.
      if (!slot) continue;
      // The slot may flip between these two reads; the file may then be an older or newer
      // snapshot, but it must still be whole.
      auto content = read_file_content(folder() / snapshot_file_name(*slot), kMaxSnapshotBytes);
      if (!content || !parse_snapshot(std::move(content->bytes))) ++bad;
    }
  });
  std::vector<std::thread> writers;
  // 8 writers publish 25 times each, 200 in all, with 50 to 57 entries, so successive files differ
  // in length.
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        std::vector<SnapshotEntry> entries;
        for (int e = 0; e < 50 + t; ++e) entries.push_back(snapshot_entry("c:/f" + std::to_string(e), "pending"));
        ASSERT_TRUE(write_explorer_snapshot(index(), entries, {}, true));
      }
    });
  }
  for (auto& w : writers) w.join();
  ASSERT_TRUE(write_explorer_snapshot(index(), {snapshot_entry("c:/last", "proven")}, {}, true));
  done = true;
  reader.join();
  EXPECT_EQ(bad, 0);
  auto last = file(*read_snapshot_slot(folder()));
  ASSERT_TRUE(last);
  // A single entry proves that the slot names the final publish and not one from the threads.
  ASSERT_EQ(last->entry_count(), 1u);
  EXPECT_EQ(last->entry_key(0), "c:/last");
}

TEST(FaultLogCleaner, RemovesOnlyTestLines) {
  TempDir temp;
  fs::path log = temp / "shell-fault.log";
  // The third line has blanks on both sides and a CRLF and still counts as a test line; the middle
  // one shares only its beginning and stays.
  write_file(log, "panic in test\npanic in IsMemberOf\n  panic in test \r\n");
  EXPECT_EQ(clean_fault_log(log), 2u);
  EXPECT_EQ(read_file(log), "panic in IsMemberOf\n");
  EXPECT_EQ(clean_fault_log(log), 0u);
  write_file(log, "panic in test\n");
  EXPECT_EQ(clean_fault_log(log), 1u);
  // A log with no lines left is removed, and cleaning a missing log counts 0.
  EXPECT_FALSE(fs::exists(log));
  EXPECT_EQ(clean_fault_log(log), 0u);
}

}  // namespace
}  // namespace tavlin::shell
