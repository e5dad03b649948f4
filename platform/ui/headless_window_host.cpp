#include "platform/ui/headless_window_host.h"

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
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour->red, colour->green, colour->blue);
  return text;
}

}  // namespace

WindowResult HeadlessWindowHost::record(WindowRequest request) {
  auto state = state_.lock();
  state->requests.push_back(request);
  if (state->fail_next) {
    auto text = std::move(*state->fail_next);
    state->fail_next.reset();
    return std::unexpected(text);
  }
  auto open = std::find_if(state->windows.begin(), state->windows.end(),
                           [&](const OpenWindow& w) { return w.info.label == request.label; });
  if (request.op == "create") return {};
  if (open == state->windows.end()) return std::unexpected("no window labelled " + request.label);
  if (request.op == "close") state->windows.erase(open);
  return {};
}

WindowResult HeadlessWindowHost::create(const WindowSpec& spec) {
  const auto size = whole_pixels(spec.inner_size);
  if (find(spec.label)) return std::unexpected("a window labelled " + spec.label + " is open already");
  auto made = record({"create", spec.label, spec.page + "|" + spec.title + "|" + size_text(size) + "|" +
                                               colour_text(spec.background)});
  if (!made) return made;
  state_.lock()->windows.push_back({{spec.label, spec.page, spec.title}, size});
  return {};
}

std::optional<WindowInfo> HeadlessWindowHost::find(const std::string& label) {
  auto state = state_.lock();
  for (const auto& w : state->windows)
    if (w.info.label == label) return w.info;
  return std::nullopt;
}

WindowResult HeadlessWindowHost::show(const std::string& label) { return record({"show", label, ""}); }
WindowResult HeadlessWindowHost::unminimize(const std::string& label) { return record({"unminimize", label, ""}); }
WindowResult HeadlessWindowHost::focus(const std::string& label) { return record({"focus", label, ""}); }
WindowResult HeadlessWindowHost::close(const std::string& label) { return record({"close", label, ""}); }

WindowResult HeadlessWindowHost::set_inner_size(const std::string& label, LogicalSize size) {
  const auto whole = whole_pixels(size);
  auto done = record({"set_inner_size", label, size_text(whole)});
  if (!done) return done;
  auto state = state_.lock();
  for (auto& w : state->windows)
    if (w.info.label == label) w.size = whole;
  return {};
}

WindowResult HeadlessWindowHost::move(const std::string& label, PhysicalPosition position) {
  return record({"move", label, std::to_string(position.x) + "," + std::to_string(position.y)});
}

WindowResult HeadlessWindowHost::run_script(const std::string& label, const std::string& script) {
  return record({"run_script", label, script});
}

std::expected<ColourScheme, std::string> HeadlessWindowHost::colour_scheme(const std::string& label) {
  if (!find(label)) return std::unexpected("no window labelled " + label);
  return state_.lock()->scheme;
}

std::expected<double, std::string> HeadlessWindowHost::scale_factor(const std::string& label) {
  if (!find(label)) return std::unexpected("no window labelled " + label);
  return state_.lock()->scale;
}

std::expected<std::optional<Monitor>, std::string> HeadlessWindowHost::primary_monitor() {
  return state_.lock()->monitor;
}

std::vector<WindowRequest> HeadlessWindowHost::requests() { return state_.lock()->requests; }

std::optional<LogicalSize> HeadlessWindowHost::inner_size(const std::string& label) {
  auto state = state_.lock();
  for (const auto& w : state->windows)
    if (w.info.label == label) return w.size;
  return std::nullopt;
}

std::vector<std::string> HeadlessWindowHost::open_labels() {
  std::vector<std::string> labels;
  for (const auto& w : state_.lock()->windows) labels.push_back(w.info.label);
  return labels;
}

}  // namespace tavlin::platform
