/*
 * Holds the stream's lock across three stdio calls, which may lock it again recursively.
 */
#include "base/output_line.h"

namespace tavlin {

void write_line(std::FILE* stream, std::string_view line) {
  flockfile(stream);
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
  funlockfile(stream);
}

}  // namespace tavlin
