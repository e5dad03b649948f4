// For the watch-loop tests of app/: a data folder with a real index, the shared state over it, and
// plain reads of what the index recorded for a path.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/state/app_state.h"
#include "core/index/index_db.h"
#include "core/index/path_keys.h"
#include "testing/temp_dir.h"

namespace tavlin::app::testing {

// Gives a test an AppState over an index file on disk, and short questions to ask of it. The
// constructor opens the index in the temp folder and moves it into the state, so a test and the
// code it runs work on the same one. Each question locks that index for a single query; those
// about a file look it up by its path_key, and the counts go through query_count.
class WatchIndexTest : public ::testing::Test {
 protected:
  WatchIndexTest() {
    std::filesystem::create_directories(dir_ / "data");
    auto index = index::open_index(index::index_path(dir_ / "data"));
    EXPECT_TRUE(index) << index.error().text();
    AppStateInit init;
    init.data_folder = dir_ / "data";
    init.index = std::move(*index);
    state_ = std::make_shared<AppState>(std::move(init));
  }

  // An empty arg is not bound, so the SQL must then hold no ?1. A failed query or a missing value
  // gives -1, which no COUNT(*) returns.
  std::int64_t query_count(const std::string& sql, const std::string& arg = {}) {
    auto db = state_->index.lock();
    auto count = arg.empty() ? db->query_int64(sql) : db->query_int64(sql, arg);
    EXPECT_TRUE(count) << count.error().text();
    return count && *count ? **count : -1;
  }
  // The join ignores gone_unix, so unsent versions of a file already marked gone count too.
  std::int64_t unsent_versions(const std::filesystem::path& file) {
    return query_count(
        "SELECT COUNT(*) FROM versions v JOIN files f ON f.device_local_file_id = v.file_id "
        "WHERE f.path = ?1 AND v.submitted_unix IS NULL",
        index::path_key(file));
  }
  // False both for a path with no row and for one marked gone, so its opposite is not gone().
  bool recorded(const std::filesystem::path& file) {
    return query_count("SELECT COUNT(*) FROM files WHERE path = ?1 AND gone_unix IS NULL", index::path_key(file)) == 1;
  }
  bool gone(const std::filesystem::path& file) {
    return query_count("SELECT COUNT(*) FROM files WHERE path = ?1 AND gone_unix IS NOT NULL",
                       index::path_key(file)) == 1;
  }
  // A nullopt stands for a failed query as well as for a path with no row.
  std::optional<std::string> file_id(const std::filesystem::path& file) {
    auto id = state_->index.lock()->query_text("SELECT device_local_file_id FROM files WHERE path = ?1",
                                               index::path_key(file));
    return id ? *id : std::nullopt;
  }
  std::int64_t unreadable_rows() { return query_count("SELECT COUNT(*) FROM unreadable"); }

  tavlin::testing::TempDir dir_;
  std::shared_ptr<AppState> state_;
};

}  // namespace tavlin::app::testing
