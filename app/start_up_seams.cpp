#include "app/start_up_seams.h"

#include <cstdio>

namespace tavlin::app {

StartUpOutput StartUpOutput::standard_streams() {
  const auto line_to = [](std::FILE* stream) {
    return [stream](std::string_view line) {
      std::fwrite(line.data(), 1, line.size(), stream);
      std::fputc('\n', stream);
      std::fflush(stream);
    };
  };
  return {line_to(stdout), line_to(stderr)};
}

}  // namespace tavlin::app
