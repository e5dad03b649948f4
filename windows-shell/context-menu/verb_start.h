// Starting the program for a verb, the platform's own way (Linux: argument vector; Windows: the
// shell's launch with the parameter text).
#pragma once

#include <string>

namespace tavlin::shell {

struct VerbStart {
  std::string program;     // ExePath
  std::string word;        // "open", "share", ...
  std::string path;        // the item's path
  std::string parameters;  // the shell's parameter text of the three
};

void start_verb(const VerbStart& start);

}  // namespace tavlin::shell
