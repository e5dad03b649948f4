/*
 * Runs the copy functions on real files in a temporary directory and checks what is left on disk
 * as well as what is returned. The cases cover a copy stopped by its budget, a taken name, a
 * rollback after others have changed the copy, the attributes a file keeps, and the kinds of file
 * that are refused.
 */
#include "app/folders/tree_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "testing/temp_dir.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;
using tavlin::testing::entry_names;
using tavlin::testing::read_file;
using tavlin::testing::write_file;

struct TreeCopyTest : ::testing::Test {
  tavlin::testing::TempDir dir;
  fs::path tavlin = dir / "Tavlin";
  void SetUp() override { fs::create_directories(tavlin); }
};

// The old way picked a name, then deleted "the target with everything in it" when the copy failed,
// which by then could be someone else's folder.
TEST_F(TreeCopyTest, AFailedCopyTakesBackOnlyWhatItMade) {
  write_file(tavlin / "Photos" / "mine.jpg", "keep me");
  for (int i = 0; i < 4; ++i) write_file(dir / "src" / ("f" + std::to_string(i)), "x");
  for (int i = 0; i < 5; ++i) write_file(dir / "src" / "inner" / ("g" + std::to_string(i)), "y");
  fs::create_directories(dir / "src" / "empty");  // 11 entries in all

  // src holds 4 files, inner with 5 more, inner itself and empty: 4 + 5 + 2 = 11. With 10 allowed
  // the last entry fails in whatever order the listing comes, after most of the copy exists.
  std::size_t budget = 10;
  auto copied = copy_tree_into_folder(dir / "src", tavlin / "Photos 2", 0, budget);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error(), "that folder holds too many items");
  EXPECT_EQ(entry_names(tavlin), std::vector<std::string>{"Photos"});
  EXPECT_EQ(read_file(tavlin / "Photos" / "mine.jpg"), "keep me");

  budget = 10;
  copied = copy_tree_into_folder(dir / "src", tavlin / "Photos", 0, budget);  // taken: never entered
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error(), "File exists");
  EXPECT_EQ(entry_names(tavlin / "Photos"), std::vector<std::string>{"mine.jpg"});

  budget = 11;
  copied = copy_tree_into_folder(dir / "src", tavlin / "Photos 2", 0, budget);
  ASSERT_TRUE(copied) << copied.error();
  // Folders use up the budget but are not in the returned count: 11 entries, 9 files.
  EXPECT_EQ(*copied, 9u);
  EXPECT_EQ(budget, 0u);
}

TEST_F(TreeCopyTest, TakingBackLeavesWhatOthersPutThere) {
  write_file(dir / "src" / "a" / "one", "1");
  write_file(dir / "src" / "b", "2");
  UniqueFd source(::open((dir / "src").c_str(), O_RDONLY | O_DIRECTORY));
  UniqueFd folder(::open(tavlin.c_str(), O_RDONLY | O_DIRECTORY));
  std::size_t budget = 10;
  auto copied = copy_folder_into(source.get(), folder.get(), "Copy", 0, budget);
  ASSERT_TRUE(copied);
  write_file(tavlin / "Copy" / "a" / "theirs", "not ours");
  // The copied file is moved and not deleted, so its inode stays in use and the new "b" must get
  // another one. That difference is what keeps remove_made from deleting it.
  fs::rename(tavlin / "Copy" / "b", dir / "moved-away");
  write_file(tavlin / "Copy" / "b", "someone else's");  // same name, another file

  // The copied "one" goes, but "theirs" keeps "a" from being empty, and so "Copy" stays as well.
  remove_made(folder.get(), copied->made);
  EXPECT_EQ(entry_names(tavlin / "Copy"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(entry_names(tavlin / "Copy" / "a"), std::vector<std::string>{"theirs"});
}

TEST_F(TreeCopyTest, AFileKeepsItsTimeAndBitsAndNeverReplaces) {
  write_file(dir / "report.pdf", "pdf bytes");
  ::chmod((dir / "report.pdf").c_str(), 0640);
  // Only the modification time is set. The bits 0640 differ from the 0600 a temporary file starts
  // with, so the copy has them only if they were carried over.
  const timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 0}};
  ::utimensat(AT_FDCWD, (dir / "report.pdf").c_str(), times, 0);
  struct stat info {};
  auto source = open_regular_file_at(AT_FDCWD, dir / "report.pdf", info);
  ASSERT_TRUE(source);
  UniqueFd folder(::open(tavlin.c_str(), O_RDONLY | O_DIRECTORY));

  ASSERT_TRUE(copy_file_into(source->get(), info, folder.get(), "report.pdf"));
  struct stat copy {};
  ASSERT_EQ(::stat((tavlin / "report.pdf").c_str(), &copy), 0);
  EXPECT_EQ(copy.st_mtim.tv_sec, 1'600'000'000);
  EXPECT_EQ(copy.st_mode & 0777, 0640u);
  EXPECT_EQ(read_file(tavlin / "report.pdf"), "pdf bytes");

  write_file(tavlin / "taken.pdf", "theirs");
  auto again = copy_file_into(source->get(), info, folder.get(), "taken.pdf");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().target_taken);
  EXPECT_EQ(read_file(tavlin / "taken.pdf"), "theirs");
  // 300 characters are more than a Linux file name may have. The short temporary name still works,
  // so this fails only when the finished file is to be given its name.
  auto too_long = copy_file_into(source->get(), info, folder.get(), std::string(300, 'n'));
  ASSERT_FALSE(too_long);
  EXPECT_FALSE(too_long.error().target_taken);
  EXPECT_EQ(entry_names(tavlin), (std::vector<std::string>{"report.pdf", "taken.pdf"}));
}

TEST_F(TreeCopyTest, OnlyRegularFilesAreOpenedForCopying) {
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_symlink(dir / "pipe", dir / "link");
  struct stat info {};
  auto fifo = open_regular_file_at(AT_FDCWD, dir / "pipe", info);  // would block for ever without O_NONBLOCK
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().text, "not a regular file");
  // The device opens without trouble and is refused by the fstat test, while the link below
  // already fails in openat.
  auto device = open_regular_file_at(AT_FDCWD, "/dev/zero", info);
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error().text, "not a regular file");
  auto link = open_regular_file_at(AT_FDCWD, dir / "link", info);
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error().code, ELOOP);
}

}  // namespace
}  // namespace tavlin::app
