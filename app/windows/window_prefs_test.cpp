/*
 * Tests the preferences against a real index in a temporary folder, with the side effects replaced
 * by lambdas that record their calls or fail. Values go in through prefs_set and are checked both
 * as raw stored text and as the record the page receives. A test that sets no effects exercises
 * storage alone, since empty members are skipped.
 */
#include "app/windows/window_prefs.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "app/stamping/snapshot_steps.h"
#include "core/index/prefs.h"
#include "testing/index_rows.h"
#include "testing/scoped_env.h"

namespace tavlin::app {
namespace {

// The base fixture has to be set up first, because its open index is moved into the state here;
// afterwards the tests reach the index only through state_.
class WindowPrefs : public testing::IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    state_ = std::make_unique<AppState>(AppStateInit{"https://tavlin.example", dir_.path(), {}, std::move(db_), {}, {}});
  }
  // Gives the raw text, or nullopt for a key without a value. It takes the index lock itself, so a
  // test must not call it while holding that lock.
  std::optional<std::string> stored(std::string_view key) {
    auto index = state_->index.lock();
    return index::pref_get(*index, key).value();
  }
  Reply set(std::string_view key, std::string_view value) { return prefs_set(*state_, effects_, key, value); }

  // Fixes the home folder before the state is built; the fresh-install test expects the sync
  // folder beneath it.
  testing::ScopedEnv home_{"HOME", std::string("/home/a")};
  std::unique_ptr<AppState> state_;
  SwitchEffects effects_;
};

TEST_F(WindowPrefs, LimitsAndSwitchWordsAreStoredNormalised) {
  // Spaces, a leading plus and leading zeros are dropped. Zero, words, negatives and trailing
  // letters all end as "", and so does 4294967296, which is one more than 32 bits can hold.
  const std::pair<const char*, const char*> limits[] = {
      {"512", "512"}, {" 1024 ", "1024"}, {"+256", "256"}, {"0", ""},  {"", ""},          {"No Limit", ""},
      {"NONE", ""},   {"-5", ""},         {"12a", ""},     {"4294967296", ""}, {"0005120", "5120"}};
  for (const auto& [value, want] : limits) {
    ASSERT_TRUE(set("net_upload_kbps", value)) << value;
    EXPECT_EQ(stored("net_upload_kbps"), want) << '"' << value << '"';
  }
  // The match is exact and case-sensitive, so "yes", "on" and "TRUE" store "0" and are not
  // refused.
  const std::pair<const char*, const char*> words[] = {{"true", "1"}, {"1", "1"},   {"yes", "0"},
                                                       {"on", "0"},   {"", "0"},    {"TRUE", "0"}};
  for (const auto& [value, want] : words) {
    const auto reply = set("notify", value);
    ASSERT_TRUE(reply) << value;
    EXPECT_TRUE(reply->is_null());
    EXPECT_EQ(stored("notify"), want) << '"' << value << '"';
  }
}

TEST_F(WindowPrefs, OnlyTheSevenSettingsAreTaken) {
  // Includes other plausible key names, a different letter case and the empty key. Each must be
  // refused before anything is stored.
  for (const char* key : {"sync_folder", "setup_done", "explorer_menu", "NOTIFY", ""}) {
    const auto reply = set(key, "1");
    ASSERT_FALSE(reply) << key;
    EXPECT_EQ(reply.error(), "That is not a Tavlin setting.");
    EXPECT_EQ(stored(key), std::nullopt) << key;
  }
}

TEST_F(WindowPrefs, ExplorerMarksOffRepublishesAndAsksForRemoval) {
  std::vector<bool> published;
  std::vector<std::pair<std::filesystem::path, bool>> registrations;
  // Runs the real snapshot refresh with a replaced writer, so the recorded flag shows what the
  // refresh read from the index after the switch was stored.
  effects_.republish_snapshot = [&](AppState& state) {
    SnapshotSetup setup;
    setup.write = [&](const std::filesystem::path&, const std::vector<index::SnapshotEntry>&,
                      const std::vector<std::string>&, bool explorer_on) -> std::expected<void, std::string> {
      published.push_back(explorer_on);
      // The write fails on purpose: the reply below must still be a success, as the snapshot's
      // outcome is not part of it.
      return std::unexpected("the disk is full");
    };
    setup.err = [](std::string_view) {};
    refresh_explorer_snapshot(state, setup);
  };
  effects_.program_path = [] { return std::expected<std::filesystem::path, std::string>("/opt/tavlin/orvik"); };
  effects_.register_extensions = [&](const std::filesystem::path& folder, bool on) {
    registrations.emplace_back(folder, on);
  };
  const auto reply = set("explorer_shell", "0");
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->is_null());
  EXPECT_EQ(stored("explorer_shell"), "0");
  EXPECT_EQ(published, std::vector<bool>{false});
  ASSERT_EQ(registrations.size(), 1u);
  // The folder is passed, not the program file: "/opt/tavlin/orvik" becomes "/opt/tavlin".
  EXPECT_EQ(registrations[0], std::make_pair(std::filesystem::path("/opt/tavlin"), false));

  // With no program path the marks are still published a second time, but no second registration
  // is made and the reply still succeeds.
  effects_.program_path = [] { return std::expected<std::filesystem::path, std::string>(std::unexpected("gone")); };
  ASSERT_TRUE(set("explorer_shell", "1"));
  EXPECT_EQ(published, (std::vector<bool>{false, true}));
  EXPECT_EQ(registrations.size(), 1u);
}

// Covers both ways the Run step can fail, the entry write and the path lookup. In each the error
// text becomes the reply, while the new value is already in the index.
TEST_F(WindowPrefs, AFailedRunWriteIsTheReplyAndTheValueStays) {
  effects_.program_path = [] { return std::expected<std::filesystem::path, std::string>("/opt/tavlin/orvik"); };
  effects_.set_run_entry = [](const std::filesystem::path&, bool) -> std::expected<void, std::string> {
    return std::unexpected("access denied");
  };
  const auto reply = set("start_with_windows", "1");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "access denied");
  EXPECT_EQ(stored("start_with_windows"), "1");

  effects_.program_path = [] { return std::expected<std::filesystem::path, std::string>(std::unexpected("no path")); };
  EXPECT_EQ(set("start_with_windows", "0").error(), "no path");
  EXPECT_EQ(stored("start_with_windows"), "0");
}

TEST_F(WindowPrefs, ReadRulesAndAFreshInstall) {
  // With nothing stored, the four switches read as on, while the metered flag is off and both
  // limits are null.
  EXPECT_EQ(page_json_text(page_json(prefs_record(*state_))),
            R"({"folder":"/home/a/Tavlin","startWithWindows":true,"explorerMarks":true,"pauseOnMassDelete":true,)"
            R"("signedIn":false,"accountName":null,"noticesOn":true,"uploadLimitKbps":null,"downloadLimitKbps":null,)"
            R"("pauseMetered":false})");
  {
    // Written straight to the index, because prefs_set would turn these texts into its own stored
    // forms. The block ends the lock before prefs_record takes it.
    auto index = state_->index.lock();
    for (auto [key, value] : {std::pair{"notify", "no"}, {"net_pause_metered", "true"}, {"pause_on_mass_delete", "0"},
                              {"net_upload_kbps", "512"}, {"net_download_kbps", "junk"}})
      ASSERT_TRUE(index::pref_set(*index, key, value));
  }
  const auto record = prefs_record(*state_);
  // The two read rules differ: "no" still counts as on for a switch, whereas "true" counts as off
  // for the metered flag, which accepts only "1".
  EXPECT_TRUE(record.notices_on);
  EXPECT_FALSE(record.pause_metered);
  EXPECT_FALSE(record.pause_on_mass_delete);
  EXPECT_EQ(record.upload_limit_kbps, 512u);
  EXPECT_EQ(record.download_limit_kbps, std::nullopt);
}

}  // namespace
}  // namespace tavlin::app
