/*
 * Ends the process through _exit, which runs no exit handlers or static destructors, so buffered
 * output is flushed first.
 */
#include "platform/process_exit.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace tavlin::platform {

void exit_now(int code) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  _exit(code);
}

void fatal(std::string_view message) {
  std::cerr << message << '\n';
  exit_now(kFatalExitCode);
}

}  // namespace tavlin::platform
