/*
 * Checks how synced files are recorded by running SQL on the index, and how the credential is
 * picked up by running whole passes and reading the requests a fake web service saw. The recording
 * tests look at both the version rows and the watch-round flag, because a caller depends on the
 * two together.
 */
#include "app/sync/sync_engine.h"

#include <gtest/gtest.h>

#include "app/testing/sync_app_fixture.h"
#include "core/index/file_records.h"
#include "core/service/display_texts.h"
#include "core/sync/bandwidth_limiter.h"
#include "core/sync/engine_status.h"
#include "core/sync/sync_pass.h"

namespace tavlin::app {
namespace {

class RecordSyncedVersion : public testing::SyncAppTest {
 protected:
  // Takes the index lock itself, so a test must drop its own guard first, hence the inner blocks
  // below. A failed query or an absent value gives -1, which no count can equal.
  template <class... Args>
  std::int64_t number(const char* sql, const Args&... args) {
    auto index = state_->index.lock();
    auto value = index->query_int64(sql, args...);
    return value && *value ? **value : -1;
  }
  std::filesystem::path file_ = root_ / "a.txt";
};

TEST_F(RecordSyncedVersion, TheSameFingerprintReleasesTheHoldAndAddsNoVersion) {
  tavlin::testing::write_file(file_, "alpha");
  {
    auto index = state_->index.lock();
    // The last argument is the hold day, so the version starts out held and the count below begins
    // at 1.
    ASSERT_TRUE(index::upsert_scanned_file(*index, file_, "sha-a", 5, 100, std::nullopt, "2026-12-31"));
  }
  ASSERT_EQ(number("SELECT COUNT(*) FROM versions WHERE hold_day IS NOT NULL"), 1);
  EXPECT_TRUE(record_synced_version(*state_, file_, "sha-a", 5, 100));
  EXPECT_EQ(number("SELECT COUNT(*) FROM versions WHERE hold_day IS NOT NULL"), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM versions"), 1);
  EXPECT_TRUE(state_->watch_round_wanted) << "the released version goes with the next send";
}

TEST_F(RecordSyncedVersion, ANewFileIsRecordedWithItsCreationTimeOnlyWhileUnchanged) {
  tavlin::testing::write_file(file_, "alpha");
  // Whole seconds since the Unix epoch, the unit in which the modification time is compared; the
  // file clock may have another epoch.
  const auto mtime = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::file_clock::to_sys(std::filesystem::last_write_time(file_)).time_since_epoch())
                         .count();
  // A missing creation time becomes -2 on both sides below, which keeps it apart from the -1 of a
  // failed query.
  EXPECT_TRUE(record_synced_version(*state_, file_, "sha-1", 5, mtime));
  // Whatever this file system tells of the creation time, unchanged.
  EXPECT_EQ(number("SELECT COALESCE(created_unix, -2) FROM versions WHERE sha256 = 'sha-1'"),
            service::created_if_unchanged(file_, 5, mtime).value_or(-2));

  // "alpha" is 5 bytes, so 99 cannot match and no creation time is stored. The new fingerprint
  // also takes this call past the release branch.
  EXPECT_TRUE(record_synced_version(*state_, file_, "sha-2", 99, mtime)) << "the size on disk differs";
  EXPECT_EQ(number("SELECT COUNT(*) FROM versions WHERE sha256 = 'sha-2' AND created_unix IS NULL"), 1);
  EXPECT_TRUE(state_->watch_round_wanted);
}

TEST_F(RecordSyncedVersion, AnIndexFailureComesBackAsItsTextAndWakesNothing) {
  {
    auto index = state_->index.lock();
    // Without the table the upsert fails, and its text is what the caller gets.
    ASSERT_TRUE(index->exec("DROP TABLE versions"));
  }
  auto recorded = record_synced_version(*state_, file_, "sha-1", 5, 100);
  ASSERT_FALSE(recorded);
  EXPECT_NE(recorded.error().find("versions"), std::string::npos) << recorded.error();
  EXPECT_FALSE(state_->watch_round_wanted);
  EXPECT_FALSE(already_stamped(*state_, "sha-1")) << "a failed query is not stamped";
}

TEST_F(RecordSyncedVersion, SigningOutTakesTheCredentialOffTheNextRequestWithoutANewEngine) {
  // Opened once; the three passes below share this engine, so a changed credential can reach them
  // only through the credential source.
  auto engine = open_sync_engine(state_, std::make_shared<std::atomic<bool>>(false), [] { return false; },
                                 sync::limiter_new(), root_, quiet_hooks());
  ASSERT_TRUE(engine) << engine.error();
  auto last_authorization = [this] {
    // "none" tells a pass that sent nothing from a request that lacked the header.
    auto seen = fake_.requests();
    return seen.empty() ? std::string("none") : seen.back().header("Authorization");
  };
  sync::sync_pass(*engine);
  EXPECT_EQ(last_authorization(), "Bearer credential-1");

  state_->install_credential.lock()->reset();
  fake_.clear_requests();
  sync::sync_pass(*engine);
  EXPECT_EQ(sync::status_snapshot(*engine->board).state, sync::SyncState(sync::SignedOut{}));
  // Holds for an empty list too, as a signed-out pass need not send anything; the state above
  // shows that the sign-out was noticed.
  for (const auto& request : fake_.requests()) EXPECT_FALSE(request.has_header("Authorization")) << request.path;

  *state_->install_credential.lock() = "credential-1";
  sync::sync_pass(*engine);
  EXPECT_EQ(last_authorization(), "Bearer credential-1");
  EXPECT_EQ(sync::status_snapshot(*engine->board).state, sync::SyncState(sync::UpToDate{}));
}

}  // namespace
}  // namespace tavlin::app
