/*
 * Checks the sync log through real files in temporary folders: the time stamp's text, the layout
 * of a line, rotation at the cap, and appends that fail or run in parallel. Expected sizes rest on
 * kFrame, the 22 bytes that an append adds to its message. Since appending reports nothing, each
 * test judges it by what is on disk afterwards.
 */
#include "core/sync/sync_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "testing/temp_dir.h"

namespace tavlin::sync {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A time stamp, one space, and the line feed around the message.
constexpr std::size_t kFrame = 20 + 1 + 1;

TEST(UtcTimestamp, Table) {
  // 2000 has a leap day and 2100 has none; times before 1970 must round down, so -1 is the last
  // second of the previous day.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "1970-01-01 00:00:00Z"},
      {951'782'400, "2000-02-29 00:00:00Z"},
      {4'107'542'399, "2100-02-28 23:59:59Z"},
      {1'772'355'907, "2026-03-01 09:05:07Z"},
      {-1, "1969-12-31 23:59:59Z"},
      {-86'400, "1969-12-31 00:00:00Z"},
      {-62'135'596'800, "0001-01-01 00:00:00Z"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(utc_timestamp(seconds), text) << seconds;
}

TEST(SyncLog, OpenTouchesNoFile) {
  TempDir dir;
  auto log = sync_log_open(dir / "data");
  EXPECT_EQ(log->path, dir / "data" / "sync.log");
  EXPECT_EQ(log->cap, 1'048'576u);
  EXPECT_FALSE(std::filesystem::exists(dir / "data"));
}

TEST(SyncLog, AppendsDatedLinesAndFlattensLineBreaks) {
  TempDir dir;
  auto log = sync_log_open(dir / "new" / "folder");
  // Each break character becomes one space, so \r\n leaves two.
  sync_log_append(*log, "upload: one\r\ntwo");
  sync_log_append(*log, "second");
  auto text = read_file(log->path);
  EXPECT_THAT(text, ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}Z upload: one  two\n"
                                            "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}Z second\n"));
}

TEST(SyncLog, RotatesOnlyWhenTheLineWouldPassTheCap) {
  TempDir dir;
  auto log = sync_log_open(dir.path());
  const std::string old_log(1'048'500, 'o');
  write_file(dir / "sync.log.1", "older generation");

  write_file(log->path, old_log);
  // 1,048,500 + 76 equals the cap, and only a larger sum rotates.
  sync_log_append(*log, std::string(76 - kFrame, 'a'));  // brings the file to exactly the cap
  EXPECT_EQ(std::filesystem::file_size(log->path), 1'048'576u);
  EXPECT_EQ(read_file(dir / "sync.log.1"), "older generation");

  write_file(log->path, old_log);
  // One byte more gives 1,048,577, so the full log replaces the older generation.
  sync_log_append(*log, std::string(77 - kFrame, 'b'));
  EXPECT_EQ(read_file(dir / "sync.log.1"), old_log);
  auto fresh = read_file(log->path);
  EXPECT_EQ(fresh.size(), 77u);
  EXPECT_EQ(fresh.substr(21), std::string(77 - kFrame, 'b') + "\n");
}

TEST(SyncLog, ALineLongerThanTheCapIsWrittenWholeIntoAFreshLog) {
  TempDir dir;
  auto log = sync_log_open(dir.path());
  sync_log_append(*log, "first");
  const std::string huge(1'048'576, 'h');
  sync_log_append(*log, huge);
  // The cap decides when to rotate, never how much of a line is written.
  EXPECT_EQ(std::filesystem::file_size(log->path), huge.size() + kFrame);
  EXPECT_THAT(read_file(dir / "sync.log.1"), ::testing::EndsWith(" first\n"));
}

TEST(SyncLog, AnUnwritableFolderLosesTheLineQuietly) {
  TempDir dir;
  // A regular file stands where a parent folder is needed, so neither folder nor log can be
  // created.
  write_file(dir / "file", "x");
  auto log = sync_log_open(dir / "file" / "sub");
  sync_log_append(*log, "lost");
  EXPECT_FALSE(std::filesystem::exists(log->path));
}

TEST(SyncLog, LinesFromManyThreadsStayWhole) {
  TempDir dir;
  auto log = sync_log_open(dir.path());
  {
    // Leaving this block joins the threads, so the log is complete before it is read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < 200; ++i) sync_log_append(*log, "thread " + std::to_string(t) + " line");
      });
  }
  auto text = read_file(log->path);
  // 800 lines of 35 bytes make 28,000, far below the cap, so no rotation takes lines away.
  EXPECT_EQ(text.size(), 800 * (kFrame + std::string("thread 0 line").size()));
}

}  // namespace
}  // namespace tavlin::sync
