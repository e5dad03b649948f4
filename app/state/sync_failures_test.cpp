#include "app/state/sync_failures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "app/state/retry_list.h"
#include "core/index/path_keys.h"
#include "testing/index_rows.h"
#include "testing/scoped_env.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;
using tavlin::testing::read_file;
using tavlin::testing::write_file;

class SyncFailuresTest : public tavlin::testing::IndexTest {
 protected:
  // A file with one unsent version at the given display path.
  void add_unsent(const std::string& display, const std::string& id) {
    add_file({.path = index::path_key(fs::path(display)), .id = id, .display_path = display});
    add_version({.version_id = id, .file_id = id});
  }
  std::vector<FailureRow> rows() { return list_sync_failures(dir_.path(), db_); }
  void write_failures(std::string_view bytes) { write_file(dir_ / kFailuresFileName, bytes); }
};

TEST(SyncFailureTexts, ReasonTextsFollowTheRawReason) {
  struct Case {
    const char* raw;
    const char* shown;
  } cases[] = {
      {"network error: Couldn't connect to server", "The computer could not reach Tavlin."},
      {"network error: the reply is not a batch response", "The computer could not reach Tavlin."},
      {"server refused: 500 oops", "Tavlin could not take this file."},
      {"server refused this file", "Tavlin could not take this file."},
      {"something else", "This file could not be sent."},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_reason_text(c.raw), c.shown) << c.raw;
}

TEST(SyncFailureTexts, TimeTextCarriesTheOffsetAndATrimmedFraction) {
  using namespace std::chrono;
  const auto at = system_clock::time_point(seconds(1772978709)) + nanoseconds(123456700);
  {
    tavlin::testing::ScopedEnv zone("TZ", "UTC0");
    tzset();
    EXPECT_EQ(failure_time_text(at), "2026-03-08T14:05:09.1234567Z");
    EXPECT_EQ(failure_time_text(system_clock::time_point(seconds(1772978709))), "2026-03-08T14:05:09Z");
  }
  {
    tavlin::testing::ScopedEnv zone("TZ", "CST6");
    tzset();
    EXPECT_EQ(failure_time_text(at), "2026-03-08T08:05:09.1234567-06:00");
  }
  {
    tavlin::testing::ScopedEnv zone("TZ", "IST-5:30");
    tzset();
    EXPECT_EQ(failure_time_text(at), "2026-03-08T19:35:09.1234567+05:30");
  }
  tzset();
}

TEST(SyncFailureTexts, RowJsonKeepsItsKeyOrder) {
  const FailureRow row{"/w/a.pdf", "a.pdf", "Tavlin could not take this file.", "2026-03-08T14:05:09Z", true};
  EXPECT_EQ(failure_rows_json({row}).dump(),
            R"([{"path":"/w/a.pdf","name":"a.pdf","reason":"Tavlin could not take this file.",)"
            R"("at":"2026-03-08T14:05:09Z","retrying":true}])");
  EXPECT_EQ(last_path_component("C:\\Work\\plan.dwg"), "plan.dwg");
  EXPECT_EQ(last_path_component("/w/"), "/w/");
  EXPECT_EQ(last_path_component("plain"), "plain");
}

TEST(SyncFailureFiles, StrictFailureReader) {
  struct Case {
    const char* bytes;
    bool ok;
    std::size_t count;
  } cases[] = {
      {R"([{"path":"a","reason":"r","at":"t","extra":1}])", true, 1},
      {R"([["a","r","t"], {"at":"t","reason":"r","path":"b"}])", true, 2},
      {" [] \n", true, 0},
      {"", false, 0},
      {R"({"path":"a","reason":"r","at":"t"})", false, 0},
      {R"([{"path":"a","reason":"r"}])", false, 0},
      {R"([{"path":"a","path":"b","reason":"r","at":"t"}])", false, 0},
      {R"([{"path":1,"reason":"r","at":"t"}])", false, 0},
      {R"([["a","r"]])", false, 0},
      {R"([] x)", false, 0},
  };
  for (const Case& c : cases) {
    auto parsed = parse_sync_failures(c.bytes);
    EXPECT_EQ(parsed.has_value(), c.ok) << c.bytes;
    if (parsed) {
      EXPECT_EQ(parsed->size(), c.count) << c.bytes;
    }
  }
}

TEST(SyncFailureFiles, StrictRetryReader) {
  using Paths = std::vector<std::string>;
  EXPECT_EQ(parse_sync_retry(R"({"paths":["a","b"],"other":true})"), Paths({"a", "b"}));
  EXPECT_EQ(parse_sync_retry(R"([["a"]])"), Paths({"a"}));
  for (const char* bad : {R"({"paths":["a",1,"b"],"other":true})", R"({"paths":[],"paths":["a"]})", R"({})",
                          R"([["a"],["b"]])", "not json", R"({"paths":"a"})"})
    EXPECT_FALSE(parse_sync_retry(bad).has_value()) << bad;
}

TEST_F(SyncFailuresTest, WrittenFailuresListWhileTheirFileIsUnsent) {
  add_unsent("/w/Plan.PDF", "v1");
  add_unsent("/w/b.txt", "v2");
  add_file({.path = "/w/sent.txt", .id = "v3", .display_path = "/w/sent.txt"});
  add_version({.version_id = "v3", .file_id = "v3", .submitted_unix = 500});
  index::QueuedVersion a, b, sent;
  a.path = "/w/Plan.PDF";
  b.path = "/w/b.txt";
  sent.path = "/w/sent.txt";
  write_sync_failures(dir_.path(), {a, b, sent}, "server refused this file");
  ASSERT_TRUE(mark_for_retry(dir_.path(), "/W/b.txt"));

  const auto listed = rows();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].path, "/w/Plan.PDF");
  EXPECT_EQ(listed[0].name, "Plan.PDF");
  EXPECT_EQ(listed[0].reason, "Tavlin could not take this file.");
  EXPECT_FALSE(listed[0].retrying);
  EXPECT_TRUE(listed[1].retrying);
  EXPECT_EQ(listed[0].at, listed[1].at);
  const auto stored = parse_sync_failures(read_file(dir_ / kFailuresFileName));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), 3u);
  EXPECT_FALSE(fs::exists(dir_ / (std::string(kFailuresFileName) + ".tmp")));
}

TEST_F(SyncFailuresTest, PathsOfOneKeyGiveOneRowAndBadFilesGiveNone) {
  add_unsent("/w/Case.txt", "v1");
  write_failures(R"([{"path":"/w/case.txt","reason":"first","at":"t"},{"path":"/W/CASE.txt","reason":"second","at":"t"}])");
  const auto listed = rows();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].reason, "first");
  for (const char* bad : {"", R"({"path":"/w/Case.txt","reason":"r","at":"t"})", "[1]"}) {
    write_failures(bad);
    EXPECT_TRUE(rows().empty()) << bad;
  }
  fs::remove(dir_ / kFailuresFileName);
  EXPECT_TRUE(rows().empty());
}

TEST_F(SyncFailuresTest, AnUnwritableFolderPrintsAndChangesNothing) {
  write_file(dir_ / "blocker", "x");
  index::QueuedVersion a;
  a.path = "/w/a";
  write_sync_failures(dir_ / "blocker" / "data", {a}, "network error: x");
  EXPECT_FALSE(fs::exists(dir_ / "blocker" / "data"));
}

}  // namespace
}  // namespace tavlin::app
