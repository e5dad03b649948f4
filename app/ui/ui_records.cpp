/*
 * Turns a tone into its lower-case word; values outside the enumerators give "ok".
 */
#include "app/ui/ui_records.h"

namespace tavlin::app {

std::string_view tone_word(Tone tone) {
  switch (tone) {
    case Tone::Ok: return "ok";
    case Tone::Busy: return "busy";
    case Tone::Warn: return "warn";
    case Tone::Bad: return "bad";
  }
  return "ok";
}

}  // namespace tavlin::app
