#include "platform/system/process_exit.h"

#include <unistd.h>

#include <cstdio>

#include "base/output_line.h"

namespace tavlin::platform {

void exit_now(int code) {
  std::fflush(nullptr);
  _exit(code);
}

void fatal(std::string_view message) {
  write_line(stderr, message);
  exit_now(kFatalExitCode);
}

}  // namespace tavlin::platform
