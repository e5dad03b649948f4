/*
 * Checks how stored preference texts become sync settings, first through the rate conversion alone
 * and then through a real index database in a temporary folder.
 */
#include "core/sync/sync_settings.h"

#include <gtest/gtest.h>

#include "core/index/prefs.h"
#include "testing/temp_dir.h"

namespace tavlin::sync {
namespace {

TEST(SyncSettings, RateTexts) {
  // The large numbers mark two borders. 536870911 * 8 is 4294967288 and still fits, while one more
  // is held at the 32-bit maximum. 4294967295 is still a readable number and is held too, but
  // 4294967296 is not, so it gives 0.
  const std::pair<std::optional<std::string>, std::uint32_t> cases[] = {
      {"512", 4096},
      {" 1024\t", 8192},
      {"+5", 40},
      {"256", 2048},
      {"536870911", 4294967288u},
      {"536870912", 4294967295u},
      {"600000000", 4294967295u},
      {"4294967295", 4294967295u},
      {"4294967296", 0},
      {"None", 0},
      {"NO LIMIT", 0},
      {"no limit", 0},
      {"", 0},
      {"   ", 0},
      {"0", 0},
      {"-5", 0},
      {"+", 0},
      {"++5", 0},
      {"5 MB", 0},
      {"5.5", 0},
      {std::nullopt, 0},
  };
  for (const auto& [text, kbit] : cases) {
    std::optional<std::string_view> view;
    if (text) view = *text;
    EXPECT_EQ(rate_kbit_per_sec(view), kbit) << text.value_or("(missing)");
  }
}

class ReadSyncSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = index::open_index(index::index_path(dir_.path()));
    ASSERT_TRUE(opened) << opened.error().text();
    db_ = std::move(*opened);
  }
  // Declared before `db_` so that it is destroyed after it: the connection closes before its
  // folder goes away.
  tavlin::testing::TempDir dir_;
  Connection db_;
};

TEST_F(ReadSyncSettings, MissingPreferencesGiveTheDefaults) {
  SyncSettings settings = read_sync_settings(db_);
  EXPECT_EQ(settings.mass_delete_threshold, 20u);
  EXPECT_FALSE(settings.pause_on_metered);
  EXPECT_EQ(settings.upload_kbit_per_sec, 0u);
  EXPECT_EQ(settings.download_kbit_per_sec, 0u);
}

TEST_F(ReadSyncSettings, Table) {
  struct Case {
    std::string mass_delete;
    std::string metered;
    std::uint64_t threshold;
    bool pause_on_metered;
  };
  // Only the exact texts "0" and "1" count here. The row with " 0" and "1 " shows that spaces are
  // not trimmed, unlike in the rates.
  const Case cases[] = {
      {"0", "1", kNoMassDeleteLimit, true},
      {"1", "0", 20, false},
      {"false", "true", 20, false},
      {" 0", "1 ", 20, false},
      {"", "", 20, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(index::pref_set(db_, "pause_on_mass_delete", c.mass_delete));
    ASSERT_TRUE(index::pref_set(db_, "net_pause_metered", c.metered));
    SyncSettings settings = read_sync_settings(db_);
    EXPECT_EQ(settings.mass_delete_threshold, c.threshold) << c.mass_delete;
    EXPECT_EQ(settings.pause_on_metered, c.pause_on_metered) << c.metered;
  }
  ASSERT_TRUE(index::pref_set(db_, "net_upload_kbps", "512"));
  ASSERT_TRUE(index::pref_set(db_, "net_download_kbps", "none"));
  SyncSettings settings = read_sync_settings(db_);
  EXPECT_EQ(settings.upload_kbit_per_sec, 4096u);
  EXPECT_EQ(settings.download_kbit_per_sec, 0u);
}

TEST_F(ReadSyncSettings, FailedReadsGiveTheDefaults) {
  ASSERT_TRUE(index::pref_set(db_, "pause_on_mass_delete", "0"));
  ASSERT_TRUE(index::pref_set(db_, "net_upload_kbps", "512"));
  // With the table gone every read fails, so the values stored just above must no longer show.
  ASSERT_TRUE(db_.exec("DROP TABLE prefs"));
  SyncSettings settings = read_sync_settings(db_);
  EXPECT_EQ(settings.mass_delete_threshold, 20u);
  EXPECT_EQ(settings.upload_kbit_per_sec, 0u);
}

}  // namespace
}  // namespace tavlin::sync
