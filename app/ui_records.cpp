/*
 * Converts the popover and menu records to JSON, with the larger records built from the converters
 * of their parts. ordered_json keeps insertion order, so the order of the assignments is the order
 * of the keys in the output; moving a line changes the text produced.
 */
#include "app/ui_records.h"

namespace tavlin::app {

namespace {

template <class T, class F>
nlohmann::ordered_json array_of(const std::vector<T>& items, F&& to_json) {
  // Starting from an explicit array matters for an empty vector: a default-constructed value would
  // stay null instead of becoming [].
  auto out = nlohmann::ordered_json::array();
  for (const auto& item : items) out.push_back(to_json(item));
  return out;
}

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  // Both branches name the JSON type because a conditional expression needs one common type.
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::string_view tone_word(Tone tone) {
  switch (tone) {
    case Tone::Ok: return "ok";
    case Tone::Busy: return "busy";
    case Tone::Warn: return "warn";
    case Tone::Bad: return "bad";
  }
  // Reached only for a value that matches no enumerator.
  return "ok";
}

nlohmann::ordered_json button_json(const Button& button) {
  nlohmann::ordered_json out;
  out["id"] = button.id;
  out["label"] = button.label;
  out["primary"] = button.primary;
  return out;
}

nlohmann::ordered_json message_card_json(const MessageCard& card) {
  nlohmann::ordered_json out;
  out["tone"] = tone_word(card.tone);
  out["lines"] = card.lines;
  out["mono"] = or_null(card.mono);
  out["buttons"] = array_of(card.buttons, button_json);
  return out;
}

nlohmann::ordered_json card_view_json(const CardView& view) {
  nlohmann::ordered_json out;
  out["state"] = view.state;
  out["head"] = view.head;
  out["sub"] = view.sub;
  out["tone"] = tone_word(view.tone);
  if (view.inflight) {
    nlohmann::ordered_json line;
    line["name"] = view.inflight->name;
    line["detail"] = view.inflight->detail;
    out["inflight"] = line;
  } else {
    // The key is written even without an inflight line, so readers find null rather than a missing
    // key.
    out["inflight"] = nullptr;
  }
  out["alert"] = view.alert ? message_card_json(*view.alert) : nlohmann::ordered_json(nullptr);
  out["footer"] = array_of(view.footer, button_json);
  out["files"] = view.files.empty() ? nlohmann::ordered_json::array() : nlohmann::ordered_json(view.files);
  out["signedInAs"] = or_null(view.signed_in_as);
  return out;
}

nlohmann::ordered_json menu_json(const std::vector<MenuItem>& items) {
  return array_of(items, [](const MenuItem& item) {
    nlohmann::ordered_json out;
    out["id"] = item.id;
    out["label"] = item.label;
    out["separatorBefore"] = item.separator_before;
    return out;
  });
}

}  // namespace tavlin::app
