#include "app/requests/kept_copies.h"

#include <gtest/gtest.h>

#include "app/requests/request_doubles_test.h"
#include "app/testing/sync_app_fixture.h"
#include "base/sha256.h"
#include "core/index/file_records.h"
#include "core/index/folder_tables.h"
#include "core/index/prefs.h"
#include "testing/fake_service/fake_request_routes.h"

namespace tavlin::app {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedKeptHost;

const SteadyInstant kStart = SteadyInstant(1000h);
constexpr std::uint64_t kMB = 10'000'000;

KeptCandidate entry(std::string id, std::uint64_t size, std::string fingerprint = "") {
  KeptCandidate c;
  c.index_path = "/w/" + id;
  c.device_local_id = id;
  c.disk_path = "/w/" + id;
  c.index_fingerprint = fingerprint.empty() ? "fp-" + id : fingerprint;
  c.label = "Work";
  c.names_below = {id};
  c.folder_key = "fk";
  c.index_size = size;
  return c;
}

KeptCandidate skipped(std::string path) {
  KeptCandidate c;
  c.index_path = std::move(path);
  c.skip = true;
  return c;
}

class KeptCopiesPass : public ::testing::Test {
 protected:
  KeptCopiesResult run() { return kept_copies_pass(host_, kStart, 180s, [this] { return now_; }); }
  ScriptedKeptHost host_;
  SteadyInstant now_ = kStart;
};

TEST_F(KeptCopiesPass, FiveCopiesAPassAndTheRestNextTime) {
  for (char c = 'a'; c <= 'f'; ++c) host_.entries.push_back(entry(std::string(1, c), kMB));
  const auto result = run();
  EXPECT_EQ(result.kept, 5u);
  EXPECT_EQ(result.bytes, 5 * kMB);
  EXPECT_TRUE(result.more);
  EXPECT_EQ(host_.uploads.size(), 5u);
  EXPECT_EQ(host_.lines.front(), "kept copy: a kept, 10000000 bytes");
  const auto next = run();
  EXPECT_EQ(next.kept, 1u);
  EXPECT_FALSE(next.more);
  EXPECT_EQ(host_.uploads.back(), "f");
}

TEST_F(KeptCopiesPass, ByteBudgetLetsTheFirstCopyBeLarge) {
  host_.entries = {entry("a", 2'147'483'648), entry("b", 1'610'612'736), entry("c", 0), entry("d", 2'147'483'649)};
  const auto result = run();
  EXPECT_EQ(host_.uploads, (std::vector<std::string>{"a"}));
  EXPECT_TRUE(result.more);
  EXPECT_EQ(result.over_cap, 1u);
  EXPECT_EQ(result.looked_at, 4u);
}

TEST_F(KeptCopiesPass, UnchangedAndUnselectedFilesAreNotRead) {
  host_.entries = {skipped("/elsewhere/x"), entry("a", kMB), entry("b", kMB)};
  host_.kept["a"] = "fp-a";
  host_.rules.global = false;
  host_.rules.rules = {{{"work", "b"}, sync::KeepScope::File, true}};
  const auto result = run();
  EXPECT_EQ(host_.uploads, (std::vector<std::string>{"b"}));
  EXPECT_EQ(result.looked_at, 3u);
}

TEST_F(KeptCopiesPass, LostReportIsToldNextPassWithoutASecondUpload) {
  host_.entries = {entry("a", kMB), entry("b", kMB)};
  host_.report_outcomes = {testing::status(503)};
  auto first = run();
  EXPECT_EQ(first.kept, 0u);
  EXPECT_EQ(host_.uploads, (std::vector<std::string>{"a"}));
  EXPECT_EQ(host_.unsent.at("a"), (UnsentCopy{"entity-a", "fp-a"}));
  EXPECT_EQ(host_.lines.back(),
            "kept copy: a was sent but the server could not be told; only the telling is retried");
  auto second = run();
  EXPECT_EQ(second.kept, 2u);
  EXPECT_EQ(second.bytes, kMB);
  EXPECT_EQ(host_.uploads, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(host_.lines[1], "kept copy: told the server about a (sent earlier)");
  EXPECT_FALSE(host_.unsent.contains("a"));
  EXPECT_EQ(host_.kept.at("a"), "fp-a");
}

TEST_F(KeptCopiesPass, StaleMarkerOfAKnownFileGoesAndTheFileIsSentAgain) {
  host_.entries = {entry("a", kMB, "fp-new")};
  host_.kept["a"] = "fp-old";
  host_.unsent["a"] = {"entity-old", "fp-older"};
  EXPECT_EQ(run().kept, 1u);
  EXPECT_EQ(host_.reports, (std::vector<std::pair<std::string, std::string>>{{"a", "entity-a"}}));
  EXPECT_FALSE(host_.unsent.contains("a"));
}

TEST_F(KeptCopiesPass, UploadOutcomesStopOrGoOn) {
  host_.entries = {entry("a", kMB), entry("b", kMB), entry("c", kMB), entry("d", kMB)};
  host_.upload_results = {{UploadOutcome::Refused{"no"}}, {UploadOutcome::TooLarge{}},
                          {UploadOutcome::TryLater{"The sign-in ended."}}};
  const auto result = run();
  EXPECT_EQ(host_.uploads, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(result.kept, 0u);
  EXPECT_EQ(host_.lines, (std::vector<std::string>{"kept copy: the server refused a: no",
                                                   "kept copy: the server refused the size of b",
                                                   "kept copy: stopped (The sign-in ended.)"}));
}

TEST_F(KeptCopiesPass, RulesAndHoldsDecideWhetherThePassRuns) {
  host_.entries = {entry("a", kMB)};
  host_.hold_off = true;
  EXPECT_EQ(run(), (KeptCopiesResult{.held_off = true}));
  host_.hold_off = false;
  host_.rules_error = testing::status(404);
  EXPECT_EQ(run(), (KeptCopiesResult{.hold = true}));
  host_.rules_error = ServiceOutcome::failed("no reply");
  EXPECT_EQ(run(), KeptCopiesResult{});
  EXPECT_EQ(host_.pages, 0);
  EXPECT_TRUE(host_.lines.empty());
}

TEST_F(KeptCopiesPass, TimeBudgetEndsTheWalk) {
  host_.entries = {entry("a", kMB), entry("b", kMB)};
  host_.on_entry = [this] { now_ += 181s; };
  const auto result = run();
  EXPECT_EQ(host_.uploads, (std::vector<std::string>{"a"}));
  EXPECT_TRUE(result.more);
  EXPECT_EQ(result.looked_at, 1u);
}

TEST_F(KeptCopiesPass, IndexIsWalkedInPages) {
  for (int i = 0; i < 501; ++i) host_.entries.push_back(skipped("/p/" + std::to_string(100000 + i)));
  EXPECT_EQ(run().looked_at, 501u);
  EXPECT_EQ(host_.pages, 2);
}

TEST(KeepSubject, RulesMeetTheLabelTheFolderKeyAndTheId) {
  KeptCandidate top = entry("id-1", kMB);
  top.disk_path = "/home/p/Pictures/a.jpg";
  top.label = "Photos";
  top.names_below = {"a.jpg"};
  KeptCandidate deeper = top;
  deeper.device_local_id = "ID-2";
  deeper.disk_path = "/home/p/Pictures/2024/b.jpg";
  deeper.names_below = {"2024", "b.jpg"};
  auto rules = [](std::vector<sync::KeepRule> list) { return sync::KeepRules{false, std::move(list)}; };
  using sync::KeepScope;
  const struct {
    sync::KeepRules rules;
    bool top, deeper;
  } cases[] = {
      {rules({{{"photos", "2024"}, KeepScope::Folder, true}}), false, true},
      {rules({{{"fk"}, KeepScope::Folder, true}, {{"fk", "2024"}, KeepScope::Folder, false}}), true, false},
      {rules({{{"id-2"}, KeepScope::File, true}}), false, true},
      {rules({{{"photos", "a.jpg"}, KeepScope::File, true}, {{"photos", "a.jpg"}, KeepScope::File, false}}), false,
       false},
      {rules({{{"home", "p", "pictures"}, KeepScope::Folder, true}}), true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sync::keep_decision(c.rules, keep_subject(top)), c.top);
    EXPECT_EQ(sync::keep_decision(c.rules, keep_subject(deeper)), c.deeper);
  }
}

namespace fs = std::filesystem;
using Json = nlohmann::json;
using tavlin::testing::write_file;

// The watched folder "Work" with indexed files, the fake's keep rules and kept reports beside its
// sync web, and the real host.
class KeptCopiesSent : public testing::SyncAppTest {
 protected:
  KeptCopiesSent() {
    set_up_folder();
    fs::create_directories(dir_ / "Work/keep");
    fs::create_directories(dir_ / "Elsewhere");
    auto index = state_->index.lock();
    EXPECT_TRUE(index::add_watched_folder(*index, dir_ / "Work", "Work", "fk-work"));
  }
  std::string indexed(const fs::path& path, const std::string& bytes, std::optional<std::int64_t> size = {}) {
    write_file(path, bytes);
    auto index = state_->index.lock();
    auto added = index::upsert_file(*index, path, sha256_hex(std::string_view(bytes)),
                                    size.value_or(static_cast<std::int64_t>(bytes.size())), 100, std::nullopt);
    EXPECT_TRUE(added);
    return added.value_or("");
  }
  KeptCopiesResult run(bool metered = false) {
    auto host = kept_copy_host(state_, "credential-1", [metered] { return metered; });
    return kept_copies_pass(*host, kStart, 180s, [] { return kStart; });
  }
  std::vector<std::string> reported_keys() const {
    std::vector<std::string> keys;
    for (const auto& report : routes_.kept_reports()) keys.push_back(report.at("fileKey"));
    return keys;
  }
  std::optional<std::string> pref(const std::string& key) {
    auto index = state_->index.lock();
    return index::pref_get(*index, key).value_or(std::nullopt);
  }

  tavlin::testing::FakeRequestRoutes routes_{fake_};
};

TEST_F(KeptCopiesSent, RulesForAFolderAndAFileWithTheGlobalSwitchOffAndOn) {
  const std::string in_folder = indexed(dir_ / "Work/keep/a.txt", "a");
  const std::string single = indexed(dir_ / "Work/single.txt", "s");
  const std::string other = indexed(dir_ / "Work/other.txt", "o");
  Json rules = {{"global", false},
                {"rules", {{{"scope", "folder"}, {"path", "Work/keep"}, {"keep", true}},
                           {{"scope", "file"}, {"path", "work\\SINGLE.txt"}, {"keep", true}}}}};
  routes_.set_keep_rules(rules);
  EXPECT_EQ(run().kept, 2u);
  std::vector<std::string> keys = reported_keys();
  std::ranges::sort(keys);
  std::vector<std::string> expected = {in_folder, single};
  std::ranges::sort(expected);
  EXPECT_EQ(keys, expected);
  rules["global"] = true;
  routes_.set_keep_rules(rules);
  EXPECT_EQ(run().kept, 1u);
  EXPECT_EQ(reported_keys().back(), other);
}

TEST_F(KeptCopiesSent, AFileIsCopiedOnceAndAgainOnlyAfterItChanged) {
  routes_.set_keep_rules(Json{{"global", true}});
  const std::string id = indexed(dir_ / "Work/a.txt", "first");
  EXPECT_EQ(run().kept, 1u);
  EXPECT_EQ(run().kept, 0u);
  (void)indexed(dir_ / "Work/a.txt", "second");
  EXPECT_EQ(run().kept, 1u);
  const auto reports = routes_.kept_reports();
  ASSERT_EQ(reports.size(), 2u);
  const auto copy = web_.file(reports[1].at("entityId"));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->content(), "second");
  EXPECT_EQ(reports[1], (Json{{"fileKey", id}, {"entityId", copy->entity_id},
                              {"sha256", sha256_hex(std::string_view("second"))}}));
  EXPECT_EQ(web_.path_of(copy->folder_id), (std::vector<std::string>{"My files", "Just added"}));
}

TEST_F(KeptCopiesSent, ACopyWhoseReportWasLostIsReportedWithoutASecondUpload) {
  routes_.set_keep_rules(Json{{"global", true}});
  const std::string id = indexed(dir_ / "Work/a.txt", "bytes");
  routes_.fail("POST", "/kept", 503);
  EXPECT_EQ(run().kept, 0u);
  ASSERT_EQ(web_.files().size(), 1u);
  const std::string entity = web_.files().front().entity_id;
  EXPECT_EQ(pref("kept_unsent:" + id), entity + "|" + sha256_hex(std::string_view("bytes")));
  EXPECT_EQ(run().kept, 1u);
  EXPECT_EQ(web_.files().size(), 1u);
  EXPECT_EQ(routes_.kept_reports().back().at("entityId"), entity);
  EXPECT_EQ(pref("kept_unsent:" + id), "");
  EXPECT_EQ(pref("kept:" + id), sha256_hex(std::string_view("bytes")));
}

TEST_F(KeptCopiesSent, HoldsAndRefusalsKeepFilesHome) {
  (void)indexed(dir_ / "Work/a.txt", "a");
  EXPECT_EQ(run(), (KeptCopiesResult{.hold = true}));
  routes_.set_keep_rules(Json{{"global", true}});
  state_->set_paused_until(std::chrono::hours(1));
  EXPECT_EQ(run(), (KeptCopiesResult{.held_off = true}));
  state_->set_paused_until(std::nullopt);
  set_pref("net_pause_metered", "1");
  EXPECT_EQ(run(true), (KeptCopiesResult{.held_off = true}));
  EXPECT_TRUE(web_.files().empty());
  set_pref("net_pause_metered", "0");
  EXPECT_EQ(run(true).kept, 1u);
}

TEST_F(KeptCopiesSent, OversizedAndRelinkedFilesAreNotCopied) {
  routes_.set_keep_rules(Json{{"global", true}});
  (void)indexed(dir_ / "Work/big.bin", "small on disk", 2'147'483'649);
  (void)indexed(dir_ / "Work/linked.txt", "linked");
  write_file(dir_ / "Elsewhere/secret.txt", "secret");
  fs::remove(dir_ / "Work/linked.txt");
  fs::create_symlink(dir_ / "Elsewhere/secret.txt", dir_ / "Work/linked.txt");
  (void)indexed(dir_ / "Elsewhere/indexed.txt", "outside");
  // "work" is another folder than the watched "Work", and "WORK" one that is watched no more.
  write_file(dir_ / "work/secret.txt", "secret");
  (void)indexed(dir_ / "Work/to-case-variant.txt", "plain");
  fs::remove(dir_ / "Work/to-case-variant.txt");
  fs::create_symlink(dir_ / "work/secret.txt", dir_ / "Work/to-case-variant.txt");
  (void)indexed(dir_ / "WORK/kept-private.txt", "private");
  const auto result = run();
  EXPECT_EQ(result.over_cap, 1u);
  EXPECT_EQ(result.kept, 0u);
  EXPECT_EQ(result.looked_at, 5u);
  EXPECT_TRUE(web_.files().empty());
  EXPECT_TRUE(web_.uploads().empty());
}

}  // namespace
}  // namespace tavlin::app
