#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/com/shell_standins.h"
#include "testing/wait_until.h"

namespace tavlin::platform {
namespace {

// Children of this process (running or zombie) whose command name is the given one.
int children_named(const std::string& name) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ...": the name may hold spaces, so the fields after it follow the last ')'.
    auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == getpid() && line.substr(open + 1, close - open - 1) == name) ++count;
  }
  return count;
}

TEST(ProgramStart, StartedProgramsAreReapedOnceTheyEnd) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(start_program("/bin/true", {}));
  EXPECT_TRUE(testing::wait_until([] { return children_named("true") == 0; }, "no child left, not even a zombie"));
}

TEST(ProgramStart, AProgramThatIsNotThereIsNotStarted) {
  EXPECT_FALSE(start_program("/nonexistent/program", {}));
}

}  // namespace
}  // namespace tavlin::platform
