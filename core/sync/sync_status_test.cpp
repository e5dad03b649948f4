/*
 * Checks the exact text of `sync-status.json`, how the write behaves when the disk gets in its
 * way, and the board's promise of whole copies. The golden cases compare byte for byte, so indent,
 * key order and escapes are all fixed by them. The write tests put obstacles into a temporary
 * folder and look at which content is left. The board tests compare whole records, and the last
 * one runs a writer against a reader.
 */
#include "core/sync/sync_status.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "testing/temp_dir.h"

namespace tavlin::sync {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Writes into a folder of its own and returns the text, which is read before the folder's object
// goes out of scope.
std::string written(const SyncState& state, const std::optional<Transfer>& transfer = std::nullopt) {
  TempDir dir;
  auto result = write_sync_status(dir.path(), state, transfer);
  EXPECT_TRUE(result.has_value());
  return read_file(dir / "sync-status.json");
}

struct Golden {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  SyncState state;
  std::optional<Transfer> transfer;
  const char* text;
};

class StatusGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(StatusGolden, WritesTheExactText) {
  const auto& golden = GetParam();
  EXPECT_EQ(written(golden.state, golden.transfer), golden.text);
}

// Keys come out in alphabetical order whatever the order in the code, so "current" stands before
// "state" but after "count". The last case shows the escaping: quotes, backslash, newline and the
// control byte 0x01 are escaped, while the valid UTF-8 letters stay as they are.
INSTANTIATE_TEST_SUITE_P(
    States, StatusGolden,
    ::testing::Values(
        Golden{"up_to_date", UpToDate{}, std::nullopt, "{\n  \"state\": \"up_to_date\"\n}"},
        Golden{"offline_in_flight", Offline{}, Transfer{"a.txt", 0, 10},
               "{\n  \"current\": {\n    \"name\": \"a.txt\",\n    \"sent\": 0,\n    \"total\": 10\n  },\n"
               "  \"state\": \"offline\"\n}"},
        Golden{"signed_out", SignedOut{}, std::nullopt, "{\n  \"state\": \"signed_out\"\n}"},
        Golden{"syncing_in_flight", Syncing{3}, Transfer{"report.pdf", 1'048'576, 5'242'880},
               "{\n  \"count\": 3,\n  \"current\": {\n    \"name\": \"report.pdf\",\n    \"sent\": 1048576,\n"
               "    \"total\": 5242880\n  },\n  \"state\": \"syncing\"\n}"},
        Golden{"mass_delete", Paused{MassDelete{DeleteDirection::LocalToWeb, 2, {"a/b.txt", "c.txt"}}}, std::nullopt,
               "{\n  \"reason\": {\n    \"count\": 2,\n    \"direction\": \"local_to_web\",\n    \"files\": [\n"
               "      \"a/b.txt\",\n      \"c.txt\"\n    ],\n    \"kind\": \"mass_delete\"\n  },\n"
               "  \"state\": \"paused\"\n}"},
        Golden{"mass_delete_no_files", Paused{MassDelete{DeleteDirection::WebToLocal, 0, {}}}, std::nullopt,
               "{\n  \"reason\": {\n    \"count\": 0,\n    \"direction\": \"web_to_local\",\n    \"files\": [],\n"
               "    \"kind\": \"mass_delete\"\n  },\n  \"state\": \"paused\"\n}"},
        Golden{"by_person", Paused{ByPerson{}}, std::nullopt,
               "{\n  \"reason\": {\n    \"kind\": \"by_person\"\n  },\n  \"state\": \"paused\"\n}"},
        Golden{"metered", Paused{Metered{}}, std::nullopt,
               "{\n  \"reason\": {\n    \"kind\": \"metered\"\n  },\n  \"state\": \"paused\"\n}"},
        Golden{"needs_attention",
               NeedsAttention{{FailureItem{"x.txt", "Too big.", std::nullopt},
                               FailureItem{"y.txt", "Changed on both sides.", "y (web copy).txt"}}},
               std::nullopt,
               "{\n  \"files\": [\n    {\n      \"path\": \"x.txt\",\n      \"reason\": \"Too big.\",\n"
               "      \"web_copy\": null\n    },\n    {\n      \"path\": \"y.txt\",\n"
               "      \"reason\": \"Changed on both sides.\",\n      \"web_copy\": \"y (web copy).txt\"\n    }\n  ],\n"
               "  \"state\": \"needs_attention\"\n}"},
        Golden{"needs_attention_empty", NeedsAttention{}, std::nullopt,
               "{\n  \"files\": [],\n  \"state\": \"needs_attention\"\n}"},
        Golden{"stopped_in_flight",
               Stopped{"Sync stopped: something unexpected went wrong. Tavlin will try again shortly."},
               Transfer{"b", 1, 2},
               "{\n  \"current\": {\n    \"name\": \"b\",\n    \"sent\": 1,\n    \"total\": 2\n  },\n"
               "  \"reason\": \"Sync stopped: something unexpected went wrong. Tavlin will try again shortly.\",\n"
               "  \"state\": \"stopped\"\n}"},
        Golden{"escapes", Stopped{"say \"hi\"\\\nnext\x01 \xc3\xa9t\xc3\xa9"}, std::nullopt,
               "{\n  \"reason\": \"say \\\"hi\\\"\\\\\\nnext\\u0001 \xc3\xa9t\xc3\xa9\",\n  \"state\": \"stopped\"\n}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteSyncStatus, CreatesAMissingFolderWithItsParents) {
  TempDir dir;
  auto folder = dir / "a" / "b";
  ASSERT_TRUE(write_sync_status(folder, UpToDate{}, std::nullopt));
  EXPECT_EQ(read_file(folder / "sync-status.json"), "{\n  \"state\": \"up_to_date\"\n}");
  // The temporary file must be gone after a write that succeeded.
  EXPECT_FALSE(std::filesystem::exists(folder / "sync-status.json.tmp"));
}

TEST(WriteSyncStatus, ReplacesTheOldFileAndAStaleTemporaryFile) {
  TempDir dir;
  ASSERT_TRUE(write_sync_status(dir.path(), Offline{}, std::nullopt));
  // A crash between writing and renaming leaves a half-written temporary file behind; the
  // published file is still the last whole one, and the next write goes through.
  write_file(dir / "sync-status.json.tmp", "{\n  \"sta");
  EXPECT_EQ(read_file(dir / "sync-status.json"), "{\n  \"state\": \"offline\"\n}");
  // This write must get past the stale temporary file, replace the published text and leave no
  // temporary file behind.
  ASSERT_TRUE(write_sync_status(dir.path(), SignedOut{}, std::nullopt));
  EXPECT_EQ(read_file(dir / "sync-status.json"), "{\n  \"state\": \"signed_out\"\n}");
  EXPECT_FALSE(std::filesystem::exists(dir / "sync-status.json.tmp"));
}

TEST(WriteSyncStatus, AnUnwritableTemporaryFileKeepsTheOldContent) {
  TempDir dir;
  ASSERT_TRUE(write_sync_status(dir.path(), Offline{}, std::nullopt));
  // A folder that has the temporary file's name cannot be opened as a file, so the write fails
  // before the published file is touched.
  std::filesystem::create_directory(dir / "sync-status.json.tmp");
  auto result = write_sync_status(dir.path(), UpToDate{}, std::nullopt);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(read_file(dir / "sync-status.json"), "{\n  \"state\": \"offline\"\n}");
}

TEST(WriteSyncStatus, AFolderThatCannotBeMadeIsAnError) {
  TempDir dir;
  // A plain file stands where a parent folder would be needed, so creating the folders fails and
  // the write ends there.
  write_file(dir / "file", "x");
  EXPECT_FALSE(write_sync_status(dir / "file" / "sub", UpToDate{}, std::nullopt).has_value());
}

// The byte 0xFF never occurs in valid UTF-8. It must come out as the three bytes EF BF BD, which
// are U+FFFD, with the rest of the name unchanged.
TEST(WriteSyncStatus, InvalidUtf8InANameStillWrites) {
  EXPECT_EQ(written(Syncing{1}, Transfer{"a\xff.txt", 0, 0}),
            "{\n  \"count\": 1,\n  \"current\": {\n    \"name\": \"a\xef\xbf\xbd.txt\",\n    \"sent\": 0,\n"
            "    \"total\": 0\n  },\n  \"state\": \"syncing\"\n}");
}

// Builds equal records on each call, so a test can store one and compare with another. The
// transfer is left empty, which lets the transfer test fill it in as the single difference.
SyncStatus sample_status() {
  SyncStatus status;
  status.recent = {RecentUpload{"a.txt", std::string(64, 'a'), 2, 1'700'000'000}};
  status.state = Syncing{4};
  status.bytes_waiting = 100;
  status.synced_files = 7;
  status.changes_while_offline = 1;
  status.waiting_on_battery = 2;
  status.waiting_to_settle = 3;
  return status;
}

TEST(StatusBoard, SnapshotIsACopyOfTheLastReplacement) {
  auto board = std::make_shared<StatusBoard>();
  // A new board holds a default record, whose state is `UpToDate` because that is the first
  // alternative of the variant.
  EXPECT_EQ(status_snapshot(*board), SyncStatus{});
  status_replace(*board, sample_status());
  auto copy = status_snapshot(*board);
  EXPECT_EQ(copy, sample_status());
  // Changing the copy must not reach the board, which still has its one recent upload.
  copy.recent.clear();
  EXPECT_EQ(status_snapshot(*board).recent.size(), 1u);
}

TEST(StatusBoard, SetTransferChangesOnlyTheTransferAndWritesTheFile) {
  TempDir dir;
  StatusBoard board;
  status_replace(board, sample_status());
  // The "status" folder does not exist yet, so this also goes through the folder creation in
  // `write_sync_status`.
  status_set_transfer(board, Transfer{"big.bin", 512, 1024}, dir / "status");
  auto expected = sample_status();
  expected.transfer = Transfer{"big.bin", 512, 1024};
  // Comparing whole records catches a change to any other field, not just a wrong transfer.
  EXPECT_EQ(status_snapshot(board), expected);
  EXPECT_EQ(read_file(dir / "status" / "sync-status.json"),
            "{\n  \"count\": 4,\n  \"current\": {\n    \"name\": \"big.bin\",\n    \"sent\": 512,\n"
            "    \"total\": 1024\n  },\n  \"state\": \"syncing\"\n}");
}

TEST(StatusBoard, SetTransferWithoutAFolderWritesNothingAndIgnoresWriteFailures) {
  TempDir dir;
  StatusBoard board;
  status_set_transfer(board, Transfer{"x", 1, 2}, std::nullopt);
  EXPECT_EQ(status_snapshot(board).transfer, (Transfer{"x", 1, 2}));
  write_file(dir / "file", "x");
  // The write must fail here because "file" is a plain file. The function returns nothing, so the
  // test can only see that the board took the new transfer all the same.
  status_set_transfer(board, Transfer{"y", 1, 2}, dir / "file" / "sub");
  EXPECT_EQ(status_snapshot(board).transfer, (Transfer{"y", 1, 2}));
}

// The writer puts the same number into two fields, so a mixed record such as 7 and 6 would show
// that a reader saw half of a replacement. Reads before the first write pass too, since both
// fields start at 0.
TEST(StatusBoard, ReadersAlwaysSeeOneWholeRecord) {
  StatusBoard board;
  // Declared after the board, so its destructor joins the thread while the board still exists,
  // even when a failed assertion leaves the test early.
  std::jthread writer([&] {
    for (std::uint64_t i = 1; i <= 2000; ++i) {
      SyncStatus status;
      status.bytes_waiting = i;
      status.synced_files = i;
      status_replace(board, std::move(status));
    }
  });
  for (int i = 0; i < 2000; ++i) {
    auto copy = status_snapshot(board);
    ASSERT_EQ(copy.bytes_waiting, copy.synced_files);
  }
}

}  // namespace
}  // namespace tavlin::sync
