// For the stamping step tests of app/: a real index under the shared state, signed in with a test
// credential, the fake service's proof routes, and a stamping context whose clocks, lines, snapshot
// writer and shell notices the test holds.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/stamping/stamping_context.h"
#include "app/testing/watch_index_test.h"
#include "base/sha256.h"
#include "core/index/file_records.h"
#include "testing/fake_service/fake_proofs.h"
#include "testing/fake_service/fake_service.h"

namespace tavlin::app::testing {

inline constexpr const char* kTestCredential = "test-credential";

class StampingTest : public WatchIndexTest {
 protected:
  StampingTest() { *state_->install_credential.lock() = kTestCredential; }

  StampingContext context() {
    StampingContext c;
    c.state = state_;
    c.client = service::build_http_client(fake_.base_url());
    c.day_clock = [this] {
      DayClock clock = day_;
      clock.now_unix = now_;
      return clock;
    };
    c.now_unix = [this] { return now_; };
    c.out = [this](std::string_view line) { out_.emplace_back(line); };
    c.err = [this](std::string_view line) { err_.emplace_back(line); };
    c.snapshot.write = [this](auto&&...) -> std::expected<void, std::string> {
      ++snapshots_;
      return {};
    };
    c.snapshot.err = c.err;
    c.notify_updated = [this](const std::filesystem::path& path) -> std::expected<void, std::string> {
      notices_.push_back(path);
      return {};
    };
    c.memory = memory_;
    return c;
  }

  static std::string sha(const std::string& text) { return sha256_hex(std::string_view(text)); }
  std::filesystem::path file(const std::string& name) const { return dir_ / "w" / name; }
  // Records a version of the file with the content's fingerprint; answers the file's id.
  std::string record(const std::string& name, const std::string& content,
                     std::optional<std::string> hold_day = std::nullopt) {
    auto id = index::upsert_scanned_file(*state_->index.lock(), file(name), sha(content),
                                         static_cast<std::int64_t>(content.size()), 1000, std::nullopt, hold_day);
    EXPECT_TRUE(id) << id.error().text();
    return id ? *id : std::string();
  }
  // Many files in one transaction, named and filled "<prefix><n>"; submitted ones wait for a status.
  void record_many(int count, const std::string& prefix = "f", bool submitted = false) {
    auto db = state_->index.lock();
    auto tx = Transaction::begin(*db);
    for (int i = 0; i < count; ++i) {
      const std::string name = prefix + std::to_string(i);
      ASSERT_TRUE(index::upsert_scanned_file(*db, file(name), sha(name), 1, 1000, std::nullopt, std::nullopt));
    }
    if (submitted) {
      ASSERT_TRUE(db->execute("UPDATE versions SET submitted_unix = 5"));
    }
    ASSERT_TRUE(tx->commit());
  }
  std::int64_t number(const std::string& sql, const std::string& arg = {}) { return query_count(sql, arg); }
  std::int64_t unsent_count() { return number("SELECT COUNT(*) FROM versions WHERE submitted_unix IS NULL"); }
  bool has_line(const std::vector<std::string>& lines, std::string_view part) const {
    for (const auto& line : lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  tavlin::testing::FakeService fake_;
  tavlin::testing::FakeProofs proofs_{fake_, {.credential = kTestCredential}};
  DayClock day_{"2026-03-08", 1'800'000'000, 600};
  std::int64_t now_ = 1'800'000'000;
  std::shared_ptr<StampingMemory> memory_ = std::make_shared<StampingMemory>();
  std::vector<std::string> out_, err_;
  int snapshots_ = 0;
  std::vector<std::filesystem::path> notices_;
};

}  // namespace tavlin::app::testing
