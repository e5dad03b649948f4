#include "platform/shell/shell_notices.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "testing/temp_dir.h"

namespace tavlin::platform {
namespace {

class ShellNoticesTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TAVLIN_PLATFORM_ROOT", (temp / "platform").c_str(), 1); }
  void TearDown() override { unsetenv("TAVLIN_PLATFORM_ROOT"); }
  tavlin::testing::TempDir temp;
};

TEST_F(ShellNoticesTest, NoRecordYetReadsAsNone) {
  auto notices = read_shell_notices();
  ASSERT_TRUE(notices) << notices.error();
  EXPECT_TRUE(notices->empty());
}

TEST_F(ShellNoticesTest, OddPathsReadBackAsWritten) {
  const std::filesystem::path odd = "/home/a\tb/line\nbreak\\c.txt";
  ASSERT_TRUE(notify_item_updated(odd));
  ASSERT_TRUE(notify_item_updated("/plain"));
  auto notices = read_shell_notices();
  ASSERT_TRUE(notices) << notices.error();
  EXPECT_EQ(*notices, (std::vector<ShellNotice>{{"update-item", odd}, {"update-item", "/plain"}}));
}

TEST_F(ShellNoticesTest, AssociationAndFolderNoticesHaveTheirOwnWords) {
  ASSERT_TRUE(notify_assoc_changed());
  ASSERT_TRUE(notify_dir_updated("/home/me/Tavlin"));
  auto notices = read_shell_notices();
  ASSERT_TRUE(notices) << notices.error();
  EXPECT_EQ(*notices, (std::vector<ShellNotice>{{"assoc-changed", ""}, {"update-dir", "/home/me/Tavlin"}}));
}

TEST_F(ShellNoticesTest, TheRecordIsCappedAndKeepsTheLatestNotices) {
  const std::string tail(1000, 'n');
  const int total = static_cast<int>(3 * kShellNoticesCap / tail.size());
  for (int i = 0; i < total; ++i) ASSERT_TRUE(notify_item_updated("/" + std::to_string(i) + "/" + tail));
  const auto file = temp / "platform" / "shell-notices.log";
  EXPECT_LE(std::filesystem::file_size(file), kShellNoticesCap);
  EXPECT_LE(std::filesystem::file_size(temp / "platform" / "shell-notices.log.1"), kShellNoticesCap);
  auto notices = read_shell_notices();
  ASSERT_TRUE(notices) << notices.error();
  ASSERT_GT(notices->size(), kShellNoticesCap / (tail.size() + 20));
  ASSERT_LT(notices->size(), static_cast<std::size_t>(total));
  // The kept ones are the latest, without a gap across the move aside.
  const int first = total - static_cast<int>(notices->size());
  for (std::size_t i = 0; i < notices->size(); ++i)
    ASSERT_EQ((*notices)[i].path, "/" + std::to_string(first + static_cast<int>(i)) + "/" + tail);
}

// 600 records of 3 KB pass the cap once: the writers also meet while the record is moved aside.
TEST_F(ShellNoticesTest, TwoProcessesAppendWithoutLosingOrTearingRecords) {
  constexpr int kEach = 300;
  const std::string long_tail(3000, 'x');  // lines longer than one pipe-sized write
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kEach; ++i) {
        auto path = "/p" + std::to_string(child) + "/" + std::to_string(i) + "/" + long_tail;
        if (!notify_item_updated(path)) _exit(1);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto notices = read_shell_notices();
  ASSERT_TRUE(notices) << notices.error();
  ASSERT_EQ(notices->size(), 2u * kEach);
  std::map<std::string, int> next_of;  // each child's records arrive in its own order
  for (const auto& notice : *notices) {
    auto text = notice.path.string();
    ASSERT_EQ(notice.event, "update-item");
    auto child = text.substr(0, 3);
    auto rest = text.substr(4);
    auto number = rest.substr(0, rest.find('/'));
    EXPECT_EQ(rest.substr(number.size() + 1), long_tail);
    EXPECT_EQ(std::stoi(number), next_of[child]++);
  }
  EXPECT_EQ(next_of.size(), 2u);
}

}  // namespace
}  // namespace tavlin::platform
