// The records the popover and the menus receive, and their JSON: compact objects with every key
// present, in a fixed order, absent values as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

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

nlohmann::ordered_json button_json(const Button& button);
nlohmann::ordered_json message_card_json(const MessageCard& card);
nlohmann::ordered_json card_view_json(const CardView& view);
// The array of the items.
nlohmann::ordered_json menu_json(const std::vector<MenuItem>& items);

}  // namespace tavlin::app
