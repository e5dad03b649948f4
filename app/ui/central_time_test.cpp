#include "app/ui/central_time.h"

#include <gtest/gtest.h>

#include "testing/scoped_env.h"

namespace tavlin::app {
namespace {

struct TextCase {
  std::int64_t seconds;
  std::optional<std::string> text;
};

// A zone far from Central, so a fall-back on the computer's own zone would show.
class CentralTime : public ::testing::Test {
 protected:
  testing::ScopedEnv tz_{"TZ", std::string("Asia/Tokyo")};
};

TEST_F(CentralTime, DaylightEdgesMidnightAndRangeEnds) {
  const TextCase cases[] = {
      {1'710'057'599, "03-10 1:59 AM CST"},  // just before the spring change
      {1'710'057'600, "03-10 3:00 AM CDT"},
      {1'730'617'199, "11-03 1:59 AM CDT"},  // just before the autumn change
      {1'730'617'200, "11-03 1:00 AM CST"},
      {0, "12-31 6:00 PM CST"},
      {1'735'707'600, "12-31 11:00 PM CST"},  // the Central date, not the UTC one
      {1'719'856'800, "07-01 1:00 PM CDT"},
      {1'704'088'800, "01-01 12:00 AM CST"},
      {1'704'132'000, "01-01 12:00 PM CST"},
      {253'402'300'799, "12-31 5:59 PM CST"},
      {253'402'300'800, std::nullopt},
      {-377'705'116'801, std::nullopt},
      {-377'705'116'800, std::nullopt},  // Central time is still in the year -10000
      {-377'705'095'200, "01-01 12:00 AM CST"},
  };
  for (const auto& c : cases) EXPECT_EQ(central_time_text(c.seconds, true), c.text) << c.seconds;
  EXPECT_EQ(central_time_text(1'710'057'600, false), "03-10 3:00 AM");
}

TEST_F(CentralTime, ShortTextDropsTheDateOnTheSameCentralDay) {
  // 2024-03-07 14:05 CST is 20:05 UTC.
  const std::int64_t at_1405 = 1'709'841'900;
  EXPECT_EQ(short_stamp_time(at_1405, at_1405 + 3600), "2:05 PM");
  EXPECT_EQ(short_stamp_time(at_1405, at_1405 + 86'400), "03-07 2:05 PM");
  EXPECT_EQ(short_stamp_time(253'402'300'800, at_1405), "");
  EXPECT_EQ(short_stamp_time(at_1405, 253'402'300'800), "03-07 2:05 PM");
}

}  // namespace
}  // namespace tavlin::app
