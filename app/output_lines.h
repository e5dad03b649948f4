// Where a part's diagnostic lines go: reports and results to one sink, failures to the other.
// Tests hand in their own sinks; the program writes whole lines to standard output and error.
#pragma once

#include <functional>
#include <string_view>

namespace tavlin::app {

using LineSink = std::function<void(std::string_view line)>;

struct OutputLines {
  LineSink out;
  LineSink err;
};

// Standard output and standard error, one whole line each.
void print_out(std::string_view line);
void print_err(std::string_view line);
OutputLines standard_lines();

}  // namespace tavlin::app
