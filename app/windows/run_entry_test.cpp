#include "app/windows/run_entry.h"

#include <gtest/gtest.h>

#include "core/app_identity.h"
#include "core/index/index_db.h"
#include "core/index/prefs.h"
#include "platform/registry/registry.h"
#include "platform/shell/autostart_entry.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;
using platform::Hive;
using testing::ScopedEnv;

struct RunEntryTest : ::testing::Test {
  testing::TempDir temp;
  ScopedEnv root{"TAVLIN_PLATFORM_ROOT", (temp / "platform").string()};
  ScopedEnv config{"XDG_CONFIG_HOME", (temp / "config").string()};
  fs::path entry = temp / "config" / "autostart" / (std::string(kAppIdentifier) + ".desktop");

  std::optional<std::string> run_value(std::string_view name) {
    auto text = platform::registry().get_text(Hive::CurrentUser, kRunKey, name);
    return text ? std::optional(*text) : std::nullopt;
  }
  void put_old_value() {
    ASSERT_TRUE(platform::registry().create_key(Hive::CurrentUser, kRunKey));
    ASSERT_TRUE(platform::registry().set_value(Hive::CurrentUser, kRunKey, "Orvik Files",
                                               platform::RegValue::sz("\"C:\\old.exe\"")));
  }
  std::shared_ptr<AppState> state_with(std::optional<std::string> start_with_windows) {
    auto index = index::open_index(temp / "index.sqlite3");
    EXPECT_TRUE(index);
    if (start_with_windows) {
      EXPECT_TRUE(index::pref_set(*index, "start_with_windows", *start_with_windows));
    }
    return std::make_shared<AppState>(AppStateInit{"https://web.example", temp / "data", {}, std::move(*index), {}, {}});
  }
};

TEST_F(RunEntryTest, EveryStartBringsBothEntriesInLineWithThePreference) {
  struct Case {
    const char* label;
    std::optional<std::string> pref;
    fs::path program;
    bool wanted;
  };
  const Case cases[] = {
      {"absent: wanted", std::nullopt, "/opt/tavlin/orvik_files_garrowick", true},
      {"moved program rewrites", "1", "/srv/new place/orvik_files_garrowick", true},
      {"anything but 0 is on", "off", "/opt/tavlin/orvik_files_garrowick", true},
      {"0 removes", "0", "/opt/tavlin/orvik_files_garrowick", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    put_old_value();
    auto state = state_with(c.pref);
    sync_run_entry(*state, c.program);
    EXPECT_FALSE(run_value("Orvik Files"));
    if (c.wanted) {
      EXPECT_EQ(run_value("Tavlin"), "\"" + c.program.string() + "\" --background");
      EXPECT_TRUE(fs::exists(entry));
    } else {
      EXPECT_FALSE(run_value("Tavlin"));
      EXPECT_FALSE(fs::exists(entry));
    }
  }
  sync_run_entry(*state_with("1"), "");
  EXPECT_FALSE(run_value("Tavlin")) << "without a program path nothing is written";
}

TEST_F(RunEntryTest, OffWithNothingThereSucceeds) {
  EXPECT_TRUE(set_run_entry(kRunKey, std::nullopt, false)) << "no Run key at all";
  ASSERT_TRUE(platform::registry().create_key(Hive::CurrentUser, kRunKey));
  EXPECT_TRUE(set_run_entry(kRunKey, std::nullopt, false)) << "a key without the values";
  EXPECT_FALSE(set_run_entry(kRunKey, std::nullopt, true)) << "on needs the program";
}

TEST_F(RunEntryTest, ARefusedWriteIsReportedAndTheFileStillWritten) {
  put_old_value();
  ASSERT_TRUE(platform::registry().fail_writes(Hive::CurrentUser, kRunKey, std::nullopt));
  auto state = state_with(std::nullopt);
  ::testing::internal::CaptureStderr();
  sync_run_entry(*state, "/opt/tavlin/orvik_files_garrowick");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("autostart: could not update the Start with Windows entry: registry error 29")) << err;
  EXPECT_TRUE(fs::exists(entry));
  EXPECT_TRUE(remove_run_entry().starts_with("could not remove the Start with Windows entry: registry error 29"));
  EXPECT_FALSE(fs::exists(entry)) << "the file goes even when the value cannot";
}

TEST_F(RunEntryTest, APathTheAutostartFileCannotHoldStillGetsTheRunValue) {
  const fs::path program = "/opt/ta\x01vlin/orvik_files_garrowick";
  const auto set = set_run_entry(kRunKey, program, true);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error(), platform::kAutostartPathRefused);
  EXPECT_EQ(run_value("Tavlin"), "\"" + program.string() + "\" --background");
}

TEST_F(RunEntryTest, TheRemovalSaysItsLineAndBothAreGone) {
  ASSERT_TRUE(set_run_entry(kRunKey, fs::path("/opt/tavlin/orvik_files_garrowick"), true));
  put_old_value();
  EXPECT_EQ(remove_run_entry(), "removed the Start with Windows entry");
  EXPECT_FALSE(run_value("Tavlin"));
  EXPECT_FALSE(run_value("Orvik Files"));
  EXPECT_FALSE(fs::exists(entry));
}

}  // namespace
}  // namespace tavlin::app
