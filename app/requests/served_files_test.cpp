/*
 * Checks how a path is judged, named and opened for serving. The name and containment functions
 * are tested on literal paths without touching the disk, while open_served_file and file_facts run
 * against a small real tree in a temporary folder. The fixture builds that tree afresh for each
 * test, and the tests then add links, pipes or renamed folders to it. A refusal is checked by its
 * reason as well as by its failure, because the two reasons tell apart a path outside the roots
 * and one inside with no plain file.
 */
#include "app/requests/served_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/sha256.h"
#include "testing/temp_dir.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;
using tavlin::testing::write_file;

// The tag is the id without its dashes, cut to eight characters: a1b2-c3d4-e5f6-0789 gives
// a1b2c3d4, and the short a-b gives ab. A leading dot starts no extension, a path without a file
// name becomes "file", and a byte that is not UTF-8 becomes U+FFFD.
TEST(UploadName, TheTagGoesBeforeTheLastExtension) {
  const struct {
    const char* path;
    const char* id;
    const char* name;
  } cases[] = {
      {"/w/Budget 2024.xlsx", "a1b2-c3d4-e5f6-0789", "Budget 2024 (a1b2c3d4).xlsx"},
      {"/w/archive.tar.gz", "a1b2-c3d4-e5f6-0789", "archive.tar (a1b2c3d4).gz"},
      {"/w/.profile", "a1b2-c3d4-e5f6-0789", ".profile (a1b2c3d4)"},
      {"/w/README", "a1b2-c3d4-e5f6-0789", "README (a1b2c3d4)"},
      {"/w/x.", "a-b", "x (ab)."},
      {"/", "abc", "file (abc)"},
      {"/w/bad\xff.txt", "abc", "bad\xef\xbf\xbd (abc).txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(upload_name(c.path, c.id), c.name) << c.path;
}

// A root matches with or without its trailing slash, but only on whole folder names, so Work does
// not cover Workshop. Case counts, a root is not inside itself, and an empty list covers nothing.
TEST(IsUnderAny, OnlyStrictlyInsideCounts) {
  const std::vector<fs::path> roots = {"/home/p/Work/", "/home/p/Tavlin"};
  EXPECT_TRUE(is_under_any("/home/p/Work/a.txt", roots));
  EXPECT_TRUE(is_under_any("/home/p/Tavlin/deep/b", roots));
  EXPECT_FALSE(is_under_any("/home/p/TAVLIN/deep/b", roots));
  EXPECT_FALSE(is_under_any("/home/p/work/a.txt", roots));
  EXPECT_FALSE(is_under_any("/home/p/Work/../a.txt", roots));
  EXPECT_FALSE(is_under_any("/home/p/Work", roots));
  EXPECT_FALSE(is_under_any("/home/p/Workshop/a", roots));
  EXPECT_FALSE(is_under_any("/home/p/a", roots));
  EXPECT_FALSE(is_under_any("/home/p/a", {}));
}

class ServedFiles : public ::testing::Test {
 protected:
  ServedFiles() {
    fs::create_directories(dir_ / "Work/sub");
    fs::create_directories(dir_ / "Elsewhere");
    write_file(dir_ / "Work/a.txt", "hello");
    write_file(dir_ / "Work/sub/b.txt", "inner");
    write_file(dir_ / "Elsewhere/secret.txt", "secret");
    // The same name as Work/sub/b.txt, so a folder swapped for a link to Elsewhere still leads to
    // a real file.
    write_file(dir_ / "Elsewhere/b.txt", "other");
    fs::create_directory_symlink(dir_ / "Work", dir_ / "WorkLink");
  }
  // The root is given through a link, so a file is found under it only if the root is resolved as
  // well as the file.
  std::vector<fs::path> roots() const { return {dir_ / "WorkLink"}; }
  tavlin::testing::TempDir dir_;
};

TEST_F(ServedFiles, AServedFileIsOpenedByItsRealPathAndFingerprintedFromTheOpenFile) {
  auto served = open_served_file(dir_ / "WorkLink/a.txt", roots());
  ASSERT_TRUE(served);
  EXPECT_EQ(served->real_path, fs::canonical(dir_ / "Work/a.txt"));
  EXPECT_EQ(served->facts.size, 5u);
  // With the name gone, the right digest can only come from the descriptor that was already open.
  fs::remove(dir_ / "Work/a.txt");
  auto digest = sha256_fd(*served->fd);
  ASSERT_TRUE(digest);
  EXPECT_EQ(*digest, sha256_hex(std::string_view("hello")));
}

TEST_F(ServedFiles, LinksOutAndSpecialFilesAreRefusedUnread) {
  fs::create_symlink(dir_ / "Elsewhere/secret.txt", dir_ / "Work/link.txt");
  fs::create_symlink(dir_ / "Work/a.txt", dir_ / "Work/inside-link.txt");
  // Opening a FIFO for reading normally waits for a writer. None exists here, so an open that
  // waited would hang the test.
  ASSERT_EQ(::mkfifo((dir_ / "Work/pipe").c_str(), 0600), 0);
  fs::create_directories(dir_ / "Work/dir");
  // Outside the root the answer is NotServed whether or not the file exists; inside it, a missing
  // file, a pipe and a folder are all NotThere. A link in last place is refused even when its
  // target is served.
  const struct {
    fs::path path;
    std::optional<ServeRefusal> refusal;
  } cases[] = {
      {dir_ / "Work/link.txt", ServeRefusal::NotServed},
      {dir_ / "Work/inside-link.txt", ServeRefusal::NotServed},
      {dir_ / "Work/a.txt", std::nullopt},
      {dir_ / "Work/pipe", ServeRefusal::NotThere},
      {dir_ / "Work/dir", ServeRefusal::NotThere},
      {dir_ / "Work/missing.txt", ServeRefusal::NotThere},
      {dir_ / "Elsewhere/secret.txt", ServeRefusal::NotServed},
      {dir_ / "Elsewhere/missing.txt", ServeRefusal::NotServed},
      {dir_ / "Work", ServeRefusal::NotServed},
  };
  for (const auto& c : cases) {
    auto served = open_served_file(c.path, {dir_ / "Work"});
    if (c.refusal) {
      ASSERT_FALSE(served) << c.path;
      EXPECT_EQ(served.error(), *c.refusal) << c.path;
    } else {
      EXPECT_TRUE(served) << c.path;
    }
  }
  // A folder on the way swapped for a link to a folder outside.
  fs::rename(dir_ / "Work/sub", dir_ / "sub-moved");
  // Work/sub/b.txt still reads as a path inside the root, yet it now leads to Elsewhere/b.txt.
  fs::create_directory_symlink(dir_ / "Elsewhere", dir_ / "Work/sub");
  auto swapped = open_served_file(dir_ / "Work/sub/b.txt", {dir_ / "Work"});
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error(), ServeRefusal::NotServed);
}

TEST_F(ServedFiles, FoldersThatDifferOnlyInCaseAreOtherFolders) {
  fs::create_directories(dir_ / "share");
  fs::create_directories(dir_ / "Old");
  write_file(dir_ / "share/secret.txt", "secret");
  write_file(dir_ / "Old/kept-private.txt", "private");
  fs::create_symlink(dir_ / "share/secret.txt", dir_ / "Work/to-case-variant.txt");
  fs::create_directory_symlink(dir_ / "share", dir_ / "Work/folder-link");
  // The disk has Old, not old, so the second root names a folder that does not exist, and share is
  // not listed at all.
  const std::vector<fs::path> shared = {dir_ / "Work", dir_ / "old"};
  for (const fs::path& path : {dir_ / "Work/to-case-variant.txt", dir_ / "Work/folder-link/secret.txt",
                               dir_ / "share/secret.txt", dir_ / "Old/kept-private.txt", dir_ / "work/a.txt"}) {
    auto served = open_served_file(path, shared);
    ASSERT_FALSE(served) << path;
    EXPECT_EQ(served.error(), ServeRefusal::NotServed) << path;
  }
  // A watched folder that is gone: nothing below it is there.
  auto gone = open_served_file(dir_ / "old/kept-private.txt", shared);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), ServeRefusal::NotThere);
}

// A link gives no facts even though its target is a plain file of five bytes, and neither does a
// folder.
TEST_F(ServedFiles, FactsDoNotFollowLinks) {
  fs::create_symlink(dir_ / "Work/a.txt", dir_ / "Work/l");
  EXPECT_EQ(file_facts(dir_ / "Work/a.txt")->size, 5u);
  EXPECT_FALSE(file_facts(dir_ / "Work/l"));
  EXPECT_FALSE(file_facts(dir_ / "Work"));
}

}  // namespace
}  // namespace tavlin::app
