#include "platform/system/environment.h"

#include <gtest/gtest.h>

#include "testing/scoped_env.h"

namespace tavlin::platform {
namespace {

using tavlin::testing::ScopedEnv;

TEST(EnvironmentTest, LocalAppDataIsTheDataHomeAndUnsetWithoutOne) {
  struct Case {
    std::optional<std::string> xdg, home, expected;
  } cases[] = {
      {"/x/data", "/h", "/x/data"},
      {std::nullopt, "/h", "/h/.local/share"},
      {"", "/h", "/h/.local/share"},
      {std::nullopt, std::nullopt, std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(env_var("LOCALAPPDATA"), c.expected) << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
}

TEST(EnvironmentTest, ProgramDataLiesUnderThePlatformRoot) {
  ScopedEnv root("TAVLIN_PLATFORM_ROOT", "/p/root");
  EXPECT_EQ(env_var("ProgramData"), "/p/root/ProgramData");
}

}  // namespace
}  // namespace tavlin::platform
