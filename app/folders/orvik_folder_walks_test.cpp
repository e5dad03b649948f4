/*
 * Tests for tidying the stored list of Orvik Folders, for walking folders on disk and for queueing
 * look jobs. The fixture tests put rows into the index, run the tidy and compare both the notes it
 * returns and the rows it leaves. The other tests mostly build a small tree in a temporary
 * directory and call one walk function on it. The job test runs sender, queue and receiver on one
 * thread, so it depends on the order of its steps.
 */
#include "app/folders/orvik_folder_walks.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/looks/folder_look_worker.h"
#include "app/state/quit.h"
#include "app/testing/watch_index_test.h"
#include "core/index/folder_tables.h"
#include "testing/temp_dir.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;
using tavlin::testing::write_file;

class OrvikFolderWalks : public testing::WatchIndexTest {
 protected:
  void add(const fs::path& folder) { ASSERT_TRUE(index::add_orvik_folder(*state_->index.lock(), folder)); }
  // Rows come back as stored keys, so tests compare them with path_key and not with the spelling
  // given to add.
  std::vector<std::string> listed() {
    std::vector<std::string> keys;
    const auto folders = index::list_orvik_folders(*state_->index.lock());
    for (const auto& path : *folders) keys.push_back(path.string());
    return keys;
  }
  std::vector<std::string> tidy(const std::optional<fs::path>& sidebar = std::nullopt) {
    return tidy_orvik_folders(*state_->index.lock(), sidebar);
  }
};

TEST_F(OrvikFolderWalks, TidyReplacesALinkByItsRealFolderOrDropsItWhenTheRealOneIsListed) {
  fs::create_directories(dir_ / "photos");
  fs::create_symlink(dir_ / "photos", dir_ / "pics");
  add(dir_ / "pics");
  // The only row names a link, so it is rewritten to the link's target: one row before, one after,
  // and one note.
  auto notes = tidy();
  const std::string pics = index::path_key(dir_ / "pics");
  const std::string photos = index::path_text(dir_ / "photos");
  EXPECT_EQ(notes, std::vector<std::string>{pics + " is held as its real folder " + photos});
  EXPECT_EQ(listed(), std::vector<std::string>{index::path_key(dir_ / "photos")});

  add(dir_ / "pics");  // now the real folder is listed beside the link
  notes = tidy();
  EXPECT_EQ(notes, std::vector<std::string>{pics + " is the same folder as another Orvik Folder; one kept"});
  EXPECT_EQ(listed(), std::vector<std::string>{index::path_key(dir_ / "photos")});
}

TEST_F(OrvikFolderWalks, TidyRefusesTheSidebarFolderAndKeepsAStoredKeyOfAMixedCaseFolder) {
  fs::create_directories(dir_ / "Sidebar" / "inner");
  fs::create_directories(dir_ / "Old Photos");
  add(dir_ / "Sidebar" / "inner");
  add(dir_ / "Old Photos");
  // The argument is the parent of the stored row, so lying inside the Sidebar folder is enough for
  // a refusal. Old Photos gives no note.
  const auto notes = tidy(dir_ / "Sidebar");
  EXPECT_EQ(notes, std::vector<std::string>{"refused the Sidebar folder as a Orvik Folder: " +
                                            index::path_key(dir_ / "Sidebar" / "inner")});
  EXPECT_EQ(listed(), std::vector<std::string>{index::path_key(dir_ / "Old Photos")});
}

TEST(OrvikFolderWalk, NewFolderEvents) {
  tavlin::testing::TempDir dir;
  // objects is a plain name below .git, so its case checks that a skipped parent counts too.
  for (const char* name : {"plain", ".hidden", "node_modules", "System Volume Information", ".git/objects"})
    fs::create_directories(dir / name);
  fs::create_symlink(dir / "plain", dir / "link");
  write_file(dir / "file.txt", "x");
  using platform::WatchKind;
  struct Case {
    WatchKind kind;
    bool rename;
    const char* name;
    bool taken;
  } cases[] = {
      {WatchKind::Create, false, "plain", true},          {WatchKind::Modify, true, "plain", true},
      {WatchKind::Modify, false, "plain", false},         {WatchKind::Remove, false, "plain", false},
      {WatchKind::Create, false, ".hidden", false},       {WatchKind::Create, false, "node_modules", false},
      {WatchKind::Create, false, "System Volume Information", false},
      {WatchKind::Create, false, ".git/objects", false},  {WatchKind::Create, false, "link", false},
      {WatchKind::Create, false, "file.txt", false},      {WatchKind::Create, false, "absent", false},
  };
  // On the plain folder, a create or a modify marked as a rename is taken. The later rows all use
  // a plain create, so there it is the path, or what lies on disk, that decides.
  for (const auto& c : cases) {
    platform::WatchEvent event{c.kind, c.rename, {dir / c.name}};
    EXPECT_EQ(is_new_folder_event(event, dir / c.name), c.taken) << c.name;
  }
}

TEST(OrvikFolderWalk, FilesUnderListsNoFileBehindALink) {
  tavlin::testing::TempDir dir;
  write_file(dir / "root" / "a.txt", "a");
  write_file(dir / "root" / "sub" / "b.txt", "b");
  write_file(dir / "elsewhere" / "c.txt", "c");
  fs::create_symlink(dir / "elsewhere", dir / "root" / "tree-link");
  fs::create_symlink(dir / "elsewhere" / "c.txt", dir / "root" / "file-link");
  auto files = files_under(dir / "root");
  // The order of the walk is not part of the check.
  std::ranges::sort(files);
  EXPECT_EQ(files, (std::vector<fs::path>{dir / "root" / "a.txt", dir / "root" / "sub" / "b.txt"}));
}

TEST(OrvikFolderWalk, AStoredKeyFindsTheFolderOnDiskPartByPart) {
  tavlin::testing::TempDir dir;
  fs::create_directories(dir / "Old Photos" / "Trip");
  // Two names that differ only in case must stand side by side here, so the test needs a
  // case-sensitive file system.
  fs::create_directories(dir / "old photos");  // the exact spelling wins
  EXPECT_EQ(folder_on_disk(dir / "old photos"), dir / "old photos");
  // An exact match for one part is final: "old photos" holds no "trip", and the search does not go
  // back to try "Old Photos".
  EXPECT_EQ(folder_on_disk(dir / "old photos" / "trip"), std::nullopt);
  fs::remove(dir / "old photos");
  EXPECT_EQ(folder_on_disk(dir / "old photos" / "trip"), dir / "Old Photos" / "Trip");
  EXPECT_EQ(folder_on_disk(dir / "absent"), std::nullopt);
}

TEST(OrvikFolderWalk, PathTestsGoByKey) {
  EXPECT_TRUE(path_is_same_or_under("/A/B", "/a/b"));
  EXPECT_TRUE(path_is_same_or_under("/A/B/c", "/a/b/"));
  // "/a/b" begins "/a/bc" as text, but a match has to end where a path part ends.
  EXPECT_FALSE(path_is_same_or_under("/A/Bc", "/a/b"));
  EXPECT_TRUE(listed_by_key({"/x/Y", "/z"}, "/X/y"));
  // This asks for the same folder; lying inside a listed one is not enough.
  EXPECT_FALSE(listed_by_key({"/x/Y"}, "/x/y/z"));
  EXPECT_TRUE(is_skipped_folder_name("$RECYCLE.BIN"));
  EXPECT_FALSE(is_skipped_folder_name("git"));
}

TEST(OrvikFolderWalk, JobsCarryATestOverTheSharedListAndNoneGoOnceTheWorkerIsGone) {
  auto [sender, receiver] = channel<FolderLookJob>("folder looks");
  std::atomic<bool> stopping{false};
  std::atomic<std::uint64_t> pending{0};
  int opened = 0;
  FolderLookQueue queue([&, sender = sender] { ++opened; return sender; }, stopping, pending);
  auto list = std::make_shared<FolderList>("orvik folders", std::vector<fs::path>{"/data/Photos"});
  queue_folder_job(queue, "/data", "/data/photos/2024", FolderLookFlag::NewFolder, lies_in_orvik_folder(list));
  EXPECT_EQ(pending.load(), 1u);
  // The deadline has already come, so a job arrives only because the call above has put it in the
  // channel.
  auto got = receiver.receive_until(std::chrono::steady_clock::now());
  auto* job = std::get_if<FolderLookJob>(&got);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->folder, "/data/photos/2024");
  EXPECT_TRUE(job->test(job->folder));
  EXPECT_FALSE(job->test("/data/photosx"));
  std::vector<std::chrono::milliseconds> slept;
  const auto sleep = [&](std::chrono::milliseconds wait) { slept.push_back(wait); };
  EXPECT_TRUE(pause_before_next_folder(*job, stopping, sleep));
  EXPECT_EQ(slept, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(20)});
  // The job's test reads the shared list and not a copy, so emptying the list changes the answer
  // of a job already sent.
  list->lock()->clear();
  EXPECT_FALSE(job->test(job->folder));
  { auto dropped = std::move(receiver); }
  // With the receiver gone this job must not stay counted. The 1 that remains is the first job,
  // which nothing here counts down.
  queue_folder_job(queue, "/data", "/data/other", FolderLookFlag::NewFolder, lies_in_orvik_folder(list));
  EXPECT_EQ(pending.load(), 1u);
  EXPECT_EQ(opened, 1);  // the first send opened the channel, the second used it
  stopping = true;
  queue_folder_job(queue, "/data", "/data/photos", FolderLookFlag::NewFolder, lies_in_orvik_folder(list));
  EXPECT_EQ(pending.load(), 1u);
}

std::vector<std::string> plain_walk(const fs::path& root, bool include_root) {
  std::vector<std::string> seen;
  FolderWalker walker(root);
  // Steps that are neither an entry nor the end are passed over. The root, taken relative to
  // itself, shows as ".".
  for (;;) {
    WalkStep step = plain_folders_filter(walker, include_root);
    if (std::holds_alternative<WalkEnd>(step)) break;
    if (const auto* entry = std::get_if<WalkEntry>(&step)) seen.push_back(fs::relative(entry->path, root).string());
  }
  std::ranges::sort(seen);
  return seen;
}

TEST(PlainFoldersFilter, PassesPlainFoldersOnlyAndTheRootByItsFlag) {
  tavlin::testing::TempDir dir;
  for (const char* folder : {"tree/a/b", "tree/.git/objects", "tree/.hidden/inner", "tree/node_modules/x", "elsewhere/c"}) {
    fs::create_directories(dir / folder);
  }
  write_file(dir / "tree/a/file.txt", "x");
  fs::create_directory_symlink(dir / "elsewhere", dir / "tree/link");
  // A plain root gives the same list with either flag. The .hidden root shows the difference: with
  // false it is let through and inner is found, with true it is judged like the rest and nothing
  // below it is reached.
  const std::vector<std::string> below{".", "a", "a/b"};
  EXPECT_EQ(plain_walk(dir / "tree", false), below);
  EXPECT_EQ(plain_walk(dir / "tree", true), below);
  EXPECT_EQ(plain_walk(dir / "tree/.hidden", false), (std::vector<std::string>{".", "inner"}));
  EXPECT_TRUE(plain_walk(dir / "tree/.hidden", true).empty()) << "a root that is not plain is skipped whole";
}

}  // namespace
}  // namespace tavlin::app
