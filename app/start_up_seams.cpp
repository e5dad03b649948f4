/*
 * Binds the start-up output's two sinks to standard output and standard error, writing whole lines
 * through write_line.
 */
#include "app/start_up_seams.h"

#include <cstdio>

#include "base/output_line.h"

namespace tavlin::app {

StartUpOutput StartUpOutput::standard_streams() {
  const auto line_to = [](std::FILE* stream) {
    return [stream](std::string_view line) { write_line(stream, line); };
  };
  return {line_to(stdout), line_to(stderr)};
}

}  // namespace tavlin::app
