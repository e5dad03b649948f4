/*
 * Runs the trash code against real folders inside a temporary directory. The fixture points
 * XDG_DATA_HOME into that directory, so the home trash and the test files normally share a file
 * system and the move is a plain rename. The tests cover the info file, name clashes, whole
 * folders, failures and the choice of a top folder's trash.
 */
#include "platform/files/trash.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "testing/temp_dir.h"

namespace tavlin::platform {
namespace {

namespace fs = std::filesystem;
using tavlin::testing::read_file;
using tavlin::testing::write_file;

// The environment belongs to the whole process, so each test puts back what it found. An empty
// `saved` means the variable was not set, which is restored by unsetting it, not by an empty
// value.
class TrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = getenv("XDG_DATA_HOME")) saved = old;
    setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
  }
  void TearDown() override {
    if (saved) setenv("XDG_DATA_HOME", saved->c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
  }
  fs::path trash() const { return temp / "data" / "Trash"; }
  tavlin::testing::TempDir temp;
  std::optional<std::string> saved;
};

TEST_F(TrashTest, AFileGoesToTheHomeTrashWithItsInfo) {
  const fs::path file = temp / "work" / "my report #1.txt";
  write_file(file, "content");
  auto trashed = move_to_trash(file);
  ASSERT_TRUE(trashed) << trashed.error();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(trashed->file, trash() / "files" / "my report #1.txt");
  EXPECT_EQ(read_file(trashed->file), "content");
  EXPECT_EQ(trashed->info, trash() / "info" / "my report #1.txt.trashinfo");
  std::string encoded;
  // Encodes only the space and the # used in this test's file name, so the rest of the temporary
  // path must hold nothing else that needs encoding.
  for (char c : file.string()) encoded += c == ' ' ? "%20" : c == '#' ? "%23" : std::string(1, c);
  const std::string info = read_file(trashed->info);
  const std::string head = "[Trash Info]\nPath=" + encoded + "\nDeletionDate=";
  // An assertion, not an expectation: the substr below throws if the text is shorter than the
  // head.
  ASSERT_EQ(info.substr(0, head.size()), head) << info;
  const std::string date = info.substr(head.size());
  const std::string shape = "dddd-dd-ddTdd:dd:dd\n";  // local time, no zone
  ASSERT_EQ(date.size(), shape.size()) << info;
  for (std::size_t i = 0; i < shape.size(); ++i)
    EXPECT_TRUE(shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(date[i])) != 0 : date[i] == shape[i]) << info;
  struct stat st {};
  ASSERT_EQ(::stat(trash().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(TrashTest, ANameClashTakesTheNextFreeName) {
  for (const char* folder : {"one", "two", "three"}) write_file(temp / folder / "same.txt", folder);
  // A stale item without info holds a name too.
  write_file(trash() / "files" / "same.3.txt", "stale");
  std::vector<fs::path> places;
  for (const char* folder : {"one", "two", "three"}) {
    auto trashed = move_to_trash(temp / folder / "same.txt");
    ASSERT_TRUE(trashed) << trashed.error();
    places.push_back(trashed->file.filename());
    EXPECT_EQ(read_file(trashed->file), folder);
  }
  // The first item takes same.txt. The second finds that info file and takes same.2.txt. The third
  // finds both, claims number 3, is refused by the stale file, drops that claim and ends at number
  // 4.
  EXPECT_EQ(places, (std::vector<fs::path>{"same.txt", "same.2.txt", "same.4.txt"}));
  EXPECT_EQ(read_file(trash() / "files" / "same.3.txt"), "stale");
  EXPECT_FALSE(fs::exists(trash() / "info" / "same.3.txt.trashinfo"));
}

TEST_F(TrashTest, AFolderGoesWhole) {
  write_file(temp / "tree" / "inner" / "a.txt", "a");
  // The trailing slash is part of the test: the item must still be named tree in the trash.
  auto trashed = move_to_trash(temp / "tree/");
  ASSERT_TRUE(trashed) << trashed.error();
  EXPECT_EQ(read_file(trashed->file / "inner" / "a.txt"), "a");
  EXPECT_FALSE(fs::exists(temp / "tree"));
}

TEST_F(TrashTest, AFailedRenameLeavesTheFileAndRemovesTheInfo) {
  const fs::path file = temp / "keep.txt";
  write_file(file, "still here");
  TrashOptions failing;
  // Stands in for a rename across file systems, which a single temporary directory can't bring
  // about.
  failing.rename = [](const fs::path&, const fs::path&) { return EXDEV; };
  auto trashed = move_to_trash(file, failing);
  ASSERT_FALSE(trashed);
  EXPECT_NE(trashed.error().find("Invalid cross-device link"), std::string::npos) << trashed.error();
  EXPECT_EQ(read_file(file), "still here");
  // Empty but present: the folders were made and the info file written before the rename failed.
  EXPECT_TRUE(fs::is_empty(trash() / "info"));
  EXPECT_TRUE(fs::is_empty(trash() / "files"));
}

TEST_F(TrashTest, AMissingItemIsAnError) {
  EXPECT_FALSE(move_to_trash(temp / "nothing-here"));
}

TEST_F(TrashTest, TopFolderTrashIsTheStickySharedOneOrTheUsersOwn) {
  const std::string uid = std::to_string(::getuid());
  const fs::path sticky = temp / "sticky";
  fs::create_directories(sticky / ".Trash");
  // chmod sets the mode exactly, whatever the umask took away when the folder was made.
  ASSERT_EQ(::chmod((sticky / ".Trash").c_str(), 01777), 0);
  EXPECT_EQ(topdir_trash_folder(sticky), sticky / ".Trash" / uid);

  const fs::path plain = temp / "plain";
  fs::create_directories(plain / ".Trash");  // not sticky: not to be used
  EXPECT_EQ(topdir_trash_folder(plain), plain / (".Trash-" + uid));

  const fs::path linked = temp / "linked";
  fs::create_directories(linked);
  // The target is itself a real sticky folder, so this case would pass the checks if the link were
  // followed.
  fs::create_directory_symlink(sticky / ".Trash", linked / ".Trash");  // a link: never followed
  EXPECT_EQ(topdir_trash_folder(linked), linked / (".Trash-" + uid));
  struct stat st {};
  ASSERT_EQ(::lstat((linked / (".Trash-" + uid)).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace tavlin::platform
