/*
 * Stands in for real windows: operations are written down as WindowRequests and applied to a list
 * of open windows kept in memory. They go through record, which holds the rules for planned
 * failures and missing windows, while the queries read the same locked state. The user_ methods
 * play the user's side: they report events and record no request.
 */
#include "platform/recording_window_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavlin::platform {

namespace {

std::string size_text(LogicalSize size) {
  return std::to_string(static_cast<long long>(size.width)) + "x" + std::to_string(static_cast<long long>(size.height));
}

LogicalSize whole_pixels(LogicalSize size) { return {std::round(size.width), std::round(size.height)}; }

std::string colour_text(const std::optional<Rgba>& colour) {
  if (!colour) return "";
  // Seven characters, such as #0a1b2c, and the closing zero fill the buffer exactly.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour->red, colour->green, colour->blue);
  return text;
}

}  // namespace

WindowResult RecordingWindowHost::record(WindowRequest request) {
  auto state = state_.lock();
  // The request is kept before the failure and the label are looked at, so requests() also lists
  // the ones refused below.
  state->requests.push_back(request);
  // A planned failure serves one request; its text is moved out before the reset destroys it.
  if (state->fail_next) {
    auto text = std::move(*state->fail_next);
    state->fail_next.reset();
    return std::unexpected(text);
  }
  auto open = std::find_if(state->windows.begin(), state->windows.end(),
                           [&](const OpenWindow& w) { return w.info.label == request.label; });
  // A new label has no window yet; create adds it once this has succeeded.
  if (request.op == "create") return {};
  if (open == state->windows.end()) return std::unexpected("no window labelled " + request.label);
  if (request.op == "close") state->windows.erase(open);
  return {};
}

WindowResult RecordingWindowHost::create(const WindowSpec& spec) {
  const auto size = whole_pixels(spec.inner_size);
  // A duplicate label is refused before record, so it leaves no request and does not use up a
  // planned failure.
  if (find(spec.label)) return std::unexpected("a window labelled " + spec.label + " is open already");
  // The detail reads like page|title|800x600|#102030 and ends in a bare | when the spec has no
  // background.
  auto made = record({"create", spec.label, spec.page + "|" + spec.title + "|" + size_text(size) + "|" +
                                               colour_text(spec.background)});
  if (!made) return made;
  state_.lock()->windows.push_back({{spec.label, spec.page, spec.title}, size});
  return {};
}

std::optional<WindowInfo> RecordingWindowHost::find(const std::string& label) {
  auto state = state_.lock();
  for (const auto& w : state->windows)
    if (w.info.label == label) return w.info;
  return std::nullopt;
}

WindowResult RecordingWindowHost::show(const std::string& label) { return record({"show", label, ""}); }
WindowResult RecordingWindowHost::unminimize(const std::string& label) { return record({"unminimize", label, ""}); }
WindowResult RecordingWindowHost::focus(const std::string& label) { return record({"focus", label, ""}); }
WindowResult RecordingWindowHost::close(const std::string& label) { return record({"close", label, ""}); }

WindowResult RecordingWindowHost::set_inner_size(const std::string& label, LogicalSize size) {
  const auto whole = whole_pixels(size);
  auto done = record({"set_inner_size", label, size_text(whole)});
  // The stored size changes only after record has succeeded, so a failed request leaves the old
  // one in place.
  if (!done) return done;
  auto state = state_.lock();
  for (auto& w : state->windows)
    if (w.info.label == label) w.size = whole;
  return {};
}

WindowResult RecordingWindowHost::move(const std::string& label, PhysicalPosition position) {
  return record({"move", label, std::to_string(position.x) + "," + std::to_string(position.y)});
}

WindowResult RecordingWindowHost::run_script(const std::string& label, const std::string& script) {
  return record({"run_script", label, script});
}

// The label only has to be open: the scheme is one for the whole host, not one per window.
std::expected<ColourScheme, std::string> RecordingWindowHost::colour_scheme(const std::string& label) {
  if (!find(label)) return std::unexpected("no window labelled " + label);
  return state_.lock()->scheme;
}

std::expected<double, std::string> RecordingWindowHost::scale_factor(const std::string& label) {
  if (!find(label)) return std::unexpected("no window labelled " + label);
  return state_.lock()->scale;
}

std::expected<std::optional<Monitor>, std::string> RecordingWindowHost::primary_monitor() {
  return state_.lock()->monitor;
}

std::vector<WindowRequest> RecordingWindowHost::requests() { return state_.lock()->requests; }

std::optional<LogicalSize> RecordingWindowHost::inner_size(const std::string& label) {
  auto state = state_.lock();
  for (const auto& w : state->windows)
    if (w.info.label == label) return w.size;
  return std::nullopt;
}

std::vector<std::string> RecordingWindowHost::open_labels() {
  std::vector<std::string> labels;
  for (const auto& w : state_.lock()->windows) labels.push_back(w.info.label);
  return labels;
}

// An unknown label changes nothing and reports no event.
void RecordingWindowHost::user_closes(const std::string& label) {
  bool last = false;
  {
    auto state = state_.lock();
    auto open = std::find_if(state->windows.begin(), state->windows.end(),
                             [&](const OpenWindow& w) { return w.info.label == label; });
    if (open == state->windows.end()) return;
    state->windows.erase(open);
    // Read under the same lock as the erase, so it describes this close; the lock's scope ends
    // before report is called.
    last = state->windows.empty();
  }
  report({label, WindowEventKind::ClosedByUser, last});
}

void RecordingWindowHost::user_focus(const std::string& label, bool focused) {
  report({label, focused ? WindowEventKind::Focused : WindowEventKind::Unfocused, false});
}

void RecordingWindowHost::set_colour_scheme(ColourScheme scheme) { state_.lock()->scheme = scheme; }
void RecordingWindowHost::set_scale_factor(double scale) { state_.lock()->scale = scale; }
void RecordingWindowHost::set_monitor(std::optional<Monitor> monitor) { state_.lock()->monitor = monitor; }
void RecordingWindowHost::fail_next(std::string text) { state_.lock()->fail_next = std::move(text); }

}  // namespace tavlin::platform
