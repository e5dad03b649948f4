/*
 * Drives a FileWatcher against real inotify on a temporary folder. The tests change the tree with
 * ordinary file calls, then pull events through next() into a log of short texts, which is
 * compared by content, order or count. The fixture holds the watcher, the log and the marker
 * counter, and a test has to call start() before watch() and both before the change it wants
 * reported. Where the number of watches matters, the add_watch hook limits the calls and learns
 * the descriptor, and the kernel's own listing gives the count.
 */
#include "platform/files/file_watcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>

#include "testing/temp_dir.h"

namespace tavlin::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using tavlin::testing::write_file;

std::string show(const WatchItem& item) {
  // An error has no kind or paths, so it has to be handled before the item is dereferenced.
  if (!item) return "error: " + item.error().text;
  // Indexed by the numeric value of the kind, so the names have to stand in the order of
  // WatchKind's values.
  static const char* kinds[] = {"access", "create", "modify", "remove", "other"};
  std::string out = kinds[static_cast<int>(item->kind)];
  if (item->rename) out += " rename";
  for (const auto& path : item->paths) {
    out += ' ';
    out += path.native();
  }
  return out;
}

// The watchers' reports as texts, paths relative to one folder so a line reads like "create a/b".
class Collected {
 public:
  explicit Collected(fs::path base) : base_(std::move(base)) {}
  void add(const WatchItem& item) {
    // The paths are rewritten on a copy. lexically_relative works on the text alone, so it also
    // serves paths that are already deleted; errors go through unchanged.
    WatchItem relative = item;
    if (relative) {
      for (auto& path : relative->paths) path = path.lexically_relative(base_);
    }
    lines.push_back(show(relative));
  }
  bool has(const std::string& line) const { return index(line) >= 0; }
  // The first position of the line, or -1 when it never came; a repeated line keeps its first
  // place.
  int index(const std::string& line) const {
    auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
  }
  // Counts lines of whatever kind that end in this path. The space before it has to match too:
  // "create a/b" counts for "a/b", but "create x/a/b" does not, since a slash stands there. A
  // rename counts for its new name, which comes last. The size test comes first because it keeps
  // the subtractions from wrapping.
  int count_about(const std::string& path) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.size() > path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0 &&
             line[line.size() - path.size() - 1] == ' ';
    }));
  }
  std::string all() const {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
  }
  std::vector<std::string> lines;

 private:
  fs::path base_;
};

class FileWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(root); }

  void start(WatcherOptions options = {}) {
    auto made = FileWatcher::create(std::move(options));
    ASSERT_TRUE(made) << made.error();
    watcher = std::move(*made);
  }
  // Takes events until `line` has come (or gives up loudly after 10 s, a hang and not a timing rule).
  void until(const std::string& line) {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    // The log is kept between calls, so a line that came during an earlier wait ends this one at
    // once.
    while (!seen.has(line)) {
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "never came: " << line << "\nseen:\n" << seen.all();
      // A short time-out brings the loop back to check its deadline even when no event comes.
      if (auto item = watcher->next(100ms)) seen.add(*item);
    }
  }
  // Events arrive in order: once a marker written now has come, everything before it has too.
  void settle() {
    // The number makes each marker new. With a reused name until() would find the old line in the
    // log and return before the new marker had arrived.
    const std::string name = "marker-" + std::to_string(++markers);
    write_file(root / name, "m");
    until("create " + name);
  }

  // The order of these members matters: root is built from temp and seen from root, and
  // destruction runs backwards, so the watcher is gone before temp is.
  tavlin::testing::TempDir temp;
  fs::path root = temp / "root";
  std::unique_ptr<FileWatcher> watcher;
  Collected seen{root};
  int markers = 0;
};

TEST_F(FileWatcherTest, ANewTreeWrittenAtOnceIsReportedWholeFoldersFirst) {
  start();
  ASSERT_TRUE(watcher->watch(root));
  fs::create_directories(root / "a/b/c");
  write_file(root / "a/one.txt", "1");
  write_file(root / "a/b/two.txt", "2");
  write_file(root / "a/b/c/three.txt", "3");
  settle();
  EXPECT_EQ(seen.index("create a"), 0) << seen.all();
  // The writes race with the watches being added to the new folders, so each path must come at
  // least once, with neither its kind nor its count fixed.
  for (const char* path : {"a/b", "a/b/c", "a/one.txt", "a/b/two.txt", "a/b/c/three.txt"})
    EXPECT_GT(seen.count_about(path), 0) << path << "\n" << seen.all();
  EXPECT_LT(seen.index("create a/b"), seen.index("create a/b/c")) << seen.all();
  write_file(root / "a/b/c/later.txt", "4");  // the new folders are watched
  until("create a/b/c/later.txt");
}

TEST_F(FileWatcherTest, ATreeMovedInIsCreatedEntryByEntryAndWatched) {
  write_file(temp / "outside/tree/inner/file.txt", "x");
  start();
  ASSERT_TRUE(watcher->watch(root));
  fs::rename(temp / "outside/tree", root / "tree");
  until("create tree/inner/file.txt");
  // The tree was complete before the move and nothing touches it meanwhile, so here the exact list
  // can be demanded, with no duplicates.
  EXPECT_EQ(seen.lines, (std::vector<std::string>{"create tree", "create tree/inner", "create tree/inner/file.txt"}));
  write_file(root / "tree/inner/new.txt", "y");
  until("create tree/inner/new.txt");
}

TEST_F(FileWatcherTest, AFolderRenamedInsideIsOneRenameThenCreatesUnderTheNewName) {
  write_file(root / "old/sub/file.txt", "x");
  start();
  ASSERT_TRUE(watcher->watch(root));
  fs::rename(root / "old", root / "new");
  until("create new/sub/file.txt");
  // The rename already tells of the top folder, so the creates start one level below it and there
  // is no "create new".
  EXPECT_EQ(seen.lines,
            (std::vector<std::string>{"modify rename old new", "create new/sub", "create new/sub/file.txt"}));
  write_file(root / "new/sub/more.txt", "y");  // the watches followed the folder
  until("create new/sub/more.txt");
  EXPECT_EQ(seen.count_about("old/sub/more.txt"), 0);
}

TEST_F(FileWatcherTest, AFileRenamedInsideIsOneRename) {
  write_file(root / "a.txt", "x");
  start();
  ASSERT_TRUE(watcher->watch(root));
  fs::rename(root / "a.txt", root / "b.txt");
  until("modify rename a.txt b.txt");
}

TEST_F(FileWatcherTest, ATreeMovedOutIsRemovedAndNoLongerWatched) {
  write_file(root / "gone/sub/file.txt", "x");
  fs::create_directories(temp / "elsewhere");
  start();
  ASSERT_TRUE(watcher->watch(root));
  fs::rename(root / "gone", temp / "elsewhere/gone");
  until("remove gone");
  // Written after the removal has been seen. If a watch had stayed on the moved folder, its event
  // would reach the log before the marker of settle().
  write_file(temp / "elsewhere/gone/sub/after.txt", "y");
  settle();
  for (const auto& line : seen.lines) EXPECT_EQ(line.find("after.txt"), std::string::npos) << seen.all();
}

TEST_F(FileWatcherTest, AFileWrittenInPiecesIsReportedOnceAtItsClose) {
  start();
  ASSERT_TRUE(watcher->watch(root));
  int fd = ::open((root / "big.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string piece(4096, 'p');
  // The ten writes must not show one by one; the close that follows releases the single create.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(::write(fd, piece.data(), piece.size()), 4096);
  ::close(fd);
  settle();
  EXPECT_EQ(seen.count_about("big.bin"), 1) << seen.all();
  EXPECT_TRUE(seen.has("create big.bin"));
}

TEST_F(FileWatcherTest, ALinkAndAFifoAreReportedAfterTheHold) {
  WatcherOptions short_hold;
  // Making a link or a FIFO opens nothing for writing, so no close comes and the end of the hold
  // alone reports them. 50 ms instead of the default second keeps the test quick.
  short_hold.hold = 50ms;
  start(short_hold);
  ASSERT_TRUE(watcher->watch(root));
  fs::create_symlink(temp / "nowhere", root / "link");
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
  until("create link");
  until("create pipe");
}

TEST_F(FileWatcherTest, DeletionsAreRemovals) {
  write_file(root / "d/file.txt", "x");
  start();
  ASSERT_TRUE(watcher->watch(root));
  fs::remove_all(root / "d");
  until("remove d");
  // remove_all deletes the contents first. The folder shows once, through its parent's watch,
  // though the kernel also tells of its deletion on its own watch.
  EXPECT_EQ(seen.lines, (std::vector<std::string>{"remove d/file.txt", "remove d"}));
}

// The real inotify call, counting, and failing with ENOSPC once `allowed` watches were made.
struct LimitedWatches {
  // Shared pointers, because the hook holds copies of them: the test and the watcher then work on
  // the same numbers, and the atomics allow calls from another thread.
  std::shared_ptr<std::atomic<int>> allowed = std::make_shared<std::atomic<int>>(1000);
  std::shared_ptr<std::atomic<int>> fd = std::make_shared<std::atomic<int>>(-1);
  WatcherOptions options() const {
    WatcherOptions options;
    options.add_watch = [allowed = allowed, seen_fd = fd](int inotify_fd, const fs::path& folder, std::uint32_t mask) {
      seen_fd->store(inotify_fd);
      // fetch_sub gives the value before the subtraction: with 3 allowed, calls see 3, 2 and 1 and
      // go through, and the fourth sees 0 and fails. Calls are counted, not distinct folders.
      if (allowed->fetch_sub(1) <= 0) {
        errno = ENOSPC;
        return -1;
      }
      return ::inotify_add_watch(inotify_fd, folder.c_str(), mask);
    };
    return options;
  }
  // The watches the kernel holds for the descriptor.
  int kernel_watches() const {
    // The descriptor is known once the hook has been called, so a watch() has to come before this.
    // The kernel lists one "inotify wd:" line for each watch, and rfind at position 0 is a test
    // for a prefix.
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd->load()));
    int count = 0;
    for (std::string line; std::getline(info, line);) count += line.rfind("inotify wd:", 0) == 0;
    return count;
  }
};

TEST_F(FileWatcherTest, AtTheWatchLimitARootIsWatchedWholeOrNotAtAll) {
  // With the root this makes five folders, so an allowance of three runs out in the middle of the
  // tree.
  for (const char* folder : {"a", "b", "c", "d"}) fs::create_directories(root / folder);
  LimitedWatches limited;
  *limited.allowed = 3;
  start(limited.options());
  auto watched = watcher->watch(root);
  ASSERT_FALSE(watched);
  EXPECT_EQ(watched.error(), FileWatcher::watch_limit_text());
  EXPECT_EQ(watched.error().rfind("the system's limit of watched folders is reached (fs.inotify.max_user_watches = ", 0), 0u);
  EXPECT_EQ(limited.kernel_watches(), 0);
  EXPECT_FALSE(watcher->unwatch(root));  // never became a root
}

TEST_F(FileWatcherTest, AFolderBeyondTheLimitIsAnErrorButItsEntriesStillCome) {
  LimitedWatches limited;
  *limited.allowed = 1;  // the root alone
  start(limited.options());
  ASSERT_TRUE(watcher->watch(root));
  // Built outside the root, so that a single move brings in the folder with its file already
  // inside.
  fs::create_directories(temp / "staging/late");
  write_file(temp / "staging/late/inside.txt", "x");
  fs::rename(temp / "staging/late", root / "late");
  until("create late/inside.txt");
  EXPECT_EQ(seen.lines, (std::vector<std::string>{"create late", "error: " + FileWatcher::watch_limit_text(),
                                                  "create late/inside.txt"}));
}

TEST_F(FileWatcherTest, SkippedFoldersGetNoWatchInside) {
  fs::create_directories(root / "node_modules/pkg/lib");
  fs::create_directories(root / "src");
  LimitedWatches counting;
  auto options = counting.options();
  options.skip_folder = [](const fs::path& folder) { return folder.filename() == "node_modules"; };
  start(options);
  ASSERT_TRUE(watcher->watch(root));
  // node_modules itself has no watch either; its own creation is seen by the watch on its parent.
  EXPECT_EQ(counting.kernel_watches(), 2);  // root and src
  fs::create_directories(root / "src/node_modules/deep");
  settle();
  EXPECT_TRUE(seen.has("create src/node_modules")) << seen.all();
  EXPECT_FALSE(seen.has("create src/node_modules/deep")) << seen.all();
  EXPECT_EQ(counting.kernel_watches(), 2);
}

TEST_F(FileWatcherTest, UnwatchDropsTheTreesWatchesButNotThoseOfAnotherRoot) {
  fs::create_directories(root / "inner/deeper");
  LimitedWatches counting;
  start(counting.options());
  ASSERT_TRUE(watcher->watch(root));
  ASSERT_TRUE(watcher->watch(root / "inner"));
  // Root, inner and deeper. The second watch() overlaps the first, and the kernel keeps one watch
  // per folder and descriptor, so the count stays at three.
  EXPECT_EQ(counting.kernel_watches(), 3);
  ASSERT_TRUE(watcher->unwatch(root));
  EXPECT_EQ(counting.kernel_watches(), 2);  // inner is a root of its own
  ASSERT_TRUE(watcher->unwatch(root / "inner"));
  EXPECT_EQ(counting.kernel_watches(), 0);
  EXPECT_FALSE(watcher->unwatch(root));
  // Removing a watch makes the kernel send IN_IGNORED, which is bookkeeping and is not expected
  // here as an event.
  EXPECT_FALSE(watcher->next(0ms));
}

TEST_F(FileWatcherTest, AMissingRootCannotBeWatched) {
  start();
  auto watched = watcher->watch(temp / "missing");
  ASSERT_FALSE(watched);
  EXPECT_EQ(watched.error(), std::strerror(ENOENT));
}

}  // namespace
}  // namespace tavlin::platform
