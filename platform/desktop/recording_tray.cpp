/*
 * Stands in for a tray by keeping what it was given and letting a caller play the person's clicks
 * and choices. Each setter logs its call and stores the latest value under one lock, so a reader
 * never finds one without the other. Setting a handler is not logged.
 */
#include "platform/desktop/recording_tray.h"

namespace tavlin::platform {

void RecordingTray::set_image(const TrayImage& image) {
  auto state = state_.lock();
  state->calls.push_back("image");
  state->image = image;
}

void RecordingTray::set_tooltip(const std::string& text) {
  auto state = state_.lock();
  state->calls.push_back("tooltip " + text);
  state->tooltip = text;
}

void RecordingTray::set_menu(const std::vector<TrayMenuEntry>& entries) {
  auto state = state_.lock();
  state->calls.push_back("menu");
  state->menu = entries;
}

void RecordingTray::on_click(TrayClickHandler handler) { state_.lock()->click = std::move(handler); }
void RecordingTray::on_choice(TrayChoiceHandler handler) { state_.lock()->choice = std::move(handler); }

std::vector<std::string> RecordingTray::calls() { return state_.lock()->calls; }
std::optional<TrayImage> RecordingTray::image() { return state_.lock()->image; }
std::optional<std::string> RecordingTray::tooltip() { return state_.lock()->tooltip; }
std::vector<TrayMenuEntry> RecordingTray::menu() { return state_.lock()->menu; }

void RecordingTray::click(const std::optional<TrayClickRect>& rect) {
  // The handler is copied and the lock released at the end of this statement, so a handler may
  // call the tray again, for instance set_menu, without blocking itself.
  auto handler = state_.lock()->click;
  if (handler) handler(rect);
}

void RecordingTray::choose(const std::string& id) {
  auto handler = state_.lock()->choice;
  if (handler) handler(id);
}

}  // namespace tavlin::platform
