#include "core/service/display_texts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

#include "testing/temp_dir.h"

namespace tavlin::service {
namespace {

TEST(TimeText, WritesUtcInTheFixedPattern) {
  const struct {
    std::int64_t seconds;
    std::string_view text;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1700000000, "2023-11-14T22:13:20Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {-86400, "1969-12-31T00:00:00Z"},
      {-62135596800, "0001-01-01T00:00:00Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
      {253402300800, "10000-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(time_text(c.seconds), c.text) << c.seconds;
}

TEST(CleanText, MakesNamesFitToShow) {
  const struct {
    std::string input;
    std::size_t limit;
    std::string cleaned;
  } cases[] = {
      {"  C:\\Users\\ann  ", 120, "Users ann"},
      {"a/b\\c", 120, "a b c"},
      {"tab\there\nand\x7f" "del", 120, "tab here and del"},
      {"x\xc2\x85y", 120, "x y"},  // U+0085 is a control character
      {"  d:rive", 120, "rive"},
      {"1:not a drive", 120, "1:not a drive"},
      {"ab:c", 120, "ab:c"},
      {"word   word", 6, "word w"},
      {"word   word", 5, "word"},
      {"", 120, ""},
      {"\x01\x02 \t", 120, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_text(c.input, c.limit), c.cleaned) << c.input;
}

TEST(CleanText, CountsCharactersNotBytes) {
  std::string long_name;
  for (int i = 0; i < 300; ++i) long_name += "é";
  const std::string cleaned = clean_text(long_name, 255);
  EXPECT_EQ(cleaned.size(), 255u * 2);
}

TEST(CleanLabelPath, DropsPiecesThatCleanToNothing) {
  EXPECT_EQ(clean_label_path("A /   / B"), "A / B");
  EXPECT_EQ(clean_label_path("My data /    / Photos"), "My data / Photos");
  EXPECT_EQ(clean_label_path("a/b"), "a b");
  EXPECT_EQ(clean_label_path(""), "");
}

TEST(CleanFolderLabel, KeepsControlsAndTakesTheDriveOnlyAtTheStart) {
  const struct {
    std::string input;
    std::string label;
  } cases[] = {
      {"", "Folder"},
      {"C:", "Folder"},
      {"a\tb", "a b"},
      {"a\x01z", "a\x01z"},
      {" C:data", "C:data"},
      {"D:\\Photos\\2024", "Photos 2024"},
      {std::string(130, 'x'), std::string(120, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_folder_label(c.input), c.label) << c.input;
}

TEST(FolderLabelForPath, UsesTheLastPart) {
  EXPECT_EQ(folder_label_for_path("/home/ann/Holiday  snaps"), "Holiday snaps");
  EXPECT_EQ(folder_label_for_path("/home/ann/Work/"), "Work");
  EXPECT_EQ(folder_label_for_path("D:\\"), "Folder");
  EXPECT_EQ(folder_label_for_path("C:\\Data\\Photos"), "Photos");
  EXPECT_EQ(folder_label_for_path("/"), "Folder");
}

TEST(FolderDisplayPath, NamesTheFolderUnderTheDeepestRoot) {
  const std::vector<WatchedRoot> roots = {
      {"C:\\Data", "My data"},
      {"C:\\Data\\Photos", "Pictures"},
      {"/home/ann/Work", "  Work  stuff "},
  };
  const struct {
    std::string file;
    std::span<const WatchedRoot> roots;
    std::string shown;
  } cases[] = {
      {"C:\\Data\\Photos\\2024\\a.jpg", std::span(roots).first(1), "My data / Photos / 2024"},
      {"C:\\Data\\Photos\\2024\\a.jpg", roots, "Pictures / 2024"},
      {"c:\\data\\x.txt", roots, "My data"},
      {"/home/ann/Work/plans/q1/x.txt", roots, "Work stuff / plans / q1"},
      {"D:\\Misc\\x.txt", roots, "Misc"},
      {"/srv/a  b/x.txt", roots, "a b"},
      {"x.txt", roots, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_display_path(c.file, c.roots), c.shown) << c.file;
}

TEST(FolderDisplayPath, EquallyLongRootsGoToTheLaterOne) {
  const std::vector<WatchedRoot> roots = {{"/data", "first"}, {"/DATA", "second"}};
  EXPECT_EQ(folder_display_path("/data/x.txt", roots), "second");
}

TEST(FileTimes, ConvertToUnixSeconds) {
  using Clock = std::chrono::system_clock;
  EXPECT_EQ(time_result_to_unix(Clock::time_point(std::chrono::milliseconds(1500))), 1);
  EXPECT_EQ(time_result_to_unix(Clock::time_point(std::chrono::seconds(-1))), std::nullopt);
  EXPECT_EQ(time_result_to_unix(std::unexpected(std::make_error_code(std::errc::io_error))), std::nullopt);
  EXPECT_EQ(filetime_to_unix(116444736000000000ULL), 0);
  EXPECT_EQ(filetime_to_unix(116444736000000000ULL + 17000000000000000ULL + 9999999), 1700000000);
  EXPECT_EQ(filetime_to_unix(1), 0);
}

TEST(CreatedIfUnchanged, AnswersOnlyForTheSameSizeAndModification) {
  testing::TempDir dir;
  const auto file = dir / "a.txt";
  testing::write_file(file, "hello");
  struct stat details {};
  ASSERT_EQ(::stat(file.c_str(), &details), 0);
  const std::int64_t modified = details.st_mtim.tv_sec;
  EXPECT_EQ(created_if_unchanged(file, 6, modified), std::nullopt);
  EXPECT_EQ(created_if_unchanged(file, 5, modified + 1), std::nullopt);
  EXPECT_EQ(created_if_unchanged(dir / "missing", 5, modified), std::nullopt);
  const auto created = created_if_unchanged(file, 5, modified);
  if (created) {  // not every file system keeps a creation time
    EXPECT_NEAR(static_cast<double>(*created), static_cast<double>(modified), 5.0);
  }
}

}  // namespace
}  // namespace tavlin::service
