#include "app/windows/setup_view.h"

#include <gtest/gtest.h>

#include "core/index/path_keys.h"
#include "testing/index_rows.h"
#include "testing/scoped_env.h"

namespace tavlin::app {
namespace {

class SetupView : public testing::IndexTest {
 protected:
  testing::ScopedEnv tz{"TZ", std::string("Europe/Berlin")};
  int next_id = 0;

  void stamped(const std::filesystem::path& file, std::int64_t modified, const char* status) {
    const std::string id = "id-" + std::to_string(++next_id);
    add_file({.path = index::path_key(file), .id = id, .status = status, .display_path = file.string()});
    ASSERT_TRUE(db_.execute("UPDATE files SET modified_unix = ?1 WHERE device_local_file_id = ?2", modified, id));
  }
};

TEST_F(SetupView, NewestProvenFileInTheFolderOnly) {
  const std::filesystem::path folder = "/home/a/Tavlin";
  EXPECT_FALSE(latest_stamped_file(db_, folder));
  stamped("/home/a/Tavlin Extra/sibling.txt", 1'800'000'000, "proven");
  stamped(folder / "pending.txt", 1'800'000'001, "pending");
  stamped(folder / "listed.txt", 1'800'000'002, "listed");
  stamped(folder, 1'800'000'003, "proven");
  EXPECT_FALSE(latest_stamped_file(db_, folder));
  stamped(folder / "sub" / "Older.txt", 1'700'000'000, "proven");
  stamped(folder / "Newer.txt", 1'750'000'000, "proven");
  const auto first = latest_stamped_file(db_, "/home/a/Tavlin/");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name, "Newer.txt");
  EXPECT_NE(first->when.find("CDT"), std::string::npos) << first->when;
}

TEST_F(SetupView, AFreshInstallSignedOut) {
  testing::ScopedEnv home{"HOME", std::string("/home/a")};
  ASSERT_TRUE(db_.execute("INSERT INTO prefs (key, value) VALUES ('explorer_shell', 'off')"));
  AppState state({"https://tavlin.example", "/data", {}, std::move(db_), std::nullopt, {}});
  EXPECT_EQ(page_json(setup_state_record(state)).dump(),
            R"({"signedIn":false,"name":null,"folder":"/home/a/Tavlin","startWithWindows":true,)"
            R"("explorerMarks":true,"firstFile":null,"setupDone":false})");
}

}  // namespace
}  // namespace tavlin::app
