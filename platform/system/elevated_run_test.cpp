#include "platform/system/elevated_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "testing/recording_script.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "testing/wait_until.h"

namespace tavlin::platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
namespace fs = std::filesystem;

// A program that writes its elevated flag, session and arguments where the test can read them.
fs::path flag_writer(const TempDir& dir) {
  auto program = dir / "child";
  testing::write_file(program, "#!/bin/sh\n{ echo \"$TAVLIN_PLATFORM_ELEVATED\"; cut -d' ' -f6 /proc/$$/stat; echo $$;"
                               " printf '%s\\n' \"$@\"; } > '" + (dir / "ran.tmp").string() + "'\nmv '" +
                                   (dir / "ran.tmp").string() + "' '" + (dir / "ran").string() + "'\n");
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

TEST(ElevatedRun, AYesStartsTheProgramElevatedInASessionOfItsOwn) {
  TempDir dir;
  testing::RecordingScript yes(dir.path(), "yes", testing::ScriptOptions::exiting(0));
  ScopedEnv prompt(kElevationPromptEnvVar, yes.program().string());
  ScopedEnv flag(kElevatedEnvVar, "0");
  ASSERT_TRUE(run_elevated(flag_writer(dir), {"--remove-badges", "two words"}));
  ASSERT_TRUE(testing::wait_until([&] { return fs::exists(dir / "ran"); }, "the elevated child ran"));
  std::istringstream ran(testing::read_file(dir / "ran"));
  std::string elevated, sid, pid, first, second;
  std::getline(ran, elevated);
  std::getline(ran, sid);
  std::getline(ran, pid);
  std::getline(ran, first);
  std::getline(ran, second);
  EXPECT_EQ(elevated, "1");
  EXPECT_EQ(sid, pid);  // the session leader
  EXPECT_EQ(first, "--remove-badges");
  EXPECT_EQ(second, "two words");
  EXPECT_EQ(yes.runs().size(), 1u);
}

TEST(ElevatedRun, NoConsentMeansNothingStarts) {
  TempDir dir;
  testing::RecordingScript no(dir.path(), "no", testing::ScriptOptions::exiting(1));
  {
    ScopedEnv prompt(kElevationPromptEnvVar, no.program().string());
    EXPECT_FALSE(run_elevated(flag_writer(dir), {}));
  }
  {
    ScopedEnv prompt(kElevationPromptEnvVar, std::nullopt);
    ScopedEnv display("DISPLAY", std::nullopt);
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    EXPECT_FALSE(run_elevated(flag_writer(dir), {}));
  }
  {
    ScopedEnv prompt(kElevationPromptEnvVar, "yes");  // a relative prompt is never looked up
    EXPECT_FALSE(run_elevated(flag_writer(dir), {}));
  }
  EXPECT_FALSE(fs::exists(dir / "ran"));
}

}  // namespace
}  // namespace tavlin::platform
