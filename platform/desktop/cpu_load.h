// Whole-computer processor usage in percent, measured between two reads of the kernel's counters
// (/proc/stat). Each refresh measures the time since the previous one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tavlin::platform {

class CpuLoadReader {
 public:
  virtual ~CpuLoadReader() = default;
  // Refreshes the figure and returns the usage since the previous refresh, in percent; NaN when the
  // machine cannot tell.
  virtual float refresh_usage() = 0;
};

// Reads <root>/stat (root is normally /proc). The first reading is taken when it is built.
class ProcStatCpuLoad : public CpuLoadReader {
 public:
  explicit ProcStatCpuLoad(std::filesystem::path root = "/proc");
  float refresh_usage() override;

  struct Ticks {
    std::uint64_t busy = 0;
    std::uint64_t total = 0;
  };

 private:
  std::filesystem::path root_;
  std::optional<Ticks> previous_;
};

}  // namespace tavlin::platform
