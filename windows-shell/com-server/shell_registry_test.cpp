#include "windows-shell/com-server/shell_registry.h"

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "testing/shell_host/shell_test_env.h"
#include "windows-shell/com-server/class_ids.h"
#include "windows-shell/com-server/index_path.h"

namespace tavlin::shell {
namespace {

using platform::Hive;
using platform::RegValue;

TEST(ShellRegistry, IndexPathFollowsTheReadingRules) {
  tavlin::testing::ShellTestEnv env;
  auto& registry = platform::registry();
  EXPECT_FALSE(read_index_path());
  ASSERT_TRUE(registry.create_key(Hive::CurrentUser, kProgramKey));
  struct Case {
    const char* name;
    RegValue value;
    std::optional<std::string> read;
  } cases[] = {
      {"text", RegValue::sz("/data/local-index.sqlite3"), "/data/local-index.sqlite3"},
      {"unexpanded", RegValue::expand_sz("%DATA%/local-index.sqlite3"), "%DATA%/local-index.sqlite3"},
      {"list", RegValue::multi_sz({"/a", "/b"}), "/a\n/b"},
      {"number", RegValue::dword(7), std::nullopt},
      {"bytes", RegValue::binary(std::vector<std::uint8_t>{'/', 'a'}), std::nullopt},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(registry.set_value(Hive::CurrentUser, kProgramKey, "IndexPath", c.value));
    EXPECT_EQ(read_index_path(), c.read) << c.name;
  }
}

TEST(ShellRegistry, AFailedWriteCarriesTheCodeInItsMessage) {
  tavlin::testing::ShellTestEnv env;
  ASSERT_TRUE(platform::registry().fail_writes(Hive::CurrentUser, "Software\\Blocked", std::nullopt, 5));
  auto written = write_registry_text(RootKey::CurrentUser, "Software\\Blocked", "", "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, 5u);
  EXPECT_TRUE(written.error().message.ends_with(" (os error 5)")) << written.error().message;
}

}  // namespace
}  // namespace tavlin::shell
