// Notices to the person: a desktop notice with a title and one line of text, also written to standard
// output. A notice that cannot be shown leaves a line on standard error and never fails its caller.
#pragma once

#include <string_view>

namespace tavlin::app {

void show_notice(std::string_view title, std::string_view body);

}  // namespace tavlin::app
