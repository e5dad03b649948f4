/*
 * Checks the key functions against tables of inputs and expected text. The link test is the one
 * that needs files on disk; the others work on text alone.
 */
#include "core/index/path_keys.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "testing/temp_dir.h"

namespace tavlin::index {
namespace {

namespace fs = std::filesystem;
using tavlin::testing::TempDir;

struct KeyCase {
  std::string path;
  std::string key;
};

// The key is pure text work, so a trailing slash, "." and ".." survive in it. Lower-casing follows
// the full Unicode rules: İ grows into two code points, and Σ becomes ς at the end of a word but σ
// when it stands alone.
TEST(PathKey, Cases) {
  const KeyCase cases[] = {
      {"C:\\Data\\Photos\\IMG_1.JPG", "c:/data/photos/img_1.jpg"},
      {"C:\\Temp\\", "c:/temp/"},
      {"\\\\Server\\Share\\A", "//server/share/a"},
      {"\\\\?\\C:\\A", "//?/c:/a"},
      {"/home/Ann/./x/../Y", "/home/ann/./x/../y"},
      {"C:\\İstanbul", "c:/i\u0307stanbul"},
      {"D:\\ΟΔΟΣ", "d:/οδος"},
      {"D:\\ΟΔΟΣ\\Σ", "d:/οδος/σ"},
      {"D:\\ΣΑΣ ΜΑΣ", "d:/σας μας"},
      {"D:\\ΜΑΣ.txt", "d:/μασ.txt"},  // a cased letter after the dot: not the end of a word
      {"/Ärger/ÉTÉ/Straße/ẞ", "/ärger/été/straße/ß"},
      {"/日本/Ж", "/日本/ж"},
      {"/bad\xff", "/bad\uFFFD"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(path_key(c.path), c.key) << c.path;
  EXPECT_EQ(path_key("C:\\Data\\a.txt"), path_key("c:/DATA/A.TXT"));
}

TEST(PathKey, FolderPrefix) {
  EXPECT_EQ(folder_prefix("c:/temp"), "c:/temp/");
  EXPECT_EQ(folder_prefix("c:/temp///"), "c:/temp/");
  // An empty key still gets its slash, the same prefix as for the root "/".
  EXPECT_EQ(folder_prefix(""), "/");
}

TEST(PathKey, UnderRoot) {
  struct UnderCase {
    std::string_view root;
    std::string_view key;
    bool under;
    bool strictly;
  };
  // c:/database/x.txt starts with the text c:/data but not with c:/data/, so it is outside.
  const UnderCase cases[] = {
      {"c:/data", "c:/data", true, false},         {"c:/data", "c:/data/x.txt", true, true},
      {"c:/data", "c:/database/x.txt", false, false}, {"c:/data/", "c:/data/x", true, true},
      {"c:/data/", "c:/data2/x", false, false},    {"c:/data/", "c:/data/", true, false},
      {"/", "/a", true, true},                     {"/a/b", "/a", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_under_root(c.root, c.key), c.under) << c.root << " " << c.key;
    EXPECT_EQ(is_strictly_under_root(c.root, c.key), c.strictly) << c.root << " " << c.key;
  }
}

TEST(PathKey, StripExtendedPrefix) {
  // A bare extended prefix leaves an empty path, while the same text without its last backslash is
  // no prefix and stays.
  const std::pair<std::string, std::string> cases[] = {
      {"\\\\?\\UNC\\server\\share\\a", "\\\\server\\share\\a"},
      {"\\\\?\\C:\\a", "C:\\a"},
      {"\\\\?\\", ""},
      {"C:\\a", "C:\\a"},
      {"\\\\?", "\\\\?"},
      {"ab", "ab"},
      {"/home/a", "/home/a"},
  };
  for (const auto& [given, stripped] : cases) EXPECT_EQ(strip_extended_prefix(given).native(), stripped) << given;
}

TEST(PathKey, RealPathFollowsLinks) {
  TempDir dir;
  // The temporary folder may itself lie behind a link, so the expected path is built from its
  // canonical form.
  fs::path root = fs::canonical(dir.path());
  tavlin::testing::write_file(root / "real" / "a.txt", "a");
  fs::create_directory_symlink(root / "real", root / "link");
  EXPECT_EQ(real_path(root / "link" / "a.txt"), root / "real" / "a.txt");
  // A missing file makes fs::canonical report an error, which becomes an empty result instead of
  // an exception.
  EXPECT_EQ(real_path(root / "missing"), std::nullopt);
}

TEST(PathKey, MapRenamedKey) {
  // The last two checks are the near misses: a sibling sharing the name's beginning, and the
  // parent folder.
  RenameMap map = rename_map("C:\\Data\\Tavlin", "D:\\Tavlin");
  EXPECT_EQ(map.old_prefix, "c:/data/tavlin/");
  EXPECT_EQ(map.new_prefix, "d:/tavlin/");
  EXPECT_EQ(map_renamed_key(map, "c:/data/tavlin"), "d:/tavlin");
  EXPECT_EQ(map_renamed_key(map, "c:/data/tavlin/a/b.txt"), "d:/tavlin/a/b.txt");
  EXPECT_EQ(map_renamed_key(map, "c:/data/tavlin2/x.txt"), std::nullopt);
  EXPECT_EQ(map_renamed_key(map, "c:/data"), std::nullopt);
}

}  // namespace
}  // namespace tavlin::index
