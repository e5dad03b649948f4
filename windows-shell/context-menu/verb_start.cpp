// Linux: the program gets "--web", the word and the path as its own arguments, no shell, no PATH search;
// only an absolute path to a regular file is started (a bare name would be searched for on PATH).
#include "windows-shell/context-menu/verb_start.h"

#include <filesystem>

#include "platform/com/shell_standins.h"

namespace tavlin::shell {

void start_verb(const VerbStart& start) {
  std::filesystem::path file(start.program);
  std::error_code ec;
  if (!file.is_absolute() || !std::filesystem::is_regular_file(file, ec)) return;
  // The path goes as one argument of its own: a " in a Linux file name cannot add arguments.
  platform::start_program(start.program, {"--web", start.word, start.path});
}

}  // namespace tavlin::shell
