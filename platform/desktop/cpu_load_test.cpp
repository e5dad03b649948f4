/*
 * Feeds ProcStatCpuLoad a hand-written stat file that is replaced between refreshes, and checks
 * the percentages and the cases that give NaN.
 */
#include "platform/desktop/cpu_load.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testing/temp_dir.h"

namespace tavlin::platform {
namespace {

// The per-core and interrupt lines follow the summed line as in a real file; the reader takes only
// the first line.
void write_stat(const testing::TempDir& root, const std::string& cpu_line) {
  testing::write_file(root / "stat", cpu_line + "\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 12345\n");
}

TEST(ProcStatCpuLoad, MeasuresBusyShareSinceThePreviousRefresh) {
  testing::TempDir dir;
  write_stat(dir, "cpu  100 0 100 800 0 0 0 0 0 0");
  ProcStatCpuLoad reader(dir.path());
  // 70 busy ticks (user+system+irq) out of 100.
  write_stat(dir, "cpu  150 0 110 820 10 5 5 0 0 0");
  EXPECT_FLOAT_EQ(reader.refresh_usage(), 70.0f);
  // Measured from the previous refresh, not from the first reading.
  write_stat(dir, "cpu  160 0 110 900 0 0 0 0 0 0");
  // Busy stays at 270 while the total grows from 1100 to 1170, so 0 of 70 ticks.
  EXPECT_FLOAT_EQ(reader.refresh_usage(), 0.0f);
  write_stat(dir, "cpu  170 0 110 990 0 0 0 0 0 0");
  // Busy grows by 10 and the total by 100.
  EXPECT_FLOAT_EQ(reader.refresh_usage(), 10.0f);
}

TEST(ProcStatCpuLoad, CannotTellGivesNaN) {
  testing::TempDir dir;
  ProcStatCpuLoad missing(dir / "absent");
  EXPECT_TRUE(std::isnan(missing.refresh_usage()));

  write_stat(dir, "cpu  100 0 100 800 0 0 0 0 0 0");
  ProcStatCpuLoad unchanged(dir.path());
  EXPECT_TRUE(std::isnan(unchanged.refresh_usage()));  // no time passed between the reads

  // A first line without the "cpu" label counts as a failed read.
  testing::write_file(dir / "stat", "garbage\n");
  EXPECT_TRUE(std::isnan(unchanged.refresh_usage()));
}

}  // namespace
}  // namespace tavlin::platform
