// The status window's view: the headline for stamping (state word, head and sub), the pause mark and
// the file in transfer, over the three lists its command assembles. The state words are a contract
// with the page, which reads "failed", "offline" and "signedOut" as a failed sync. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/engine_status.h"

namespace tavlin::app {

struct StatusRow {
  std::string name;
  std::string folder;
  std::string size;
  std::string icon;
  std::string why;
  bool operator==(const StatusRow&) const = default;
};

struct InflightEntry {
  std::string name;
  std::string detail;
  std::uint8_t percent = 0;  // 0 to 99
  std::string icon;
  bool operator==(const InflightEntry&) const = default;
};

// The three lists already cut to 50 rows each; the totals counted before the cut.
struct StatusLists {
  std::vector<StatusRow> failed;
  std::vector<StatusRow> waiting;
  std::vector<StatusRow> stamped;
  std::uint64_t failed_count = 0;
  std::uint64_t waiting_count = 0;
  std::uint64_t stamped_count = 0;
  bool operator==(const StatusLists&) const = default;
};

struct StatusWindowInput {
  StatusLists lists;
  EngineStatus status;  // dismissed attention notes already removed
};

struct StatusWindowView {
  std::string state;
  std::string head;
  std::string sub;
  bool paused = false;
  std::optional<InflightEntry> inflight;
  StatusLists lists;  // passed through unchanged
  bool operator==(const StatusWindowView&) const = default;
};

StatusWindowView build_status_window_view(StatusWindowInput input);

// "pdf", "img", "doc", "sheet" or "dwg", by the last extension in any ASCII case.
std::string file_kind(std::string_view name);

}  // namespace tavlin::app
