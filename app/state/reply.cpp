#include "app/state/reply.h"

namespace tavlin::app {

std::string unavailable_text(std::string_view command) {
  return std::string(command) + " is not available in this version";
}

}  // namespace tavlin::app
