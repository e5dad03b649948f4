// The guard around every export and every working COM method: an internal failure that unwinds out
// of the body never crosses into the caller. It writes one fault line "panic in " + the tag, runs the
// reset (which nulls the entry's outputs) and answers the fallback, E_FAIL unless the entry's own
// answer differs. A failure inside the guard itself ends the process (noexcept).
#pragma once

#include <string_view>

#include "platform/com/com_abi.h"
#include "windows-shell/explorer-snap/shell_logs.h"

namespace tavlin::shell {

template <class Body, class Reset>
HRESULT guarded(std::string_view tag, HRESULT fallback, Body&& body, Reset&& reset) noexcept {
  try {
    return body();
  } catch (...) {
    write_shell_fault(tag);
    reset();
    return fallback;
  }
}

template <class Body>
HRESULT guarded(std::string_view tag, HRESULT fallback, Body&& body) noexcept {
  return guarded(tag, fallback, std::forward<Body>(body), [] {});
}

}  // namespace tavlin::shell
