/*
 * Observes real files in a temporary root and reads back what the index recorded. The fixture
 * passes an empty sleep function, so pacing adds no waiting, and HookPacer lets a test act in the
 * middle of a hash. That is how the tests reach states that depend on timing, such as a file that
 * grows while it is read.
 */
#include "app/stamping/file_observation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <thread>

#include "app/stamping/scan_recording.h"
#include "app/testing/watch_index_test.h"
#include "core/index/folder_tables.h"
#include "testing/temp_dir.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tavlin::testing::write_file;

// Runs a hook once, after the first chunk read.
class HookPacer : public index::HashPacer {
 public:
  std::function<void()> after_chunk;
  // The hook is taken out before it runs, so each one set fires once and a later hash in the same
  // test runs undisturbed.
  bool on_battery() override {
    if (auto hook = std::exchange(after_chunk, nullptr)) hook();
    return false;
  }
  bool cpu_busy() override { return false; }
};

// Fixes the root and the pacer, so a test gives only the file and, where it matters, the hold day.
class FileObservation : public testing::WatchIndexTest {
 protected:
  bool observe(const fs::path& file, const std::optional<std::string>& hold_day = std::nullopt) {
    return observe_file(file, dir_ / "root", {state_->index, pacer_, [](std::chrono::milliseconds) {}}, hold_day);
  }
  HookPacer pacer_;
};

TEST_F(FileObservation, TwoSavesOfADayLeaveOneUnsentVersionWithAHoldDayAndTwoWithout) {
  const auto held = dir_ / "root" / "held.txt";
  const auto plain = dir_ / "root" / "plain.txt";
  // The two texts differ in length, 5 and 11 bytes, so the second save is noticed even when both
  // fall in the same second.
  for (const char* content : {"first", "second save"}) {
    write_file(held, content);
    write_file(plain, content);
    EXPECT_TRUE(observe(held, "2026-03-08"));
    EXPECT_TRUE(observe(plain));
  }
  EXPECT_EQ(unsent_versions(held), 1);
  EXPECT_EQ(unsent_versions(plain), 2);
  EXPECT_FALSE(observe(plain)) << "unchanged size and time are not hashed again";
}

TEST_F(FileObservation, ARecordingClearsTheUnreadableMarkOnEventAndInAScan) {
  const auto by_event = dir_ / "root" / "Event.txt";
  const auto by_scan = dir_ / "root" / "sub" / "Scan.txt";
  write_file(by_event, "readable again");
  write_file(by_scan, "readable again too");
  // Both files start with an unreadable mark. The event clears the first, leaving one row, and the
  // scan must clear the other.
  for (const auto& file : {by_event, by_scan}) ASSERT_TRUE(index::mark_unreadable(*state_->index.lock(), file, 10));
  EXPECT_TRUE(observe(by_event));
  EXPECT_EQ(unreadable_rows(), 1);
  const Observation with{state_->index, pacer_, [](std::chrono::milliseconds) {}};
  ScanRecorder recorder(with, dir_ / "root", {}, DayClock{});
  for (const auto& file : {by_event, by_scan}) recorder.observe(file);
  // The scan is given both files but counts one, since the first already matches the index in size
  // and time.
  EXPECT_EQ(recorder.finish(), 1u) << "the file recorded on its event is unchanged";
  EXPECT_EQ(unreadable_rows(), 0);
  EXPECT_TRUE(recorded(by_scan));
}

TEST_F(FileObservation, LinksFifosAndFoldersRecordNothingAndAreNotUnreadable) {
  write_file(dir_ / "outside" / "secret.txt", "outside the root");
  fs::create_directories(dir_ / "root" / "folder");
  // The target is a readable file outside the root, so a recorded version here would mean the link
  // had been followed.
  fs::create_symlink(dir_ / "outside" / "secret.txt", dir_ / "root" / "link.txt");
  ASSERT_EQ(::mkfifo((dir_ / "root" / "pipe").c_str(), 0600), 0);
  // The absent file belongs in this list too: a path with nothing at it is not an unreadable file.
  for (const char* name : {"link.txt", "pipe", "folder", "absent.txt"}) {
    EXPECT_FALSE(observe(dir_ / "root" / name)) << name;
    EXPECT_FALSE(recorded(dir_ / "root" / name)) << name;
  }
  EXPECT_EQ(unreadable_rows(), 0);
}

TEST_F(FileObservation, AFileChangedWhileItHashesRecordsNothingUntilItsNextEvent) {
  const auto file = dir_ / "root" / "growing.bin";
  // Three chunks, so the hook that runs after the first one changes the file while most of it is
  // still unread.
  write_file(file, std::string(3 * index::kHashChunkSize, 'a'));
  // Appending changes the size by four bytes, so the check after hashing notices it even if the
  // modification time stays within the same second.
  pacer_.after_chunk = [&] {
    std::ofstream(file, std::ios::app) << "more";
  };
  EXPECT_FALSE(observe(file));
  EXPECT_FALSE(recorded(file));
  // The hook is spent by now, so the file keeps still and its new size and time are recorded.
  EXPECT_TRUE(observe(file));
  EXPECT_TRUE(recorded(file));
}

TEST_F(FileObservation, TheIndexLockIsFreeWhileAFileHashes) {
  const auto file = dir_ / "root" / "large.bin";
  write_file(file, std::string(4 * index::kHashChunkSize, 'b'));
  std::promise<void> other_got_lock;
  auto got = other_got_lock.get_future();
  // The hash is parked until another thread holds the index lock, so a lock held across the hashing
  // shows as a wait that never ends; the deadline only keeps such a failure from hanging the suite.
  bool in_time = false;
  // Runs on the hashing thread between two chunks, so observe_file is still in the middle of its
  // hash when the other thread asks for the lock.
  pacer_.after_chunk = [&] {
    std::thread other([&] {
      // Taken before the promise is set, so a ready future proves that the lock was really
      // obtained.
      auto held = state_->index.lock();
      other_got_lock.set_value();
    });
    in_time = got.wait_for(10s) == std::future_status::ready;
    other.join();
  };
  EXPECT_TRUE(observe(file));
  EXPECT_TRUE(in_time);
}

TEST_F(FileObservation, NamesThatAreNotUtf8AndSkippedPlacesAreNotObserved) {
  // A lone 0xE9 byte is not valid UTF-8. The file inside has a plain name, so it is the folder's
  // name that rules it out.
  const auto odd_folder = dir_ / "root" / std::string("caf\xe9");
  write_file(odd_folder / "a.txt", "a");
  write_file(dir_ / "root" / std::string("b\xff.txt"), "b");
  write_file(dir_ / "root" / "node_modules" / "c.txt", "c");
  EXPECT_FALSE(observe(odd_folder / "a.txt"));
  EXPECT_FALSE(observe(dir_ / "root" / std::string("b\xff.txt")));
  EXPECT_FALSE(observe(dir_ / "root" / "node_modules" / "c.txt"));
  EXPECT_EQ(query_count("SELECT COUNT(*) FROM files"), 0);
}

TEST_F(FileObservation, GoneOnlyWhileTheRootIsOnItsOwnFileSystem) {
  write_file(dir_ / "root" / "sub" / "a.txt", "a");
  ASSERT_TRUE(observe(dir_ / "root" / "sub" / "a.txt"));
  fs::remove_all(dir_ / "root" / "sub");
  const RootPlace root{dir_ / "root", folder_device(dir_ / "root")};
  // Reports a fixed number in place of the root's real device, as if another file system were now
  // mounted there.
  const DeviceOf other_drive = [](const fs::path&) { return std::optional<std::uint64_t>(12345); };
  mark_path_gone(root, dir_ / "root" / "sub", state_->index, other_drive, 100);
  EXPECT_FALSE(gone(dir_ / "root" / "sub" / "a.txt"));
  // Without a root there is nothing to vouch for the path, so nothing is marked.
  mark_path_gone(std::nullopt, dir_ / "root" / "sub", state_->index, folder_device, 100);
  EXPECT_FALSE(gone(dir_ / "root" / "sub" / "a.txt"));
  // Same path and time as in the two calls before; only the matching root makes the difference.
  mark_path_gone(root, dir_ / "root" / "sub", state_->index, folder_device, 100);
  EXPECT_TRUE(gone(dir_ / "root" / "sub" / "a.txt"));
}

// The key is in lower case and still matches /W/Docs/a.txt, because the path is turned into a key
// first. The folder itself is not inside, and /w/docsx only shares its first letters.
TEST(HoldDay, OnlyInsideAWatchedFolder) {
  const DayClock day{"2026-03-08", 0, 0};
  const std::vector<std::string> keys = {"/w/docs/"};
  EXPECT_EQ(hold_day_for(keys, "/W/Docs/a.txt", day), "2026-03-08");
  EXPECT_EQ(hold_day_for(keys, "/w/docsx/a.txt", day), std::nullopt);
  EXPECT_EQ(hold_day_for(keys, "/w/docs", day), std::nullopt);
}

}  // namespace
}  // namespace tavlin::app
