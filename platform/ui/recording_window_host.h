// The window host tests use: the headless host, plus controls that play the user's part and the
// display's answers.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/headless_window_host.h"

namespace tavlin::platform {

class RecordingWindowHost : public HeadlessWindowHost {
 public:
  void user_closes(const std::string& label);
  void user_focus(const std::string& label, bool focused);
  void set_colour_scheme(ColourScheme scheme);
  void set_scale_factor(double scale);
  void set_monitor(std::optional<Monitor> monitor);
  // The next operation on any window fails with this text.
  void fail_next(std::string text);
};

}  // namespace tavlin::platform
