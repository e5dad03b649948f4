// Notices to the person: a desktop notice with a title and one line of text, also written to standard
// output. A notice that cannot be shown leaves a line on standard error and never fails its caller.
#pragma once

#include <string>
#include <string_view>

#include "platform/loop/app_loop.h"

namespace tavlin::app {

void show_notice(std::string_view title, std::string_view body);
// The text with each control character as a blank, so a notice's output stays one line.
std::string one_line(std::string_view text);
// A click on one of the program's notices opens the popover at the corner, on the loop thread.
void open_popover_on_notice_click(const platform::AppHandle& app);

}  // namespace tavlin::app
