/*
 * Sends notices through show_notice with the platform folder moved to a temporary one, then checks
 * the captured output and the recorded notice, once when the notice goes through and once when its
 * record cannot be written.
 */
#include "app/ui/show_notice.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/desktop/desktop_notices.h"
#include "testing/dbus_stand_in.h"
#include "testing/temp_dir.h"

namespace tavlin::app {
namespace {

class ShowNoticeTest : public ::testing::Test {
 protected:
  tavlin::testing::SessionBusNames bus_names;  // first: held before any stand-in starts
  // setenv copies the path, so the temporary string may end here; the last argument, 1, replaces a
  // value already set.
  void SetUp() override { setenv("TAVLIN_PLATFORM_ROOT", (temp / "platform").c_str(), 1); }
  void TearDown() override { unsetenv("TAVLIN_PLATFORM_ROOT"); }
  tavlin::testing::TempDir temp;
};

TEST_F(ShowNoticeTest, WritesItsLineAndShowsTheNotice) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  show_notice("Added to Tavlin", "report.pdf & <notes>");
  // The ampersand and angle brackets must come through as typed, here and in the record below.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "notice: Added to Tavlin / report.pdf & <notes>\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  auto recorded = platform::read_recorded_notices();
  ASSERT_TRUE(recorded) << recorded.error();
  EXPECT_EQ(*recorded, (std::vector<platform::RecordedNotice>{{"Added to Tavlin", "report.pdf & <notes>"}}));
}

TEST_F(ShowNoticeTest, ANoticeThatCannotBeShownIsLoggedAndDropped) {
  // The record's folder cannot be made where a file stands.
  tavlin::testing::write_file(temp / "platform", "not a folder");
  ::testing::internal::CaptureStderr();
  show_notice("Title", "Body");
  auto err = ::testing::internal::GetCapturedStderr();
  // rfind from position 0 can match at the start alone, so the prefix is fixed while the
  // platform's error text after it may vary.
  EXPECT_EQ(err.rfind("notice: could not show the notification: ", 0), 0u) << err;
  EXPECT_EQ(err.back(), '\n');
}

}  // namespace
}  // namespace tavlin::app
