// Where a part's diagnostic lines go: reports and results to one sink, failures to the other.
// Tests hand in their own sinks; the program keeps the defaults, whole lines on standard output
// and standard error.
#pragma once

#include <functional>
#include <string_view>

namespace tavlin::app {

using LineSink = std::function<void(std::string_view line)>;

void print_out(std::string_view line);
void print_err(std::string_view line);

struct OutputLines {
  LineSink out = print_out;
  LineSink err = print_err;
};

}  // namespace tavlin::app
