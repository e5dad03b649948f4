/*
 * Turns the kernel's running tick counters into a percentage by subtracting the previous reading
 * from the current one. The constructor takes the first reading, and each refresh_usage replaces
 * it, so calls to one object depend on each other.
 */
#include "platform/desktop/cpu_load.h"

#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace tavlin::platform {
namespace {

// The summed "cpu" line: user nice system idle iowait irq softirq steal (guest time is already
// counted in user and nice).
std::optional<ProcStatCpuLoad::Ticks> read_ticks(const std::filesystem::path& root) {
  std::ifstream in(root / "stat");
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  std::istringstream fields(line);
  std::string label;
  fields >> label;
  if (label != "cpu") return std::nullopt;
  std::uint64_t values[8] = {};
  int read = 0;
  for (auto& value : values) {
    if (!(fields >> value)) break;
    ++read;
  }
  // The first four fields reach up to idle, without which no busy share can be told. Later fields
  // that are absent count as 0.
  if (read < 4) return std::nullopt;
  ProcStatCpuLoad::Ticks ticks;
  for (auto value : values) ticks.total += value;
  const std::uint64_t idle = values[3] + values[4];
  ticks.busy = ticks.total - idle;
  return ticks;
}

}  // namespace

ProcStatCpuLoad::ProcStatCpuLoad(std::filesystem::path root)
    : root_(std::move(root)), previous_(read_ticks(root_)) {}

float ProcStatCpuLoad::refresh_usage() {
  constexpr float kUnknown = std::numeric_limits<float>::quiet_NaN();
  auto now = read_ticks(root_);
  auto before = previous_;
  // Stored even when the read failed, so the refresh after a failed one is unknown too.
  previous_ = now;
  if (!now || !before) return kUnknown;
  // Rules out a division by zero and unsigned differences that would wrap around.
  if (now->total <= before->total || now->busy < before->busy) return kUnknown;
  const double busy = static_cast<double>(now->busy - before->busy);
  const double total = static_cast<double>(now->total - before->total);
  return static_cast<float>(busy * 100.0 / total);
}

}  // namespace tavlin::platform
