/*
 * Runs the folder looks on real temporary folders and compares the resulting desktop.ini bytes,
 * saved records, attribute words and shell notices with fixed values. The tests build a tree with
 * folder(), apply the columns or the full look, and read the files back; saved_for finds the
 * record an apply call left in paths.icons_dir. Some tests go on to put looks back, and the last
 * one compares snapshots of a mixed tree from before and after, so an entry changed or left behind
 * beneath its root shows up.
 */
#include "app/looks/folder_looks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>

#include <cstring>
#include <map>

#include "app/looks/look_fixture_test.h"
#include "app/looks/saved_looks.h"
#include "platform/shell/shell_notices.h"
#include "testing/temp_dir.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;
using tavlin::testing::read_file;
using tavlin::testing::write_file;

const std::string kColumnsOnly = "[ViewState]\r\n; Orvik Files: columns\r\nFolderType=OrvikFiles\r\n";
const auto kNoPause = [] { return true; };

// Gives nullopt both when there is no record file and when saved_from_json refuses the record, so
// a test that asserts a value also checks that the record parses.
std::optional<Saved> saved_for(const FolderLookPaths& paths, const fs::path& folder) {
  const auto files = saved_look_files(paths.icons_dir, folder);
  if (!fs::exists(files.json)) return std::nullopt;
  auto saved = saved_from_json(read_file(files.json));
  return saved ? std::optional(*saved) : std::nullopt;
}

class FolderLookTest : public LookTest {};

TEST_F(FolderLookTest, AFolderWithoutDesktopIniGetsTheColumnsFile) {
  const fs::path root = folder("root");
  const fs::path sub = folder("root/sub");
  // The notices recorded so far are the baseline, because the check further down is for one more
  // entry and not for a fixed total.
  const auto before = platform::read_shell_notices().value_or(std::vector<platform::ShellNotice>{});
  const auto summary = apply_columns_under(paths, root, false, kNoPause);
  EXPECT_EQ(summary.written, 1u);
  EXPECT_TRUE(summary.failures.empty());
  EXPECT_FALSE(fs::exists(root / "desktop.ini"));  // the root has the full look already
  EXPECT_EQ(read_file(sub / "desktop.ini"), utf16(kColumnsOnly));
  const auto saved = saved_for(paths, sub);
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->had_desktop_ini);
  EXPECT_TRUE(saved->columns_only);
  EXPECT_FALSE(fs::exists(saved_look_files(paths.icons_dir, sub).backup));
  if (words_kept) {
    // 6 is hidden (2) plus system (4). Words are compared only where the probe in SetUp managed to
    // store a user attribute.
    EXPECT_EQ(word_of(sub / "desktop.ini"), 6u);
    EXPECT_EQ(word_of(sub), platform::kAttributeDirectory | platform::kAttributeReadOnly);
  }
  const auto after = platform::read_shell_notices().value_or(std::vector<platform::ShellNotice>{});
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after.back(), (platform::ShellNotice{"update-item", sub}));

  // A second walk finds only its own columns and writes nothing.
  const auto again = apply_columns_under(paths, root, false, kNoPause);
  EXPECT_EQ(again.written, 0u);
  EXPECT_EQ(again.already, 1u);
}

TEST_F(FolderLookTest, EncodingsAreKeptAndAnOwnFolderTypeIsLeftAlone) {
  // Bare LF and no line end after B=1: the result must have CRLF throughout, one added after B=1
  // so the columns start on their own line, and no byte order mark, since the file had none.
  write_file(folder("plain") / "desktop.ini", "[A]\nB=1");
  write_file(folder("marked") / "desktop.ini", "\xEF\xBB\xBF[A]\r\n");
  write_file(folder("own") / "desktop.ini", "[ViewState]\nFolderType=Music\n");
  const auto summary = apply_columns_under(paths, temp / "tree", false, kNoPause);
  EXPECT_EQ(summary.written, 2u);
  EXPECT_EQ(summary.kept, 1u);
  EXPECT_EQ(read_file(temp / "tree" / "plain" / "desktop.ini"), "[A]\r\nB=1\r\n" + kColumnsOnly);
  EXPECT_EQ(read_file(temp / "tree" / "marked" / "desktop.ini"), "\xEF\xBB\xBF[A]\r\n" + kColumnsOnly);
  EXPECT_EQ(read_file(temp / "tree" / "own" / "desktop.ini"), "[ViewState]\nFolderType=Music\n");
  // A folder left alone gets no record, so a later put-back answers Skipped and does not touch its
  // file.
  EXPECT_FALSE(saved_for(paths, temp / "tree" / "own"));
  EXPECT_EQ(read_file(saved_look_files(paths.icons_dir, temp / "tree" / "plain").backup), "[A]\nB=1");
}

TEST_F(FolderLookTest, TheOrvikFolderLookAndItsRepeats) {
  const fs::path f = folder("Orvik");
  EXPECT_EQ(apply_orvik_folder_look(paths, f), LookOutcome::Applied);
  const std::string icon = "IconResource=" + paths.icon_file.string() + ",0\r\n";
  const std::string whole =
      "[.ShellClassInfo]\r\n; Orvik Files: this folder is a Orvik Folder\r\n" + icon + kColumnsOnly;
  EXPECT_EQ(read_file(f / "desktop.ini"), utf16(whole));
  EXPECT_EQ(read_file(paths.icon_file).size(), 5503u);
  // With columns_only false, a put-back removes a desktop.ini that was not there before as a
  // whole, instead of taking out just the columns lines.
  EXPECT_FALSE(saved_for(paths, f)->columns_only);
  if (words_kept) {
    EXPECT_EQ(word_of(f), platform::kAttributeDirectory | platform::kAttributeReadOnly);
  }

  EXPECT_EQ(apply_orvik_folder_look(paths, f), LookOutcome::AlreadyThere);
  EXPECT_EQ(apply_orvik_folder_look(paths, temp / "tree" / "missing"), LookOutcome::Skipped);
  write_file(temp / "tree" / "file.txt", "x");
  EXPECT_EQ(apply_orvik_folder_look(paths, temp / "tree" / "file.txt"), LookOutcome::Skipped);

  // The marker without a folder type: the columns go in and the file keeps its word.
  const fs::path g = folder("marked");
  write_file(g / "desktop.ini", "[.ShellClassInfo]\n; Orvik Files: this folder is a Orvik Folder\n");
  // A read-only file must still be rewritten, and the same mode is expected on it afterwards.
  fs::permissions(g / "desktop.ini", fs::perms(0444));
  EXPECT_EQ(apply_orvik_folder_look(paths, g), LookOutcome::Applied);
  EXPECT_EQ(read_file(g / "desktop.ini"),
            utf16("[.ShellClassInfo]\r\n; Orvik Files: this folder is a Orvik Folder\r\n" + kColumnsOnly));
  EXPECT_EQ(fs::status(g / "desktop.ini").permissions(), fs::perms(0444));
  EXPECT_FALSE(saved_for(paths, g));
}

TEST_F(FolderLookTest, ASubfolderThatBecomesAnOrvikFolderKeepsItsFirstSavedLook) {
  const fs::path root = folder("root");
  const fs::path inner = folder("root/inner");
  write_file(inner / "desktop.ini", "[.ShellClassInfo]\nInfoTip=mine\n");
  ASSERT_EQ(apply_columns_under(paths, root, false, kNoPause).written, 1u);
  // The second look finds the record of the first. It has to keep had_desktop_ini and the backup,
  // and only turn columns_only to false; saving afresh here would store the system's own columns
  // as the folder's old look, and the put-back below would bring those back instead of
  // InfoTip=mine.
  ASSERT_EQ(apply_orvik_folder_look(paths, inner), LookOutcome::Applied);
  const auto saved = saved_for(paths, inner);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->had_desktop_ini);
  EXPECT_FALSE(saved->columns_only);
  EXPECT_EQ(put_back_folder_look(paths.icons_dir, inner), LookOutcome::PutBack);
  EXPECT_EQ(read_file(inner / "desktop.ini"), "[.ShellClassInfo]\nInfoTip=mine\n");
  if (words_kept) {
    EXPECT_EQ(word_of(inner), platform::kAttributeDirectory);
  }

  // One that had no desktop.ini loses the whole file.
  const fs::path bare = folder("root/bare");
  ASSERT_EQ(apply_columns_under(paths, root, false, kNoPause).written, 2u);  // inner has its own file back
  // The columns came first, so the record starts with columns_only true. The full look turns it to
  // false, restore_ini then has no lines to keep, and the file goes.
  ASSERT_EQ(apply_orvik_folder_look(paths, bare), LookOutcome::Applied);
  EXPECT_EQ(put_back_folder_look(paths.icons_dir, bare), LookOutcome::PutBack);
  EXPECT_FALSE(fs::exists(bare / "desktop.ini"));
}

TEST_F(FolderLookTest, KeepGoingIsAskedEveryTwentyFiveFolders) {
  for (int i = 0; i < 60; ++i) folder("many/" + std::to_string(i));
  int asked = 0;
  // The first question comes after 25 folders (1 < 2, go on), the second after 50 (2 < 2 is false,
  // stop), so 10 of the 60 folders get no columns.
  const auto summary = apply_columns_under(paths, temp / "tree" / "many", false, [&] { return ++asked < 2; });
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(summary.written, 50u);
}

TEST_F(FolderLookTest, AFolderWhoseNameIsNoTextGetsNoLook) {
  // The byte 0xFF does not occur in valid UTF-8, and the record holds the folder as JSON text. The
  // walk reports one failure, and the full look gives an error rather than Skipped.
  const fs::path odd = folder(std::string("bad\xFFname"));
  const auto summary = apply_columns_under(paths, odd, true, kNoPause);
  ASSERT_EQ(summary.failures.size(), 1u);
  EXPECT_FALSE(fs::exists(odd / "desktop.ini"));
  EXPECT_FALSE(apply_orvik_folder_look(paths, odd));
}

// Everything a put-back must restore: bytes, mode and extended attributes of every entry.
struct EntryState {
  // The kind is the file type bits of st_mode as decimal text; bytes holds a regular file's
  // content or a link's target and stays empty for folders and pipes.
  std::string kind, bytes;
  unsigned mode = 0;
  std::map<std::string, std::string> xattrs;
  bool operator==(const EntryState&) const = default;
};

// llistxattr fills the buffer with names that each end in a NUL, so the loop steps by length plus
// one: "user.a" and "user.b" start at 0 and 7. On failure the size is -1 and the map stays empty.
// A value that cannot be read is entered as "?", so its name still counts in the comparison.
std::map<std::string, std::string> xattrs_of(const fs::path& path) {
  std::map<std::string, std::string> out;
  char names[4096];
  const ssize_t size = ::llistxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    char value[256];
    const ssize_t got = ::lgetxattr(path.c_str(), names + at, value, sizeof value);
    out[names + at] = got >= 0 ? std::string(value, static_cast<std::size_t>(got)) : "?";
  }
  return out;
}

// The root itself is not an entry, only what lies beneath it. The iterator does not follow folder
// links by default, and lstat describes the link itself, so a linked folder is recorded once as a
// link and its content is not walked twice.
std::map<std::string, EntryState> snapshot(const fs::path& root) {
  std::map<std::string, EntryState> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat meta {};
    ::lstat(entry.path().c_str(), &meta);
    EntryState state{std::to_string(meta.st_mode & S_IFMT), {}, meta.st_mode & 07777u, xattrs_of(entry.path())};
    // Content is read from regular files only; opening a pipe that has no writer would block the
    // test.
    if (S_ISREG(meta.st_mode)) state.bytes = read_file(entry.path());
    if (S_ISLNK(meta.st_mode)) state.bytes = fs::read_symlink(entry.path()).string();
    out[fs::relative(entry.path(), root).string()] = state;
  }
  return out;
}

TEST_F(FolderLookTest, LookingAndPuttingBackLeavesTheTreeAsItWas) {
  const fs::path root = folder("Orvik");
  write_file(root / "desktop.ini", "[.ShellClassInfo]\nIconFile=x.ico\n");
  write_file(folder("Orvik/utf16") / "desktop.ini", utf16("[.ShellClassInfo]\r\nInfoTip=hi\r\n"));
  write_file(folder("Orvik/typed") / "desktop.ini", "[ViewState]\nFolderType=Pictures\n");
  write_file(folder("Orvik/locked") / "desktop.ini", "[A]\n");
  fs::permissions(root / "locked" / "desktop.ini", fs::perms(0444));
  folder("Orvik/deep/er/est");
  folder("Orvik/.git/objects");
  fs::create_directory_symlink(root / "deep", root / "link");
  ASSERT_EQ(::mkfifo((root / "deep" / "pipe").c_str(), 0600), 0);
  write_file(root / "deep" / "note.txt", "note");
  // Taken once the whole tree stands, with the link, the pipe and the read-only file in it, and
  // before the first look.
  const auto before = snapshot(root);

  ASSERT_EQ(apply_orvik_folder_look(paths, root), LookOutcome::Applied);
  const auto summary = apply_columns_under(paths, root, false, kNoPause);
  // The root is left out by include_root, .git and the link get no columns, and typed has a folder
  // type of its own.
  EXPECT_EQ(summary.written, 5u);  // utf16, locked, deep, er and est
  EXPECT_EQ(summary.kept, 1u);     // typed
  EXPECT_TRUE(summary.failures.empty());
  EXPECT_FALSE(fs::exists(root / ".git" / "desktop.ini"));
  EXPECT_NE(snapshot(root), before);

  // The five column folders plus the root; typed was never saved, so it is not among them.
  EXPECT_EQ(put_back_all_looks(paths).size(), 6u);
  EXPECT_EQ(snapshot(root), before);
  EXPECT_FALSE(fs::exists(paths.icons_dir));
}

}  // namespace
}  // namespace tavlin::app
