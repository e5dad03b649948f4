#include "core/service/device_tree_report.h"

#include <gtest/gtest.h>

#include "core/service/service_client.h"
#include "testing/fake_service/fake_service.h"
#include "testing/temp_dir.h"

namespace tavlin::service {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using tavlin::testing::FakeReply;
using tavlin::testing::FakeService;
using tavlin::testing::TempDir;
using tavlin::testing::write_file;

const ReportClock::time_point t0 = ReportClock::time_point{} + 10h;

void set_time(const fs::path& file, std::int64_t unix) {
  fs::last_write_time(file, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds(unix)}));
}

std::vector<std::string> paths_of(const TavlinTree& tree) {
  std::vector<std::string> out;
  for (const auto& e : tree.entries) out.push_back(e.path);
  return out;
}

TEST(TreeWalkTest, ListsFilesWithDetailsAndEmptyFolders) {
  TempDir temp;
  fs::path root = temp / "Tavlin";
  write_file(root / "b.txt", "12345");
  write_file(root / "A" / "a.txt", "1");
  write_file(root / "old.txt", "xy");
  write_file(root / "upper.txt", "u");
  write_file(root / "short.txt", "s");
  write_file(root / "odd.txt", "o");
  write_file(root / "only-ignored" / "desktop.ini", "x");
  write_file(root / "x.tmp", "x");
  fs::create_directories(root / "outer" / "empty");
  fs::create_directories(temp / "outside");
  write_file(temp / "outside" / "o.txt", "o");
  fs::create_directory_symlink(temp / "outside", root / "junction");
  fs::create_symlink(root / "b.txt", root / "b-link.txt");
  set_time(root / "b.txt", 1700000000);
  set_time(root / "old.txt", -100);

  std::vector<std::string> looked_up;
  auto lookup = [&](const fs::path& file, std::uint64_t size, std::int64_t modified) -> std::optional<std::string> {
    std::string name = file.filename().string();
    looked_up.push_back(name);
    if (name == "b.txt") {
      EXPECT_EQ(size, 5u);
      EXPECT_EQ(modified, 1700000000);
      return std::string(64, 'a');
    }
    if (name == "upper.txt") return std::string(64, 'F');
    if (name == "short.txt") return std::string(63, 'a');
    if (name == "odd.txt") return std::string(63, 'a') + "g";
    return std::nullopt;
  };
  auto tree = walk_tavlin_tree(root, lookup);
  ASSERT_TRUE(tree);
  EXPECT_EQ(paths_of(*tree), (std::vector<std::string>{"A/a.txt", "b.txt", "odd.txt", "old.txt", "short.txt", "upper.txt"}));
  EXPECT_EQ(tree->empty_folders, (std::vector<std::string>{"only-ignored", "outer/empty"}));
  EXPECT_EQ(tree->omitted, 0u);
  EXPECT_EQ(tree->skipped, 0u);

  auto find = [&](const std::string& path) {
    return *std::find_if(tree->entries.begin(), tree->entries.end(), [&](const TreeEntry& e) { return e.path == path; });
  };
  EXPECT_EQ(find("b.txt"), (TreeEntry{5, "b.txt", "2023-11-14T22:13:20Z", std::string(64, 'a')}));
  EXPECT_EQ(find("upper.txt").sha256, std::string(64, 'f'));
  EXPECT_EQ(find("short.txt").sha256, std::nullopt);
  EXPECT_EQ(find("odd.txt").sha256, std::nullopt);
  EXPECT_EQ(find("old.txt"), (TreeEntry{2, "old.txt", std::nullopt, std::nullopt}));  // dated 1969
  EXPECT_EQ(std::count(looked_up.begin(), looked_up.end(), "old.txt"), 0);
  EXPECT_EQ(looked_up.size(), 5u);

  json report = build_tree_report("2024-01-01T00:00:00Z", *tree);
  EXPECT_EQ(compact_json(report["entries"][1]),
            R"({"modifiedAt":"2023-11-14T22:13:20Z","path":"b.txt","sha256":")" + std::string(64, 'a') + R"(","sizeBytes":5})");
  EXPECT_EQ(compact_json(report["entries"][3]), R"({"path":"old.txt","sizeBytes":2})");
  EXPECT_EQ(report["emptyFolders"], json::array({"only-ignored", "outer/empty"}));
  EXPECT_EQ(report["reportedAt"], "2024-01-01T00:00:00Z");
}

TEST(TreeWalkTest, CapsEntriesAndSkipsPathsThatBreakTheRules) {
  TempDir temp;
  fs::path root = temp / "Tavlin";
  for (int i = 0; i < 3500; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d", 3499 - i);
    write_file(root / "many" / name, "");
  }
  fs::path deep = root;
  for (int i = 0; i < 11; ++i) deep /= "d" + std::to_string(i);
  write_file(deep / "twelve.txt", "");           // 12 parts
  write_file(deep / "d11" / "thirteen.txt", "");  // 13 parts
  write_file(root / std::string(100, 'a') / std::string(100, 'b') / std::string(98, 'c'), "");  // 300 characters
  write_file(root / std::string(100, 'a') / std::string(100, 'b') / std::string(99, 'd'), "");  // 301
  write_file(root / "bad\x01name.txt", "");

  auto tree = walk_tavlin_tree(root, nullptr);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->entries.size(), 3000u);
  EXPECT_EQ(tree->omitted, 502u);
  EXPECT_EQ(tree->skipped, 3u);
  // Byte order: the long "aaa..." path and the deep one come first, then "many/f0000" on.
  EXPECT_EQ(tree->entries[0].path.size(), 300u);
  EXPECT_EQ(tree->entries[1].path, "d0/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/twelve.txt");
  EXPECT_EQ(tree->entries[2].path, "many/f0000");
  EXPECT_EQ(tree->entries[2999].path, "many/f2997");
  EXPECT_TRUE(tree->empty_folders.empty());
  EXPECT_EQ(build_tree_report("t", *tree).at("emptyFolders"), json::array());
}

TEST(TreeWalkTest, TheTavlinFolderAmongTheRoots) {
  TempDir temp;
  write_file(temp / "sync" / "s.txt", "");
  write_file(temp / "watched" / "w.txt", "");
  auto none = tree_of_sync_folder({{DeviceFolderKind::Watched, temp / "watched"}}, nullptr);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  auto found = tree_of_sync_folder({{DeviceFolderKind::Watched, temp / "watched"}, {DeviceFolderKind::Sync, temp / "sync"}}, nullptr);
  ASSERT_TRUE(found && *found);
  EXPECT_EQ(paths_of(**found), std::vector<std::string>{"s.txt"});
  EXPECT_FALSE(tree_of_sync_folder({{DeviceFolderKind::Sync, temp / "gone"}}, nullptr));
}

TEST(TreePathTest, Rules) {
  struct Case {
    std::string text;
    bool kept;
  } cases[] = {
      {"a/b.txt", true},           {"", false},
      {"/a", false},               {"\\a", false},
      {"C:x", false},              {"z:/x", false},
      {"1:/x", true},              {"a//b", false},
      {"a/./b", false},            {"a/../b", false},
      {"a\\..\\b", false},         {"a/", false},
      {"tab\there", false},        {"del\x7f", false},
      {"c1\xc2\x85", false},       {"ünïcode/ok", true},
      {std::string(300, 'x'), true}, {std::string(301, 'x'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(check_tree_path(c.text).has_value(), c.kept) << c.text;
  std::string accents;
  for (int i = 0; i < 300; ++i) accents += "é";
  EXPECT_TRUE(check_tree_path(accents));  // characters count, not bytes
  EXPECT_FALSE(check_tree_path(accents + "é"));
  std::string twelve = "1/2/3/4/5/6/7/8/9/10/11/12";
  EXPECT_TRUE(check_tree_path(twelve));
  EXPECT_FALSE(check_tree_path(twelve + "/13"));

  EXPECT_EQ(tree_relative_path("/r/Tavlin", "/r/Tavlin/a/b.txt"), "a/b.txt");
  EXPECT_EQ(tree_relative_path("/r/Tavlin/", "/r/Tavlin/a"), "a");
  EXPECT_EQ(tree_relative_path("/r/Tavlin", "/r/Tavlin"), std::nullopt);
  EXPECT_EQ(tree_relative_path("/r/Tavlin", "/r/Other/a"), std::nullopt);
  EXPECT_EQ(tree_relative_path("/r/Tavlin", "/r/Tavlin/../x"), std::nullopt);
  EXPECT_EQ(tree_relative_path("/r/Tavlin", "/r/Tavlin/a\\b"), std::nullopt);
  EXPECT_EQ(tree_relative_path("/r/Tavlin", "/r/Tavlin/bad\xff"), std::nullopt);
}

TEST(TreeGateTest, ChangesCredentialsRefusalsAndBackOff) {
  TreeReportGate gate;
  EXPECT_FALSE(should_send_tree_report(gate, t0, std::nullopt));
  EXPECT_TRUE(should_send_tree_report(gate, t0, "c1"));
  record_tree_report_outcome(gate, t0, "c1", {ReportOutcome::Accepted{}});
  EXPECT_FALSE(should_send_tree_report(gate, t0 + 10000s, "c1"));  // no periodic repeat
  EXPECT_TRUE(should_send_tree_report(gate, t0 + 1s, "c2"));

  note_tree_change(gate);  // 10 s after the report
  EXPECT_FALSE(should_send_tree_report(gate, t0 + 59s, "c1"));
  EXPECT_TRUE(should_send_tree_report(gate, t0 + 60s, "c1"));

  record_tree_report_outcome(gate, t0 + 60s, "c1", {ReportOutcome::Refused{"no"}});
  EXPECT_FALSE(should_send_tree_report(gate, t0 + 10000s, "c1"));
  EXPECT_FALSE(should_send_tree_report(gate, t0 + 10000s, "c2"));
  note_tree_change(gate);
  EXPECT_FALSE(should_send_tree_report(gate, t0 + 119s, "c1"));
  EXPECT_TRUE(should_send_tree_report(gate, t0 + 120s, "c1"));

  record_tree_report_outcome(gate, t0, "c1", {ReportOutcome::SignedOut{}});
  EXPECT_FALSE(should_send_tree_report(gate, t0 + 10000s, "c1"));
  EXPECT_TRUE(should_send_tree_report(gate, t0 + 10000s, "c3"));

  TreeReportGate later;
  auto now = t0;
  for (std::int64_t wait : {60, 120, 300, 600, 900, 900}) {
    record_tree_report_outcome(later, now, "c1", {ReportOutcome::TryLater{}});
    EXPECT_FALSE(should_send_tree_report(later, now + std::chrono::seconds(wait - 1), "c1")) << wait;
    EXPECT_TRUE(should_send_tree_report(later, now + std::chrono::seconds(wait), "c1")) << wait;
    now += std::chrono::seconds(wait);
  }
}

TEST(TreeReportServiceTest, SignedOutRepliesAndA400WithItsText) {
  FakeService fake;
  const std::string route = "/api/orvik-files/phone/device/tavlin-tree";
  auto client = build_http_client(fake.base_url(), std::chrono::seconds(20));
  TavlinTree tree;
  tree.entries.push_back({1, "a.txt", std::nullopt, std::nullopt});
  json report = build_tree_report("2024-01-01T00:00:00Z", tree);

  struct Case {
    FakeReply reply;
    bool signed_out;
    std::optional<std::string> refused;
  } cases[] = {
      {FakeReply::empty(401), true, std::nullopt},
      {FakeReply::text(403, "forbidden"), true, std::nullopt},
      {FakeReply::json(400, {{"error", "tree too large"}}), false, "tree too large"},
      {FakeReply::text(500, "<html>"), false, std::nullopt},
  };
  for (const auto& c : cases) {
    fake.script("POST", route, c.reply);
    auto reply = post_tree_report(client, "cred", report);
    ASSERT_TRUE(reply);
    ReportOutcome outcome = classify_report_reply(reply->status, reply->value);
    EXPECT_EQ(std::holds_alternative<ReportOutcome::SignedOut>(outcome.kind), c.signed_out) << reply->status;
    auto* refused = std::get_if<ReportOutcome::Refused>(&outcome.kind);
    EXPECT_EQ(refused ? std::optional<std::string>(refused->text) : std::nullopt, c.refused) << reply->status;
  }
  auto seen = fake.requests_to("POST", route);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].body, R"({"emptyFolders":[],"entries":[{"path":"a.txt","sizeBytes":1}],"reportedAt":"2024-01-01T00:00:00Z"})");
}

}  // namespace
}  // namespace tavlin::service
