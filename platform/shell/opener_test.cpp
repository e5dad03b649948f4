/*
 * Runs the opener against a script that records its arguments, and checks what reaches it, what is
 * refused before any start, and which failures are reported. Handlers are started detached, so the
 * tests wait for recorded runs instead of assuming they are complete when the call returns. One
 * test also looks through /proc to see that ended children are collected.
 */
#include "platform/shell/opener.h"

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include "testing/recording_script.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tavlin::platform {
namespace {

using namespace std::chrono_literals;
using tavlin::testing::RecordingScript;
using tavlin::testing::ScopedEnv;
using tavlin::testing::TempDir;

// Children of this process that have ended but were not reaped.
int zombie_children() {
  int zombies = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // Entries without a readable stat file are passed over, among them processes that ended during
    // the scan.
    if (!std::getline(stat, line)) continue;
    // The program name stands in parentheses and may itself contain one, so the last one counts.
    // In "42 (a) b) Z 7 ..." the state Z is two characters after it and the parent 7 starts four
    // after it.
    auto close = line.rfind(')');
    if (close == std::string::npos || close + 4 >= line.size()) continue;
    char state = line[close + 2];
    long parent = std::strtol(line.c_str() + close + 4, nullptr, 10);
    if (parent == getpid() && state == 'Z') ++zombies;
  }
  return zombies;
}

class OpenerTest : public ::testing::Test {
 protected:
  // The order of these members matters: the script is created in the folder, and the variable
  // takes the script's path. Destruction runs the other way round.
  TempDir temp;
  RecordingScript opener{temp.path(), "opener"};
  ScopedEnv env{"TAVLIN_OPENER", opener.program().string()};
};

TEST_F(OpenerTest, AUrlOrAnAbsolutePathReachesTheOpenerAsOneArgumentAndTheChildIsReaped) {
  testing::write_file(temp / "a folder" / "file.txt", "x");
  ASSERT_TRUE(open_url("https://files.example.test/files/?doc=a%20b&act=share"));
  // The detour through ".." must be gone from the recorded argument, which shows that the path is
  // normalised before it is handed over.
  ASSERT_TRUE(open_path(temp / "a folder" / ".." / "a folder" / "file.txt"));
  ASSERT_TRUE(opener.wait_for_runs(2));
  std::vector<std::vector<std::string>> args;
  for (const auto& run : opener.runs()) args.push_back(run.args);
  // Sorting removes any dependence on which run was recorded first. The path starts with "/",
  // which sorts before the "h" of the address.
  std::sort(args.begin(), args.end());
  EXPECT_EQ(args, (std::vector<std::vector<std::string>>{{(temp / "a folder" / "file.txt").string()},
                                                          {"https://files.example.test/files/?doc=a%20b&act=share"}}));
  // Reaping may happen after the call has returned, so the check polls for up to five seconds
  // rather than looking once.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (zombie_children() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(zombie_children(), 0);
}

TEST_F(OpenerTest, ARelativeOrMissingPathIsRefusedBeforeAnySpawn) {
  testing::write_file(temp / "here.txt", "x");
  for (const std::filesystem::path& bad : {std::filesystem::path("here.txt"), temp / "missing", std::filesystem::path()}) {
    auto opened = open_path(bad);
    EXPECT_FALSE(opened) << bad;
  }
  EXPECT_FALSE(open_url(""));
  ASSERT_TRUE(open_path(temp / "here.txt"));  // a marker run: the refused ones come before it
  ASSERT_TRUE(opener.wait_for_runs(1));
  // Leaves a wrongly started handler a moment to record itself before the runs are counted.
  std::this_thread::sleep_for(50ms);
  ASSERT_EQ(opener.runs().size(), 1u);
  EXPECT_EQ(opener.runs()[0].args, std::vector<std::string>{(temp / "here.txt").string()});
}

// With no display the address is printed for the person, so an opener that cannot start is no failure.
TEST_F(OpenerTest, EchoedAddressesArePrintedAndAMissingOpenerIsNoFailure) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), &std::fclose);
  echo_opened_addresses(out.get());
  ScopedEnv missing("TAVLIN_OPENER", (temp / "no-such-opener").string());
  const bool opened = open_url("http://127.0.0.1:9/sign-in?x=1").has_value();
  // Turned off before any check can leave the test early, because the stream is closed at its end
  // while the setting belongs to the whole process.
  echo_opened_addresses(nullptr);
  EXPECT_TRUE(opened);
  EXPECT_FALSE(open_url("http://127.0.0.1:9/sign-in?x=1")) << "echo off: the failure is the caller's again";
  // Moves back to the start, which C also requires between writing to a stream and reading from
  // it.
  std::rewind(out.get());
  char line[128] = {};
  ASSERT_NE(std::fgets(line, sizeof line, out.get()), nullptr);
  EXPECT_STREQ(line, "open: http://127.0.0.1:9/sign-in?x=1\n");
}

TEST_F(OpenerTest, AnOpenerThatCannotStartOrFailsAtOnceIsAnError) {
  {
    ScopedEnv relative("TAVLIN_OPENER", "bin/opener");
    auto opened = open_url("https://example.test/");
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().find("absolute"), std::string::npos);
  }
  {
    ScopedEnv missing("TAVLIN_OPENER", (temp / "no-such-opener").string());
    EXPECT_FALSE(open_url("https://example.test/"));
  }
  // No handler for the address: the opener ends at once with an error, which the caller shows.
  RecordingScript failing(temp.path(), "failing", tavlin::testing::ScriptOptions::exiting(4));
  // Hides the fixture's variable of the same purpose for the rest of this test. The script's file
  // name, "failing", is what opens the expected message.
  ScopedEnv env2("TAVLIN_OPENER", failing.program().string());
  const auto failed = open_url("https://example.test/");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "failing could not open it (it ended with exit 4)");
}

}  // namespace
}  // namespace tavlin::platform
