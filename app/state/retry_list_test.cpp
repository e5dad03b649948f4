#include "app/state/retry_list.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace tavlin::app {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(CommandsRetry, MarkRewritesTheFileInItsNormalForm) {
  struct Case {
    const char* label;
    const char* before;
    const char* path;
    const char* after;
  };
  const Case cases[] = {
      {"same key, other case and slashes", R"({ "paths" : [ "C:\\Work\\A.txt" ] })", "c:/work/a.TXT",
       R"({"paths":["C:\\Work\\A.txt"]})"},
      {"non-texts and other keys dropped", R"({"paths":["a",1,"b"],"other":true})", "a", R"({"paths":["a","b"]})"},
      {"a new path appended", R"({"paths":["a",1,"b"],"other":true})", "c", R"({"paths":["a","b","c"]})"},
      {"not JSON", "{paths", "x", R"({"paths":["x"]})"},
      {"another shape", R"(["a"])", "x", R"({"paths":["x"]})"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "sync-retry.json", c.before);
    ASSERT_TRUE(mark_for_retry(dir.path(), c.path)) << c.label;
    EXPECT_EQ(read_file(dir / "sync-retry.json"), c.after) << c.label;
    EXPECT_FALSE(std::filesystem::exists(dir / "sync-retry.json.tmp")) << c.label;
  }
}

TEST(CommandsRetry, MarkCreatesTheDataFolder) {
  TempDir dir;
  ASSERT_TRUE(mark_for_retry(dir / "a" / "b", "x.txt"));
  EXPECT_EQ(read_retry_list(dir / "a" / "b"), std::vector<std::string>{"x.txt"});
}

TEST(CommandsRetry, AFileWhereTheDataFolderShouldBeGivesTheErrorText) {
  TempDir dir;
  write_file(dir / "data", "not a folder");
  auto marked = mark_for_retry(dir / "data", "x.txt");
  ASSERT_FALSE(marked);
  EXPECT_EQ(marked.error(), std::make_error_code(std::errc::not_a_directory).message());
  EXPECT_EQ(read_file(dir / "data"), "not a folder");
}

TEST(CommandsRetry, TakeGivesTheBytesAndRemovesTheFile) {
  TempDir dir;
  auto none = take_retry_file(dir.path());
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  ASSERT_TRUE(mark_for_retry(dir.path(), "x"));
  auto taken = take_retry_file(dir.path());
  ASSERT_TRUE(taken && *taken);
  EXPECT_EQ(**taken, R"({"paths":["x"]})");
  EXPECT_FALSE(std::filesystem::exists(dir / "sync-retry.json"));
}

}  // namespace
}  // namespace tavlin::app
