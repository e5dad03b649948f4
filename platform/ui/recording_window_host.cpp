#include "platform/ui/recording_window_host.h"

#include <algorithm>

namespace tavlin::platform {

void RecordingWindowHost::user_closes(const std::string& label) {
  bool last = false;
  {
    auto state = state_.lock();
    auto open = std::find_if(state->windows.begin(), state->windows.end(),
                             [&](const OpenWindow& w) { return w.info.label == label; });
    if (open == state->windows.end()) return;
    state->windows.erase(open);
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
