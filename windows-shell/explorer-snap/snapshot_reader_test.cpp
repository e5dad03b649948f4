#include "windows-shell/explorer-snap/snapshot_reader.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "testing/shell_host/shell_test_env.h"
#include "testing/temp_dir.h"
#include "windows-shell/explorer-snap/snapshot_writer.h"

namespace tavlin::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tavlin::testing::snapshot_entry;
using tavlin::testing::TempDir;
using tavlin::testing::write_file;

// Time that moves only when told, or by a fixed step on every reading.
struct FakeTime : ReaderTime {
  ReaderInstant now() const override {
    auto t = current;
    current += step;
    return t;
  }
  mutable ReaderInstant current{1000s};
  std::chrono::nanoseconds step{0};
};

class SnapshotReader : public ::testing::Test {
 protected:
  void SetUp() override { set_reader_time(&time); }
  void TearDown() override { set_reader_time(nullptr); }

  std::string index() const { return (temp / "local-index.sqlite3").string(); }
  void publish(const std::string& status, bool enabled = true) {
    ASSERT_TRUE(write_explorer_snapshot(index(), {snapshot_entry("c:/a.txt", status)}, {}, enabled));
  }
  std::string status_of(bool allow_load = true, bool require_enabled = false) {
    auto found = lookup_snapshot_entry(index(), "c:/a.txt", require_enabled, allow_load);
    return found ? found->status : "(nothing)";
  }
  void write_slot_file(int slot, const std::string& bytes) {
    write_file(temp / snapshot_file_name(slot), bytes);
    write_file(temp / kSlotFileName, std::to_string(slot));
  }

  TempDir temp;
  FakeTime time;
};

TEST_F(SnapshotReader, NoFilesGiveNothingAndAMissingSlotReadsFileZero) {
  EXPECT_EQ(status_of(), "(nothing)");
  time.current += 2s;
  write_file(temp / "explorer-snap-0.bin", encode_snapshot({snapshot_entry("c:/a.txt", "listed")}, {}, true));
  EXPECT_EQ(status_of(), "listed");
}

TEST_F(SnapshotReader, AFlipIsSeenOnlyOnceTheCacheIsASecondOld) {
  publish("pending");
  EXPECT_EQ(status_of(), "pending");
  publish("proven");
  time.current += 999ms;
  EXPECT_EQ(status_of(), "pending");
  time.current += 1ms;
  EXPECT_EQ(status_of(), "proven");
}

TEST_F(SnapshotReader, TwoFlipsInOneSecondBringBackTheSameSlotWithNewContent) {
  publish("pending");
  EXPECT_EQ(status_of(), "pending");
  publish("proven");
  publish("listed");  // the slot digit is back where the cache saw it
  time.current += 1s;
  EXPECT_EQ(status_of(), "listed");
}

TEST_F(SnapshotReader, ARejectedFileIsReadOnce) {
  publish("pending");
  EXPECT_EQ(status_of(), "pending");
  std::string good = encode_snapshot({snapshot_entry("c:/a.txt", "proven")}, {}, true);
  std::string bad = good;
  bad[0] = 'X';
  write_slot_file(0, bad);
  time.current += 1s;
  EXPECT_EQ(status_of(), "(nothing)");
  // The same file made good in place, its identity kept: a second read would now find the entry.
  struct stat before{};
  ASSERT_EQ(::stat((temp / "explorer-snap-0.bin").c_str(), &before), 0);
  {
    std::fstream file(temp / "explorer-snap-0.bin", std::ios::in | std::ios::out | std::ios::binary);
    file.write(good.data(), static_cast<std::streamsize>(good.size()));
  }
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, (temp / "explorer-snap-0.bin").c_str(), times, 0), 0);
  time.current += 1s;
  EXPECT_EQ(status_of(), "(nothing)");
  publish("listed");
  time.current += 1s;
  EXPECT_EQ(status_of(), "listed");
}

TEST_F(SnapshotReader, WithoutLoadingOnlyAFreshCacheAnswers) {
  publish("pending");
  EXPECT_EQ(status_of(false), "(nothing)");
  EXPECT_EQ(status_of(true), "pending");
  EXPECT_EQ(status_of(false), "pending");
  time.current += 1s;
  EXPECT_EQ(status_of(false), "(nothing)");
}

TEST_F(SnapshotReader, ALoadOverBudgetAnswersNothingButFillsTheCache) {
  publish("pending");
  time.step = 2ms;  // every reading of the clock moves it: the load ends past 5 ms
  EXPECT_EQ(status_of(), "(nothing)");
  EXPECT_EQ(status_of(), "pending");
}

TEST_F(SnapshotReader, SwitchedOffSnapshotAnswersOnlyCallersThatDoNotRequireIt) {
  ASSERT_TRUE(write_explorer_snapshot(index(), {snapshot_entry("c:/work/a.txt", "proven")}, {"c:/work"}, false));
  EXPECT_FALSE(lookup_snapshot_entry(index(), "c:/work/a.txt", true, true));
  EXPECT_TRUE(lookup_snapshot_entry(index(), "c:/work/a.txt", false, true));
  EXPECT_FALSE(snapshot_covers_folder(index(), "c:/work"));
}

TEST_F(SnapshotReader, CoversFolderThroughEntriesAndRoots) {
  ASSERT_TRUE(write_explorer_snapshot(index(), {snapshot_entry("c:/work/a.txt", "proven")}, {"d:/linked"}, true));
  EXPECT_TRUE(snapshot_covers_folder(index(), "c:/work"));
  EXPECT_TRUE(snapshot_covers_folder(index(), "d:/linked"));
  EXPECT_FALSE(snapshot_covers_folder(index(), "c:/wo"));
  EXPECT_FALSE(snapshot_covers_folder(index(), ""));
}

TEST_F(SnapshotReader, LookupGivesTheSevenFieldsAfterTheKey) {
  ASSERT_TRUE(write_explorer_snapshot(index(), {{"c:/a.txt", "proven", "Laptop", "ab", "r1", "2024-03-05", "3", "Link"}},
                                      {}, true));
  auto found = lookup_snapshot_entry(index(), "c:/a.txt", true, true);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (EntryFields{"proven", "Laptop", "ab", "r1", "2024-03-05", "3", "Link"}));
}

TEST_F(SnapshotReader, AnIndexPathWithoutFolderGivesNothing) {
  EXPECT_FALSE(lookup_snapshot_entry("local-index.sqlite3", "c:/a.txt", false, true));
}

}  // namespace
}  // namespace tavlin::shell
