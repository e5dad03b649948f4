/*
 * Checks how saved looks are named, stored as JSON and put back. The first two tests work on text
 * alone; the PutBackTest cases use real folders, where apply_columns_under or
 * apply_orvik_folder_look creates the record and the put-back calls must then restore the
 * desktop.ini and clear away the saved files. They cover folders that are gone or cannot be
 * reached, siblings with a similar name, and lines added after the look was applied.
 */
#include "app/looks/saved_looks.h"

#include <gtest/gtest.h>

#include "app/looks/folder_looks.h"
#include "app/looks/look_fixture_test.h"
#include "testing/temp_dir.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;
using tavlin::testing::read_file;
using tavlin::testing::write_file;

const auto kNoPause = [] { return true; };

// Letter case and the kind of slash are levelled by the path key before hashing, so these
// spellings share one record; a single missing letter gives another name.
TEST(SavedLookTest, OneNameForEverySpellingOfAFolder) {
  EXPECT_EQ(saved_look_name("/Home/Ann/Photos"), saved_look_name("/home/ann/photos"));
  EXPECT_EQ(saved_look_name("\\home\\ann\\photos"), saved_look_name("/home/ann/photos"));
  EXPECT_NE(saved_look_name("/home/ann/photos"), saved_look_name("/home/ann/photo"));
  EXPECT_EQ(saved_look_name("").size(), 16u);
  EXPECT_EQ(saved_look_name(""), "cbf29ce484222325");  // the FNV offset basis: nothing hashed
}

TEST(SavedLookTest, JsonLayoutAndWhatIsAccepted) {
  const Saved saved{"C:\\Users\\ann \"x\"", true, 6, 17, true};
  // The exact text is pinned, with key order, indentation and escapes, and then read back to an
  // equal value.
  const std::string json = saved_to_json(saved);
  EXPECT_EQ(json,
            "{\n  \"folder\": \"C:\\\\Users\\\\ann \\\"x\\\"\",\n  \"had_desktop_ini\": true,\n"
            "  \"desktop_ini_attributes\": 6,\n  \"folder_attributes\": 17,\n  \"columns_only\": true\n}");
  EXPECT_EQ(saved_from_json(json), saved);

  // Ends after a comma, so each case adds the remaining keys and the closing brace.
  const std::string head = R"({"folder": "/f", "had_desktop_ini": false, "desktop_ini_attributes": 0, )";
  struct Case {
    std::string json;
    bool ok;
    bool columns_only = false;
  };
  const std::vector<Case> cases = {
      {head + R"("folder_attributes": 16})", true, false},                          // no columns_only
      {head + R"("folder_attributes": 16, "columns_only": true, "more": [1]})", true, true},  // extra key
      {head + R"("folder_attributes": 16, "folder": "/g"})", false},                // a key twice
      {head + R"("folder_attributes": 16} x)", false},                              // trailing text
      {head + "\"folder_attributes\": 16}\r\n\t ", true},                           // trailing white space
      {head + R"("folder_attributes": -1})", false},
      {head + R"("folder_attributes": 4294967296})", false},
      {head + R"("folder_attributes": 4294967295})", true},
      {head + R"("folder_attributes": 1.5})", false},
      {R"({"folder": "/f", "had_desktop_ini": false, "folder_attributes": 0})", false},  // a key missing
      {head + R"("folder_attributes": "16"})", false},
      {"[]", false},
  };
  for (const auto& c : cases) {
    auto parsed = saved_from_json(c.json);
    EXPECT_EQ(parsed.has_value(), c.ok) << c.json;
    // columns_only is compared only for accepted records; a refused one has no value to look at.
    if (parsed && c.ok) {
      EXPECT_EQ(parsed->columns_only, c.columns_only) << c.json;
    }
  }
}

class PutBackTest : public LookTest {};

TEST_F(PutBackTest, AUtf8DesktopIniComesBackWithItsWord) {
  const fs::path f = folder("own");
  // The accented letter is two UTF-8 bytes and the line ends are bare LF, so a put-back that
  // encoded the text anew instead of copying the backup would fail the comparison.
  const std::string own = "[.ShellClassInfo]\nInfoTip=mine \xC3\xA9\n";
  write_file(f / "desktop.ini", own);
  ASSERT_TRUE(platform::set_file_attributes(f / "desktop.ini", platform::kAttributeHidden | platform::kAttributeSystem));
  const auto summary = apply_columns_under(paths, f, true, kNoPause);
  ASSERT_EQ(summary.written, 1u);
  // Proves that the look changed the file; otherwise the put-back check would pass with nothing
  // done.
  EXPECT_NE(read_file(f / "desktop.ini"), own);

  EXPECT_EQ(put_back_folder_look(paths.icons_dir, f), LookOutcome::PutBack);
  EXPECT_EQ(read_file(f / "desktop.ini"), own);
  if (words_kept) {
    EXPECT_EQ(word_of(f / "desktop.ini"), 6u);
    EXPECT_EQ(word_of(f), platform::kAttributeDirectory);
  }
  // Both the record and the backup must be gone.
  EXPECT_TRUE(fs::is_empty(paths.icons_dir));
}

TEST_F(PutBackTest, NoRecordGoneFolderAndAFolderThatCannotBeReached) {
  const fs::path plain = folder("plain");
  EXPECT_EQ(put_back_folder_look(paths.icons_dir, plain), LookOutcome::Skipped);
  EXPECT_FALSE(fs::exists(plain / "desktop.ini"));

  const fs::path gone = folder("gone");
  write_file(gone / "desktop.ini", "[A]\n");
  ASSERT_EQ(apply_columns_under(paths, gone, true, kNoPause).written, 1u);
  fs::remove_all(gone);
  // Nothing is left to restore, yet the outcome is PutBack and the saved files go, so no record
  // stays behind for a folder that no longer exists.
  EXPECT_EQ(put_back_folder_look(paths.icons_dir, gone), LookOutcome::PutBack);
  EXPECT_TRUE(fs::is_empty(paths.icons_dir));

  // A link to itself: stat fails with ELOOP, which is no proof the folder is gone.
  const fs::path loop = folder("loop");
  ASSERT_EQ(apply_columns_under(paths, loop, true, kNoPause).written, 1u);
  fs::remove_all(loop);
  fs::create_symlink(loop, loop);
  auto outcome = put_back_folder_look(paths.icons_dir, loop);
  EXPECT_FALSE(outcome);
  // The record stays, so the look can still be put back once the folder can be reached.
  EXPECT_TRUE(fs::exists(saved_look_files(paths.icons_dir, loop).json));
}

TEST_F(PutBackTest, UnderAFolderAtAnyDepthButNotASiblingWithTheSamePrefix) {
  const fs::path root = folder("Photos");
  folder("Photos/2024/Trip");
  const fs::path sibling = folder("Photos 2");
  ASSERT_TRUE(apply_orvik_folder_look(paths, root));
  ASSERT_EQ(apply_columns_under(paths, root, false, kNoPause).written, 2u);
  ASSERT_EQ(apply_columns_under(paths, sibling, true, kNoPause).written, 1u);

  // The lower-case path finds the records through the path key, while the restoring uses the
  // spelling inside each record, which is what reaches the real folder on a disk that tells case
  // apart. Three are handled: Photos, 2024 and Trip.
  auto handled = put_back_looks_under(paths, temp / "tree" / "photos");  // another spelling of the same folder
  EXPECT_EQ(handled.size(), 3u);
  EXPECT_FALSE(fs::exists(root / "desktop.ini"));
  EXPECT_FALSE(fs::exists(root / "2024" / "Trip" / "desktop.ini"));
  // "Photos 2" begins with the same letters as "Photos", so a plain text prefix would have taken
  // it too.
  EXPECT_TRUE(fs::exists(sibling / "desktop.ini"));
  EXPECT_TRUE(fs::exists(saved_look_files(paths.icons_dir, sibling).json));
}

TEST_F(PutBackTest, AllLooksTakeTheSavedFolderAndTheIconWithThem) {
  const fs::path root = folder("o");
  folder("o/sub");
  ASSERT_TRUE(apply_orvik_folder_look(paths, root));
  ASSERT_EQ(apply_columns_under(paths, root, false, kNoPause).written, 1u);
  ASSERT_TRUE(fs::exists(paths.icon_file));
  EXPECT_EQ(put_back_all_looks(paths).size(), 2u);
  EXPECT_FALSE(fs::exists(paths.icons_dir));
  EXPECT_FALSE(fs::exists(paths.icon_file));
  EXPECT_FALSE(fs::exists(root / "desktop.ini"));
  EXPECT_FALSE(fs::exists(root / "sub" / "desktop.ini"));
  // The folder of records went with the first call, so the second cannot list it and returns an
  // empty list.
  EXPECT_TRUE(put_back_all_looks(paths).empty());
}

TEST_F(PutBackTest, ColumnsOnlyLosesJustTheSystemsLines) {
  const fs::path f = folder("later");
  ASSERT_EQ(apply_columns_under(paths, f, true, kNoPause).written, 1u);
  // Someone adds a line of their own after the columns went in.
  ASSERT_TRUE(platform::set_file_attributes(f / "desktop.ini", platform::kAttributeNormal));
  // Replaces the file by the three columns lines plus two foreign ones. The record says
  // columns_only and no earlier desktop.ini, so only the three lines go; the rest is written back
  // as UTF-16 with its mark.
  write_file(f / "desktop.ini", utf16("[ViewState]\r\n; Orvik Files: columns\r\nFolderType=OrvikFiles\r\n[X]\r\nY=1\r\n"));
  EXPECT_EQ(put_back_folder_look(paths.icons_dir, f), LookOutcome::PutBack);
  EXPECT_EQ(read_file(f / "desktop.ini"), utf16("[X]\r\nY=1\r\n"));
  if (words_kept) {
    // The word was set to normal above, so 6 shows that the put-back made the remaining file
    // hidden and system again.
    EXPECT_EQ(word_of(f / "desktop.ini"), 6u);
  }
}

}  // namespace
}  // namespace tavlin::app
