#include "platform/loop/window_host.h"

namespace tavlin::platform {

void WindowHost::subscribe(WindowListener listener) { listeners_.lock()->push_back(std::move(listener)); }

void WindowHost::report(const WindowEvent& event) {
  // Called outside the lock, so a listener may subscribe another.
  for (const auto& listener : listeners_.copy()) listener(event);
}

void WindowHost::focus_lost(const std::string& label) { report({label, WindowEventKind::Unfocused, false}); }

}  // namespace tavlin::platform
