/*
 * Drives the queue and the worker on a single thread with a recorded sleep, so no test really
 * waits. The jobs are queued first and the worker then drains a channel with no sender left, which
 * puts all jobs of a run into one batch.
 */
#include "app/looks/folder_look_worker.h"

#include <gtest/gtest.h>

#include "app/looks/look_fixture_test.h"
#include "testing/temp_dir.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FolderLookWorkerTest : public LookTest {
 protected:
  // Sends the jobs through a real queue, then runs the worker on this thread until the queue closes.
  void run(const std::vector<std::tuple<fs::path, FolderLookFlag, FolderTest>>& jobs) {
    auto [sender, receiver] = channel<FolderLookJob>("folder looks");
    {
      // This scope must end before the worker runs: the queue holds the senders, and with one
      // still open the worker would not return.
      FolderLookQueue queue([sender = std::move(sender)] { return sender; }, stopping, pending);
      for (const auto& [folder, flag, test] : jobs) queue_folder_job(queue, temp / "data", folder, flag, test);
    }
    FolderLookWork work{stopping, pending, [&](std::chrono::milliseconds wait) {
                          slept.push_back(wait);
                          if (on_sleep) on_sleep();
                        }};
    folder_look_worker(std::move(receiver), work);
  }
  FolderTest counting(int& calls, bool answer = true) {
    return [&calls, answer](const fs::path&) {
      ++calls;
      return answer;
    };
  }
  std::atomic<bool> stopping{false};
  std::atomic<std::uint64_t> pending{0};
  std::vector<std::chrono::milliseconds> slept;
  std::function<void()> on_sleep;
};

TEST_F(FolderLookWorkerTest, ABatchWalksEachFolderOnceForEachFlag) {
  const fs::path root = folder("root");
  folder("root/sub");
  int first = 0, repeat = 0, other = 0;
  run({{root, FolderLookFlag::NewFolder, counting(first)},
       {temp / "tree" / "ROOT", FolderLookFlag::NewFolder, counting(repeat)},  // the same key
       {root, FolderLookFlag::OrvikRoot, counting(other)}});
  EXPECT_EQ(first, 1);
  // The repeat is dropped before its own test is asked.
  EXPECT_EQ(repeat, 0);
  EXPECT_EQ(other, 1);
  // Two folders are too few for a 20 ms pause, which comes after the 25th, so only the batch wait
  // is recorded.
  EXPECT_EQ(slept, std::vector<std::chrono::milliseconds>{400ms});
  EXPECT_EQ(pending.load(), 0u);
  EXPECT_TRUE(fs::exists(root / "desktop.ini"));
  EXPECT_TRUE(fs::exists(root / "sub" / "desktop.ini"));
}

TEST_F(FolderLookWorkerTest, AJobNoLongerWantedWritesNothing) {
  const fs::path root = folder("root");
  int calls = 0;
  run({{root, FolderLookFlag::NewFolder, counting(calls, false)}});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(pending.load(), 0u);
  EXPECT_FALSE(fs::exists(root / "desktop.ini"));
  // A refused job does not get as far as making the folder for saved looks.
  EXPECT_FALSE(fs::exists(paths.icons_dir));
}

TEST_F(FolderLookWorkerTest, StoppingDropsQueuedJobsAndEndsAWalkAtItsNextCheck) {
  for (int i = 0; i < 40; ++i) folder("many/" + std::to_string(i));
  int calls = 0;
  on_sleep = [&] {
    // The first 20 ms pause follows the 25th folder, so the stop set here ends the walk with 25 of
    // the 40 done and 15 untouched.
    if (slept.back() == 20ms) stopping = true;  // the program quits during the walk
  };
  run({{temp / "tree" / "many", FolderLookFlag::OrvikRoot, counting(calls)}});
  std::size_t written = 0;
  for (int i = 0; i < 40; ++i) written += fs::exists(temp / "tree" / "many" / std::to_string(i) / "desktop.ini");
  EXPECT_EQ(written, 25u);
  EXPECT_EQ(pending.load(), 0u);

  // Once stopped, a job is neither queued nor worked on.
  int later = 0;
  // The flag is still set from the walk, so the queue's opener is not called and the worker finds
  // the channel closed and empty.
  run({{folder("fresh"), FolderLookFlag::NewFolder, counting(later)}});
  EXPECT_EQ(later, 0);
  EXPECT_FALSE(fs::exists(temp / "tree" / "fresh" / "desktop.ini"));
  EXPECT_EQ(pending.load(), 0u);
}

TEST_F(FolderLookWorkerTest, AJobQueuedBeforeStoppingIsReleasedUnworked) {
  const fs::path root = folder("root");
  int calls = 0;
  on_sleep = [&] { stopping = true; };  // set during the 400 ms wait
  run({{root, FolderLookFlag::NewFolder, counting(calls)}});
  // The job was queued and counted, but the worker checks the flag before the job's test, so the
  // count returns to 0 without a call.
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(pending.load(), 0u);
  EXPECT_FALSE(fs::exists(root / "desktop.ini"));
}

}  // namespace
}  // namespace tavlin::app
