// The records the popover and the menus receive; their JSON is written by page_json.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin::app {

enum class Tone : std::uint8_t { Ok, Busy, Warn, Bad };

struct Button {
  std::string id;
  std::string label;
  bool primary = false;
  bool operator==(const Button&) const = default;
};

// The popover's alert box; `mono` follows the last line in monospace.
struct MessageCard {
  Tone tone = Tone::Ok;
  std::vector<std::string> lines;
  std::optional<std::string> mono;
  std::vector<Button> buttons;
  bool operator==(const MessageCard&) const = default;
};

struct InflightLine {
  std::string name;
  std::string detail;
  bool operator==(const InflightLine&) const = default;
};

struct CardView {
  std::string state;
  std::string head;
  std::string sub;
  Tone tone = Tone::Ok;
  std::optional<InflightLine> inflight;
  std::optional<MessageCard> alert;
  std::vector<Button> footer;
  std::vector<std::string> files;
  std::optional<std::string> signed_in_as;
  bool operator==(const CardView&) const = default;
};

struct MenuItem {
  std::string id;
  std::string label;
  bool separator_before = false;
  bool operator==(const MenuItem&) const = default;
};

std::string_view tone_word(Tone tone);

}  // namespace tavlin::app
