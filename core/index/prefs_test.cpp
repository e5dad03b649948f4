/*
 * Runs the preference functions against a real index opened in a temporary folder, so the SQL and
 * the table's key rule are tested along with the code. The limit parser needs no database and is
 * tested by table.
 */
#include "core/index/prefs.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace tavlin::index {
namespace {

class Prefs : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_index(index_path(dir_.path()));
    ASSERT_TRUE(opened) << opened.error().text();
    db_ = std::move(*opened);
  }
  // Declared before db_, so it is destroyed after the connection that uses a file inside it.
  tavlin::testing::TempDir dir_;
  Connection db_;
};

TEST_F(Prefs, GetSetAndReplace) {
  EXPECT_EQ(pref_get(db_, "notify").value(), std::nullopt);
  ASSERT_TRUE(pref_set(db_, "notify", "1"));
  ASSERT_TRUE(pref_set(db_, "notify", "0"));
  EXPECT_EQ(pref_get(db_, "notify").value(), "0");
  ASSERT_TRUE(pref_set(db_, "sync_folder", ""));
  // A stored empty text is a value of its own, distinct from the none of a key never written.
  EXPECT_EQ(pref_get(db_, "sync_folder").value(), "");
  EXPECT_EQ(db_.query_int64("SELECT COUNT(*) FROM prefs WHERE key = 'notify'").value(), 1);
}

TEST_F(Prefs, ReadFailureIsAnError) {
  // Dropping the table makes the statements themselves fail, which must surface as an error and
  // not as an absent key.
  ASSERT_TRUE(db_.exec("DROP TABLE prefs"));
  EXPECT_FALSE(pref_get(db_, "notify"));
  EXPECT_FALSE(pref_set(db_, "notify", "1"));
  EXPECT_FALSE(set_install_actor(db_, "actor"));
}

TEST_F(Prefs, NewInstallActorRequeuesOwnSentVersions) {
  // One row for each case of the requeue: sent by this installation, sent but registered by
  // another, and not sent yet.
  ASSERT_TRUE(db_.exec(R"sql(
INSERT INTO versions (version_id, file_id, sha256, size, modified_unix, seen_unix, status, submitted_unix,
  registered_by_other, attempts, hold_day)
VALUES ('own', 'f1', 's1', 1, 1, 1, 'proven', 50, 0, 2, '2026-01-02'),
       ('other', 'f2', 's2', 1, 1, 1, 'listed', 60, 1, 0, NULL),
       ('queued', 'f3', 's3', 1, 1, 1, 'pending', NULL, 0, 0, NULL);
)sql"));
  auto sent = [&](const char* id) {
    return db_.query_int64("SELECT submitted_unix FROM versions WHERE version_id = ?1", id).value();
  };

  EXPECT_EQ(set_install_actor(db_, "actor-A").value(), true);
  EXPECT_EQ(sent("own"), std::nullopt);
  EXPECT_EQ(sent("other"), 60);
  // The columns are joined without separators: status "proven", attempts 2 and the hold day.
  // Requeuing clears the sent time and leaves these three alone.
  EXPECT_EQ(db_.query_text("SELECT status || attempts || hold_day FROM versions WHERE version_id = 'own'").value(),
            "proven22026-01-02");
  EXPECT_EQ(pref_get(db_, "install_actor_id").value(), "actor-A");

  // The version is marked sent again so that a second requeue would show. The same identifier must
  // answer false and leave 70 in place.
  ASSERT_TRUE(db_.exec("UPDATE versions SET submitted_unix = 70 WHERE version_id = 'own'"));
  EXPECT_EQ(set_install_actor(db_, "actor-A").value(), false);
  EXPECT_EQ(sent("own"), 70);

  // Letter case counts: another identifier.
  EXPECT_EQ(set_install_actor(db_, "ACTOR-A").value(), true);
  EXPECT_EQ(sent("own"), std::nullopt);
  EXPECT_EQ(pref_get(db_, "install_actor_id").value(), "ACTOR-A");
}

TEST(ParseLimitKbps, NumbersAndEverythingThatIsNone) {
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"512", 512},  {" 1024 ", 1024},     {"+256", 256},         {"4294967295", 4294967295u}, {"0", std::nullopt},
      {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {"No Limit", std::nullopt},  {"NONE", std::nullopt},
      {"-5", std::nullopt}, {"12a", std::nullopt}, {"4294967296", std::nullopt}, {"++5", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_limit_kbps(text), want) << '"' << text << '"';
}

}  // namespace
}  // namespace tavlin::index
