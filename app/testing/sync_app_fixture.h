// For the sync tests of app/: a data folder in a temp folder with a real index, the shared state
// over it on a fake monotonic clock, a Tavlin folder, and the loopback fake of the web.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/state/app_state.h"
#include "app/sync/sync_engine.h"
#include "core/index/fingerprint.h"
#include "core/index/index_db.h"
#include "core/index/prefs.h"
#include "testing/fake_service/fake_service.h"
#include "testing/fake_service/fake_sync_routes.h"
#include "testing/temp_dir.h"

namespace tavlin::app::testing {

struct FakeClock {
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point(std::chrono::hours(1000));
};

class SyncAppTest : public ::testing::Test {
 protected:
  SyncAppTest() {
    std::filesystem::create_directories(root_);
    std::filesystem::create_directories(dir_ / "data");
    auto index = index::open_index(index::index_path(dir_ / "data"));
    EXPECT_TRUE(index) << index.error().text();
    AppStateInit init;
    init.web_base_url = fake_.base_url();
    init.data_folder = dir_ / "data";
    init.index = std::move(*index);
    init.install_credential = "credential-1";
    init.monotonic_now = [this] { return clock_.now; };
    state_ = std::make_shared<AppState>(std::move(init));
    web_.require_credential("credential-1");
  }

  void set_pref(std::string_view key, std::string_view value) {
    auto index = state_->index.lock();
    ASSERT_TRUE(index::pref_set(*index, key, value));
  }
  void set_up_folder() {
    set_pref("sync_folder", root_.string());
    set_pref("setup_done", "1");
  }
  // Hooks that ask nothing of this computer and pace nothing.
  static EngineHooks quiet_hooks() {
    return {[] { return false; }, [] { return false; },
            [](const std::filesystem::path&) -> std::expected<void, std::string> { return {}; },
            std::make_shared<index::IdlePacer>()};
  }

  tavlin::testing::TempDir dir_;
  std::filesystem::path root_ = dir_ / "Tavlin";
  tavlin::testing::FakeService fake_;
  tavlin::testing::FakeSyncWeb web_{fake_};
  FakeClock clock_;
  std::shared_ptr<AppState> state_;
};

}  // namespace tavlin::app::testing
