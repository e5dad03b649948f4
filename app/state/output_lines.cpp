/*
 * Backs the default sinks with write_line, one per standard stream.
 */
#include "app/state/output_lines.h"

#include <cstdio>

#include "base/output_line.h"

namespace tavlin::app {

void print_out(std::string_view line) { write_line(stdout, line); }
void print_err(std::string_view line) { write_line(stderr, line); }

}  // namespace tavlin::app
