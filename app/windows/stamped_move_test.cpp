#include "app/windows/stamped_move.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "core/index/folder_tables.h"
#include "core/index/path_keys.h"
#include "testing/index_rows.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;

struct StampedMoveTest : testing::IndexTest {
  fs::path root() const { return dir_.path(); }
  fs::path tavlin() const { return root() / "home" / "Tavlin"; }

  // A proven file on disk, recorded as the index records it.
  fs::path stamped(const fs::path& file, std::string status = "proven") {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << file.filename().string();
    add_file({index::path_key(file), "id-" + std::to_string(++files_), "sha", std::move(status), file.string()});
    return file;
  }
  void orvik(const fs::path& folder) {
    fs::create_directories(folder);
    ASSERT_TRUE(index::add_orvik_folder(db_, folder));
  }
  std::string stored_display(const fs::path& file) {
    return text("SELECT display_path FROM files WHERE path = ?1", index::path_key(file));
  }
  int files_ = 0;
};

TEST_F(StampedMoveTest, FilesOfOtherOrvikFoldersMoveBelowTheirFoldersName) {
  orvik(root() / "Old" / "Projects");
  orvik(root() / "Else" / "Projects");
  orvik(tavlin());
  const auto b = stamped(root() / "Old" / "Projects" / "a" / "b.pdf");
  const auto twin = stamped(root() / "Else" / "Projects" / "a" / "b.pdf");
  const auto notes = stamped(root() / "Old" / "Projects" / "notes");
  fs::create_directories(tavlin() / "Projects" / "a");
  std::ofstream(tavlin() / "Projects" / "a" / "b.pdf") << "there first";
  std::ofstream(tavlin() / "Projects" / "notes") << "there first";
  const auto inside = stamped(tavlin() / "kept.txt");
  const auto listed = stamped(root() / "Old" / "Projects" / "listed.txt", "listed");
  const auto pending = stamped(root() / "Old" / "Projects" / "pending.txt", "pending");

  const MoveOutcome outcome = move_stamped_files(db_, tavlin());
  EXPECT_EQ(outcome.moved, 3u);
  EXPECT_TRUE(outcome.failures.empty());
  // The newest row comes first, so the later twin takes the first free name.
  for (const auto& [from, to] : std::vector<std::pair<fs::path, fs::path>>{
           {twin, tavlin() / "Projects" / "a" / "b (moved).pdf"},
           {b, tavlin() / "Projects" / "a" / "b (moved 2).pdf"},
           {notes, tavlin() / "Projects" / "notes (moved)"}}) {
    EXPECT_FALSE(fs::exists(from)) << from;
    EXPECT_TRUE(fs::exists(to)) << to;
    EXPECT_EQ(stored_display(to), to.string());
    EXPECT_EQ(number("SELECT COUNT(*) FROM files WHERE path = ?1", index::path_key(from)), 0);
  }
  for (const auto& still : {inside, listed, pending}) EXPECT_TRUE(fs::exists(still)) << still;
  EXPECT_EQ(stored_display(inside), inside.string());
}

TEST_F(StampedMoveTest, WatchedAndUnownedFilesStayWithNoLine) {
  orvik(root() / "Old");
  const auto watched_dir = root() / "Old" / "Read here";
  fs::create_directories(watched_dir);
  ASSERT_TRUE(index::add_watched_folder(db_, watched_dir, "Read here", "k1"));
  const auto watched = stamped(watched_dir / "w.txt");
  const auto loose = stamped(root() / "Elsewhere" / "loose.txt");
  const auto moved = stamped(root() / "Old" / "m.txt");
  const auto plan = plan_stamped_moves(db_, tavlin());
  EXPECT_EQ(plan, (std::vector<PlannedMove>{{moved, tavlin() / "Old" / "m.txt"}}));
  const auto outcome = move_planned_files(db_, plan);
  EXPECT_EQ(outcome.moved, 1u);
  EXPECT_TRUE(fs::exists(watched));
  EXPECT_TRUE(fs::exists(loose));
}

TEST_F(StampedMoveTest, TheSubFolderIsNamedAsOnDiskAndCutByComponents) {
  const auto photos = root() / "Old Photos";
  const auto istanbul = root() / "İstanbul";
  fs::create_directories(photos);
  fs::create_directories(istanbul / "Çarşı");
  ASSERT_TRUE(index::add_orvik_folder(db_, root() / "old photos"));  // stored in its key's letters
  ASSERT_TRUE(index::add_orvik_folder(db_, istanbul));
  ASSERT_NE(index::path_key(istanbul).size(), istanbul.string().size());
  const auto sea = stamped(photos / "Sea.JPG");
  const auto bazaar = stamped(istanbul / "Çarşı" / "Kapalı.pdf");
  const auto plan = plan_stamped_moves(db_, tavlin());
  EXPECT_EQ(plan, (std::vector<PlannedMove>{{bazaar, tavlin() / "İstanbul" / "Çarşı" / "Kapalı.pdf"},
                                            {sea, tavlin() / "Old Photos" / "Sea.JPG"}}));
}

TEST_F(StampedMoveTest, WhatChangesBetweenPlanningAndMovingIsLeftAlone) {
  orvik(root() / "Old");
  const auto gone = stamped(root() / "Old" / "gone.txt");
  const auto raced = stamped(root() / "Old" / "raced.txt");
  const auto linked = stamped(root() / "Old" / "linked.txt");
  const auto plan = plan_stamped_moves(db_, tavlin());
  ASSERT_EQ(plan.size(), 3u);
  fs::remove(gone);
  fs::create_directories(tavlin() / "Old");
  std::ofstream(tavlin() / "Old" / "raced.txt") << "made by someone else";
  fs::create_symlink(root() / "nowhere", tavlin() / "Old" / "linked.txt");

  const auto outcome = move_planned_files(db_, plan);
  EXPECT_EQ(outcome.moved, 0u);
  std::vector<MoveFailure> want{{linked, std::string(kMoveTaken)}, {raced, std::string(kMoveTaken)},
                                {gone, std::string(kMoveGone)}};
  EXPECT_EQ(outcome.failures, want);
  std::ifstream raced_target(tavlin() / "Old" / "raced.txt");
  std::string content;
  std::getline(raced_target, content);
  EXPECT_EQ(content, "made by someone else");
  EXPECT_TRUE(fs::exists(raced));
}

TEST_F(StampedMoveTest, AMoveAcrossFileSystemsFailsWithTheSystemsText) {
  struct stat here {}, shm {};
  if (::stat(root().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev) {
    GTEST_SKIP() << "needs /dev/shm on another file system than the temp folder";
  }
  testing::TempDir memory("/dev/shm");
  orvik(root() / "Old");
  const auto file = stamped(root() / "Old" / "a.txt");
  const auto outcome = move_stamped_files(db_, memory / "Tavlin");
  EXPECT_EQ(outcome.moved, 0u);
  EXPECT_EQ(outcome.failures, (std::vector<MoveFailure>{{file, std::system_category().message(EXDEV)}}));
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(StampedMoveTest, AFailedIndexUpdateIsLoggedAndStillCounts) {
  orvik(root() / "Old");
  stamped(root() / "Old" / "a.txt");
  refuse_writes_to("files");
  ::testing::internal::CaptureStderr();
  const auto outcome = move_stamped_files(db_, tavlin());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(outcome.moved, 1u);
  EXPECT_TRUE(err.starts_with("upgrade: moved " + (tavlin() / "Old" / "a.txt").string() +
                              " but could not update the index: "))
      << err;
}

TEST_F(StampedMoveTest, AFailedFilesQueryPlansNothing) {
  orvik(root() / "Old");
  stamped(root() / "Old" / "a.txt");
  ASSERT_TRUE(db_.exec("ALTER TABLE files RENAME TO files_gone"));
  EXPECT_TRUE(plan_stamped_moves(db_, tavlin()).empty());
}

}  // namespace
}  // namespace tavlin::app
